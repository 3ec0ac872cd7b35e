/*
 * Works out what frame k of an animation shows and gives it to that frame's renderer. The Apply
 * that takes a renderer by reference changes its view in place: an interpolated exponent, a point
 * on the zoom path's curve, or a Julia seed. The Apply that takes the owning pointer hands on to
 * it, except for zooms at constant speed, where it puts a new renderer, ordinary or deep, in the
 * frame's place. Deep frames of one path segment can share a reference computation, which is made
 * at the segment's first need and kept in the AnimationFrames object for the frames that follow.
 */
#include "core/anim/frame_rules.h"

#include <algorithm>
#include <cmath>

#include "core/anim/seed_path.h"
#include "core/anim/zoom_path.h"
#include "core/anim/zoom_speed.h"
#include "core/deep/deep_render.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/fractal.h"
#include "core/engine/renderers.h"

namespace {

// Frame k of a flight: its segment, its frame there, and the frames the segment counts.
struct FlightStep {
    int segment, frameInSegment, frames;
};

// With 3 keys and 4 frames per step there are 8 frames: frame 3 is 3/4 of the way through segment
// 0, while frame 7 is frame 3 of 3 in segment 1, which is the last key itself.
FlightStep FlightStepOf(int stepCount, int framesPerStep, int k) {
    const int segment = k / framesPerStep;
    // The last segment counts one frame fewer, so that its last frame lands on the last key;
    // with one frame per step it keeps 1.
    int e = framesPerStep;
    if (segment == stepCount - 2) {
        e = std::max(framesPerStep - 1, 1);
    }
    return {segment, k % framesPerStep, e};
}

// Frame k of the frames (stepCount - 1) x framesPerStep at constant speed: u = k (stepCount - 1)
// / (frames - 1) keys along the path, evenly, the first frame at the first key and the last at
// the last; its segment floor(u), and u - floor(u) as step / steps, exactly.
struct EvenStep {
    int segment;
    std::int64_t step, steps;
};

// With 3 keys and 4 frames per step, frame 3 gives along = 6 of 7, so segment 0, step 6 of 7;
// frame 4 gives 8, so segment 1, step 1 of 7. The last frame, 7, gives 14: segment 2, step 0, a
// segment number that names the last key and has no key after it, which callers must allow for.
EvenStep EvenStepOf(int stepCount, int framesPerStep, int k) {
    const std::int64_t frames = static_cast<std::int64_t>(stepCount - 1) * framesPerStep;
    // A single frame would make frames - 1 zero, the divisor below; it shows the first key.
    if (frames <= 1) {
        return {0, 0, 1};
    }
    // Multiplied in 64 bits, because frame number times key count can exceed an int.
    const std::int64_t along = static_cast<std::int64_t>(k) * (stepCount - 1);
    const std::int64_t segment = along / (frames - 1);
    return {static_cast<int>(segment), along - segment * (frames - 1), frames - 1};
}

// A key's place: its deep one, or its view's at 64 bits.
DeepPlace PlaceOf(const PathKey& key) {
    return key.deep ? *key.deep : PlaceOfView(key.view, 64);
}

// Enough bits for both centres as they are stored and for what either zoom needs at this picture
// height, so one precision serves the whole segment.
long FlightBits(const DeepPlace& a, const DeepPlace& b, int height) {
    return std::max({a.centerX.Bits(), b.centerX.Bits(), DeepPrecision(a.zoom, height),
                     DeepPrecision(b.zoom, height)});
}

}  // namespace

// Linear from first to last: 2 to 3 over 5 frames gives 2 + (1 * 2) / 4 = 2.5 at k = 2 and exactly
// 3 at k = 4. Frame 0 returns early, which also keeps a one-frame animation from dividing by zero.
double ExponentOfFrame(double initialExponent, double finalExponent, int frameCount, int k) {
    if (k == 0) {
        return initialExponent;
    }
    return ((finalExponent - initialExponent) * k) / (frameCount - 1) + initialExponent;
}

