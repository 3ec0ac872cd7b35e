#include "core/deep/deep_render.h"

#include "core/deep/bla_table.h"
#include "core/deep/deep_lanes.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/engine/color_mapping.h"
#include "core/engine/kernel.h"

namespace {

// Spacing below which a double's squares of the deltas underflow: the deltas go wide.
constexpr double kWideSpacing = 1e-280;
// Steps of one pixel between two looks at the cancel flag.
constexpr int kStepsPerCancelCheck = 4096;

using deep::BlaTable;
using deep::Complex;

WideFloat Wide(const MpReal& value) {
    std::int64_t exponent = 0;
    const double mantissa = value.Mantissa(exponent);
    return WideFloat(mantissa, exponent);
}

template <typename T>
T FromWide(const WideFloat& value);
template <>
double FromWide<double>(const WideFloat& value) {
    return value.ToDouble();
}
template <>
WideFloat FromWide<WideFloat>(const WideFloat& value) {
    return value;
}

template <typename T>
T FromMp(const MpReal& value) {
    return FromWide<T>(Wide(value));
}

// The orbit of one start under z <- z^p + c in MPFR at the view's precision: every value up to
// `steps` steps, or up to the first that leaves radius 2 (kept).
std::vector<DeepReference::Value> ReferenceOrbit(const MpReal& startX, const MpReal& startY,
                                                 const MpReal& cX, const MpReal& cY,
                                                 int multiplications, int steps,
                                                 const std::atomic<bool>* cancel) {
    const long bits = startX.Bits();
    MpReal x(startX), y(startY), wx(bits), wy(bits), t(bits), u(bits), norm(bits);
    // The squares of the value, from the test of radius 2 after each step: z^2 + c takes them
    // as (x^2 - y^2, 2xy) + c, the same values as the general rule's (2xy is twice the rounded
    // xy, which the fused xy + round(xy) rounds to) in a third of its products.
    MpReal xx(bits), yy(bits);
    mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
    mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
    std::vector<DeepReference::Value> orbit;
    orbit.reserve(static_cast<std::size_t>(std::min(steps, 1 << 20)) + 1);
    orbit.push_back({Wide(x), Wide(y)});
    for (int n = 0; n < steps; ++n) {
        if (n > 0 && n % kStepsPerCancelCheck == 0 && Cancelled(cancel)) {
            return orbit;
        }
        if (multiplications == 1) {
            mpfr_mul(t.get(), x.get(), y.get(), MPFR_RNDN);
            mpfr_sub(x.get(), xx.get(), yy.get(), MPFR_RNDN);
            mpfr_mul_2ui(y.get(), t.get(), 1, MPFR_RNDN);
        } else {
            // z <- z * w, multiplications times, with w the value on entry.
            mpfr_set(wx.get(), x.get(), MPFR_RNDN);
            mpfr_set(wy.get(), y.get(), MPFR_RNDN);
            for (int k = 0; k < multiplications; ++k) {
                mpfr_mul(t.get(), x.get(), wx.get(), MPFR_RNDN);
                mpfr_mul(u.get(), y.get(), wy.get(), MPFR_RNDN);
                mpfr_sub(t.get(), t.get(), u.get(), MPFR_RNDN);
                mpfr_mul(u.get(), x.get(), wy.get(), MPFR_RNDN);
                mpfr_fma(y.get(), y.get(), wx.get(), u.get(), MPFR_RNDN);
                mpfr_swap(x.get(), t.get());
            }
        }
        mpfr_add(x.get(), x.get(), cX.get(), MPFR_RNDN);
        mpfr_add(y.get(), y.get(), cY.get(), MPFR_RNDN);
        orbit.push_back({Wide(x), Wide(y)});
        mpfr_sqr(xx.get(), x.get(), MPFR_RNDN);
        mpfr_sqr(yy.get(), y.get(), MPFR_RNDN);
        mpfr_add(norm.get(), xx.get(), yy.get(), MPFR_RNDN);
        if (mpfr_cmp_ui(norm.get(), 4) > 0) {
            break;
        }
    }
    return orbit;
}

// One step of the difference z from the reference value Z: (Z + z)^p + (C + c) - (Z^p + C),
// the products made as the kernel makes them, (Z + z)(W + w) - ZW = Zw + z(W + w) for each.
template <typename T, PowerRule rule>
Complex<T> DeltaStep(const Complex<T>& Z, const Complex<T>& z, int multiplications) {
    if constexpr (rule == PowerRule::Square) {
        const T u = T(2) * Z.re + z.re, v = T(2) * Z.im + z.im;
        return {u * z.re - v * z.im, u * z.im + v * z.re};
    } else {
        const Complex<T> entry = Z + z;
        Complex<T> product = Z, delta = z;
        for (int k = 0; k < multiplications; ++k) {
            delta = product * z + delta * entry;
            if (k + 1 < multiplications) {
                product = product * Z;
            }
        }
        return delta;
    }
}

template <typename T>
std::vector<Complex<T>> Convert(const std::vector<DeepReference::Value>& orbit) {
    std::vector<Complex<T>> values;
    values.reserve(orbit.size());
    for (const DeepReference::Value& v : orbit) {
        values.push_back({FromWide<T>(v.re), FromWide<T>(v.im)});
    }
    return values;
}

template <typename T>
struct Orbits {
    const std::vector<Complex<T>>& start;   // from the view's centre (a Julia set's; else empty)
    const std::vector<Complex<T>>& rebase;  // from 0: a pixel rebased goes on along it
    int startIndex = 0;                     // where a pixel begins on `start`
    // The approximations along each, or null for plain perturbation.
    std::unique_ptr<const BlaTable<T>> startTable, rebaseTable;

