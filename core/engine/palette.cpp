/*
 * Makes palette records whose bytes sit behind shared pointers to const, and lists the built-in
 * palettes of both fractal kinds. Each list's first table also becomes the renderer's initial
 * custom table.
 */
#include "core/engine/palette.h"

ColorBytes MakeColorBytes(const std::uint8_t* rgb, int byteCount) {
    return std::make_shared<const std::vector<std::uint8_t>>(rgb, rgb + byteCount);
}

// Dereferences both byte pointers, so neither may be null; a default ColorTable passes, as it
// holds an empty vector.
bool SameTable(const ColorTable& a, const ColorTable& b) {
    return *a.colors == *b.colors && a.intervalSize == b.intervalSize && a.increment == b.increment;
}

ColorTable MakeColorTable(std::vector<std::uint8_t> rgb, double intervalSize, double increment) {
    ColorTable table;
    table.colors = std::make_shared<const std::vector<std::uint8_t>>(std::move(rgb));
    table.intervalSize = intervalSize;
    table.increment = increment;
    return table;
}

// The first table's 18 bytes are six colours: five gradient stops and black for the inside. Its
// bands last 20, 60, 100 and 140 iterations. In each table here the last stop equals the first, so
// the gradient repeats without a jump.
std::vector<ColorTable> MandelbrotBuiltinTables() {
    return {
        MakeColorTable({0, 0, 135, 176, 226, 255, 255, 200, 0, 125, 0, 0, 0, 0, 135, 0, 0, 0}, 20,
                       40),
        MakeColorTable({50, 0, 0, 255, 0, 0, 255, 200, 0, 125, 0, 0, 50, 0, 0, 0, 0, 0}, 10, 8),
        MakeColorTable({110, 232, 34,  217, 255, 81,  255, 0,   0,  125, 0, 0,
                        149, 20,  255, 12,  255, 174, 110, 232, 34, 0,   0, 0},
                       20, 40),
    };
}

std::vector<ColorTable> JuliaBuiltinTables() {
    return {
        MakeColorTable({255, 255, 255, 199, 21, 133, 199, 21, 133}, 0, 0),
        MakeColorTable({42,  233, 255, 194, 199, 78,  252, 153, 59, 244, 16,
                        141, 235, 19,  255, 42,  233, 255, 0,   16, 200},
                       10, 10),
    };
}
