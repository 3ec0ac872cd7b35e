/*
 * Computes the picture with the seed as the fixed c and makes that seed part of the view. View
 * adds it to what the base class reports, and ApplyView puts it back, so a view taken and applied
 * again keeps its seed.
 */
#include "core/engine/julia.h"

CJulia::CJulia(std::shared_ptr<RenderObserver> observer_, const CJulia* source)
    : CFractal(std::move(observer_)) {
    Init(source);
}

CJulia::CJulia(int width_, int height_, std::shared_ptr<RenderObserver> observer_,
               const CJulia* source)
    : CFractal(width_, height_, std::move(observer_)) {
    Init(source);
}

void CJulia::FillBuiltinPalettes() {
    builtinTables = BuiltinTables(kKind);
    customTable = builtinTables[0];
}

void CJulia::RenderShare(const ColumnShare& share) {
    ComputeShare(share, false, seedX, seedY);
}

FractalView CJulia::View() const {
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
