// The custom palette kept for each fractal kind, so that it survives a switch of kind.
#pragma once

#include "core/engine/fractal_kind.h"
#include "core/engine/palette.h"

struct StoredPalettes {
    ColorTable mandelbrotCustomPalette;
    ColorTable juliaCustomPalette;

    // Both back to the kinds' "Palette 1" with its band sizes.
    void InitCustomPalettes() {
        mandelbrotCustomPalette = MandelbrotBuiltinTables()[0];
        juliaCustomPalette = JuliaBuiltinTables()[0];
    }
    ColorTable& ForKind(FractalKind kind) {
        return kind == FractalKind::Julia ? juliaCustomPalette : mandelbrotCustomPalette;
    }
};