    // cSize bounds every pixel's |c|.
    Orbits(const DeepReference& reference, DeepMethod method, int p, const T& cSize)
        : start(reference.In<T>().start),
          rebase(reference.In<T>().rebase),
          startIndex(reference.StartIndex()) {
        if (method == DeepMethod::Plain) {
            return;
        }
        const DeepReference::Coefficients<T>& coefficients = reference.CoefficientsIn<T>();
        rebaseTable = std::make_unique<const BlaTable<T>>(coefficients.rebase, cSize);
        if (coefficients.start != nullptr) {
            startTable = std::make_unique<const BlaTable<T>>(coefficients.start, cSize);
        }
        if constexpr (std::is_same_v<T, double>) {
            if (method == DeepMethod::BlaLanes && p == 2 && DeepLaneCount() > 1) {
                MakeLanes();
            }
        }
    }

    // For the lanes (exponent 2, double deltas): both orbits end to end with where a run may
    // start, and one index more (DeepLaneOrbits); empty otherwise.
    std::vector<double> lanes;

    void MakeLanes() {
        lanes.reserve(DeepLaneOrbits::kWidth * (start.size() + rebase.size() + 1));
        for (const auto& [orbit, table] :
             {std::pair{&start, startTable.get()}, std::pair{&rebase, rebaseTable.get()}}) {
            for (std::size_t m = 0; m < orbit->size(); ++m) {
                const double radius = table != nullptr ? table->FirstRadius(m) : 0.0;
                const BlaTable<double>::Start runs =
                    table != nullptr ? table->StartAt(m) : BlaTable<double>::Start{0, 0};
                lanes.insert(lanes.end(),
                             {(*orbit)[m].re, (*orbit)[m].im, radius, std::bit_cast<double>(runs)});
            }
        }
        lanes.insert(lanes.end(), DeepLaneOrbits::kWidth, 0.0);  // read a step ahead of the end
    }
};

// One pixel's orbit as IterateOrbit gives it, pass by pass: a pass is one step, one run of an
// approximation, and the rebasings around them. z is the difference from the reference value
// at m (on the start orbit until the first rebasing), c the difference in c, (cr, ci) the c of
// the steps after escape, (re, im) the last value.
template <typename T>
struct Pixel {
    Complex<T> z, c;
    double cr = 0, ci = 0, re = 0, im = 0;
    std::size_t m = 0;
    int i = 0, passes = 0;
    bool rebased = false;

