/*
 * Stores the recorded keys of a flight and blends them into the view at a curve parameter. Adding
 * a key rebuilds the knots, while removing one leaves them. Evaluation hands the curve the key
 * count, not the knots, so leftover knots do not change a frame.
 */
#include "core/anim/zoom_path.h"

#include "core/anim/curve.h"

#include <algorithm>
#include <limits>

PathKey PathKey::AtPlace(DeepPlace place, int iterations, double exponent) {
    // Capped at the largest finite double, so that a zoom past that range leaves no infinity in
    // the view.
    PathKey key(PlacedView(place.centerX.ToDouble(), place.centerY.ToDouble(),
                           std::min(place.zoom.ToDouble(), std::numeric_limits<double>::max()),
                           iterations, exponent));
    key.deep = std::move(place);
    return key;
}

ZoomPath::ZoomPath() : knots_(4) {}

void ZoomPath::SetKnots(int lastKnot) {
    knots_.assign(static_cast<std::size_t>(lastKnot) + 1, 0.0);
    for (int j = 0; j <= lastKnot; ++j) {
        knots_[static_cast<std::size_t>(j)] = j;
    }
}

void ZoomPath::Clear() {
    keys_.clear();
    SetKnots(degree + 1);
}

void ZoomPath::AddKey(const PathKey& key) {
    keys_.push_back(key);
    SetKnots(degree + keyCount() + 1);
}

void ZoomPath::RemoveLastKey() {
    if (!keys_.empty()) {
        keys_.pop_back();
    }
}

FractalView ZoomPath::Evaluate(double x) const {
    const CurvePoint<5, 1> blended = EvaluateCurve<5, 1>(keyCount(), x, [this](int i) {
        const FractalView& k = keys_[static_cast<std::size_t>(i)].view;
        // The five reals are unpacked by position below, so both orders must change together.
        return CurvePoint<5, 1>{{k.xMin, k.xMax, k.yMin, k.yMax, k.exponent}, {k.iterations}};
    });
    FractalView result;
    result.xMin = blended.real[0];
    result.xMax = blended.real[1];
    result.yMin = blended.real[2];
    result.yMax = blended.real[3];
    result.exponent = blended.real[4];
    result.iterations = blended.integer[0];
    return result;
}

FractalView ZoomPath::KeyForFrame(std::int64_t frame, int steps) const {
    return Evaluate(FrameParameter(frame, keyCount(), steps));
}
