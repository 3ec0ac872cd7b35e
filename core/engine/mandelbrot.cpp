#include "core/engine/mandelbrot.h"

CMandelbrot::CMandelbrot(winsys::HWND notifyWindow_, const CMandelbrot* source)
    : CFractal(notifyWindow_) {
    Init(source);
}

CMandelbrot::CMandelbrot(int width_, int height_, winsys::HWND notifyWindow_,
                         const CMandelbrot* source)
    : CFractal(width_, height_, notifyWindow_) {
    Init(source);
}

void CMandelbrot::FillBuiltinPalettes() {
    builtinTables = BuiltinTables(kKind);
    customTable = builtinTables[0];
}

void CMandelbrot::RenderShare(const ColumnShare& share) {
    ComputeShare(share, true, 0, 0);
}
