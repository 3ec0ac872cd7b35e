/*
 * Computes the B-spline weights by recursion on the degree, and maps a frame number to the curve
 * parameter at which those weights are taken.
 */
#include "core/anim/curve.h"

double BasisValue(int i, int k, double x) {
    // The knots are the integers: t_j = j.
    const double ti = i, tik = i + k, ti1 = i + 1, tik1 = i + k + 1;
    if (k == 0) {
        return (ti <= x && x < ti1) ? 1.0 : 0.0;
    }
    const double da = tik - ti;
    const double db = tik1 - ti1;
    const double alpha = da == 0 ? 0.0 : (x - ti) / da;
    const double beta = db == 0 ? 0.0 : (tik1 - x) / db;
    return alpha * BasisValue(i, k - 1, x) + beta * BasisValue(i + 1, k - 1, x);
}

double FrameParameter(std::int64_t frame, int controlPoints, int steps) {
    if (steps < 1) {
        steps = 1;  // callers never pass less; this keeps a slip from dividing by zero
    }
    std::int64_t a;
    if (controlPoints >= 3) {
        const double perPath =
            static_cast<double>(static_cast<std::int64_t>(controlPoints - 1) * steps);
        const double span = static_cast<double>(static_cast<std::int64_t>(controlPoints) * steps);
        // For 5 points and 24 steps, frame 48 gives 48 / 96 * 120 = 60, so q = 2, r = 12 and the
        // parameter is 0.5 + 2 + 1 = 3.5, halfway from 1 to 6.
        a = static_cast<std::int64_t>(std::trunc((static_cast<double>(frame) / perPath) * span));
    } else {
        a = 2 * frame;
    }
    const std::int64_t q = a / steps;
    const std::int64_t r = a % steps;
    const double tBeforeDegree = kCurveDegree - 1;
    return (static_cast<double>(r) / steps + static_cast<double>(q)) + tBeforeDegree;
}
