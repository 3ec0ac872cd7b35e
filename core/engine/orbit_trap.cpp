#include "core/engine/orbit_trap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSlack = 1 + 0x1p-20;
constexpr double kEta = 0x1p-40;
constexpr double kRadius = 1.999;  // inside the escape radius 2 with room for rounding

// An upper bound of (R / r)^q for R in [r - t r, r + t r]: (1 + t)^q <= e^(qt) and
// e^x <= 1 / (1 - x) <= 1 + x + x^2 + 2 x^3 for q >= 0 and x = qt <= 1/2, and the same with
// t / (1 - t) <= t + 2 t^2 (t <= 1/2) in place of t for q < 0. Infinite where it gives no
// bound. No division: the disks' radii wait on it.
double GrowthBound(double q, double t) {
    const double x = q >= 0 ? q * t : -q * (t + 2 * (t * t));
    return t <= 0.5 && x <= 0.5 ? 1 + x * (1 + x * (1 + 2 * x))
                                : std::numeric_limits<double>::infinity();
}

// The chain of disks around centre[0], ..., centre[k - 1] from radius first: true when each
// maps into the next and the last into the first, where defect[j] bounds how far f takes
// centre j from centre j + 1 (the last from centre 0).
bool ChainCloses(const StepPoint* centre, const double* defect, int k, double first, double p,
                 double absP, double cBound) {
    double rho = first;
    for (int j = 0; j < k; ++j) {
        const StepPoint& q = centre[j];
        const double axisDistance = q.re > 0 ? q.modulus : std::fabs(q.im);
        if (!(rho < axisDistance * (1 - 0x1p-20) && q.modulus * kSlack + rho <= kRadius &&
              q.modulus > 1e-150)) {
            return false;
        }
        const double t = rho * (1 / q.modulus);
        const double lipschitz = absP * (q.power / q.modulus) * GrowthBound(p - 1, t) * kSlack;
        const double eps =
            kEta * (q.power * GrowthBound(p, t) * kSlack * (1 + 4 * absP) + cBound + 2);
        rho = (lipschitz * rho + eps + defect[j]) * kSlack;
    }
    return rho <= first;
}

double Modulus(double re, double im) {
    return std::sqrt(re * re + im * im) * kSlack;  // rounded up
}

}  // namespace

bool TrappedNearCycle(const StepPoint* w, int k, double nextRe, double nextIm, double cRe,
                      double cIm, double p) {
    const double absP = std::fabs(p);
    if (!(absP <= 0x1p20) || !(k >= 1 && k <= kLongestTrapCycle)) {
        return false;
    }
    const double cBound = std::fabs(cRe) + std::fabs(cIm);
    // D_j = p (w[j + 1] - c) / w[j], f'(w[j]) but for the step's error, and their product.
    double dRe[kLongestTrapCycle], dIm[kLongestTrapCycle];
    double productRe = 1, productIm = 0;
    for (int j = 0; j < k; ++j) {
        const double nr = (j + 1 < k ? w[j + 1].re : nextRe) - cRe;
        const double ni = (j + 1 < k ? w[j + 1].im : nextIm) - cIm;
        const double den = w[j].re * w[j].re + w[j].im * w[j].im;
        dRe[j] = p * ((nr * w[j].re + ni * w[j].im) / den);
        dIm[j] = p * ((ni * w[j].re - nr * w[j].im) / den);
        const double re = productRe * dRe[j] - productIm * dIm[j];
        productIm = productRe * dIm[j] + productIm * dRe[j];
        productRe = re;
    }
    // Newton's step for the cycle: the shift of w[0] solves s = (next - w[0]) + product s,
    // and each shift is carried to the next point by D_j. The centres are the sums rounded.
    const double deltaRe = nextRe - w[0].re, deltaIm = nextIm - w[0].im;
    const double oRe = 1 - productRe, oIm = -productIm, oDen = oRe * oRe + oIm * oIm;
    double sRe = (deltaRe * oRe + deltaIm * oIm) / oDen;
    double sIm = (deltaIm * oRe - deltaRe * oIm) / oDen;
    StepPoint centre[kLongestTrapCycle];
    for (int j = 0; j < k; ++j) {
        const double re = w[j].re + sRe, im = w[j].im + sIm;
        const double modulus = std::sqrt(re * re + im * im);
        centre[j] = StepPoint{re, im, modulus, std::pow(modulus, p)};
        const double r = dRe[j] * sRe - dIm[j] * sIm;
        sIm = dRe[j] * sIm + dIm[j] * sRe;
        sRe = r;
    }
    // defect[j] bounds |f(centre j) - centre j + 1|. With a and b the shifts from w[j] to
    // centre j and from w[j + 1] (next for the last) to centre j + 1, f(centre j) - centre
    // j + 1 is f(w[j]) - w[j + 1] (the step's error e), plus f'(w[j]) a - b (D_j a - b computed,
    // its rounding, and |f'(w[j]) - D_j| |a| <= |p| e |a| / |w[j]|), plus the rest of Taylor's
    // series, at most |a|^2 / 2 times the largest |f''| = |p (p - 1)| |z|^(p - 2) on the
    // segment, which lies where f is analytic.
    double defect[kLongestTrapCycle];
    double total = 0;
    double startDistance = 0;
    for (int j = 0; j < k; ++j) {
        const StepPoint& q = w[j];
        const StepPoint& to = centre[j + 1 < k ? j + 1 : 0];
        const double aRe = centre[j].re - q.re, aIm = centre[j].im - q.im;
        const double bRe = to.re - (j + 1 < k ? w[j + 1].re : nextRe);
        const double bIm = to.im - (j + 1 < k ? w[j + 1].im : nextIm);
        const double a = Modulus(aRe, aIm), b = Modulus(bRe, bIm);
        const double d = Modulus(dRe[j], dIm[j]);
        const double axisDistance = q.re > 0 ? q.modulus : std::fabs(q.im);
        if (!(a < axisDistance * (1 - 0x1p-20) && q.modulus > 1e-150)) {
            return false;
        }
        const double xRe = (dRe[j] * aRe - dIm[j] * aIm) - bRe;
        const double xIm = (dRe[j] * aIm + dIm[j] * aRe) - bIm;
        const double e = kEta * (q.power * (1 + 4 * absP) + cBound + 2);
        const double taylor = 0.5 * (a * a) * (absP * std::fabs(p - 1)) *
                              (q.power / (q.modulus * q.modulus)) *
                              GrowthBound(p - 2, a * (1 / q.modulus)) * kSlack;
        defect[j] =
            (Modulus(xRe, xIm) + kEta * (d * a + b) + absP * e * a / q.modulus + taylor + e) *
            kSlack;
        total += defect[j] + e;  // and about as much for the step's error on the disk
        if (j == k - 1) {
            startDistance = b;  // next from centre 0
        }
    }
    // The first disk holds next, and leaves room for the defects at the cycle's contraction.
    double multiplier = 1;
    for (int j = 0; j < k; ++j) {
        multiplier *= absP * (centre[j].power / centre[j].modulus);
    }
    if (!(multiplier < 1)) {
        return false;
    }
    const double first = std::max(startDistance * kSlack, 2 * total / (1 - multiplier));
    return ChainCloses(centre, defect, k, first, p, absP, cBound);
}
