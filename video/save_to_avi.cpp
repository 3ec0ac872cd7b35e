/*
 * Turns a computed animation into a video file. The frame rate, the animation's completeness and
 * the frames' sizes are checked before a writer exists. Then an Avi is opened and given its
 * metadata and codec options, and ExportFrames passes each frame through AviSink into it. Failures
 * come back as a SaveResult, whether they began as a returned status, a thrown AviOpenError or a
 * failed allocation.
 */
#include "video/save_to_avi.h"

#include <new>
#include <vector>

#include "core/anim/anim_object.h"
#include "video/avi.h"
#include "video/frame_export.h"
#include "video/video_writer.h"

namespace {

SaveResult Failed(WriteCode code, const std::string& path, const std::string& reason) {
    return {SaveOutcome::kFailed, WriteStatus::Failed(code, path, reason)};
}

AVICOMPRESSOPTIONS CompressedOptions() {
    AVICOMPRESSOPTIONS options;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = kHandlerCompressed;
    options.dwQuality = 8500;
    options.dwFlags = AVICOMPRESSF_VALID;
    // cbParms below is the size of this block, so the two 48s must change together.
    options.lpParms.assign(48, 0);  // the codec's parameter block, left empty
    options.cbParms = 48;
    return options;
}

// The writer as the export's sink: each frame exchanged to red, green, blue in a scratch
// buffer, which addFrame exchanges back as it writes it; the two exchanges belong together.
class AviSink : public FrameSink {
  public:
    // SaveToAvi sets biSizeImage to the number of pixels, not bytes, hence the factor 3: 640 x 480
    // gives 307200 pixels and 921600 bytes of scratch. avi is held by reference and must outlive
    // the sink.
    AviSink(Avi& avi, const BITMAPINFOHEADER& header)
        : avi_(avi), header_(header), scratch_(static_cast<std::size_t>(header.biSizeImage) * 3) {}

    WriteStatus Add(const std::uint8_t* from) override {
        // Bytes 0 and 2 of each pixel change places: 10, 20, 30 becomes 30, 20, 10. No length
        // comes with from, so it must hold at least scratch_.size() bytes.
        for (std::size_t b = 0; b < scratch_.size(); b += 3) {
            scratch_[b] = from[b + 2];
            scratch_[b + 1] = from[b + 1];
            scratch_[b + 2] = from[b];
        }
        return avi_.addFrame(scratch_.data(), &header_) == AVIERR_OK ? WriteStatus{}
                                                                     : avi_.status();
    }
    WriteStatus Finish() override {
        return avi_.close() == AVIERR_OK ? WriteStatus{} : avi_.status();
    }

  private:
    Avi& avi_;
    BITMAPINFOHEADER header_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

SaveResult SaveToAvi(const CAnimObject& animation, const std::string& path, int framesPerSecond,
                     const SaveProgress& progress, const std::string& scene) {
    if (framesPerSecond < 1 || framesPerSecond > kMaxFramesPerSecond) {
        return {
            SaveOutcome::kBadFrameRate,
            WriteStatus::Failed(WriteCode::Refused, path,
                                "the frame rate must be 1 to " +
                                    std::to_string(kMaxFramesPerSecond) + " frames per second")};
    }
    // The empty case has to be refused here, because front() below needs at least one frame.
    if (!animation.Complete() || animation.frames.empty()) {
        return Failed(WriteCode::Refused, path, "the animation is not computed");
    }
    const CFractal& first = *animation.frames.front();
    // The header and the scratch buffer are sized from the first frame alone, so a smaller later
    // frame would be read past its end.
    for (const auto& frame : animation.frames) {
        if (frame->ownPixels.byteCount() != first.ownPixels.byteCount()) {
            return Failed(WriteCode::Refused, path, "the frames differ in size");
        }
    }
    BITMAPINFOHEADER header;
    header.biWidth = first.width;
    header.biHeight = first.height;
    header.biSizeImage = static_cast<std::uint32_t>(first.width) * first.height;

    try {
        // The writer lives for this call only, so no export is ever left half-done.
        Avi avi(path, 1, static_cast<std::uint32_t>(framesPerSecond));
        avi.setMetadata(scene);
        AVICOMPRESSOPTIONS options = CompressedOptions();
        if (avi.compression(&header, &options) != AVIERR_OK) {
            return {SaveOutcome::kFailed, avi.status()};
        }
        AviSink sink(avi, header);
        // The frames' own pixels: the player may have pointed `pixels` at its surface.
        const ExportResult exported = ExportFrames(
            static_cast<int>(animation.frames.size()),
            [&](int k) { return animation.frames[static_cast<std::size_t>(k)]->ownPixels.data(); },
            sink, progress);
        // Tested before the status: a cancelled export carries an Ok status and would otherwise be
        // reported as saved.
        if (exported.cancelled) {
            return {SaveOutcome::kCancelled, {}};  // the writer goes without its file
        }
        if (!exported.status.ok()) {
            return {SaveOutcome::kFailed, exported.status};
        }
    } catch (const AviOpenError& e) {
        return {SaveOutcome::kFailed, e.status()};
    } catch (const std::bad_alloc&) {
        return Failed(WriteCode::CannotWrite, path, "not enough memory");
    }
    return {};
}
