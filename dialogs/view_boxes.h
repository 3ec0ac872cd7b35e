// The five boxes in which the "Render image" and "Fractal settings" dialogs show a view and
// take it back: centre x and y, zoom, iteration limit and exponent.
#pragma once

#include "engine/fractal_view.h"
#include "winsys/qt/dialog.h"

struct ViewBoxes {
    int centerX, centerY, zoom, iterations, exponent;
};

// The view's centre, zoom and exponent with 15 significant digits, its iteration limit as an
// integer.
void ShowView(winsys::Dialog& dialog, const ViewBoxes& boxes, const FractalView& view);

// view placed from the boxes (a box without a number gives 0), read in the order iterations,
// zoom, x, y, exponent; its seed stays.
void ReadView(const winsys::Dialog& dialog, const ViewBoxes& boxes, FractalView& view);

// An iteration count from a box: ReadCount, kept within the renderer's 32-bit signed range.
int ReadIterations(const winsys::Dialog& dialog, int id);
