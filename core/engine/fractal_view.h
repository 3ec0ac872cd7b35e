// One view of the complex plane as a value: the bounds, the zoom, the iteration limit and the
// exponent, and the seed that a Julia set is drawn for (ignored for the Mandelbrot set).
#pragma once

struct FractalView {
    double xMin = 0, xMax = 0;
    double yMin = 0, yMax = 0;
    double zoom = 1;
    int iterations = 0;
    double exponent = 2;
    double seedX = 0, seedY = 0;

    friend bool operator==(const FractalView&, const FractalView&) = default;
};

// The view of width 3 / zoom and height 2.5 / zoom around a centre, as every dialog and the
// command line place it.
FractalView PlacedView(double centerX, double centerY, double zoom, int iterations,
                       double exponent);

// Whether the view's bounds, its width and height, and the squares of its points (the
// iteration's first step) are all finite: past that every pixel overflows and the picture
// comes out blank.
bool FitsDoubles(const FractalView& view);
