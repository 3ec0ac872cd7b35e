// One column of a picture through the reference kernel, shared by both renderers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/engine/color_mapping.h"
#include "core/engine/fractal.h"
#include "core/engine/iteration_values.h"
#include "core/engine/kernel.h"
#include "core/engine/simd_kernel.h"

struct ColumnJob {
    const KernelSetup& kernel;
    const ColorMapper& mapper;
    bool mandelbrot;  // c is the pixel's point, else the seed
    double seedX, seedY;
    IterationValues* values;  // where each pixel's value is kept too, or null

    // The value the colour mapping takes for an orbit's count and final z.
    double Value(int count, double re, double im) const {
        if (kernel.smooth) {
            return FinalValue(count, re, im, kernel);
        }
        return count == kernel.iterations ? -1 : count;
    }
    // Blue, green, red for a value Value gave.
    void Paint(std::uint8_t* pixel, double value) const {
        if (kernel.smooth) {
            mapper.Map(value, pixel);
        } else {
            mapper.MapCount(static_cast<int>(value), pixel);
        }
    }
    // Colours pixel (x, y) and keeps its value; gives the pixel.
    std::uint8_t* Colour(CFractal& f, int x, int y, double value) const {
        std::uint8_t* pixel = PixelAt(f, x, y);
        Paint(pixel, value);
        Keep(x, y, value);
        return pixel;
    }
    // Gives pixel (x, y) the colour of one with the same value, and keeps the value.
    void Repeat(CFractal& f, int x, int y, const std::uint8_t* colour, double value) const {
        std::copy(colour, colour + 3, PixelAt(f, x, y));
        Keep(x, y, value);
    }
    static std::uint8_t* PixelAt(CFractal& f, int x, int y) {
        return f.pixels + (static_cast<std::size_t>(y) * f.width + x) * 3;
    }
    void Keep(int x, int y, double value) const {
        if (values != nullptr) {
            values->Column(x)[y] = value;
        }
    }
};

// A row's imaginary coordinate and a column's real one, as every kernel path places them.
inline double RowIm(const CFractal& f, int y) {
    return f.yMin + (static_cast<double>(y) / f.height) * (f.yMax - f.yMin);
}
inline double ColumnRe(const CFractal& f, int x) {
    return f.xMin + (static_cast<double>(x) / f.width) * (f.xMax - f.xMin);
}

template <PowerRule rule>
void ComputeColumn(CFractal& f, const ColumnJob& job, int x) {
    const double re0 = ColumnRe(f, x);
    // Both kinds see a cancel before every step (and inside long powers): one row of a
    // Julia set at a large limit would otherwise hold it for minutes.
    const std::atomic<bool>* stepCancel = &f.cancel;
    for (int y = 0; y < f.height; ++y) {
        if (f.cancel.load(std::memory_order_relaxed)) {
            return;
        }
        const double im0 = RowIm(f, y);
        double re = re0, im = im0;
        const double cr = job.mandelbrot ? re0 : job.seedX;
        const double ci = job.mandelbrot ? im0 : job.seedY;
        int count = IterateOrbit<rule>(re, im, cr, ci, job.kernel, stepCancel);
        if (count == -2) {
            return;
        }
        job.Colour(f, x, y, job.Value(count, re, im));
    }
}

// Column x coloured from the values a complete run kept, rows in the same order and with the
// same look at the cancel flag between them as when they were computed.
inline void RecolourColumn(CFractal& f, const ColumnJob& job, int x) {
    const double* values = job.values->Column(x);
    for (int y = 0; y < f.height; ++y) {
        if (f.cancel.load(std::memory_order_relaxed)) {
            return;
        }
        job.Paint(ColumnJob::PixelAt(f, x, y), values[y]);
    }
}

// Calls fn with the column function for the kernel's power rule.
template <typename Fn>
void WithColumnKernel(PowerRule rule, Fn&& fn) {
    switch (rule) {
        case PowerRule::Square:
            fn(&ComputeColumn<PowerRule::Square>);
            break;
        case PowerRule::Multiply:
            fn(&ComputeColumn<PowerRule::Multiply>);
            break;
        case PowerRule::Polar:
            fn(&ComputeColumn<PowerRule::Polar>);
            break;
    }
}

// A row the batches compute, and the row (-1: none) that takes its colours.
struct RowPlan {
    int row;
    int mirror;
};

