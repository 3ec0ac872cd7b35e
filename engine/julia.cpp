/*
 * Adds the seed, the constant c shared by all pixels, to what CFractal keeps, and carries it
 * through copying, resetting and exchanging views. Drawing goes through RenderShare.
 */
#include "engine/julia.h"

CJulia::CJulia(winsys::HWND notifyWindow_, const CJulia* source) : CFractal(notifyWindow_) {
    Init(source);
}

CJulia::CJulia(int width_, int height_, winsys::HWND notifyWindow_, const CJulia* source)
    : CFractal(width_, height_, notifyWindow_) {
    Init(source);
}

void CJulia::Init(const CJulia* source) {
    if (source == nullptr) {
        InitDefaults();
        return;
    }
    CopyViewFrom(*source);
    seedX = source->seedX;
    seedY = source->seedY;
    CopyColoringFrom(*source);
}

void CJulia::FillBuiltinPalettes() {
    builtinTables = JuliaBuiltinTables();
    // Must follow the line above: the custom palette starts out as the first built-in one.
    customTable = builtinTables[0];
}

void CJulia::ResetView() {
    // Zoom and bounds have to agree: 3 by 2.5 around 0 is what PlacedView gives for zoom 1.
    zoom = 1;
    iterations = 128;
    xMin = -1.5;
    xMax = 1.5;
    yMin = -1.25;
    yMax = 1.25;
    exponent = 2;
    seedX = -0.4;
    seedY = 0.6;
}

void CJulia::Render(int firstColumn, int columnStep) {
    RenderShare(firstColumn, columnStep, false, seedX, seedY);
}

FractalView CJulia::View() const {
    // The base class fills in the rest; only the seed is added here.
    FractalView v = CFractal::View();
    v.seedX = seedX;
    v.seedY = seedY;
    return v;
}

void CJulia::ApplyView(const FractalView& v) {
    CFractal::ApplyView(v);
    seedX = v.seedX;
    seedY = v.seedY;
}