    const std::vector<Complex<T>>& Orbit(const Orbits<T>& o) const {
        return rebased || o.start.empty() ? o.rebase : o.start;
    }
    const BlaTable<T>* Table(const Orbits<T>& o) const {
        return rebased || o.start.empty() ? o.rebaseTable.get() : o.startTable.get();
    }

    // The next pass; the count when the orbit is done (-2 after a cancel), else -1.
    template <PowerRule rule>
    int Pass(const Orbits<T>& orbits, const KernelSetup& k, const std::atomic<bool>* cancel) {
        if (passes++ % kStepsPerCancelCheck == 0 && Cancelled(cancel)) {
            return -2;
        }
        if (m + 1 >= Orbit(orbits).size()) {
            z = Orbit(orbits)[m] + z;  // the reference ends: on from the start of the rebasing one
            rebased = true;
            m = 0;
        }
        const std::vector<Complex<T>>& ref = Orbit(orbits);
        const BlaTable<T>* table = Table(orbits);
        int steps = 1;
        const typename BlaTable<T>::Run* run =
            table != nullptr ? table->Find(m, deep::Size(z), k.iterations - i, steps) : nullptr;
        if (run != nullptr) {
            z = table->Apply(*run, z, c);
        } else {
            z = DeltaStep<T, rule>(ref[m], z, k.multiplications) + c;
        }
        m += static_cast<std::size_t>(steps);
        i += steps;
        const Complex<T> full = ref[m] + z;
        re = ToDouble(full.re);
        im = ToDouble(full.im);
        if (re * re + im * im > 4) {
            return FinishEscapedOrbit<rule>(re, im, cr, ci, i, 1, k, cancel);
        }
        if (i >= k.iterations) {
            return i;
        }
        if (Norm(full) < Norm(z)) {
            z = full;
            rebased = true;
            m = 0;
        }
        return -1;
    }
};

}  // namespace

struct DeepPicture::Columns {
    virtual ~Columns() = default;
    virtual bool Column(int x, double* values) const = 0;
};

namespace {

template <typename T>
class DeepRun final : public DeepPicture::Columns {
  public:
    DeepRun(const DeepView& v, int width, int height, bool smooth, const DeepReference& reference,
            DeepMethod method, const std::atomic<bool>* cancel)
        : view_(v),
          height_(height),
          kernel_(v.iterations, v.exponent, smooth),
          cancel_(cancel),
          columns_(Offsets(
              width, [&](int x) { return ColumnOffset(v, x, width); }, v.centerX, columnPoints_)),
          rows_(Offsets(
              height, [&](int y) { return RowOffset(v, y, height); }, v.centerY, rowPoints_)),
          orbits_(reference, method, static_cast<int>(v.exponent), CSize()) {}

    bool Column(int x, double* values) const override {
        if constexpr (std::is_same_v<T, double>) {
            if (!orbits_.lanes.empty() && kernel_.iterations > 0) {
                return LaneColumn(x, values);
            }
        }
        return kernel_.rule == PowerRule::Square ? Column<PowerRule::Square>(x, values)
                                                 : Column<PowerRule::Multiply>(x, values);
    }

  private:
    // Each offset in T, and the point (centre + offset) as a double for the steps after escape.
    template <typename OffsetFn>
    static std::vector<T> Offsets(int count, OffsetFn&& offset, const MpReal& center,
                                  std::vector<double>& points) {
        std::vector<T> offsets;
        MpReal point(center.Bits());
        for (int i = 0; i < count; ++i) {
            const MpReal d = offset(i);
            offsets.push_back(FromMp<T>(d));
            mpfr_add(point.get(), center.get(), d.get(), MPFR_RNDN);
            points.push_back(point.ToDouble());
        }
        return offsets;
    }

