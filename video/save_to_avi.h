// "Save to file" of the animation dialogs: the frames of a computed animation written as a
// video (container and codec by the name's extension: .avi, .mp4, .mkv).
#pragma once

#include <string>

#include "core/output/write_status.h"
#include "video/frame_export.h"

class CAnimObject;

enum class SaveOutcome {
    kSaved,
    kCancelled,     // by the progress report; nothing was written
    kBadFrameRate,  // outside 1 to kMaxFramesPerSecond; nothing was written
    kFailed,        // status says why; nothing was written
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::kSaved;
    WriteStatus status;  // the failure's message, naming the path
};

// After each frame written: (frames written, frames in all). Returning false cancels.
using SaveProgress = ExportProgress;

// Writes every frame of animation, frame 0 first, at exactly framesPerSecond, replacing the
// file at path only once the video is complete. The animation must be complete (computed, not
// computing). Runs on the calling thread; the caller shows the progress and any failure.
// scene: the animation's parameters, for the video's tag (may be empty).
SaveResult SaveToAvi(const CAnimObject& animation, const std::string& path, int framesPerSecond,
                     const SaveProgress& progress = {}, const std::string& scene = {});
