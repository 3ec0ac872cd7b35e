// Renders the animation a command line asks for and streams its frames, in order, into a
// video or a numbered series of BMP files: only a small window of frames is in memory, rendered
// in parallel on the workers while the finished ones are written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "cli/animation_settings.h"
#include "core/anim/frame_rules.h"
#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"
#include "core/engine/fractal.h"
#include "core/output/write_status.h"
#include "core/params/scene.h"
#include "video/frame_export.h"

namespace cli {

// The paths of the settings' keys or seed path, and the frames they make (through the rules
// the explorer's animations use).
class SettingsFrames {
  public:
    explicit SettingsFrames(const AnimationSettings& settings);
    // The rule points into this object's paths.
    SettingsFrames(const SettingsFrames&) = delete;
    SettingsFrames& operator=(const SettingsFrames&) = delete;
    const AnimationFrames& frameRule() const { return rule_; }

  private:
    ZoomPath zoomPath_;
    SeedPath seedPath_;
    AnimationFrames rule_;  // after the paths it reads
};

// The sink of the settings' output, opened (so that what cannot be written is refused before
// any frame is rendered): check status() before use.
class OpenedSink {
  public:
    explicit OpenedSink(const AnimationSettings& settings);
    ~OpenedSink();
    const WriteStatus& status() const { return status_; }
    FrameSink& sink() { return *sink_; }

  private:
    WriteStatus status_;
    std::unique_ptr<FrameSink> sink_;
};

// The scene of the animation: its source picture with the animation's description and path,
// as its video's tag, its frames' parameter file and --save-params keep it.
Scene SceneOfAnimation(const AnimationSettings& settings);

// Where a BMP series keeps its scene: the pattern without its number field, as a .qvp.
std::string SceneFileOfPattern(const FrameOutput& output);

// How many frames are in flight at once on workerCount workers, at most.
int FramesInFlight(unsigned workerCount);

// Renders the frames of settings.range on settings.picture.threads workers, framesInFlight at a
// time (0: the default), and exports them to sink in order; progress(framesWritten,
// framesOfTheRange) after each. Stops at the first failure of the sink and returns it. Throws
// std::bad_alloc when memory runs short and std::system_error when the workers cannot be started.
// referencesMade, if given, is set to the deep reference orbits the frames were drawn from (one
// for a whole dive).
WriteStatus RenderAnimation(const AnimationSettings& settings, FrameSink& sink,
                            const std::function<void(int done, int count)>& progress = {},
                            int framesInFlight = 0, int* referencesMade = nullptr);

// The progress line: "Frame 12 of 240 (5%), about 3 min 10 s left", the time left estimated
// from the frames done in elapsedSeconds (none estimated before the first frame).
std::string ProgressLine(int done, int count, double elapsedSeconds);

}  // namespace cli
