// The path of a Julia animation's seed: control points on the Mandelbrot plane, the curve
// through them and the number of frames between two points.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/anim/curve.h"

struct SeedPoint {
    double x = 0;
    double y = 0;
    bool selected = false;  // being dragged in the path editor
    bool hovered = false;   // the pointer is near it in the path editor
};

class SeedPath {
  public:
    static constexpr int degree = kCurveDegree;
    // How near a position must be to a point for FindNear.
    static constexpr double nearDistance = 0.025;

    // No points, knots 0 to 3, 24 frames per segment.
    SeedPath();

    // Appends a point (unmarked) and returns it; the knots are rebuilt unless the path was
    // empty. The points keep their addresses until they are removed.
    SeedPoint* Append(double x, double y);
    // The last point in path order closer than nearDistance to (x, y); null when there is none.
    SeedPoint* FindNear(double x, double y);
    // Unlinks and frees a point of this path; the knots stay.
    void Remove(SeedPoint* point);
    // The point with index k (k <= 0: the first); the path must not be empty.
    SeedPoint* ControlPoint(int k);
    const SeedPoint* ControlPoint(int k) const;
    // Clears every hover mark; true when one was set.
    bool ClearHovered();

    int pointCount() const { return static_cast<int>(points_.size()); }
    SeedPoint* first() { return points_.empty() ? nullptr : points_.front().get(); }
    const SeedPoint* first() const { return points_.empty() ? nullptr : points_.front().get(); }
    int lastKnot() const { return static_cast<int>(knots_.size()) - 1; }
    const std::vector<double>& knots() const { return knots_; }

    // (pointCount - 1) * framesPerSegment: 0 for one point, negative for none.
    std::int64_t FrameCount() const;
    // The curve point at x; (0, 0) outside the curve and for an empty path.
    PlanePoint Evaluate(double x) const;
    // Evaluate(FrameParameter(frame, pointCount, framesPerSegment)).
    PlanePoint PointForFrame(std::int64_t frame) const;

    int framesPerSegment = 24;

  private:
    std::vector<std::unique_ptr<SeedPoint>> points_;
    std::vector<double> knots_;
};

// The path the editor starts with: (-0.4, 0.6) to (-0.2, 0.8), 24 frames per segment.
std::unique_ptr<SeedPath> MakeDefaultSeedPath();
