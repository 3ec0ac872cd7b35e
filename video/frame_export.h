// The one way an animation's frames reach a file: in playing order, each handed to a sink, with
// progress and a cancel between frames. The explorer's save (through SaveToAvi and Avi) and the
// command line (videos and numbered BMP files) both export through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/output/write_status.h"
#include "video/video_writer.h"

// Where finished frames go, in playing order.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    // Width x height pixels, blue, green, red, row 0 at the bottom (PixelBuffer bytes); only
    // read.
    virtual WriteStatus Add(const std::uint8_t* pixels) = 0;
    // After the last frame; a sink destroyed before leaves no half-written file in place.
    virtual WriteStatus Finish() = 0;
};

// Frame k's pixels once they are ready: the source may render it meanwhile. Asked for in
// order, each after the frame before was added.
using FramePixels = std::function<const std::uint8_t*(int k)>;
// After each frame added: (frames added, frames in all). Returning false cancels.
using ExportProgress = std::function<bool(int added, int total)>;

struct ExportResult {
    WriteStatus status;      // the sink's first failure, or its Finish
    bool cancelled = false;  // by the progress; the sink was not finished
};

// Adds frames 0 ... count - 1 to sink and finishes it; stops at the first failure.
ExportResult ExportFrames(int count, const FramePixels& frame, FrameSink& sink,
                          const ExportProgress& progress = {});

// A video file as a sink: opened (and so checked) at once; check status() before use.
class VideoSink : public FrameSink {
  public:
    // metadata: the scene of the video, for its container's tag (see VideoWriter::Start).
    VideoSink(const std::string& path, const VideoFormat& format, const std::string& metadata = {});
    const WriteStatus& status() const { return status_; }

    WriteStatus Add(const std::uint8_t* pixels) override;
    WriteStatus Finish() override;

  private:
    VideoWriter writer_;
    WriteStatus status_;
};
