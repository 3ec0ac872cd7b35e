// Turns iteration values into pixel colours through a palette snapshot: bands that widen by
// `increment`, a gradient that repeats every N - 2 bands, the last colour for the inside.
#pragma once

#include <cstdint>
#include <vector>

#include "core/engine/palette.h"

class ColorMapper {
  public:
    ColorMapper(const ColorTable& table, int iterations);

    // Prepares MapCount's table; worth it when many pixels are mapped.
    void PrepareCountTable();

    // The iteration value at which band n begins.
    double BandStart(std::int64_t n) const;

    // Writes blue, green, red for the value (negative: inside the set).
    void Map(double value, std::uint8_t* pixel) const;

    // The same for whole iteration counts, through a table where the limit allows one.
    void MapCount(int count, std::uint8_t* pixel) const {
        if (count >= 0 && count < static_cast<int>(countTable_.size() / 3)) {
            const std::uint8_t* c = &countTable_[3 * static_cast<std::size_t>(count)];
            pixel[0] = c[0];
            pixel[1] = c[1];
            pixel[2] = c[2];
        } else {
            Map(count, pixel);
        }
    }

  private:
    // The band holding the value, and the position t (0 to 1) inside it.
    void FindBand(double value, std::int64_t& band, double& t) const;

    ColorTable table_;
    int colorCount_;
    int iterations_;
    std::vector<std::uint8_t> countTable_;
};
