// The boundary between the video writer and the library that holds FFmpeg, which the writer
// loads the first time a video is opened (see video_module.h): a picture-only run never loads
// FFmpeg's hundred-odd libraries. Both sides are built by the same compiler against the same
// standard library, so plain C++ types cross it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/output/write_status.h"
#include "video/video_format.h"

// A failure inside the encoder: the writer's code and why, without the file's name, which the
// writer adds when it tells its caller.
struct EncoderResult {
    WriteCode code = WriteCode::Ok;
    std::string reason;

    bool ok() const { return code == WriteCode::Ok; }
};

// One video's container and encoder. The writer owns the file (its temporary, its checks, its
// replacement); the encoder only fills it. After a failure the writer calls Close and nothing
// else.
class VideoEncoder {
  public:
    // Defined with the object in the library that made it: deleting through this pointer
    // frees the encoder there.
    virtual ~VideoEncoder() = default;

    // Sets up the container at file (which exists: it is opened again by name and truncated)
    // and the encoder for format, which CheckVideoFormat has accepted; metadata, when not empty,
    // goes into the container's "quilvane" tag.
    virtual EncoderResult Start(const std::string& file, const VideoFormat& format,
                                const std::string& metadata) = 0;
    // One frame as VideoWriter::AddFrame takes it; pixels is not null.
    virtual EncoderResult AddFrame(const std::uint8_t* pixels) = 0;
    // Drains the encoder, finishes the container and closes the file.
    virtual EncoderResult Finish() = 0;
    // Closes the file unfinished, before the writer removes it. Harmless when nothing is open.
    virtual void Close() = 0;
};

// The library's one entry point, extern "C" under this name: a new encoder that the caller
// owns, or null when out of memory.
using CreateVideoEncoderFunction = VideoEncoder*();
inline constexpr char kCreateVideoEncoderSymbol[] = "QuilvaneCreateVideoEncoder";

// The library's second entry point: reads the "quilvane" tag of the video at path into text.
// Ok with an empty text when the video has none; a failure says why the file could not be read
// as a video.
using ReadVideoTagFunction = EncoderResult(const std::string& path, std::string& text);
inline constexpr char kReadVideoTagSymbol[] = "QuilvaneReadVideoTag";

// The library's third entry point: copies the frames of pieces, in order and without decoding,
// into file (which exists: it is opened again by name and truncated) as a video of codec's
// container. The pieces must be one whole cut in turn (see VideoFormat::firstFrame): frames 0
// on, without a gap or an overlap, each starting with a key frame, all of one size, codec, rate
// and "quilvane" tag, which the whole keeps. On a failure culprit is the index of the piece at
// fault, or pieces.size() when the fault is the output's.
using JoinVideosFunction = EncoderResult(const std::vector<std::string>& pieces,
                                         const std::string& file, VideoCodec codec,
                                         std::size_t& culprit);
inline constexpr char kJoinVideosSymbol[] = "QuilvaneJoinVideos";
