/*
 * Works on a place, a centre and zoom held in multiple precision: reads it from text, writes its
 * numbers back, and converts it to and from views in doubles. Zooming and widening derive the new
 * zoom first, since it decides the bits the new centre is held at. The tests for the deep path all
 * go through DeepViewAt, which raises a place to the precision its zoom needs. A finer seed can
 * only be set on the view that function returns, as it takes its precision from the centre there.
 */
#include "core/deep/deep_place.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/engine/fractal.h"

namespace {

// The result never has fewer bits than value, so the copy is exact whatever the rounding mode.
MpReal AtLeast(const MpReal& value, long bits) {
    MpReal raised(std::max(value.Bits(), bits));
    mpfr_set(raised.get(), value.get(), MPFR_RNDN);
    return raised;
}

// value + numerator / (denominator * zoom) at bits; the sum is the one rounding that counts.
MpReal Moved(const MpReal& value, long numerator, long denominator, const MpReal& zoom, long bits) {
    // The 64 extra bits keep the rounding of the product well below that of the quotient.
    MpReal offset(bits), scale(bits + 64);
    mpfr_mul_si(scale.get(), zoom.get(), denominator, MPFR_RNDN);
    mpfr_set_si(offset.get(), numerator, MPFR_RNDN);
    mpfr_div(offset.get(), offset.get(), scale.get(), MPFR_RNDN);
    MpReal moved(bits);
    mpfr_add(moved.get(), value.get(), offset.get(), MPFR_RNDN);
    return moved;
}

// The zoom numerator / denominator times place's, and the bits a place of it is held at.
MpReal ScaledZoom(const DeepPlace& place, long numerator, long denominator, int height,
                  long& bits) {
    // The bits depend on the new zoom, and the new zoom is to be held at those bits; a 64-bit
    // estimate is enough to settle them before the real computation.
    MpReal guess(64);
    mpfr_mul_si(guess.get(), place.zoom.get(), numerator, MPFR_RNDN);
    mpfr_div_si(guess.get(), guess.get(), denominator, MPFR_RNDN);
    bits = DeepPrecision(guess, height);
    MpReal zoom(bits + 64);
    mpfr_mul_si(zoom.get(), place.zoom.get(), numerator, MPFR_RNDN);
    MpReal rounded(bits);
    mpfr_div_si(rounded.get(), zoom.get(), denominator, MPFR_RNDN);
    return rounded;
}

}  // namespace

