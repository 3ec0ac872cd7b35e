// The recorded views of a zoom flight and the curve through them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/anim/curve.h"
#include "core/deep/deep_place.h"
#include "core/engine/fractal_view.h"

// One recorded view: bounds, zoom, exponent and iteration limit (the seed is not part of a
// key: a flight over a Julia set keeps its source's seed). A key may hold its place in MPFR
// too (every key past doubles does, and a dive's two): its view then holds that place rounded,
// with the limit and exponent as they are.
struct PathKey {
    FractalView view;
    std::optional<DeepPlace> deep;

    PathKey() = default;
    PathKey(const FractalView& shallow) : view(shallow) {}  // implicit: every view is a key
    // The key of place, its view the place rounded to doubles.
    static PathKey AtPlace(DeepPlace place, int iterations, double exponent);

    friend bool operator==(const PathKey&, const PathKey&) = default;
};

class ZoomPath {
  public:
    static constexpr int degree = kCurveDegree;

    ZoomPath();

    // No keys; knots 0 to degree + 1.
    void Clear();
    // Appends a key; the knots become 0 to degree + keyCount + 1.
    void AddKey(const PathKey& key);
    // Removes the last key, if any; the knots stay.
    void RemoveLastKey();

    int keyCount() const { return static_cast<int>(keys_.size()); }
    // 0 <= i < keyCount.
    const PathKey& KeyAt(int i) const { return keys_.at(static_cast<std::size_t>(i)); }
    int lastKnot() const { return static_cast<int>(knots_.size()) - 1; }
    const std::vector<double>& knots() const { return knots_; }

    // The curve point at x: bounds and exponent blended, the iteration limit by the integer
    // rule; zoom and seed are not produced (left at their defaults).
    FractalView Evaluate(double x) const;
    // Evaluate(FrameParameter(frame, keyCount, steps)).
    FractalView KeyForFrame(std::int64_t frame, int steps) const;

    // How a step back of the view changes the path while recording: appends the view reached
    // (true) or removes the last key (false).
    bool recordFullPath = false;
    // True between "Start recording" and "Stop recording".
    bool recording = false;

  private:
    void SetKnots(int lastKnot);

    std::vector<PathKey> keys_;
    std::vector<double> knots_;
};
