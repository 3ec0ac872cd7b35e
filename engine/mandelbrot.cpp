/*
 * The Mandelbrot renderer: it supplies its own start view and palettes, and copies view and
 * colouring from another renderer when given one. Drawing goes through RenderShare.
 */
#include "engine/mandelbrot.h"

CMandelbrot::CMandelbrot(winsys::HWND notifyWindow_, const CMandelbrot* source)
    : CFractal(notifyWindow_) {
    Init(source);
}

CMandelbrot::CMandelbrot(int width_, int height_, winsys::HWND notifyWindow_,
                         const CMandelbrot* source)
    : CFractal(width_, height_, notifyWindow_) {
    Init(source);
}

void CMandelbrot::Init(const CMandelbrot* source) {
    if (source == nullptr) {
        InitDefaults();
        return;
    }
    CopyViewFrom(*source);
    CopyColoringFrom(*source);
}

void CMandelbrot::FillBuiltinPalettes() {
    builtinTables = MandelbrotBuiltinTables();
    customTable = builtinTables[0];
}

void CMandelbrot::ResetView() {
    // The same 3 by 2.5 window as zoom 1 in PlacedView, centred on -0.75, 0.
    zoom = 1;
    iterations = 64;
    xMin = -2.25;
    xMax = 0.75;
    yMin = -1.25;
    yMax = 1.25;
    exponent = 2;
}

void CMandelbrot::Render(int firstColumn, int columnStep) {
    // With true, c is each pixel's own point, so the two zeros only fill the seed's place.
    RenderShare(firstColumn, columnStep, true, 0, 0);
}