std::string DecimalText(const MpReal& value) {
    if (value.IsZero()) {
        return "0";
    }
    // NaN is tested before the sign, because mpfr_sgn gives 0 for it.
    if (!value.IsFinite()) {
        return mpfr_nan_p(value.get()) ? "nan" : mpfr_sgn(value.get()) < 0 ? "-inf" : "inf";
    }
    // The fewest digits that read back as value: a correctly rounded decimal of n digits that
    // does, does with more digits too, so the count is searched by halving.
    const auto digitsOf = [&](std::size_t count, mpfr_exp_t& exponent) {
        char* raw = mpfr_get_str(nullptr, &exponent, 10, count, value.get(), MPFR_RNDN);
        std::string text(raw);
        mpfr_free_str(raw);
        return text;
    };
    const auto readsBack = [&](std::size_t count) {
        mpfr_exp_t e = 0;
        const std::string text = digitsOf(count, e);
        // mpfr_get_str writes the sign and digits with no point, so the point goes in after the
        // sign: "-125" with exponent 1 becomes "-0.125e1".
        const bool negative = text[0] == '-';
        MpReal back(value.Bits());
        const std::string decimal = std::string(negative ? "-0." : "0.") +
                                    text.substr(negative ? 1 : 0) + "e" + std::to_string(e);
        mpfr_strtofr(back.get(), decimal.c_str(), nullptr, 10, MPFR_RNDN);
        return mpfr_equal_p(back.get(), value.get()) != 0;
    };
    // high is a count that reads back from the outset, and everything below low has failed, so the
    // two meet at the smallest count that works.
    std::size_t low = 1, high = mpfr_get_str_ndigits(10, value.Bits());
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (readsBack(middle)) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    mpfr_exp_t exponent = 0;
    std::string digits = digitsOf(low, exponent);
    std::string sign;
    if (digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    digits.erase(digits.find_last_not_of('0') + 1);
    // value = 0.digits * 10^exponent.
    const long e = static_cast<long>(exponent);
    const long count = static_cast<long>(digits.size());
    // Digits 125 give 1.25e6 at exponent 7, 0.0125 at -1, 125 at 3 and 1.25 at 1.
    if (e > 6 || e < -5) {
        std::string text = sign + digits.substr(0, 1);
        if (count > 1) {
            text += "." + digits.substr(1);
        }
        return text + "e" + std::to_string(e - 1);
    }
    if (e <= 0) {
        return sign + "0." + std::string(static_cast<std::size_t>(-e), '0') + digits;
    }
    if (count <= e) {
        return sign + digits + std::string(static_cast<std::size_t>(e - count), '0');
    }
    return sign + digits.substr(0, static_cast<std::size_t>(e)) + "." +
           digits.substr(static_cast<std::size_t>(e));
}

bool ReadDeepPlace(const std::string& centerX, const std::string& centerY, const std::string& zoom,
                   int height, DeepPlace& place) {
    DeepView view;
    // mpfr_sgn is 0 for NaN as well as for zero, so both are refused along with negative zooms.
    // The caller's place is untouched on failure.
    if (!ReadDeepView(centerX, centerY, zoom, height, view) || mpfr_sgn(view.zoom.get()) <= 0) {
        return false;
    }
    place.centerX = std::move(view.centerX);
    place.centerY = std::move(view.centerY);
    place.zoom = std::move(view.zoom);
    return true;
}

DeepPlace PlaceOfView(const FractalView& view, long bits) {
    // At least 64 bits, so that the 53 of a double fit whole.
    bits = std::max(bits, 64L);
    DeepPlace place{MpReal(bits, view.xMin), MpReal(bits, view.yMin), MpReal(bits, view.zoom)};
    // The sum rounds once, to nearest at bits; halving it is exact.
    MpReal other(bits, view.xMax);
    mpfr_add(place.centerX.get(), place.centerX.get(), other.get(), MPFR_RNDN);
    mpfr_div_2ui(place.centerX.get(), place.centerX.get(), 1, MPFR_RNDN);
    mpfr_set_d(other.get(), view.yMax, MPFR_RNDN);
    mpfr_add(place.centerY.get(), place.centerY.get(), other.get(), MPFR_RNDN);
    mpfr_div_2ui(place.centerY.get(), place.centerY.get(), 1, MPFR_RNDN);
    return place;
}

FractalView RoundedView(const DeepPlace& place, const FractalView& view) {
    // A zoom past the range of double converts to infinity, hence the cap at the largest finite
    // value.
    FractalView rounded =
        PlacedView(place.centerX.ToDouble(), place.centerY.ToDouble(),
                   std::min(place.zoom.ToDouble(), std::numeric_limits<double>::max()),
                   view.iterations, view.exponent);
    rounded.seedX = view.seedX;
    rounded.seedY = view.seedY;
    return rounded;
}

DeepView DeepViewAt(const DeepPlace& place, FractalKind kind, const FractalView& view, int height) {
    // The centre may already have more bits than the zoom calls for, and those are kept.
    const long bits = std::max(place.centerX.Bits(), DeepPrecision(place.zoom, height));
    DeepView deep;
    deep.kind = kind;
    deep.centerX = AtLeast(place.centerX, bits);
    deep.centerY = AtLeast(place.centerY, bits);
    deep.zoom = AtLeast(place.zoom, bits);
    deep.iterations = view.iterations;
    deep.exponent = view.exponent;
    deep.seedX = MpReal(bits, view.seedX);
    deep.seedY = MpReal(bits, view.seedY);
    return deep;
}

DeepPlace ZoomedPlace(const DeepPlace& place, const ZoomRectangle& r, int width, int height) {
    long bits = 0;
    MpReal zoom = ScaledZoom(place, width, r.width, height, bits);
    // The middle's offsets from the centre: 3 (2 left + w - W) / (2 W zoom) across, and
    // 5 (H - 2 top - h) / (4 H zoom) up, the screen's top being the view's top.
    const long across = 3L * (2L * r.left + r.width - width);
    const long up = 5L * (static_cast<long>(height) - 2L * r.top - r.height);
    DeepPlace zoomed{Moved(place.centerX, across, 2L * width, place.zoom, bits),
                     Moved(place.centerY, up, 4L * height, place.zoom, bits), std::move(zoom)};
    return zoomed;
}

// Two thirds of the zoom shows 1.5 times the width about the same centre, which is rounded if the
// new zoom needs fewer bits than it had.
DeepPlace WidenedPlace(const DeepPlace& place, int height) {
    long bits = 0;
    MpReal zoom = ScaledZoom(place, 2, 3, height, bits);
    DeepPlace widened{MpReal(bits), MpReal(bits), std::move(zoom)};
    mpfr_set(widened.centerX.get(), place.centerX.get(), MPFR_RNDN);
    mpfr_set(widened.centerY.get(), place.centerY.get(), MPFR_RNDN);
    return widened;
}

void SetDeepSeed(DeepView& view, const DeepSeed& seed) {
    // The view's centre must be set already, since its precision is the least the seed gets.
    const long bits = view.centerX.Bits();
    view.seedX = AtLeast(seed.x, bits);
    view.seedY = AtLeast(seed.y, bits);
}

bool PlaceNeedsDeepPath(const DeepPlace& place, FractalKind kind, const FractalView& view,
                        int width, int height) {
    return DeepPathNeeded(DeepViewAt(place, kind, view, height), width, height);
}

bool ViewNeedsDeepPath(const FractalView& view, FractalKind kind, int width, int height) {
    // 64 bits are only a start: DeepViewAt raises them to what the zoom needs.
    return PlaceNeedsDeepPath(PlaceOfView(view, 64), kind, view, width, height);
}
