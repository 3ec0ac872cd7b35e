// What each kind of animation changes from frame to frame, as plain functions: the animation
// objects and the command line compute their frames through these and nothing else.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/anim/animation_description.h"
#include "core/anim/curve.h"
#include "core/anim/zoom_path.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/fractal_view.h"

class CFractal;
class DeepReference;
class SeedPath;

// Exponent animation: the exponent of frame k of frameCount, by equal steps from initial
// (frame 0, exactly) to final.
double ExponentOfFrame(double initialExponent, double finalExponent, int frameCount, int k);

// Zoom animation of a path of stepCount keys (at least 2, no more than the path holds) with
// framesPerStep frames between keys: the bounds and iteration limit of frame k from the curve,
// its exponent straight from key to key. zoom and seed are not produced.
FractalView MoveFrameView(const ZoomPath& path, int stepCount, int framesPerStep, int k);
// Gives a frame the view of MoveFrameView; its zoom, seed and colouring stay.
void ApplyMoveFrame(CFractal& frame, const FractalView& view);

// Whether a flight along the first stepCount keys of path goes at constant zoom speed: asked
// for, or a key holds a deep place.
bool AtConstantSpeed(const ZoomPath& path, int stepCount, ZoomSpeed speed);
// Zoom animation at constant zoom speed (zoom_speed.h), for pictures of height rows: frame k
// of (stepCount - 1) x framesPerStep stands k (stepCount - 1) / (frames - 1) keys along the path,
// the frames spread evenly, so that keys of one zoom ratio give one factor from the first frame
// to the last. The first and the last frame are the first and last key as recorded (and any
// frame that lands on a key, that key); any other holds its place, its view that place rounded,
// its limit and exponent from key to key (the limit by the integer rule).
PathKey ConstantSpeedFrame(const ZoomPath& path, int stepCount, int framesPerStep, int k,
                           int height);
// Why the deep path cannot draw a frame of the flight in pictures of width x height, or empty:
// beside a key the deep path draws (DeepPathNeeded), the exponent is its own, a whole number
// of 2 or more, and its zoom within the deep path's reach (DeepProblem).
std::string FlightProblem(const ZoomPath& path, int stepCount, FractalKind kind, int width,
                          int height);

// Julia animation: the seed of frame k.
PlanePoint JuliaFrameSeed(const SeedPath& path, int k);

// The frames of a description: how many, and what frame k changes on a copy of the source,
// through the rules above. Reads the path of its kind: zoomPath (steps keys of it) or seedPath;
// the paths must outlive it.
class AnimationFrames {
  public:
    AnimationFrames(const AnimationDescription& description, const ZoomPath* zoomPath,
                    const SeedPath* seedPath);

    std::int64_t count() const { return description_.FrameCount(); }
    void Apply(CFractal& frame, int k) const;
    // Apply, where a flight at constant zoom speed makes the frame anew of its settings: by
    // the deep path where doubles no longer separate its pixels (DeepPathNeeded), else by the
    // double path exactly as a picture of its view. The deep frames of a segment that dives
    // into one point (OneCentre, one exponent) draw from one reference orbit, made when the
    // first of them is, at the deeper key's centre, precision and the larger limit. Called from
    // one thread; throws what the renderers throw (std::bad_alloc).
    void Apply(std::unique_ptr<CFractal>& frame, int k) const;

    // The reference orbits made for the frames so far, shared or a frame's own.
    int referencesMade() const { return referencesMade_; }

  private:
    std::shared_ptr<const DeepReference> SegmentReference(int segment, const CFractal& frame) const;

    AnimationDescription description_;
    const ZoomPath* zoomPath_;
    const SeedPath* seedPath_;
    // By segment, made as their first deep frame is.
    mutable std::vector<std::shared_ptr<const DeepReference>> references_;
    mutable int referencesMade_ = 0;
};