    template <PowerRule rule>
    bool Column(int x, double* values) const {
        for (int y = 0; y < height_; ++y) {
            if (Cancelled(cancel_)) {
                return false;
            }
            Pixel<T> pixel = Start(x, y);
            int count = kernel_.iterations <= 0 ? 0 : -1;
            while (count == -1) {
                count = pixel.template Pass<rule>(orbits_, kernel_, cancel_);
            }
            if (count == -2) {
                return false;
            }
            values[y] = FinalValue(count, pixel.re, pixel.im, kernel_);
        }
        return true;
    }

    // Column x on the lanes: each lane takes the next pixel of the column when its own is done.
    bool LaneColumn(int x, double* values) const {
        const std::int64_t rebaseStart = static_cast<std::int64_t>(orbits_.start.size());
        const DeepLaneOrbits lanes{orbits_.lanes.data(),
                                   rebaseStart,
                                   rebaseStart + static_cast<std::int64_t>(orbits_.rebase.size()),
                                   kernel_.iterations,
                                   orbits_.startTable.get(),
                                   orbits_.rebaseTable.get()};
        DeepLaneState state{};
        Pixel<double> pixels[kMaxDeepLanes];
        int rows[kMaxDeepLanes];
        int nextRow = 0;
        // A lane without a pixel still steps, along the reference from 0 (DeepLaneState).
        auto idle = [&](int l) {
            state.active[l] = 0;
            state.zRe[l] = state.zIm[l] = state.cRe[l] = state.cIm[l] = 0;
            state.m[l] = rebaseStart;
        };
        // The lane's next pixel, or the lane left idle at the end of the column.
        auto take = [&](int l) {
            state.done[l] = 0;
            if (nextRow >= height_) {
                idle(l);
                return;
            }
            rows[l] = nextRow++;
            const Pixel<double>& p = pixels[l] = Start(x, rows[l]);
            const std::int64_t base = orbits_.start.empty() ? rebaseStart : 0;
            state.zRe[l] = p.z.re;
            state.zIm[l] = p.z.im;
            state.cRe[l] = p.c.re;
            state.cIm[l] = p.c.im;
            state.m[l] = base + static_cast<std::int64_t>(p.m);
            state.i[l] = 0;
            state.active[l] = -1;
        };
        const int count = DeepLaneCount();
        for (int l = 0; l < kMaxDeepLanes; ++l) {
            if (l < count) {
                take(l);
            } else {
                idle(l);
            }
        }
        for (;;) {
            bool any = false;
            for (int l = 0; l < count; ++l) {
                any = any || state.active[l] != 0;
            }
            if (!any) {
                return true;
            }
            if (!RunDeepLanes(lanes, state, cancel_)) {
                return false;
            }
            for (int l = 0; l < count; ++l) {
                if (state.active[l] == 0 || state.done[l] == 0) {
                    continue;
                }
                Pixel<double>& p = pixels[l];
                p.re = state.fullRe[l];
                p.im = state.fullIm[l];
                int value = static_cast<int>(state.i[l]);
                if (p.re * p.re + p.im * p.im > 4) {
                    value = FinishEscapedOrbit<PowerRule::Square>(p.re, p.im, p.cr, p.ci, value, 1,
                                                                  kernel_, cancel_);
                    if (value == -2) {
                        return false;
                    }
                }
                values[rows[l]] = FinalValue(value, p.re, p.im, kernel_);
                take(l);
            }
            if (Cancelled(cancel_)) {
                return false;
            }
        }
    }

    // Pixel (x, y) before its first step, at its point.
    Pixel<T> Start(int x, int y) const {
        const bool mandelbrot = view_.kind == FractalKind::Mandelbrot;
        Pixel<T> pixel;
        pixel.z = {columns_[x], rows_[y]};
        pixel.c = mandelbrot ? pixel.z : Complex<T>{};
        pixel.cr = mandelbrot ? columnPoints_[x] : seedX_;
        pixel.ci = mandelbrot ? rowPoints_[y] : seedY_;
        pixel.re = columnPoints_[x];
        pixel.im = rowPoints_[y];
        pixel.m = static_cast<std::size_t>(orbits_.startIndex);
        return pixel;
    }

