// What an animation is before any frame is made: its kind, its frame rate and the inputs of its
// kind, as a dialog's fields or a command line give them. One validation serves both; each
// shows its problems in its own words (the dialogs' "Incorrect data" texts are the problems').
#pragma once

#include <cstdint>
#include <optional>

#include "core/common/frame_rate.h"

// The kinds, numbered as CAnimObject's kind.
enum class AnimationKind : int { Exponent = 1, Zoom = 2, Julia = 3 };

// How a flight goes from key to key: the bounds' curve, or constant zoom speed (zoom_speed.h),
// which a flight past doubles always takes.
enum class ZoomSpeed : int { Curve, Constant };
// Their names in parameter files and on the command line, by value.
inline constexpr const char* kZoomSpeedNames[] = {"curve", "constant"};

// Where a value of a description was typed, so that a problem can name it.
enum class AnimationInput {
    Frames,
    FramesPerSecond,
    InitialExponent,
    FinalExponent,
    FramesPerStep,
    Steps,
    FramesPerSegment,
    Iterations,
    PathPoints,
};

struct AnimationDescription {
    AnimationKind kind = AnimationKind::Exponent;
    FrameRate fps{24, 1};
    // Exponent: frames from initialExponent (frame 0) to finalExponent (the last).
    std::int64_t frames = 40;
    double initialExponent = 2, finalExponent = 3;
    // Zoom: a path of steps keys, framesPerStep frames from one key to the next.
    std::int64_t steps = 0, framesPerStep = 24;
    ZoomSpeed zoomSpeed = ZoomSpeed::Curve;
    // Julia: a seed path of points control points, framesPerSegment frames between two, and
    // the frames' iteration limit.
    std::int64_t points = 2, framesPerSegment = 24, iterations = 128;

    // frames, (steps - 1) x framesPerStep or (points - 1) x framesPerSegment.
    std::int64_t FrameCount() const;
};

struct AnimationProblem {
    AnimationInput input;
    const char* message;  // as the dialogs show it
};

// The text of a frame rate of 0, for the dialogs' save as for their validation.
extern const char* const kNoFrameRateText;

// The rules of the description's kind, in order; the first that fails. Without toBuild only the
// rules of the fields themselves: a zoom of fewer than two steps fails either way, a seed path
// of fewer than two points only when frames are to be made from it.
std::optional<AnimationProblem> ValidateAnimation(const AnimationDescription& description,
                                                  bool toBuild = true);

// The iteration limit of a Julia animation's frames: the one typed when it is above 1, else the
// Julia sets' default.
int JuliaFrameIterations(std::int64_t typed);
