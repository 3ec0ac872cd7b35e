/*
 * Places a frame between two keys so that zoom grows by equal factors. The ends are copied;
 * between them the zoom comes from the logarithm of the ratio, and the centre either stays put for
 * a dive or moves by a fraction derived from that logarithm.
 */
#include "core/anim/zoom_speed.h"

namespace {

// a == b rounded to a's precision.
bool SameAt(const MpReal& a, const MpReal& b) {
    // Not symmetric: a must be the less precise value, or the extra digits of b would make equal
    // centres differ.
    MpReal rounded(a.Bits());
    mpfr_set(rounded.get(), b.get(), MPFR_RNDN);
    return mpfr_equal_p(rounded.get(), a.get()) != 0;
}

MpReal At(const MpReal& value, long bits) {
    MpReal result(bits);
    mpfr_set(result.get(), value.get(), MPFR_RNDN);
    return result;
}

}  // namespace

bool OneCentre(const DeepPlace& from, const DeepPlace& to) {
    const bool fromShallower = mpfr_cmp(from.zoom.get(), to.zoom.get()) <= 0;
    const DeepPlace& shallow = fromShallower ? from : to;
    const DeepPlace& deep = fromShallower ? to : from;
    return SameAt(shallow.centerX, deep.centerX) && SameAt(shallow.centerY, deep.centerY);
}

DeepPlace ConstantSpeedPlace(const DeepPlace& from, const DeepPlace& to, std::int64_t step,
                             std::int64_t steps, long bits) {
    if (step <= 0 || step >= steps) {
        const DeepPlace& end = step <= 0 ? from : to;
        return {At(end.centerX, bits), At(end.centerY, bits), At(end.zoom, bits)};
    }
    // Guard bits for the logarithm and exponentials; the results round once to bits.
    const long work = bits + 32;
    MpReal l(work), tl(work), e(work), s(work);
    mpfr_div(l.get(), to.zoom.get(), from.zoom.get(), MPFR_RNDN);
    mpfr_log(l.get(), l.get(), MPFR_RNDN);
    // With zooms 1 and 16, step 1 of 4 gives ln 16 / 4 = ln 2, hence zoom 2.
    mpfr_mul_si(tl.get(), l.get(), static_cast<long>(step), MPFR_RNDN);
    mpfr_div_si(tl.get(), tl.get(), static_cast<long>(steps), MPFR_RNDN);

    DeepPlace place{MpReal(bits), MpReal(bits), MpReal(bits)};
    mpfr_exp(e.get(), tl.get(), MPFR_RNDN);
    mpfr_mul(place.zoom.get(), from.zoom.get(), e.get(), MPFR_RNDN);

    const bool dive = OneCentre(from, to);
    if (dive) {
        const DeepPlace& deeper = mpfr_cmp(from.zoom.get(), to.zoom.get()) <= 0 ? to : from;
        mpfr_set(place.centerX.get(), deeper.centerX.get(), MPFR_RNDN);
        mpfr_set(place.centerY.get(), deeper.centerY.get(), MPFR_RNDN);
        return place;
    }
    // Equal zooms would make the quotient below 0 / 0, so the centre moves linearly.
    if (l.IsZero()) {
        mpfr_set_si(s.get(), static_cast<long>(step), MPFR_RNDN);
        mpfr_div_si(s.get(), s.get(), static_cast<long>(steps), MPFR_RNDN);
    } else {
        // Overwrites tl, l and e, which is possible only because the zoom is already computed. In
        // the example s = (1/2 - 1) / (1/16 - 1) = 8/15: over half the way after a quarter of the
        // steps.
        mpfr_neg(tl.get(), tl.get(), MPFR_RNDN);
        mpfr_expm1(s.get(), tl.get(), MPFR_RNDN);
        mpfr_neg(l.get(), l.get(), MPFR_RNDN);
        mpfr_expm1(e.get(), l.get(), MPFR_RNDN);
        mpfr_div(s.get(), s.get(), e.get(), MPFR_RNDN);
    }
    const auto along = [&](const MpReal& c0, const MpReal& c1, MpReal& c) {
        MpReal d(work);
        mpfr_sub(d.get(), c1.get(), c0.get(), MPFR_RNDN);
        mpfr_mul(d.get(), d.get(), s.get(), MPFR_RNDN);
        // The difference is held at the working precision; only this sum rounds to bits.
        mpfr_add(c.get(), c0.get(), d.get(), MPFR_RNDN);
    };
    along(from.centerX, to.centerX, place.centerX);
    along(from.centerY, to.centerY, place.centerY);
    return place;
}
