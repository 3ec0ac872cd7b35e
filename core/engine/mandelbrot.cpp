/*
 * Runs the shared column computation with the flag opposite to the Julia renderer's and zeros
 * where that one passes its seed. A view therefore needs nothing beyond what the base class holds.
 */
#include "core/engine/mandelbrot.h"

CMandelbrot::CMandelbrot(std::shared_ptr<RenderObserver> observer_, const CMandelbrot* source)
    : CFractal(std::move(observer_)) {
    Init(source);
}

CMandelbrot::CMandelbrot(int width_, int height_, std::shared_ptr<RenderObserver> observer_,
                         const CMandelbrot* source)
    : CFractal(width_, height_, std::move(observer_)) {
    Init(source);
}

void CMandelbrot::FillBuiltinPalettes() {
    builtinTables = BuiltinTables(kKind);
    customTable = builtinTables[0];
}

void CMandelbrot::RenderShare(const ColumnShare& share) {
    ComputeShare(share, true, 0, 0);
}
