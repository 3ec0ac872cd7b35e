#include "core/deep/deep_view.h"

#include <algorithm>
#include <cmath>

#include "core/engine/kernel.h"

namespace {

// Enough bits for the switch's own sums: it only compares magnitudes.
constexpr long kSwitchBits = 64;

// Parsed from text because 1e10000 is far beyond the range of a double.
MpReal Deepest() {
    MpReal limit(kSwitchBits);
    limit.Read("1e" + std::to_string(kDeepestZoomDigits));
    return limit;
}

// (a * index - b * count) / (count * zoom): the offset from the centre of pixel index of count
// along a side of 2b / zoom, with a = 2b: two roundings at the centre's precision.
MpReal Offset(const DeepView& v, double a, double b, int index, int count) {
    // The numerator stays exact at 64 bits or more, so the middle column gives exactly 0; only the
    // denominator and the quotient round. Column 0 of 1024 at zoom 2 gives (0 - 1536) / 2048 =
    // -0.75, the left edge.
    MpReal numerator(v.centerX.Bits()), denominator(v.centerX.Bits());
    mpfr_set_d(numerator.get(), a, MPFR_RNDN);
    mpfr_mul_si(numerator.get(), numerator.get(), index, MPFR_RNDN);
    MpReal half(v.centerX.Bits(), b);
    mpfr_mul_si(half.get(), half.get(), count, MPFR_RNDN);
    mpfr_sub(numerator.get(), numerator.get(), half.get(), MPFR_RNDN);
    mpfr_mul_si(denominator.get(), v.zoom.get(), count, MPFR_RNDN);
    mpfr_div(numerator.get(), numerator.get(), denominator.get(), MPFR_RNDN);
    return numerator;
}

}  // namespace

// Zoom 1024 has MPFR exponent 11 and height 768 needs 10 bits, giving 24 + 11 + 10 + 64 = 109. The
// cap of 34000 lies above the 33220 bits of zoom 1e10000 and bounds the allocation for larger
// zooms, which DeepProblem refuses later.
long DeepPrecision(const MpReal& zoom, int height) {
    // log2(zoom * height) rounded up, for zooms from 1 up to the deepest.
    const long zoomBits = zoom.IsZero() || mpfr_cmp_ui(zoom.get(), 1) < 0
                              ? 0
                              : static_cast<long>(std::min<std::int64_t>(zoom.Exponent(), 34000));
    const long heightBits = static_cast<long>(std::ceil(std::log2(std::max(height, 1))));
    return 24 + zoomBits + heightBits + 64;
}

bool DeepPathNeeded(const MpReal& centerX, const MpReal& centerY, const MpReal& zoom, int width,
                    int height) {
    if (mpfr_cmp_ui(zoom.get(), 1) <= 0) {
        return false;
    }
    // These hold half the view's sides until the reach is computed, then are overwritten with the
    // pixel spacings, so the order matters.
    MpReal halfX(kSwitchBits, 1.5), halfY(kSwitchBits, 1.25);
    mpfr_div(halfX.get(), halfX.get(), zoom.get(), MPFR_RNDN);
    mpfr_div(halfY.get(), halfY.get(), zoom.get(), MPFR_RNDN);
    // The largest coordinate of the view, and its unit in the last place as a double.
    MpReal reachX(kSwitchBits), reachY(kSwitchBits);
    mpfr_abs(reachX.get(), centerX.get(), MPFR_RNDN);
    mpfr_add(reachX.get(), reachX.get(), halfX.get(), MPFR_RNDN);
    mpfr_abs(reachY.get(), centerY.get(), MPFR_RNDN);
    mpfr_add(reachY.get(), reachY.get(), halfY.get(), MPFR_RNDN);
    mpfr_max(reachX.get(), reachX.get(), reachY.get(), MPFR_RNDN);
    MpReal ulps(kSwitchBits, kDoubleUlpsPerPixel);
    // A double has 53 significant bits: for a reach of 1.5, exponent 1, the unit is 2^-52 and the
    // threshold about 2.2e-13.
    mpfr_mul_2si(ulps.get(), ulps.get(), static_cast<long>(reachX.Exponent()) - 53, MPFR_RNDN);
    // The smaller spacing: 2 * half / side.
    mpfr_mul_2si(halfX.get(), halfX.get(), 1, MPFR_RNDN);
    mpfr_div_si(halfX.get(), halfX.get(), width, MPFR_RNDN);
    mpfr_mul_2si(halfY.get(), halfY.get(), 1, MPFR_RNDN);
    mpfr_div_si(halfY.get(), halfY.get(), height, MPFR_RNDN);
    mpfr_min(halfX.get(), halfX.get(), halfY.get(), MPFR_RNDN);
    return mpfr_less_p(halfX.get(), ulps.get()) != 0 ||
           mpfr_cmp_d(halfX.get(), kSmallestDoubleSpacing) < 0;
}

