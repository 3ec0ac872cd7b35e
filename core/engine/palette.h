// Palette records and the built-in palettes of both fractal kinds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The colour bytes of a palette: red, green, blue per colour. Shared and never changed once
// made, so a snapshot of a palette stays valid while its owner installs a new one.
using ColorBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Colours 0 to N - 2 are the stops of a repeating gradient, colour N - 1 colours the inside of
// the set; band k of the gradient is intervalSize + k * increment iterations long.
struct ColorTable {
    ColorBytes colors = std::make_shared<const std::vector<std::uint8_t>>();
    double intervalSize = 0;
    double increment = 0;

    int byteCount() const { return static_cast<int>(colors->size()); }
    int colorCount() const { return byteCount() / 3; }
    const std::uint8_t* Color(int j) const { return colors->data() + 3 * j; }
};

// The same colours and bands (the bytes compared, not where they live).
bool SameTable(const ColorTable& a, const ColorTable& b);

ColorBytes MakeColorBytes(const std::uint8_t* rgb, int byteCount);
ColorTable MakeColorTable(std::vector<std::uint8_t> rgb, double intervalSize, double increment);

std::vector<ColorTable> MandelbrotBuiltinTables();
std::vector<ColorTable> JuliaBuiltinTables();
