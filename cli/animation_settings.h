// The animation command lines of quilvane-render: which animation, its frames, its frame
// rate and the file the frames go to, beside the picture options that make the frames' source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/render_settings.h"
#include "core/anim/animation_description.h"
#include "core/anim/curve.h"
#include "core/anim/zoom_path.h"
#include "video/video_writer.h"

namespace cli {

// Where the frames go: a video file, or one BMP file per frame named by a pattern.
struct FrameOutput {
    std::string path;
    bool bmpPattern = false;
    // For a pattern: the text around its one number field, and the field's width and padding.
    std::string before, after;
    int width = 0;
    bool zeroPadded = false;

    // The file of frame k of a pattern (k from 0).
    std::string FrameFile(std::int64_t k) const;
};

// Frames first ... first + count - 1 of an animation, numbered from 0.
struct FrameRange {
    int first = 0;
    int count = 0;
};

struct AnimationSettings {
    // The kind, the exact rate (rate / scale frames per second), the counts and exponents; the
    // points and steps are those of seedPath and keys.
    AnimationDescription animation{.kind = AnimationKind::Exponent};
    // The source of the frames (its output is FrameOutput's path).
    RenderSettings picture;
    FrameOutput output;
    std::vector<PlanePoint> seedPath;  // julia
    std::vector<PathKey> keys;         // zoom

    // The frames this run renders and writes (--frame-range; all of them when left out).
    FrameRange range;
    // --frame-count: print FrameCount() instead of rendering.
    bool printFrameCount = false;

    // The number of frames of the whole animation (refused past 32 bits when reading).
    int FrameCount() const { return static_cast<int>(animation.FrameCount()); }
};

struct AnimationParseOutcome {
    std::optional<AnimationSettings> settings;
    int exitCode = 0;
    std::string text;
    std::vector<std::string> warnings;  // of a parameter file read, for the standard error
};

// Whether a command line asks for an animation (it names --animation).
bool AsksForAnimation(const std::vector<std::string>& args);

// args without the program name.
AnimationParseOutcome ParseAnimationArguments(const std::vector<std::string>& args);

// The animation part of --help.
std::string AnimationHelp();

// The help of the whole program: the picture options, then the animations.
std::string ProgramHelp();

}  // namespace cli
