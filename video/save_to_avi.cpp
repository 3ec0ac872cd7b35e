#include "video/save_to_avi.h"

#include <new>
#include <vector>

#include "core/anim/anim_object.h"
#include "video/avi.h"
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
    options.lpParms.assign(48, 0);  // the codec's parameter block, left empty
    options.cbParms = 48;
    return options;
}

}  // namespace

SaveResult SaveToAvi(const CAnimObject& animation, const std::string& path, int framesPerSecond,
                     const SaveProgress& progress) {
    if (framesPerSecond < 1 || framesPerSecond > kMaxFramesPerSecond) {
        return {
            SaveOutcome::kBadFrameRate,
            WriteStatus::Failed(WriteCode::Refused, path,
                                "the frame rate must be 1 to " +
                                    std::to_string(kMaxFramesPerSecond) + " frames per second")};
    }
    if (!animation.Complete() || animation.frames.empty()) {
        return Failed(WriteCode::Refused, path, "the animation is not computed");
    }
    const CFractal& first = *animation.frames.front();
    BITMAPINFOHEADER header;
    header.biWidth = first.width;
    header.biHeight = first.height;
    header.biSizeImage = static_cast<std::uint32_t>(first.width) * first.height;

    try {
        // The writer lives for this call only, so no export is ever left half-done.
        Avi avi(path, 1, static_cast<std::uint32_t>(framesPerSecond));
        AVICOMPRESSOPTIONS options = CompressedOptions();
        if (avi.compression(&header, &options) != AVIERR_OK) {
            return {SaveOutcome::kFailed, avi.status()};
        }
        std::vector<std::uint8_t> scratch(first.ownPixels.byteCount());
        const int total = static_cast<int>(animation.frames.size());
        for (int i = 0; i < total; ++i) {
            // The frame's own pixels: the player may have pointed `pixels` at its surface.
            const PixelBuffer& own = animation.frames[static_cast<std::size_t>(i)]->ownPixels;
            if (own.byteCount() != scratch.size()) {
                return Failed(WriteCode::Refused, path, "the frames differ in size");
            }
            // Red, green, blue for the writer, which turns them back in place.
            const std::uint8_t* from = own.data();
            for (std::size_t b = 0; b < scratch.size(); b += 3) {
                scratch[b] = from[b + 2];
                scratch[b + 1] = from[b + 1];
                scratch[b + 2] = from[b];
            }
            if (avi.addFrame(scratch.data(), &header) != AVIERR_OK) {
                return {SaveOutcome::kFailed, avi.status()};
            }
            if (progress && !progress(i + 1, total)) {
                return {SaveOutcome::kCancelled, {}};  // the writer goes without its file
            }
        }
        if (avi.close() != AVIERR_OK) {
            return {SaveOutcome::kFailed, avi.status()};
        }
    } catch (const AviOpenError& e) {
        return {SaveOutcome::kFailed, e.status()};
    } catch (const std::bad_alloc&) {
        return Failed(WriteCode::CannotWrite, path, "not enough memory");
    }
    return {};
}
