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

// What a picture does not change: the coefficients A and B of every run, and the moduli the
// radii are made of, along one orbit. Per step of the orbit: |A| and |Z| of the step, and about
// one merged run with its A, B, |A_x|, |B_x| and two flags: some 9 values of T. Made once per
// reference and shared by every picture drawn from it (DeepReference::CoefficientsIn).
template <typename T>
class BlaCoefficients {
  public:
    struct Run {
        Complex<T> a, b;
    };

    // Runs along orbit (whose last value ends every run) from origin on, for z <- z^p + c; only
    // levels of two steps and more are kept.
    BlaCoefficients(const std::vector<Complex<T>>& orbit, std::size_t origin, int p)
        : origin_(origin), p_(p) {
        std::vector<Run> steps;
        steps_.reserve(orbit.size() > origin ? orbit.size() - origin : 0);
        for (std::size_t m = origin; m + 1 < orbit.size(); ++m) {
            Complex<T> power{T(1), T(0)};
            for (int k = 1; k < p; ++k) {
                power = power * orbit[m];
            }
            const Complex<T> a = Complex<T>{T(p), T(0)} * power;
            steps.push_back({a, {T(1), T(0)}});
            steps_.push_back({Modulus(a), Modulus(orbit[m])});
        }
        std::vector<std::vector<Run>> levels;
        std::vector<bool> inside(steps.size(), true);
        for (std::size_t length = 1;; length *= 2) {
            const std::vector<Run>& level = levels.empty() ? steps : levels.back();
            if (level.size() < 2) {
                break;
            }
            std::vector<Run> next;
            std::vector<Join> joins;
            std::vector<bool> nextInside;
            next.reserve(level.size() / 2);
            joins.reserve(level.size() / 2);
            for (std::size_t j = 0; j + 1 < level.size(); j += 2) {
                const Run& x = level[j];
                const Run& y = level[j + 1];
                const Complex<T>& middle = orbit[origin + (j + 1) * length];
                Run run{y.a * x.a, y.a * x.b + y.b};
                Join join{Modulus(x.a), Modulus(x.b), false,
                          inside[j] && inside[j + 1] && ToDouble(Norm(middle)) < kInside};
                join.usable = join.ax > T(0) && Finite(Size(run.a)) && Finite(Size(run.b));
                next.push_back(run);
                joins.push_back(join);
                nextInside.push_back(join.inside);
            }
            joins_.push_back(std::move(joins));
            levels.push_back(std::move(next));
            inside = std::move(nextInside);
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
                runs_.push_back(levels[k][j / units]);
            }
        }
        first_.push_back(runs_.size());
    }

  private:
    template <typename>
    friend class BlaTable;

    static T Modulus(const Complex<T>& a) { return Sqrt(Norm(a)); }

    struct Step {
        T a, z;  // |A| and |Z| of one step
    };
    // Of a merged run, in its level's order: what its radius is made of besides its halves'.
    struct Join {
        T ax, bx;     // |A| and |B| of the first half
        bool usable;  // |A_x| > 0 and the run's A and B finite
        bool inside;  // the reference stays well within radius 2 along the whole run
    };

    // |Z|^2 below which a pixel within the radius cannot leave radius 2.
    static constexpr double kInside = 4 * (1 - 1e-9);

    std::size_t origin_;
    int p_;
    std::vector<Step> steps_;
    std::vector<std::vector<Join>> joins_;  // level k: the runs of 2^(k+1) steps
    std::vector<Run> runs_;
    std::vector<std::size_t> first_;  // where the runs from origin + 2 j begin; one more at the end
};

// The approximations of one picture: the shared coefficients, and the radii for its cSize. Each
// run is kept with its radius, the runs from one start side by side (a lookup reads one place):
// the coefficients are copied, 5 values of T a run, so that a pass finds what it needs together.
template <typename T>
class BlaTable {
  public:
    using Run = typename BlaCoefficients<T>::Run;

    // The radii for every |c| at most cSize.
    BlaTable(std::shared_ptr<const BlaCoefficients<T>> coefficients, const T& cSize,
             double epsilon = kBlaEpsilon)
        : coefficients_(std::move(coefficients)) {
        const BlaCoefficients<T>& co = *coefficients_;
        records_.resize(co.runs_.size());
        for (std::size_t r = 0; r < records_.size(); ++r) {
            records_[r].run = co.runs_[r];
        }
        std::vector<T> level, next;
        level.reserve(co.steps_.size());
        const T share(2 * epsilon / (co.p_ - 1));
        for (const typename BlaCoefficients<T>::Step& step : co.steps_) {
            T radius{};
            if (step.a > T(0)) {
                const T r = share * step.z - cSize / step.a;
                radius = r > T(0) ? r : T(0);
            }
            level.push_back(radius);
        }
        for (std::size_t k = 0; k < co.joins_.size(); ++k) {
            const auto& joins = co.joins_[k];
            next.assign(joins.size(), T{});
            for (std::size_t i = 0; i < joins.size(); ++i) {
                const auto& join = joins[i];
                const T& rx = level[2 * i];
                const T& ry = level[2 * i + 1];
                if (join.usable) {
                    const T r = (ry - join.bx * cSize) / join.ax;
                    if (r > T(0)) {  // not for a NaN either
                        next[i] = rx < r ? rx : r;
                    }
                }
                records_[co.first_[i << k] + k].radius = join.inside ? next[i] : T(0);
            }
            std::swap(level, next);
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
        const Record* record = records_.data() + start.begin;
        const Run* found = nullptr;
        int length = 2;
        for (std::size_t k = 0; k < start.count; ++k, length *= 2) {
            if (length > limit || !(size < record[k].radius)) {
                break;
            }
            found = &record[k].run;
            steps = length;
        }
        return found;
    }
    // The same of the runs from step m.
    const Run* Find(std::size_t m, const T& size, int limit, int& steps) const {
        return Find(StartAt(m), size, limit, steps);
    }

    static constexpr int kShortestRun = 2;

    // The radius of the shortest run from m (what Find looks at first), 0 where none starts.
    T FirstRadius(std::size_t m) const {
        const Start start = StartAt(m);
        return start.count == 0 ? T(0) : records_[start.begin].radius;
    }

  private:
    struct Record {
        T radius{};
        Run run;
    };

    std::shared_ptr<const BlaCoefficients<T>> coefficients_;
    std::vector<Record> records_;
};

}  // namespace deep
