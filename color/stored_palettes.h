// The custom palette kept for each fractal kind, so that it survives a switch of kind.
#pragma once

#include "engine/palette.h"

struct StoredPalettes {
    ColorTable mandelbrotCustomPalette;
    ColorTable juliaCustomPalette;

    // Both back to the kinds' "Palette 1" with its band sizes.
    void InitCustomPalettes() {
        mandelbrotCustomPalette = MandelbrotBuiltinTables()[0];
        juliaCustomPalette = JuliaBuiltinTables()[0];
    }
    ColorTable& ForKind(int fractalKind) {
        return fractalKind == 1 ? juliaCustomPalette : mandelbrotCustomPalette;
    }
};
