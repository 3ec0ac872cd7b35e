#include "core/engine/column_kernel.h"
#include "core/engine/fractal.h"

void CFractal::ComputeShare(const ColumnShare& share, bool mandelbrot, double seedX, double seedY) {
    const KernelSetup kernel(iterations, exponent, smoothColoring != 0);
    ColorMapper mapper(currentTable, iterations);
    if (!kernel.smooth) {
        mapper.PrepareCountTable();
    }
    const ColumnJob job{kernel, mapper, mandelbrot, seedX, seedY};
    WithColumnFunction(*this, job, [&](auto&& column) { RunColumns(share, !mandelbrot, column); });
}
