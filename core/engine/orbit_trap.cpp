#include "core/engine/orbit_trap.h"

#include <cmath>
#include <limits>

namespace {

// An upper bound of (R / r)^q for R in [r - t r, r + t r]: (1 + t)^q <= e^(qt) and
// e^x <= 1 / (1 - x) <= 1 + x + x^2 + 2 x^3 for q >= 0 and x = qt <= 1/2, and the same with
// t / (1 - t) <= t + 2 t^2 (t <= 1/2) in place of t for q < 0. Infinite where it gives no
// bound. No division: the disks' radii wait on it.
double GrowthBound(double q, double t) {
    const double x = q >= 0 ? q * t : -q * (t + 2 * (t * t));
    return t <= 0.5 && x <= 0.5 ? 1 + x * (1 + x * (1 + 2 * x))
                                : std::numeric_limits<double>::infinity();
}

}  // namespace

bool TrappedInCycle(const StepPoint* w, int k, double closing, double p, double cBound) {
    constexpr double kSlack = 1 + 0x1p-20;
    constexpr double kEta = 0x1p-40;
    constexpr double kRadius = 1.999;  // inside the escape radius 2 with room for rounding
    const double absP = std::fabs(p);
    if (!(absP <= 0x1p20)) {
        return false;  // the error bounds take |p| times an ulp as small
    }
    // The product of the multipliers at the points says whether the cycle attracts, and how
    // wide the first disk must be: twice what the closing and the errors need at that
    // contraction, the radius that leaves the disks' growth most room where the proof only
    // just holds.
    double multiplier = 1, error = 0;
    for (int j = 0; j < k; ++j) {
        multiplier *= absP * (w[j].power / w[j].modulus);
        error += 2 * kEta * (w[j].power * (1 + 4 * absP) + cBound + 2);
    }
    if (!(multiplier < 1)) {
        return false;
    }
    const double first = 2 * (closing + error) / (1 - multiplier);
    double rho = first;
    for (int j = 0; j < k; ++j) {
        const StepPoint& q = w[j];
        const double axisDistance = q.re > 0 ? q.modulus : std::fabs(q.im);
        if (!(rho < axisDistance * (1 - 0x1p-20) && q.modulus * kSlack + rho <= kRadius &&
              q.modulus > 1e-150)) {
            return false;
        }
        const double t = rho * (1 / q.modulus);
        const double lipschitz = absP * (q.power / q.modulus) * GrowthBound(p - 1, t) * kSlack;
        const double eps =
            kEta * (q.power * GrowthBound(p, t) * kSlack * (1 + 4 * absP) + cBound + 2);
        rho = (lipschitz * rho + 2 * eps + (j == k - 1 ? closing : 0)) * kSlack;
    }
    return rho <= first;
}
