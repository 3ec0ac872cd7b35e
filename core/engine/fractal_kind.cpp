/*
 * Chooses palettes by kind and builds a renderer's starting settings on them.
 */
#include "core/engine/fractal_kind.h"

std::vector<ColorTable> BuiltinTables(FractalKind kind) {
    return kind == FractalKind::Julia ? JuliaBuiltinTables() : MandelbrotBuiltinTables();
}

RendererSettings DefaultSettings(FractalKind kind, int width, int height) {
    RendererSettings s{kind, width, height, DefaultView(kind), {}};
    // Copied from a temporary list, which must not be empty: [0] is unchecked.
    s.coloring.customTable = BuiltinTables(kind)[0];
    return s;
}
