// Approximations of the delta steps along one reference orbit: l steps from m taken at once as
// z_{m+l} = A z_m + B c + Q z_m^2, valid while |z_m| < R.
//
// Why the linear one holds. One step of z <- z^p + c about the reference Z is
//     z' = p Z^(p-1) z + C(p, 2) Z^(p-2) z^2 + ... + c,
// so with A = p Z^(p-1), B = 1 the dropped terms are, relative to A z, about
// (p - 1) |z| / (2 |Z|); requiring that below epsilon, less a share for c (whose term A z does
// not carry), gives R = max(0, 2 epsilon |Z| / (p - 1) - |B| |c| / |A|), for p = 2 the usual
// epsilon |A| - |c| / |A|. Two runs x then y merge into A = A_y A_x, B = A_y B_x + B_y, valid
// while z lies in x's radius and x's result A_x z + B_x c in y's:
//     R = max(0, min(R_x, (R_y - |B_x| |c|) / |A_x|)).
// With epsilon = 2^-53 an approximated run is as close as the rounding of the steps it skips:
// a published 2^-24 was measured to lose nearly half the counts at a deep minibrot.
//
// Why the second-order one holds. Where a pixel stays near a reference that keeps coming back
// close to 0, its delta sits at 1e-16 to 1e-8 of Z: no linear run is valid there (it drops z^2,
// some 1e-15 of A z and more), while the step itself, for p = 2 z' = 2 Z z + z^2 + c, is exactly
// of second order, Q = C(p, 2) Z^(p-2) = 1. Keeping Q, runs merge into A and B as above and
//     Q = A_y Q_x + Q_y A_x^2,
// dropping of Q_y w^2, where w = A_x z + B_x c + Q_x z^2 is x's result, everything but
// Q_y A_x^2 z^2. With t = |z| and s = |c| the dropped terms are at most
//     zc: 2 |Q_y||A_x||B_x| s t,   z^2 c: 2 |Q_y||B_x||Q_x| s t^2,   c^2: |Q_y||B_x|^2 s^2,
//     z^3: 2 |Q_y||A_x||Q_x| t^3,  z^4: |Q_y||Q_x|^2 t^4,
// and each merge keeps their sum below epsilon (|A| t + |B| s), as a step's rounding is:
//     16 |Q_y||B_x| s <= epsilon |A_y|       the zc term below epsilon/8 of |A| t;
//     t <= |A_x| / |Q_x|                     the z^2 c term at most the zc one;
//     t^2 <= epsilon |A_y| / (8 |Q_y||Q_x|)  the z^3 term below epsilon/4 of |A| t, and the
//                                            z^4 term below epsilon |A_y||Q_x| t^2 / 8, so
//                                            with the line above below epsilon/8 of |A| t;
//     4 |Q_y||B_x|^2 s <= epsilon |B|        the c^2 term below epsilon/4 of |B| s;
// and w within y's radius: |A_x| t + |B_x| s + |Q_x| t^2 <= R_y. A single step of p = 2 drops
// nothing; its radius is kappa |Z| (kappa = 2^-24), which keeps every delta inside a run far
// below the value it is added to. For p >= 3 a step drops its terms C(p, k) Z^(p-k) z^k, k >= 3:
// with u = t / |Z|, as C(p, k) <= C(p, 3) C(p - 3, k - 3), at most C(p, 3) |Z|^p u^3 (1 + u)^(p-3),
// below epsilon |A| t = epsilon p |Z|^p u while u^2 <= epsilon p / (C(p, 3) (1 + kappa)^(p-3)),
// which for p = 3 is about 1e-8; its radius is the smaller of that and kappa |Z|. A run's radius
// is the larger of its linear and second-order ones.
//
// Inside a valid run every delta is below kappa |Z_j| (2 epsilon |Z_j| / (p - 1) for the
// linear runs), far below |Z_j|, so no rebasing (|Z + z| < |z|) falls inside one, and the pixel
// leaves radius 2 inside it only where the reference itself comes within that much of 2: runs
// over such a value are never taken. A run ends at a value the pixel's own test then looks at,
// as after one step.
//
// The table is binary: level k holds runs of 2^k steps starting at origin + j 2^k. A merged
// run's radius is at most its first half's, so the longest valid run from m is found by
// climbing the levels until one fails.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/deep/wide_float.h"

