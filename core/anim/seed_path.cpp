/*
 * Holds the control points of a seed curve and turns a frame number into a point on it. A frame
 * becomes a curve parameter, and the control points are blended at that parameter. The blending is
 * given the number of points and not the stored knots, so knots left over after a removal do not
 * change the curve.
 */
#include "core/anim/seed_path.h"

#include <algorithm>
#include <cmath>

SeedPath::SeedPath() : knots_{0, 1, 2, 3} {}

SeedPoint* SeedPath::Append(double x, double y) {
    const bool wasEmpty = points_.empty();
    // Each point is allocated on its own, so growing the vector moves the pointers and not the
    // points that callers hold.
    points_.push_back(std::make_unique<SeedPoint>(SeedPoint{x, y}));
    if (!wasEmpty) {
        // pointCount() already includes the new point. Knot j simply has the value j.
        const int last = degree + pointCount() + 1;
        knots_.resize(static_cast<std::size_t>(last) + 1);
        for (int j = 0; j <= last; ++j) {
            knots_[static_cast<std::size_t>(j)] = j;
        }
    }
    return points_.back().get();
}

SeedPoint* SeedPath::FindNear(double x, double y) {
    SeedPoint* found = nullptr;
    // Runs to the end without stopping at a match, so of two points on the same spot the one
    // appended later is found.
    for (const auto& p : points_) {
        if (std::sqrt((p->x - x) * (p->x - x) + (p->y - y) * (p->y - y)) < nearDistance) {
            found = p.get();
        }
    }
    return found;
}

void SeedPath::Remove(SeedPoint* point) {
    auto it = std::find_if(points_.begin(), points_.end(),
                           [point](const auto& p) { return p.get() == point; });
    if (it != points_.end()) {
        // Erasing destroys the point, so pointers to it dangle from here on. A pointer that is not
        // in the path changes nothing.
        points_.erase(it);
    }
}

SeedPoint* SeedPath::ControlPoint(int k) {
    // The clamp comes before the cast, which would turn -1 into a huge index. An index past the
    // end throws std::out_of_range.
    return points_.at(static_cast<std::size_t>(std::max(k, 0))).get();
}

const SeedPoint* SeedPath::ControlPoint(int k) const {
    return points_.at(static_cast<std::size_t>(std::max(k, 0))).get();
}

bool SeedPath::ClearHovered() {
    bool any = false;
    for (const auto& p : points_) {
        // The old mark must be read before the next line clears it; the loop visits all points
        // even once one was found.
        any = any || p->hovered;
        p->hovered = false;
    }
    return any;
}

std::int64_t SeedPath::FrameCount() const {
    // Widened before multiplying, so a long path does not overflow int. Two points with 24 frames
    // per segment give 24, three give 48.
    return (static_cast<std::int64_t>(pointCount()) - 1) * framesPerSegment;
}

PlanePoint SeedPath::Evaluate(double x) const {
    const CurvePoint<2, 0> blended = EvaluateCurve<2, 0>(pointCount(), x, [this](int i) {
        const SeedPoint& p = *points_[static_cast<std::size_t>(i)];
        return CurvePoint<2, 0>{{p.x, p.y}, {}};
    });
    return {blended.real[0], blended.real[1]};
}

PlanePoint SeedPath::PointForFrame(std::int64_t frame) const {
    return Evaluate(FrameParameter(frame, pointCount(), framesPerSegment));
}

std::unique_ptr<SeedPath> MakeDefaultSeedPath() {
    auto path = std::make_unique<SeedPath>();
    path->Append(-0.4, 0.6);
    path->Append(-0.2, 0.8);
    return path;
}
