#include "core/engine/column_kernel.h"
#include "core/engine/fractal.h"

void CFractal::RenderShare(int firstColumn, int columnStep, bool mandelbrot, double seedX,
                           double seedY) {
    const KernelSetup kernel(iterations, exponent, smoothColoring != 0);
    ColorMapper mapper(currentTable, iterations);
    if (!kernel.smooth) {
        mapper.PrepareCountTable();
    }
    const ColumnJob job{kernel, mapper, mandelbrot, seedX, seedY};
    WithColumnFunction(*this, job, [&](auto&& column) {
        RunColumns(firstColumn, columnStep, !mandelbrot, column);
    });
}
