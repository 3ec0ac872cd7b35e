#include "core/anim/frame_rules.h"

#include <algorithm>

#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"
#include "core/engine/fractal.h"

double ExponentOfFrame(double initialExponent, double finalExponent, int frameCount, int k) {
    if (k == 0) {
        return initialExponent;
    }
    return ((finalExponent - initialExponent) * k) / (frameCount - 1) + initialExponent;
}

FractalView MoveFrameView(const ZoomPath& path, int stepCount, int framesPerStep, int k) {
    const int segment = k / framesPerStep;
    const int frameInSegment = k % framesPerStep;
    // The last segment counts one frame fewer, so that its last frame lands on the last key;
    // with one frame per step it keeps 1.
    int e = framesPerStep;
    if (segment == stepCount - 2) {
        e = std::max(framesPerStep - 1, 1);
    }
    const int last = path.keyCount() - 1;
    const FractalView& k0 = path.KeyAt(std::min(segment, last)).view;
    const FractalView& k1 = path.KeyAt(std::min(segment + 1, last)).view;

    FractalView view = path.KeyForFrame(static_cast<std::int64_t>(e) * segment + frameInSegment, e);
    view.zoom = FractalView{}.zoom;
    view.exponent = k1.exponent != k0.exponent
                        ? ((k1.exponent - k0.exponent) * frameInSegment) / e + k0.exponent
                        : k0.exponent;
    return view;
}

void ApplyMoveFrame(CFractal& frame, const FractalView& view) {
    FractalView v = frame.View();  // the frame keeps its zoom and seed
    v.exponent = view.exponent;
    v.iterations = view.iterations;
    v.xMax = view.xMax;
    v.xMin = view.xMin;
    v.yMax = view.yMax;
    v.yMin = view.yMin;
    frame.ApplyView(v);
}

PlanePoint JuliaFrameSeed(const SeedPath& path, int k) {
    return path.PointForFrame(k);
}

AnimationFrames::AnimationFrames(const AnimationDescription& description, const ZoomPath* zoomPath,
                                 const SeedPath* seedPath)
    : description_(description), zoomPath_(zoomPath), seedPath_(seedPath) {}

void AnimationFrames::Apply(CFractal& frame, int k) const {
    const AnimationDescription& d = description_;
    switch (d.kind) {
        case AnimationKind::Exponent: {
            FractalView v = frame.View();
            v.exponent =
                ExponentOfFrame(d.initialExponent, d.finalExponent, static_cast<int>(d.frames), k);
            frame.ApplyView(v);
            break;
        }
        case AnimationKind::Zoom:
            ApplyMoveFrame(frame, MoveFrameView(*zoomPath_, static_cast<int>(d.steps),
                                                static_cast<int>(d.framesPerStep), k));
            break;
        case AnimationKind::Julia: {
            const PlanePoint seed = JuliaFrameSeed(*seedPath_, k);
            FractalView v = frame.View();
            v.seedX = seed.x;
            v.seedY = seed.y;
            v.iterations = JuliaFrameIterations(d.iterations);
            frame.ApplyView(v);
            break;
        }
    }
}
