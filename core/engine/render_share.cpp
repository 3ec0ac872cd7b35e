/*
 * Fills one share of the picture's columns, recolouring them from values already complete or else
 * running the column function chosen for the job.
 */
#include "core/engine/column_kernel.h"
#include "core/engine/fractal.h"
#include "core/engine/iteration_values.h"

void CFractal::ComputeShare(const ColumnShare& share, bool mandelbrot, double seedX, double seedY) {
    const KernelSetup kernel(iterations, exponent, smoothColoring != 0);
    ColorMapper mapper(currentTable, iterations);
    if (!kernel.smooth) {
        mapper.PrepareCountTable();
    }
    bool complete = false;
    const ColumnJob job{kernel, mapper, mandelbrot, seedX, seedY, BeginValuesPart(complete)};
    // Read only after job is built, since BeginValuesPart receives complete in its initialiser.
    if (complete) {
        RunColumns(share, [&](int x) { RecolourColumn(*this, job, x); });
        return;
    }
    WithColumnFunction(*this, job, [&](auto&& column) { RunColumns(share, column); });
}