bool DeepPathNeeded(const DeepView& v, int width, int height) {
    if (DeepPathNeeded(v.centerX, v.centerY, v.zoom, width, height)) {
        return true;
    }
    if (v.kind != FractalKind::Julia || PowerRuleFor(v.exponent) == PowerRule::Polar ||
        mpfr_cmp_ui(v.zoom.get(), 1) <= 0) {
        return false;
    }
    // The first step z <- z^p + seed: points within a of 0 land around the seed p a^(p-1)
    // times as far apart as they were, with a the view's reach from 0 (about the picture's
    // own size for a view around the critical point, whose pixels would all land on one
    // double).
    const int p = static_cast<int>(v.exponent);
    MpReal reach(kSwitchBits), t(kSwitchBits), spacing(kSwitchBits);
    mpfr_hypot(reach.get(), v.centerX.get(), v.centerY.get(), MPFR_RNDN);
    mpfr_set_d(t.get(), std::hypot(1.5, 1.25), MPFR_RNDN);
    mpfr_div(t.get(), t.get(), v.zoom.get(), MPFR_RNDN);
    mpfr_add(reach.get(), reach.get(), t.get(), MPFR_RNDN);
    // The smaller pixel spacing, times p a^(p-1).
    mpfr_set_d(spacing.get(), std::min(3.0 / width, 2.5 / height), MPFR_RNDN);
    mpfr_div(spacing.get(), spacing.get(), v.zoom.get(), MPFR_RNDN);
    mpfr_pow_ui(t.get(), reach.get(), static_cast<unsigned long>(p - 1), MPFR_RNDN);
    mpfr_mul(spacing.get(), spacing.get(), t.get(), MPFR_RNDN);
    mpfr_mul_ui(spacing.get(), spacing.get(), static_cast<unsigned long>(p), MPFR_RNDN);
    // Where they land: within a^p + |seed| of 0.
    mpfr_pow_ui(reach.get(), reach.get(), static_cast<unsigned long>(p), MPFR_RNDN);
    mpfr_hypot(t.get(), v.seedX.get(), v.seedY.get(), MPFR_RNDN);
    mpfr_add(reach.get(), reach.get(), t.get(), MPFR_RNDN);
    MpReal ulps(kSwitchBits, kDoubleUlpsPerPixel);
    mpfr_mul_2si(ulps.get(), ulps.get(), static_cast<long>(reach.Exponent()) - 53, MPFR_RNDN);
    return mpfr_less_p(spacing.get(), ulps.get()) != 0;
}

std::string DeepProblem(const DeepView& v) {
    if (PowerRuleFor(v.exponent) == PowerRule::Polar) {
        return "the deep path takes only whole exponents of 2 or more (a fractional power "
               "cannot be perturbed)";
    }
    if (mpfr_sgn(v.zoom.get()) <= 0) {
        return "the zoom is not above 0";
    }
    if (mpfr_greater_p(v.zoom.get(), Deepest().get()) != 0) {
        return "the zoom goes beyond 1e" + std::to_string(kDeepestZoomDigits);
    }
    return "";
}

bool ReadDeepView(const std::string& centerX, const std::string& centerY, const std::string& zoom,
                  int height, DeepView& v) {
    // This first reading only sizes the precision; the zoom is parsed again below, since widening
    // the 64-bit value would keep its rounding error. The view is left untouched on failure.
    MpReal z(kSwitchBits);
    if (!z.Read(zoom) || !z.IsFinite()) {
        return false;
    }
    const long bits = DeepPrecision(z, height);
    MpReal x(bits), y(bits);
    if (!x.Read(centerX) || !x.IsFinite() || !y.Read(centerY) || !y.IsFinite()) {
        return false;
    }
    v.zoom = MpReal(bits);
    v.zoom.Read(zoom);
    v.centerX = std::move(x);
    v.centerY = std::move(y);
    v.seedX = MpReal(bits, v.seedX.ToDouble());
    v.seedY = MpReal(bits, v.seedY.ToDouble());
    return true;
}

MpReal ColumnOffset(const DeepView& v, int x, int width) {
    return Offset(v, 3, 1.5, x, width);
}

MpReal RowOffset(const DeepView& v, int y, int height) {
    return Offset(v, 2.5, 1.25, y, height);
}