// For each of count ascending coordinates at(i), the index of the one that is its exact
// negation, bit for bit (one walk from both ends finds them), the index itself for a zero, or
// -1; non-finite coordinates stay unpaired.
template <typename Coordinate>
std::vector<int> NegationPartners(int count, Coordinate&& at) {
    std::vector<int> partner(static_cast<std::size_t>(std::max(count, 0)), -1);
    for (int lo = 0, hi = count - 1; lo < hi;) {
        const double a = at(lo), b = at(hi);
        if (!std::isfinite(a)) {
            ++lo;
        } else if (!std::isfinite(b)) {
            --hi;
        } else if (a >= 0 || b <= 0) {
            break;
        } else if (-a == b) {
            partner[lo++] = hi;
            partner[hi--] = lo - 1;
        } else if (-a < b) {
            --hi;  // no coordinate from lo on is its negation
        } else {
            ++lo;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (at(i) == 0) {
            partner[i] = i;
        }
    }
    return partner;
}

// Each row's partner by NegationPartners of the rows' coordinates.
inline std::vector<int> RowPartners(const CFractal& f) {
    return NegationPartners(f.height, [&](int y) { return RowIm(f, y); });
}

// The rows of a picture in order, less those that take another row's colours: a row pairs
// with a later one that is its partner (RowPartners: its coordinate's exact negation); zero and
// non-finite rows, and every row when partner is empty, stay unpaired.
//
// Why a Mandelbrot row may take its mirror's colours: the orbit of the conjugate point is the
// conjugate orbit, value by value. IEEE products, sums and square roots are sign-symmetric and
// round x and -x alike, so each real part is the same and each imaginary part the negation,
// except that a sum that cancels exactly gives +0 in both orbits. The sign of a zero changes
// no square, hence no escape test, no count and no |z| (all smooth values use): Square and
// Multiply orbits always match. The polar step also takes atan2 odd in y, sin odd and cos even
// (the library's are, as a test checks), and fails only at an imaginary part exactly zero:
// atan2(+0, x < 0) = pi but atan2(-0, x < 0) = -pi, so a zero of the wrong sign parts the two
// orbits. Its kernel marks each orbit that fed such a value to a step, and that row's mirror is
// computed instead. The first step is safe: paired rows have a nonzero imaginary part. The
// colours copied are the batch kernel's, which equal the reference's shortcuts and all; a cycle
// the shortcuts stop only repeats values already seen, and past the radius the count is fixed
// (polar orbits have no smooth values).
inline std::vector<RowPlan> PlanRowsOf(const std::vector<int>& partner, int height) {
    std::vector<RowPlan> plan;
    for (int y = 0; y < height; ++y) {
        if (partner.empty()) {
            plan.push_back({y, -1});
        } else if (partner[y] < 0 || partner[y] > y) {
            plan.push_back({y, partner[y]});
        } else if (partner[y] == y) {
            plan.push_back({y, -1});
        }
    }
    return plan;
}
// The same for f's rows, paired only with mirror set.
inline std::vector<RowPlan> PlanRows(const CFractal& f, bool mirror) {
    return PlanRowsOf(mirror ? RowPartners(f) : std::vector<int>{}, f.height);
}

// Whether a Julia orbit from -z0 ends with the count and |z| of the orbit from z0: for z^2
// and the other even powers.
//
// Why: +, - and * round the exact result, a function of the operands' values alone, so
// operands equal up to the signs of zeros give results equal up to the signs of zeros (or NaN
// in both), and such a sign changes no square, hence no escape test, no count and no |z| (all
// smooth values use). Rounding is symmetric: (-a)(-b) is ab bit for bit, (-a)b is -(ab), and a
// sum of negated terms is the negated sum except that an exact cancellation gives +0 in both.
// So the square of -z0 is the square of z0 ((-x)(-x) - (-y)(-y) and (2(-x))(-y)), and in the
// Multiply rule each product by -z0 is the negated product by z0 up to zero signs: the k-th
// power of -z0 is (-1)^k times the k-th power of z0, the even power the same. From there both
// orbits add the same seed. A pixel at a zero coordinate pairs with one at the same zero,
// which starts at -z0 up to that zero's sign. The reference tests nothing before the first
// step, and the colours copied are the batch kernel's, which equal the reference's.
inline bool NegationSymmetric(const KernelSetup& k) {
    return k.rule == PowerRule::Square ||
           (k.rule == PowerRule::Multiply && k.multiplications % 2 == 1);
}

// One part's columns through the batch kernels: a column's orbits run as one batch, then its
// pixels are coloured together. Pixels a cancel leaves unfinished are not coloured. With
// shortcuts, a Mandelbrot column computes each pair of mirror rows once (see PlanRows), and a
// Julia set of an even power each pair of opposite pixels (see NegationSymmetric): the lower
// column of a pair of opposite columns computes all its rows and colours the opposite pixels
// in the other, which computes only the rows without an opposite row; a column at re 0 pairs
// its own rows. So each pixel has one writer, and a cancel colours a pair together or leaves
// both.
class VectorColumns {
  public:
    // A column goes through in batches of at most this many rows, so a very tall picture
    // needs no column-sized arrays per worker.
    static constexpr int kBatchRows = 4096;

    VectorColumns(const CFractal& f, const ColumnJob& job, bool shortcuts)
        : job_(job), shortcuts_(shortcuts) {
        const bool opposite = shortcuts && !job.mandelbrot && NegationSymmetric(job.kernel);
        const std::vector<int> rowPartner =
            shortcuts && (job.mandelbrot || opposite) ? RowPartners(f) : std::vector<int>{};
        plans_[kOwnColumn] = PlanRowsOf(rowPartner, f.height);
        if (opposite) {
            columnPartner_ = NegationPartners(f.width, [&](int x) { return ColumnRe(f, x); });
            for (int y = 0; y < f.height; ++y) {
                plans_[kPrimary].push_back({y, rowPartner[y]});
                if (rowPartner[y] < 0) {
                    plans_[kSecondary].push_back({y, -1});
                }
            }
            plans_[kAllRows] = PlanRowsOf({}, f.height);
        }
        // Only the polar step tells a mirrored orbit from the conjugate one.
        watchAxis_ = job.kernel.rule == PowerRule::Polar &&
                     std::any_of(plans_[kOwnColumn].begin(), plans_[kOwnColumn].end(),
                                 [](const RowPlan& r) { return r.mirror >= 0; });
        std::size_t longest = 0;
        for (const std::vector<RowPlan>& plan : plans_) {
            longest = std::max(longest, plan.size());
        }
        const auto rows = std::min(longest, static_cast<std::size_t>(kBatchRows));
        startRe_.resize(rows);
        startIm_.resize(rows);
        counts_.resize(rows);
        if (!job.mandelbrot) {
            cRe_.assign(rows, job.seedX);
            cIm_.assign(rows, job.seedY);
        }
        if (job.kernel.smooth) {
            finalRe_.resize(rows);
            finalIm_.resize(rows);
        }
        if (watchAxis_) {
            touched_.resize(rows);
        }
    }

    void Compute(CFractal& f, int x) {
        int plan = kOwnColumn, copyColumn = x;  // where the mirror rows' colours go
        if (!columnPartner_.empty()) {
            const int partner = columnPartner_[x];
            plan = partner < 0   ? kAllRows
                   : partner > x ? kPrimary
                   : partner < x ? kSecondary
                                 : kOwnColumn;
            copyColumn = partner < 0 ? x : partner;
        }
        const std::vector<RowPlan>& rowPlan = plans_[plan];
        const double re0 = ColumnRe(f, x);
        const int total = static_cast<int>(rowPlan.size());
        for (int first = 0; first < total; first += kBatchRows) {
            const int rows = std::min(kBatchRows, total - first);
            if (total > kBatchRows || filled_ != plan) {
                FillRows(f, rowPlan, first, rows);
                // The same rows for the next column of this plan, unless in batches.
                filled_ = total > kBatchRows ? -1 : plan;
            }
            std::fill(startRe_.begin(), startRe_.begin() + rows, re0);
            if (!ComputeBatch(f, x, copyColumn, rowPlan, first, rows) ||
                !ComputeMirrors(f, x, re0)) {
                return;
            }
        }
    }

  private:
    // Which rows a column computes: those of a Mandelbrot column or a column pairing its own
    // rows, of the lower and the upper column of a pair, and of a column without a pair.
    enum Plan { kOwnColumn, kPrimary, kSecondary, kAllRows, kPlans };

    void FillRows(const CFractal& f, const std::vector<RowPlan>& plan, int first, int rows) {
        for (int i = 0; i < rows; ++i) {
            startIm_[i] = RowIm(f, plan[first + i].row);
        }
    }

    OrbitBatch BatchOf(int rows, const double* re, const double* im, int* counts, double* fr,
                       double* fi) const {
        OrbitBatch batch;
        batch.count = rows;
        batch.startRe = re;
        batch.startIm = im;
        batch.cRe = job_.mandelbrot ? re : cRe_.data();
        batch.cIm = job_.mandelbrot ? im : cIm_.data();
        batch.counts = counts;
        if (job_.kernel.smooth) {
            batch.finalRe = fr;
            batch.finalIm = fi;
        }
        batch.shortcuts = shortcuts_;
        return batch;
    }

    // The planned rows first .. first + rows - 1 of column x and their mirrors' colours in
    // column copyColumn (or the list of mirrors to compute); false when a cancel stopped them.
    bool ComputeBatch(CFractal& f, int x, int copyColumn, const std::vector<RowPlan>& plan,
                      int first, int rows) {
        OrbitBatch batch = BatchOf(rows, startRe_.data(), startIm_.data(), counts_.data(),
                                   finalRe_.data(), finalIm_.data());
        if (watchAxis_) {
            batch.touchedAxis = touched_.data();
        }
        const bool complete = IterateOrbitsBatch(batch, job_.kernel, &f.cancel);
        mirrors_.clear();
        const bool smooth = job_.kernel.smooth;
        for (int i = 0; i < rows; ++i) {
            const int count = counts_[i];
            if (count == -2) {
                continue;
            }
            const RowPlan& r = plan[first + i];
            const double value =
                job_.Value(count, smooth ? finalRe_[i] : 0, smooth ? finalIm_[i] : 0);
            const std::uint8_t* pixel = job_.Colour(f, x, r.row, value);
            if (r.mirror < 0) {
                continue;
            }
            if (watchAxis_ && touched_[i] != 0) {
                mirrors_.push_back(r.mirror);
            } else {
                job_.Repeat(f, copyColumn, r.mirror, pixel, value);
            }
        }
        return complete;
    }

    // The mirrors ComputeBatch could not copy, computed; false when a cancel stopped them.
    bool ComputeMirrors(CFractal& f, int x, double re0) {
        const int rows = static_cast<int>(mirrors_.size());
        if (rows == 0) {
            return true;
        }
        mirrorRe_.assign(rows, re0);
        mirrorIm_.resize(rows);
        mirrorCounts_.resize(rows);
        const bool smooth = job_.kernel.smooth;
        mirrorFinalRe_.resize(smooth ? rows : 0);
        mirrorFinalIm_.resize(smooth ? rows : 0);
        for (int i = 0; i < rows; ++i) {
            mirrorIm_[i] = RowIm(f, mirrors_[i]);
        }
        const bool complete = IterateOrbitsBatch(
            BatchOf(rows, mirrorRe_.data(), mirrorIm_.data(), mirrorCounts_.data(),
                    mirrorFinalRe_.data(), mirrorFinalIm_.data()),
            job_.kernel, &f.cancel);
        for (int i = 0; i < rows; ++i) {
            if (mirrorCounts_[i] != -2) {
                job_.Colour(f, x, mirrors_[i],
                            job_.Value(mirrorCounts_[i], smooth ? mirrorFinalRe_[i] : 0,
                                       smooth ? mirrorFinalIm_[i] : 0));
            }
        }
        return complete;
    }

    const ColumnJob& job_;
    bool shortcuts_;
    std::vector<RowPlan> plans_[kPlans];
    // For a Julia set mirrored through the origin, each column's opposite (see
    // NegationPartners); else empty.
    std::vector<int> columnPartner_;
    bool watchAxis_ = false;
    int filled_ = -1;  // the plan whose rows startIm_ holds
    std::vector<double> startRe_, startIm_, cRe_, cIm_, finalRe_, finalIm_;
    std::vector<int> counts_;
    std::vector<std::uint8_t> touched_;
    // Mirrors of orbits that touched the real axis, computed after their batch.
    std::vector<int> mirrors_;
    std::vector<double> mirrorRe_, mirrorIm_, mirrorFinalRe_, mirrorFinalIm_;
    std::vector<int> mirrorCounts_;
};

// Calls run with a function computing column x by the kernel path in use: the batch kernels,
// or the reference kernel.
template <typename Run>
void WithColumnFunction(CFractal& f, const ColumnJob& job, Run&& run) {
    const KernelPath path = CurrentKernelPath();
    if (path != KernelPath::Scalar) {
        VectorColumns columns(f, job, path == KernelPath::VectorWithShortcuts);
        run([&](int x) { columns.Compute(f, x); });
        return;
    }
    WithColumnKernel(job.kernel.rule, [&](auto column) { run([&](int x) { column(f, job, x); }); });
}