    // The largest |c| of a pixel: 0 for a Julia set, whose c is the seed.
    T CSize() const {
        if (view_.kind != FractalKind::Mandelbrot || columns_.empty() || rows_.empty()) {
            return T(0);
        }
        const T x = Largest(columns_), y = Largest(rows_);
        return deep::Size(Complex<T>{x, y});
    }
    static T Largest(const std::vector<T>& offsets) {
        const T first = Abs(offsets.front()), last = Abs(offsets.back());
        return first < last ? last : first;
    }

    DeepView view_;
    double seedX_ = view_.seedX.ToDouble(), seedY_ = view_.seedY.ToDouble();
    int height_;
    KernelSetup kernel_;
    const std::atomic<bool>* cancel_;
    std::vector<double> columnPoints_, rowPoints_;  // before the offsets, which fill them
    std::vector<T> columns_, rows_;
    Orbits<T> orbits_;
};

}  // namespace

std::shared_ptr<const DeepReference> DeepReference::Make(const DeepView& view,
                                                         const std::atomic<bool>* cancel) {
    std::shared_ptr<DeepReference> made(new DeepReference);
    made->view_ = view;
    const bool mandelbrot = view.kind == FractalKind::Mandelbrot;
    const MpReal zero(view.centerX.Bits());
    const MpReal& cX = mandelbrot ? view.centerX : view.seedX;
    const MpReal& cY = mandelbrot ? view.centerY : view.seedY;
    // Steps enough for a pixel that never rebases: the Mandelbrot start is one step in.
    const int steps = std::max(view.iterations, 0) + 1;
    const KernelSetup kernel(view.iterations, view.exponent, false);
    const int products = kernel.rule == PowerRule::Square ? 1 : kernel.multiplications;
    made->rebase_ = ReferenceOrbit(zero, zero, cX, cY, products, steps, cancel);
    if (!mandelbrot) {
        made->start_ = ReferenceOrbit(view.centerX, view.centerY, cX, cY, products, steps, cancel);
    }
    if (Cancelled(cancel)) {
        return nullptr;
    }
    return made;
}

template <typename T>
DeepReference::Made<T>& DeepReference::MadeIn() const {
    if constexpr (std::is_same_v<T, double>) {
        return doubles_;
    } else {
        return wides_;
    }
}

template <typename T>
const DeepReference::Converted<T>& DeepReference::In() const {
    Made<T>& made = MadeIn<T>();
    std::call_once(made.converted, [&] {
        made.orbits.start = Convert<T>(start_);
        made.orbits.rebase = Convert<T>(rebase_);
    });
    return made.orbits;
}

template <typename T>
const DeepReference::Coefficients<T>& DeepReference::CoefficientsIn() const {
    Made<T>& made = MadeIn<T>();
    std::call_once(made.coefficients, [&] {
        const Converted<T>& orbits = In<T>();
        const int p = static_cast<int>(view_.exponent);
        // The rebasing orbit's first step, from 0, is never linear.
        made.tables.rebase = std::make_shared<const deep::BlaCoefficients<T>>(orbits.rebase, 1, p);
        if (!orbits.start.empty()) {
            made.tables.start =
                std::make_shared<const deep::BlaCoefficients<T>>(orbits.start, 0, p);
        }
    });
    return made.tables;
}

template const DeepReference::Converted<double>& DeepReference::In<double>() const;
template const DeepReference::Converted<WideFloat>& DeepReference::In<WideFloat>() const;
template const DeepReference::Coefficients<double>& DeepReference::CoefficientsIn<double>() const;
template const DeepReference::Coefficients<WideFloat>& DeepReference::CoefficientsIn<WideFloat>()
    const;

