/*
 * Pulls frames one at a time from a callback into a sink until one fails or the progress cancels,
 * and adapts VideoWriter to that sink.
 */
#include "video/frame_export.h"

ExportResult ExportFrames(int count, const FramePixels& frame, FrameSink& sink,
                          const ExportProgress& progress) {
    for (int k = 0; k < count; ++k) {
        if (WriteStatus added = sink.Add(frame(k)); !added.ok()) {
            return {std::move(added)};
        }
        // Asked after the last frame too: a false there still cancels, and Finish is not called.
        if (progress && !progress(k + 1, count)) {
            return {{}, true};
        }
    }
    return {sink.Finish()};
}

VideoSink::VideoSink(const std::string& path, const VideoFormat& format,
                     const std::string& metadata)
    : status_(writer_.Open(path, format, metadata)) {}

WriteStatus VideoSink::Add(const std::uint8_t* pixels) {
    return writer_.AddFrame(pixels);
}

WriteStatus VideoSink::Finish() {
    return writer_.Finish();
}