FractalView MoveFrameView(const ZoomPath& path, int stepCount, int framesPerStep, int k) {
    const auto [segment, frameInSegment, e] = FlightStepOf(stepCount, framesPerStep, k);
    // Key indices are clamped to the path's present keys, since stepCount comes from the caller
    // and may be larger; the path needs at least one key.
    const int last = path.keyCount() - 1;
    const FractalView& k0 = path.KeyAt(std::min(segment, last)).view;
    const FractalView& k1 = path.KeyAt(std::min(segment + 1, last)).view;

    // The frame number is restated in units of e frames per segment, so that the shorter last
    // segment still reaches its end: frame 7 of 3 keys with 4 per step becomes frame 6 at 3 per
    // segment, two whole segments along.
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

bool AtConstantSpeed(const ZoomPath& path, int stepCount, ZoomSpeed speed) {
    if (speed == ZoomSpeed::Constant) {
        return true;
    }
    // One deep key among those flown puts the whole flight at constant speed, not just the
    // segments beside it.
    for (int i = 0; i < stepCount && i < path.keyCount(); ++i) {
        if (path.KeyAt(i).deep) {
            return true;
        }
    }
    return false;
}

PathKey ConstantSpeedFrame(const ZoomPath& path, int stepCount, int framesPerStep, int k,
                           int height) {
    const auto [segment, step, steps] = EvenStepOf(stepCount, framesPerStep, k);
    const int last = std::min(stepCount, path.keyCount()) - 1;
    const PathKey& a = path.KeyAt(std::min(segment, last));
    // A frame exactly on a key takes that key unchanged, with no interpolation or rounding; this
    // also covers the last frame, whose segment has no following key.
    if (step == 0 || segment + 1 > last) {
        return a;
    }
    const PathKey& b = path.KeyAt(segment + 1);
    const DeepPlace from = PlaceOf(a), to = PlaceOf(b);
    const FractalView &v0 = a.view, &v1 = b.view;
    // Integer arithmetic, with the change truncated towards zero: from 100 to 200 at step 6 of 7
    // the limit is 100 + 600 / 7 = 185, and from 200 to 100 it is 200 - 85 = 115.
    const std::int64_t iterations =
        v0.iterations + (static_cast<std::int64_t>(v1.iterations) - v0.iterations) * step / steps;
    const double exponent = v1.exponent != v0.exponent
                                ? ((v1.exponent - v0.exponent) * static_cast<double>(step)) /
                                          static_cast<double>(steps) +
                                      v0.exponent
                                : v0.exponent;
    return PathKey::AtPlace(ConstantSpeedPlace(from, to, step, steps, FlightBits(from, to, height)),
                            static_cast<int>(iterations), exponent);
}

// Returns the message for the first key that fails, counting keys from 1, or an empty string when
// the flight can be made. Keys without a deep place, or whose place ordinary rendering can still
// show at this size, are passed over.
std::string FlightProblem(const ZoomPath& path, int stepCount, FractalKind kind, int width,
                          int height) {
    const int count = std::min(stepCount, path.keyCount());
    for (int i = 0; i < count; ++i) {
        const PathKey& key = path.KeyAt(i);
        const std::optional<DeepPlace>& p = key.deep;
        if (!p || !DeepPathNeeded(p->centerX, p->centerY, p->zoom, width, height)) {
            continue;
        }
        const std::string name = "key " + std::to_string(i + 1) + " lies past double precision: ";
        DeepView view;
        view.kind = kind;
        view.zoom = p->zoom;
        view.exponent = key.view.exponent;
        if (std::string problem = DeepProblem(view); !problem.empty()) {
            return name + problem;
        }
        // Frames on both sides of a key interpolate the exponent towards its neighbours, so a
        // different exponent next to a deep key would vary it among deep frames. The first and
        // last key have one neighbour each.
        for (int j : {i - 1, i + 1}) {
            if (j >= 0 && j < count && path.KeyAt(j).view.exponent != view.exponent) {
                return name +
                       "the deep path takes one exponent from the key before it to the "
                       "key after it";
            }
        }
    }
    return {};
}

PlanePoint JuliaFrameSeed(const SeedPath& path, int k) {
    return path.PointForFrame(k);
}

// The paths are held by pointer and read at each Apply, so they must outlive this object. A zoom
// needs zoomPath and a Julia animation seedPath; the path a kind does not use may be null.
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
        // This overload places zoom frames by the curve whatever the speed asked for; constant
        // speed is handled by the overload that can replace the renderer.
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

// May destroy the renderer that frame held and store another, so pointers or references to the old
// one must not be kept across the call; queue the frame only afterwards.
void AnimationFrames::Apply(std::unique_ptr<CFractal>& frame, int k) const {
    const AnimationDescription& d = description_;
    const int steps = static_cast<int>(d.steps), perStep = static_cast<int>(d.framesPerStep);
    if (d.kind != AnimationKind::Zoom || !AtConstantSpeed(*zoomPath_, steps, d.zoomSpeed)) {
        Apply(*frame, k);
        return;
    }
    const PathKey at = ConstantSpeedFrame(*zoomPath_, steps, perStep, k, frame->height);
    RendererSettings settings = frame->Settings();
    const FractalView kept = settings.view;  // its seed stays
    settings.view = at.view;
    settings.view.seedX = kept.seedX;
    settings.view.seedY = kept.seedY;
    const std::shared_ptr<RenderObserver> observer = frame->observer;
    // A deep place alone does not call for the deep renderer: frames that ordinary rendering can
    // still show at this size take the else branch, even between deep keys.
    if (at.deep && DeepPathNeeded(at.deep->centerX, at.deep->centerY, at.deep->zoom, frame->width,
                                  frame->height)) {
        const DeepView view = DeepViewAt(*at.deep, settings.kind, settings.view, frame->height);
        std::shared_ptr<const DeepReference> reference =
            // The last frame, the last key, ends the last segment.
            SegmentReference(std::min(EvenStepOf(steps, perStep, k).segment, steps - 2), *frame);
        // The shared reference is made for the segment's deeper key, so each frame checks that it
        // serves its own view; otherwise the renderer is given none.
        if (reference != nullptr && !reference->Serves(view)) {
            reference = nullptr;
        }
        referencesMade_ += reference == nullptr ? 1 : 0;
        frame = MakeDeepRenderer(settings, view, observer, std::move(reference));
    } else {
        frame = MakeRenderer(settings, observer);
    }
}

// Returns null when the segment has no second key, its exponents differ or its keys do not share a
// centre. Although const, it fills references_ and counts in referencesMade_ without a lock, so
// calls on one object must not overlap.
std::shared_ptr<const DeepReference> AnimationFrames::SegmentReference(
    int segment, const CFractal& frame) const {
    const int last = zoomPath_->keyCount() - 1;
    if (segment + 1 > last) {
        return nullptr;
    }
    const PathKey &a = zoomPath_->KeyAt(segment), &b = zoomPath_->KeyAt(segment + 1);
    const DeepPlace from = PlaceOf(a), to = PlaceOf(b);
    if (a.view.exponent != b.view.exponent || !OneCentre(from, to)) {
        return nullptr;
    }
    // Grows to hold this segment and does not shrink, so references made for other segments are
    // kept whatever order the frames come in.
    references_.resize(std::max(references_.size(), static_cast<std::size_t>(segment) + 1));
    std::shared_ptr<const DeepReference>& made = references_[static_cast<std::size_t>(segment)];
    if (made == nullptr) {
        const bool fromDeeper = mpfr_cmp(from.zoom.get(), to.zoom.get()) > 0;
        const long bits = FlightBits(from, to, frame.height);
        DeepPlace deeper = fromDeeper ? from : to;
        // Raises the place to the segment's common precision; bits is at least that of either
        // centre, so the centre's coordinates are copied without rounding.
        for (MpReal* n : {&deeper.centerX, &deeper.centerY, &deeper.zoom}) {
            MpReal raised(bits);
            mpfr_set(raised.get(), n->get(), MPFR_RNDN);
            *n = std::move(raised);
        }
        FractalView view = frame.View();
        // The frames' limits lie between those of the two keys, so the larger one covers them all:
        // keys of 100 and 200 give a reference of 200.
        view.iterations = std::max(a.view.iterations, b.view.iterations);
        view.exponent = a.view.exponent;
        made = DeepReference::Make(DeepViewAt(deeper, KindOf(frame), view, frame.height));
        ++referencesMade_;
    }
    return made;
}