namespace deep {

template <typename T>
struct Complex {
    T re{}, im{};
};

template <typename T>
Complex<T> operator+(const Complex<T>& a, const Complex<T>& b) {
    return {a.re + b.re, a.im + b.im};
}
template <typename T>
Complex<T> operator*(const Complex<T>& a, const Complex<T>& b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <typename T>
T Norm(const Complex<T>& a) {
    return a.re * a.re + a.im * a.im;
}
// |re| + |im|: at least the modulus, and never below the range where a square underflows.
template <typename T>
T Size(const Complex<T>& a) {
    return Abs(a.re) + Abs(a.im);
}

inline bool Finite(double value) {
    return std::isfinite(value);
}
inline bool Finite(const WideFloat& value) {
    return value.IsFinite();
}

// The approximation of 2^-53 every count was measured right with.
constexpr double kBlaEpsilon = 0x1p-53;
// kappa: a single step's second-order radius relative to |Z|, at most.
constexpr double kSecondOrderStep = 0x1p-24;

// The second-order radius of one step of z <- z^p + c relative to |Z|: kSecondOrderStep, and for
// p >= 3 no more than where the step's terms in z^3 and up stay below epsilon of A z (see the
// top).
inline double SecondOrderStep(int p, double epsilon) {
    if (p <= 2) {
        return kSecondOrderStep;
    }
    const double cubic = p * (p - 1.0) * (p - 2.0) / 6;  // C(p, 3)
    return std::min(kSecondOrderStep,
                    std::sqrt(epsilon * p / (cubic * std::pow(1 + kSecondOrderStep, p - 3))));
}

// What a picture does not change: the coefficients A, B (and Q) of every run, and the moduli
// the radii are made of, along one orbit. Per step of the orbit: |A| and |Z| of the step, and
// about one merged run with its coefficients, what its radii are made of and two flags: some 14
// values of T. Made once per reference and shared by every picture drawn from it
// (DeepReference::CoefficientsIn).
template <typename T>
class BlaCoefficients {
  public:
    struct Run {
        Complex<T> a, b, q;  // q is 0 where it overflowed (see the constructor's end)
    };

    // Runs along orbit (whose last value ends every run) from origin on, for z <- z^p + c; only
    // levels of two steps and more are kept.
    BlaCoefficients(const std::vector<Complex<T>>& orbit, std::size_t origin, int p)
        : origin_(origin), p_(p) {
        std::vector<Run> steps;
        steps_.reserve(orbit.size() > origin ? orbit.size() - origin : 0);
        const Complex<T> one{T(1), T(0)};
        for (std::size_t m = origin; m + 1 < orbit.size(); ++m) {
            Complex<T> power = one, below = one;  // Z^(p-1) and Z^(p-2)
            for (int k = 1; k < p; ++k) {
                below = power;
                power = power * orbit[m];
            }
            const Complex<T> a = Complex<T>{T(p), T(0)} * power;
            const Complex<T> q = Complex<T>{T(0.5 * p * (p - 1)), T(0)} * below;
            steps.push_back({a, one, q});
            steps_.push_back({Modulus(a), Modulus(orbit[m])});
        }
        // Level k holds the runs of 2^(k+1) steps, half as many as the level before (the steps
        // for level 0). Its run i starts at two-step unit i 2^k and is kept at first_[i << k] + k:
        // the runs from one start side by side, shortest first (a lookup reads one place), each
        // level written there as it is made and read back from there for the next.
        std::vector<std::size_t> sizes;
        for (std::size_t n = steps.size(); n >= 2; n /= 2) {
            sizes.push_back(n / 2);
        }
        const std::size_t starts = sizes.empty() ? 0 : sizes[0];
        first_.reserve(starts + 1);
        std::size_t slots = 0;
        for (std::size_t j = 0; j < starts; ++j) {
            first_.push_back(slots);
            for (std::size_t k = 0;
                 k < sizes.size() && j % (std::size_t{1} << k) == 0 && (j >> k) < sizes[k]; ++k) {
                ++slots;
            }
        }
        first_.push_back(slots);
        runs_.resize(slots);
        auto slot = [&](std::size_t k, std::size_t i) -> Run& { return runs_[first_[i << k] + k]; };
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const std::size_t length = std::size_t{1} << k;  // of the runs merged
            std::vector<Join> joins;
            joins.reserve(sizes[k]);
            for (std::size_t i = 0; i < sizes[k]; ++i) {
                const Run& x = k == 0 ? steps[2 * i] : slot(k - 1, 2 * i);
                const Run& y = k == 0 ? steps[2 * i + 1] : slot(k - 1, 2 * i + 1);
                const bool halvesInside =
                    k == 0 || (joins_[k - 1][2 * i].inside && joins_[k - 1][2 * i + 1].inside);
                const Complex<T>& middle = orbit[origin + (2 * i + 1) * length];
                Run run{y.a * x.a, y.a * x.b + y.b, y.a * x.q + y.q * (x.a * x.a)};
                Join join{
                    Modulus(x.a), Modulus(x.b), Modulus(x.q),
                    {},           {},           {},
                    false,        false,        halvesInside && ToDouble(Norm(middle)) < kInside};
                join.usable = join.ax > T(0) && Finite(Size(run.a)) && Finite(Size(run.b));
                join.secondOrder =
                    join.usable && Finite(Size(run.q)) &&
                    SecondOrderBounds(join, Modulus(y.a), Modulus(y.q), Modulus(run.b));
                slot(k, i) = run;
                joins.push_back(join);
            }
            joins_.push_back(std::move(joins));
        }
        // A z^2 coefficient that overflowed (and every one made from it) belongs to a run only its
        // linear radius may let through: 0 there, since inf times a z^2 that underflowed to 0
        // would make the delta NaN.
        for (Run& run : runs_) {
            if (!Finite(Size(run.q))) {
                run.q = {};
            }
        }
    }

  private:
    template <typename>
    friend class BlaTable;

    static T Modulus(const Complex<T>& a) { return Sqrt(Norm(a)); }

    struct Step {
        T a, z;  // |A| and |Z| of one step
    };
    // Of a merged run, in its level's order: what its radii are made of besides its halves'.
    struct Join {
        T ax, bx, qx;  // |A|, |B| and |Q| of the first half
        // The second-order bounds that do not depend on the picture (see the top): t at most
        // min(sqrt(epsilon) root, linear), s at most epsilon c.
        T root, linear, c;
        bool usable;       // |A_x| > 0 and the run's A and B finite
        bool secondOrder;  // usable, and Q finite too
        bool inside;       // the reference stays well within radius 2 along the whole run
    };

    // The bounds of the top for a run whose second half has |A_y| = ay and |Q_y| = qy and
    // whose B has modulus b; false (no second-order run) where one is not a finite number, as
    // where a modulus they divide by is 0.
    static bool SecondOrderBounds(Join& join, const T& ay, const T& qy, const T& b) {
        if (!(qy > T(0) && join.qx > T(0) && join.bx > T(0))) {
            return false;
        }
        join.root = Sqrt(ay / (T(8) * qy * join.qx));
        join.linear = join.ax / join.qx;
        const T zc = ay / (T(16) * qy * join.bx);
        const T cc = b / (T(4) * qy * join.bx * join.bx);
        join.c = zc < cc ? zc : cc;
        return Finite(join.root) && Finite(join.linear) && Finite(join.c);
    }

    // |Z|^2 below which a pixel within the radius cannot leave radius 2: its deltas stay below
    // kSecondOrderStep |Z|.
    static constexpr double kInside = 4 * (1 - 4 * kSecondOrderStep);

    std::size_t origin_;
    int p_;
    std::vector<Step> steps_;
    std::vector<std::vector<Join>> joins_;  // level k: the runs of 2^(k+1) steps
    std::vector<Run> runs_;
    std::vector<std::size_t> first_;  // where the runs from origin + 2 j begin; one more at the end
};

// The approximations of one picture: the shared coefficients, and the radii for its cSize, in
// the order of the coefficients' runs: a lookup climbs the radii of one start, side by side on a
// cache line or two, and reads the coefficients of the one run it takes.
template <typename T>
class BlaTable {
  public:
    using Run = typename BlaCoefficients<T>::Run;