namespace {

// Whether ours, rounded to the precision of theirs, is theirs, with at least its bits.
bool RoundsTo(const MpReal& ours, const MpReal& theirs) {
    if (ours.Bits() < theirs.Bits()) {
        return false;
    }
    MpReal rounded(theirs.Bits());
    mpfr_set(rounded.get(), ours.get(), MPFR_RNDN);
    return mpfr_equal_p(rounded.get(), theirs.get()) != 0;
}

}  // namespace

bool DeepReference::Serves(const DeepView& view) const {
    const bool julia = view.kind == FractalKind::Julia;
    return view.kind == view_.kind && view.exponent == view_.exponent &&
           view.iterations <= view_.iterations && RoundsTo(view_.centerX, view.centerX) &&
           RoundsTo(view_.centerY, view.centerY) &&
           (!julia || (RoundsTo(view_.seedX, view.seedX) && RoundsTo(view_.seedY, view.seedY)));
}

DeepPicture::DeepPicture(const DeepView& view, int width, int height, bool smooth,
                         const std::atomic<bool>* cancel,
                         std::shared_ptr<const DeepReference> reference, DeepMethod method)
    : smooth_(smooth), reference_(std::move(reference)) {
    if (reference_ == nullptr) {
        reference_ = DeepReference::Make(view, cancel);
        if (reference_ == nullptr) {
            return;  // cancelled: every column says so
        }
    } else if (!reference_->Serves(view)) {
        throw std::invalid_argument("the deep reference does not serve the view");
    }
    MpReal spacing(64, 2.5);
    mpfr_div(spacing.get(), spacing.get(), view.zoom.get(), MPFR_RNDN);
    mpfr_div_si(spacing.get(), spacing.get(), std::max(width, height), MPFR_RNDN);
    if (mpfr_cmp_d(spacing.get(), kWideSpacing) < 0) {
        columns_ = std::make_unique<DeepRun<WideFloat>>(view, width, height, smooth, *reference_,
                                                        method, cancel);
    } else {
        columns_ = std::make_unique<DeepRun<double>>(view, width, height, smooth, *reference_,
                                                     method, cancel);
    }
}

DeepPicture::~DeepPicture() = default;

bool DeepPicture::Column(int x, double* values) const {
    return columns_ != nullptr && columns_->Column(x, values);
}

std::vector<double> DeepValues(const DeepView& view, int width, int height, bool smooth,
                               unsigned threads, const std::atomic<bool>* cancel,
                               const std::function<void(int columns)>& columnsDone,
                               std::shared_ptr<const DeepReference> reference, DeepMethod method) {
    const DeepPicture picture(view, width, height, smooth, cancel, std::move(reference), method);
    return DeepValues(picture, width, height, threads, cancel, columnsDone);
}

std::vector<double> DeepValues(const DeepPicture& picture, int width, int height, unsigned threads,
                               const std::atomic<bool>* cancel,
                               const std::function<void(int columns)>& columnsDone) {
    std::vector<double> values(static_cast<std::size_t>(width) * height);
    std::atomic<int> next{0}, finished{0};
    auto work = [&](bool reporting) {
        std::vector<double> column(static_cast<std::size_t>(height));
        for (int x; (x = next.fetch_add(1)) < width;) {
            if (!picture.Column(x, column.data())) {
                return;
            }
            for (int y = 0; y < height; ++y) {
                values[static_cast<std::size_t>(y) * width + x] = column[y];
            }
            const int done = finished.fetch_add(1) + 1;
            if (reporting && columnsDone) {
                columnsDone(done);
            }
        }
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < std::max(threads, 1u); ++t) {
        helpers.emplace_back(work, false);
    }
    work(true);
    helpers.clear();
    if (Cancelled(cancel)) {
        return {};
    }
    return values;
}

void PaintDeepValue(double value, const ColorMapper& mapper, bool smooth, std::uint8_t* pixel) {
    if (smooth) {
        mapper.Map(value, pixel);
    } else {
        mapper.MapCount(static_cast<int>(value), pixel);
    }
}
