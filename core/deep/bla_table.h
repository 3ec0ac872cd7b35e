// Bilinear approximation of the delta steps along one reference orbit: l steps from m taken at
// once as z_{m+l} = A z_m + B c, valid while |z_m| < R.
//
// Why it holds. One step of z <- z^p + c about the reference Z is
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
// Inside a valid run every delta is below 2 epsilon |Z_j| / (p - 1), far below |Z_j|, so no
// rebasing (|Z + z| < |z|) falls inside one, and the pixel leaves radius 2 inside it only where
// the reference itself comes within that much of 2: runs over such a value are never taken. A
// run ends at a value the pixel's own test then looks at, as after one step.
//
// The table is binary: level k holds runs of 2^k steps starting at origin + j 2^k. A merged
// run's radius is at most its first half's, so the longest valid run from m is found by
// climbing the levels until one fails.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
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

template <typename T>
class BlaTable {
  public:
    struct Run {
        Complex<T> a, b;
        T radius{};  // 0 where the reference comes near radius 2 along the run
    };

    // Runs along orbit (whose last value ends every run) from origin on, for z <- z^p + c with
    // every |c| at most cSize; only levels of two steps and more are kept.
    BlaTable(const std::vector<Complex<T>>& orbit, std::size_t origin, int p, const T& cSize,
             double epsilon = kBlaEpsilon)
        : origin_(origin) {
        std::vector<std::vector<Building>> levels;
        std::vector<Building> steps;
        for (std::size_t m = origin; m + 1 < orbit.size(); ++m) {
            steps.push_back(OneStep(orbit[m], p, cSize, epsilon));
        }
        for (std::size_t length = 1;; length *= 2) {
            const std::vector<Building>& level = levels.empty() ? steps : levels.back();
            if (level.size() < 2) {
                break;
            }
            std::vector<Building> next;
            next.reserve(level.size() / 2);
            for (std::size_t j = 0; j + 1 < level.size(); j += 2) {
                const Complex<T>& middle = orbit[origin + (j + 1) * length];
                next.push_back(Merge(level[j], level[j + 1], middle, cSize));
            }
            levels.push_back(std::move(next));
        }
        // The runs from one start side by side, shortest first: a lookup reads one place.
        const std::size_t starts = levels.empty() ? 0 : levels[0].size();
        first_.reserve(starts + 1);
        for (std::size_t j = 0; j < starts; ++j) {
            first_.push_back(runs_.size());
            for (std::size_t k = 0; k < levels.size(); ++k) {
                const std::size_t units = std::size_t{1} << k;  // of two steps
                if (j % units != 0 || j / units >= levels[k].size()) {
                    break;
                }
                const Building& run = levels[k][j / units];
                runs_.push_back({run.a, run.b, run.inside ? run.radius : T(0)});
            }
        }
        first_.push_back(runs_.size());
    }

    // The longest run from step m for a delta of Size at most size, of at most limit steps;
    // null when no run of two steps or more is valid. steps gets its length.
    const Run* Find(std::size_t m, const T& size, int limit, int& steps) const {
        const std::size_t d = m - origin_;
        if (m < origin_ || d % 2 != 0 || d / 2 + 1 >= first_.size()) {
            return nullptr;
        }
        const Run* found = nullptr;
        const Run* end = runs_.data() + first_[d / 2 + 1];
        int length = 2;
        for (const Run* run = runs_.data() + first_[d / 2]; run != end; ++run, length *= 2) {
            if (length > limit || !(size < run->radius)) {
                break;
            }
            found = run;
            steps = length;
        }
        return found;
    }

    static constexpr int kShortestRun = 2;

    // The radius of the shortest run from m (what Find looks at first), 0 where none starts.
    T FirstRadius(std::size_t m) const {
        const std::size_t d = m - origin_;
        if (m < origin_ || d % 2 != 0 || d / 2 + 1 >= first_.size() ||
            first_[d / 2] == first_[d / 2 + 1]) {
            return T(0);
        }
        return runs_[first_[d / 2]].radius;
    }

  private:
    static T Modulus(const Complex<T>& a) { return Sqrt(Norm(a)); }

    struct Building {
        Complex<T> a, b;
        T radius{};
        bool inside = true;  // the reference stays well within radius 2 along the run
    };

    static Building OneStep(const Complex<T>& z, int p, const T& cSize, double epsilon) {
        Complex<T> power{T(1), T(0)};
        for (int k = 1; k < p; ++k) {
            power = power * z;
        }
        Building run;
        run.a = Complex<T>{T(p), T(0)} * power;
        run.b = {T(1), T(0)};
        const T a = Modulus(run.a);
        if (a > T(0)) {
            const T r = T(2 * epsilon / (p - 1)) * Modulus(z) - cSize / a;
            run.radius = r > T(0) ? r : T(0);
        }
        return run;
    }

    static Building Merge(const Building& x, const Building& y, const Complex<T>& middle,
                          const T& cSize) {
        Building run;
        run.a = y.a * x.a;
        run.b = y.a * x.b + y.b;
        run.inside = x.inside && y.inside && ToDouble(Norm(middle)) < kInside;
        const T ax = Modulus(x.a);
        if (ax > T(0) && Finite(Size(run.a)) && Finite(Size(run.b))) {
            const T r = (y.radius - Modulus(x.b) * cSize) / ax;
            if (r > T(0)) {  // not for a NaN either
                run.radius = x.radius < r ? x.radius : r;
            }
        }
        return run;
    }

    // |Z|^2 below which a pixel within the radius cannot leave radius 2.
    static constexpr double kInside = 4 * (1 - 1e-9);

    std::size_t origin_;
    std::vector<Run> runs_;
    std::vector<std::size_t> first_;  // where the runs from origin + 2 j begin; one more at the end
};

}  // namespace deep