    // The radii for every |c| at most cSize.
    BlaTable(std::shared_ptr<const BlaCoefficients<T>> coefficients, const T& cSize,
             double epsilon = kBlaEpsilon)
        : coefficients_(std::move(coefficients)) {
        const BlaCoefficients<T>& co = *coefficients_;
        radii_.resize(co.runs_.size());
        // The linear radii and the second-order ones of each level.
        std::vector<T> level, next, second, nextSecond;
        level.reserve(co.steps_.size());
        second.reserve(co.steps_.size());
        const T share(2 * epsilon / (co.p_ - 1));
        const T step(SecondOrderStep(co.p_, epsilon));
        for (const typename BlaCoefficients<T>::Step& s : co.steps_) {
            T radius{};
            if (s.a > T(0)) {
                const T r = share * s.z - cSize / s.a;
                radius = r > T(0) ? r : T(0);
            }
            level.push_back(radius);
            second.push_back(step * s.z);
        }
        const T rootEpsilon(std::sqrt(epsilon));
        auto min = [](const T& a, const T& b) { return a < b ? a : b; };
        auto max = [](const T& a, const T& b) { return a > b ? a : b; };
        for (std::size_t k = 0; k < co.joins_.size(); ++k) {
            const auto& joins = co.joins_[k];
            next.assign(joins.size(), T{});
            nextSecond.assign(joins.size(), T{});
            for (std::size_t i = 0; i < joins.size(); ++i) {
                const auto& join = joins[i];
                const T& rx = level[2 * i];
                const T& ry = level[2 * i + 1];
                if (join.usable) {
                    const T r = (ry - join.bx * cSize) / join.ax;
                    if (r > T(0)) {  // not for a NaN either
                        next[i] = min(rx, r);
                    }
                }
                if (join.secondOrder && !(T(epsilon) * join.c < cSize)) {
                    // The largest t with |A_x| t + |Q_x| t^2 at most what y's radius leaves.
                    const T sx = max(second[2 * i], rx), sy = max(second[2 * i + 1], ry);
                    const T room = sy - join.bx * cSize;
                    if (room > T(0)) {
                        const T root = Sqrt(join.ax * join.ax + T(4) * join.qx * room);
                        T r = T(2) * room / (join.ax + root);
                        r = min(min(r, sx), min(rootEpsilon * join.root, join.linear));
                        nextSecond[i] = r > T(0) ? r : T(0);
                    }
                }
                radii_[co.first_[i << k] + k] = join.inside ? max(nextSecond[i], next[i]) : T(0);
            }
            std::swap(level, next);
            std::swap(second, nextSecond);
        }
    }

