// How a renderer colours its picture, as one value: the palette chosen (a built-in one of the
// kind, or the custom one with its colours and bands), classic or smooth colouring, and the
// blur of the finished picture.
#pragma once

#include "core/engine/palette.h"

struct Coloring {
    int paletteIndex = 0;    // -1 the custom palette, otherwise a built-in one of the kind
    ColorTable customTable;  // without colours: the kind's default custom palette
    int smoothColoring = 0;  // 0 classic, 1 smooth
    int blurMode = 0;        // 0 none, 1 light, 2 strong

    friend bool operator==(const Coloring& a, const Coloring& b) {
        return a.paletteIndex == b.paletteIndex && SameTable(a.customTable, b.customTable) &&
               a.smoothColoring == b.smoothColoring && a.blurMode == b.blurMode;
    }
};
