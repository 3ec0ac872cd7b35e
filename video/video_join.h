// Joins the pieces of a video rendered apart (on many machines, each a range of its frames)
// into the whole, copying their compressed frames as they are: no decoding, nothing lost.
#pragma once

#include <string>
#include <vector>

#include "core/output/write_status.h"

// Writes the .mkv or .mp4 video at path from pieces, given in playing order: each a video of
// the same kind whose timestamps go on from the piece before it (VideoFormat::firstFrame), the
// first starting at frame 0. A piece that is missing, unreadable, out of order, leaves a gap,
// overlaps or differs from the first (size, codec, rate, scene) is refused with a status that
// names it; then path is left as it was, as after any failure (the safe replace).
struct JoinResult {
    WriteStatus status;
    bool pieceFault = false;  // the failure is a piece's, not the output's
};
JoinResult JoinVideos(const std::vector<std::string>& pieces, const std::string& path);
