// What each kind of animation changes from frame to frame, as plain functions: the animation
// objects and the command line compute their frames through these and nothing else.
#pragma once

#include <cstdint>

#include "core/anim/animation_description.h"
#include "core/anim/curve.h"
#include "core/engine/fractal_view.h"

class CFractal;
class ZoomPath;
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

  private:
    AnimationDescription description_;
    const ZoomPath* zoomPath_;
    const SeedPath* seedPath_;
};
