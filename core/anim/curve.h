// The curve model of both animated paths: a quadratic B-spline over the integer knots with all
// weights 1, normalised by the sum of its basis functions. The paths hand their control points
// to these rules; the order of the operations decides the frames' pictures, so it is kept.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// The degree of every path's curve.
inline constexpr int kCurveDegree = 2;

// A point of the complex plane: a seed, or a point of the seed path's curve.
struct PlanePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const PlanePoint&, const PlanePoint&) = default;
};

// The basis function N_{i,k}(x) over the knots t_j = j (Cox-de Boor, half-open intervals).
double BasisValue(int i, int k, double x);

// The curve parameter of a frame, for controlPoints points and steps frames per segment
// (steps at least 1): 1 for frame 0, growing towards controlPoints + 1.
double FrameParameter(std::int64_t frame, int controlPoints, int steps);

// A control point as the curve blends it: real components as R / S, integer components by the
// integer rule (each product truncated before it is summed, the quotient truncated).
template <std::size_t Reals, std::size_t Integers>
struct CurvePoint {
    std::array<double, Reals> real{};
    std::array<int, Integers> integer{};
};

// The curve point at x of the n control points point(0) ... point(n - 1), in path order. Zero
// in every component where no basis function covers x (and for n = 0).
template <std::size_t Reals, std::size_t Integers, typename PointAt>
CurvePoint<Reals, Integers> EvaluateCurve(int n, double x, PointAt&& point) {
    std::array<double, Reals> r{};
    std::array<std::int64_t, Integers> ri{};
    for (int i = 0; i < n; ++i) {
        const double b = BasisValue(i, kCurveDegree, x);
        const CurvePoint<Reals, Integers> p = point(i);
        for (std::size_t c = 0; c < Reals; ++c) {
            r[c] = r[c] + b * p.real[c];
        }
        for (std::size_t c = 0; c < Integers; ++c) {
            ri[c] = ri[c] + static_cast<std::int64_t>(std::trunc(b * p.integer[c]));
        }
    }
    double s = 0;
    for (int i = 0; i < n; ++i) {
        s = s + BasisValue(i, kCurveDegree, x);
    }
    CurvePoint<Reals, Integers> result;
    if (s == 0) {
        return result;
    }
    for (std::size_t c = 0; c < Reals; ++c) {
        result.real[c] = r[c] / s;
    }
    for (std::size_t c = 0; c < Integers; ++c) {
        // The sum of the weights is at most 1, so the quotient stays near the points' range;
        // the clamp only keeps a rounding at the 32-bit edge defined.
        const double q = std::trunc(static_cast<double>(ri[c]) / s);
        constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
        result.integer[c] = static_cast<int>(q < lo ? lo : q > hi ? hi : q);
    }
    return result;
}
