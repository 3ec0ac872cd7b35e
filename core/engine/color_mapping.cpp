#include "core/engine/color_mapping.h"

#include <cassert>
#include <cmath>

namespace {
// A table for classic values costs one mapping per count; past this limit mapping per pixel
// is cheaper.
constexpr int kCountTableLimit = 1 << 16;
// Bands searched one by one before the search switches to halving.
constexpr std::int64_t kLinearBands = 32;
// Beyond this many bands the boundaries are no longer exact integers in a double.
constexpr std::int64_t kBandLimit = std::int64_t{1} << 52;
}  // namespace

ColorMapper::ColorMapper(const ColorTable& table, int iterations)
    : table_(table), colorCount_(table.colorCount()), iterations_(iterations) {
    // Two gradient stops at least and the inside colour; bands that never shrink.
    assert(colorCount_ >= 3);
    assert(table.intervalSize >= 0 && table.increment >= 0);
}

void ColorMapper::PrepareCountTable() {
    const int iterations = iterations_;
    if (countTable_.empty() && iterations > 0 && iterations <= kCountTableLimit) {
        countTable_.resize(3 * static_cast<std::size_t>(iterations));
        for (int i = 0; i < iterations; ++i) {
            Map(i, &countTable_[3 * static_cast<std::size_t>(i)]);
        }
    }
}

double ColorMapper::BandStart(std::int64_t n) const {
    if (table_.intervalSize == 0) {
        return n == 0 ? 0.0 : static_cast<double>(iterations_);
    }
    double nd = static_cast<double>(n);
    // n(n - 1)/2 exactly while it fits 64 bits; past that only the far search needs it.
    double pairs = n < (std::int64_t{1} << 31) ? static_cast<double>(n * (n - 1) / 2)
                                               : nd * static_cast<double>(n - 1) / 2;
    return nd * table_.intervalSize + table_.increment * pairs;
}

void ColorMapper::FindBand(double value, std::int64_t& band, double& t) const {
    // The smallest k with BandStart(k + 1) >= value. The boundaries never decrease, so a
    // halving search finds the same k as a search upwards from 0.
    std::int64_t k = 0;
    while (k < kLinearBands && BandStart(k + 1) < value) {
        ++k;
    }
    if (k == kLinearBands) {
        std::int64_t lo = k, hi = 2 * k;
        while (hi < kBandLimit && BandStart(hi + 1) < value) {
            lo = hi;
            hi *= 2;
        }
        if (hi >= kBandLimit) {
            lo = hi;  // no boundary reaches the value
        }
        while (lo < hi) {
            std::int64_t mid = lo + (hi - lo) / 2;
            if (BandStart(mid + 1) >= value) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        k = lo;
    }
    double start = BandStart(k), end = BandStart(k + 1);
    if (end < value) {
        // Past the last boundary (a single band and a smooth value above the limit).
        band = 0;
        t = 1;
        return;
    }
    band = k;
    t = end > start ? (value - start) / (end - start) : 1.0;
}

void ColorMapper::Map(double value, std::uint8_t* pixel) const {
    if (colorCount_ < 3) {
        // Not a palette the mapping is defined for; show black rather than read past it.
        pixel[0] = pixel[1] = pixel[2] = 0;
        return;
    }
    if (std::isnan(value)) {
        value = 0;
    }
    if (value < 0) {
        const std::uint8_t* inside = table_.Color(colorCount_ - 1);
        pixel[0] = inside[2];
        pixel[1] = inside[1];
        pixel[2] = inside[0];
        return;
    }
    std::int64_t band;
    double t;
    FindBand(value, band, t);
    int segment = static_cast<int>(band % (colorCount_ - 2));
    const std::uint8_t* a = table_.Color(segment);
    const std::uint8_t* b = a + 3;
    for (int channel = 0; channel < 3; ++channel) {
        double mixed = a[channel] + t * (b[channel] - a[channel]);
        pixel[2 - channel] = static_cast<std::uint8_t>(static_cast<int>(mixed));
    }
}
