// The two kinds of picture: what a renderer is made from, and what each kind starts with.
#pragma once

#include <vector>

#include "core/engine/coloring.h"
#include "core/engine/fractal_view.h"

enum class FractalKind { Mandelbrot = 0, Julia = 1 };

// Everything a renderer is made from: its kind, picture size (0 x 0: the 640 x 512 picture of a
// control, not computing), view and colouring.
struct RendererSettings {
    FractalKind kind = FractalKind::Mandelbrot;
    int width = 0, height = 0;
    FractalView view;
    Coloring coloring;
};

// The kind's built-in palettes in menu order.
std::vector<ColorTable> BuiltinTables(FractalKind kind);

// The view a renderer of kind starts with and goes back to: 3 wide and 2.5 high around -0.75
// (Mandelbrot) or 0 (Julia, with its seed).
constexpr FractalView DefaultView(FractalKind kind) {
    if (kind == FractalKind::Julia) {
        return {.xMin = -1.5,
                .xMax = 1.5,
                .yMin = -1.25,
                .yMax = 1.25,
                .zoom = 1,
                .iterations = 128,
                .seedX = -0.4,
                .seedY = 0.6};
    }
    return {.xMin = -2.25, .xMax = 0.75, .yMin = -1.25, .yMax = 1.25, .zoom = 1, .iterations = 64};
}

// A renderer of kind as it starts: the default view, palette 1 and the default custom palette,
// classic colouring, no blur.
RendererSettings DefaultSettings(FractalKind kind, int width = 0, int height = 0);