    // A table of its own coefficients.
    BlaTable(const std::vector<Complex<T>>& orbit, std::size_t origin, int p, const T& cSize,
             double epsilon = kBlaEpsilon)
        : BlaTable(std::make_shared<const BlaCoefficients<T>>(orbit, origin, p), cSize, epsilon) {}

    // The runs from one step: where they begin among the table's and how many (none where no
    // run starts), what a caller may keep for the step to find them without the table's index.
    struct Start {
        std::uint64_t begin : 58, count : 6;
    };
    Start StartAt(std::size_t m) const {
        const BlaCoefficients<T>& co = *coefficients_;
        const std::size_t d = m - co.origin_;
        if (m < co.origin_ || d % 2 != 0 || d / 2 + 1 >= co.first_.size()) {
            return {0, 0};
        }
        return {co.first_[d / 2], co.first_[d / 2 + 1] - co.first_[d / 2]};
    }

    // The longest run of those from one start for a delta of Size at most size, of at most
    // limit steps; null when no run of two steps or more is valid. steps gets its length.
    const Run* Find(Start start, const T& size, int limit, int& steps) const {
        const T* radius = radii_.data() + start.begin;
        std::size_t k = 0;
        for (int length = 2; k < start.count; ++k, length *= 2) {
            if (length > limit || !(size < radius[k])) {
                break;
            }
            steps = length;
        }
        return k == 0 ? nullptr : &coefficients_->runs_[start.begin + k - 1];
    }
    // The same of the runs from step m.
    const Run* Find(std::size_t m, const T& size, int limit, int& steps) const {
        return Find(StartAt(m), size, limit, steps);
    }

    // Where a run found for z lands: A z + B c + Q z^2, the one rule of every pass that takes a
    // run. As (Q z) z: a double delta below 1e-154 squares into the subnormals, where z z keeps
    // few bits or none, while its term in the result need not be small.
    static Complex<T> Apply(const Run& run, const Complex<T>& z, const Complex<T>& c) {
        return run.a * z + run.b * c + (run.q * z) * z;
    }

    static constexpr int kShortestRun = 2;

    // The radius of the shortest run from m (what Find looks at first), 0 where none starts.
    T FirstRadius(std::size_t m) const {
        const Start start = StartAt(m);
        return start.count == 0 ? T(0) : radii_[start.begin];
    }

  private:
    std::shared_ptr<const BlaCoefficients<T>> coefficients_;
    std::vector<T> radii_;  // beside the coefficients' runs, in their order
};

}  // namespace deep
