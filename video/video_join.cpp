/*
 * Checks a join request, then has the video library copy the pieces into a temporary file, which
 * is committed to path only when the join succeeds. The refusals that need no library come first,
 * and the temporary is made last, so an early failure has nothing to undo.
 */
#include "video/video_join.h"

#include "core/output/file_replacement.h"
#include "video/video_encoder.h"
#include "video/video_module.h"
#include "video/video_writer.h"

JoinResult JoinVideos(const std::vector<std::string>& pieces, const std::string& path) {
    VideoCodec codec;
    if (!VideoCodecForPath(path, false, codec) || codec == VideoCodec::kMotionJpeg) {
        // An .avi counts its frames without timestamps: nothing would show a gap.
        return {
            WriteStatus::Failed(WriteCode::Refused, path, "only .mkv and .mp4 videos are joined")};
    }
    if (pieces.empty()) {
        return {WriteStatus::Failed(WriteCode::Refused, path, "no pieces to join")};
    }
    // The library first: without it nothing is made on disk.
    const VideoModule module = TheVideoModule();
    if (WriteStatus loaded = module.StatusFor(path); !loaded.ok()) {
        return {loaded};
    }
    FileReplacement file(path);
    if (!file.ok()) {
        return {file.status()};
    }
    // Starts at the value that means the output, so a failure that leaves it alone is not blamed
    // on a piece. With three pieces, 0 to 2 name a piece and 3 the output.
    std::size_t culprit = pieces.size();
    const EncoderResult joined = module.join(pieces, file.temporaryPath(), codec, culprit);
    if (!joined.ok()) {
        if (culprit < pieces.size()) {
            return {{WriteCode::Refused, "Cannot join " + pieces[culprit] + ": " + joined.reason},
                    true};
        }
        return {WriteStatus::Failed(joined.code, path, joined.reason)};
    }
    return {file.Commit()};
}
