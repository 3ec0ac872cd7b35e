// Writes a video of 24-bit frames through FFmpeg's libraries. The file name's extension picks
// the container and codec; the video is built in a temporary beside the target and put in its
// place only when complete, so a failure or a cancel leaves any existing file as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/output/write_status.h"
#include "video/video_format.h"

// The codec of a file of that name: Motion JPEG for .avi (kUncompressed when uncompressed is
// asked for), H.264 for .mp4, FFV1 for .mkv, case-insensitive. False for any other name.
bool VideoCodecForPath(const std::string& path, bool uncompressed, VideoCodec& codec);

// Why a video of the codec cannot run at rate r (above 0, at most kMaxFramesPerSecond, and for
// .mp4 not so low that a frame outlasts its track's clock); empty when it can.
std::string VideoRateProblem(VideoCodec codec, const FrameRate& r);

// Checks a format before anything is written: sizes at least 1 and within the codec's limits
// (even for H.264), a rate above 0 and at most kMaxFramesPerSecond, a codec the container of
// path carries.
WriteStatus CheckVideoFormat(const std::string& path, const VideoFormat& format);

// One video file. Open, then AddFrame for every frame, then Finish. The first failure ends the
// video: its temporary goes at once, the target stays untouched and every later call returns
// that status again. A writer destroyed before Finish succeeded removes its temporary: that is
// how a caller cancels.
//
// Frames are encoded on a thread of the writer's own, in order, while the caller goes on: AddFrame
// copies the frame and returns, and waits only when the writer already holds as many frames as
// it keeps (at most 4, and at most 128 MiB of them, but always one; the encoder's own threads
// hold a few more of their own making). That thread, and every thread the encoder starts, runs
// at the render workers' low priority. A failure of the encoding is returned by the AddFrame or
// Finish after it, and ends the video as any other. Finish and the destructor return only once
// that thread has ended: the destructor drops the frames still waiting and lets the encoder
// finish the one it holds, which is all a cancel waits for.
//
// Contract: every call returns a status whose message names the path as given and says why;
// the caller tells the user.
class VideoWriter {
  public:
    VideoWriter();
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Creates the temporary beside path; the target is not touched yet. Once per writer.
    WriteStatus Create(const std::string& path);
    // Sets up the stream and its encoder (after Create, once). Checks format as
    // CheckVideoFormat does. metadata: the parameters the video was made from, kept in a
    // "quilvane" tag of the container (.mkv and .mp4; an .avi has no place for it); empty: none.
    WriteStatus Start(const VideoFormat& format, const std::string& metadata = {});
    // Create and Start in one.
    WriteStatus Open(const std::string& path, const VideoFormat& format,
                     const std::string& metadata = {});

    // Hands over one frame of width x height pixels to be encoded: blue, green, red, rows
    // without gaps, row 0 at the bottom (PixelBuffer bytes). The bytes are only read, and not
    // after the call.
    WriteStatus AddFrame(const std::uint8_t* pixels);

    // Waits for the frames handed over, drains the encoder, finishes the container and replaces
    // the target with the video.
    WriteStatus Finish();

    bool started() const;
    // The number of frames handed over so far.
    std::int64_t frameCount() const;
    // The first failure, or success.
    const WriteStatus& status() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
