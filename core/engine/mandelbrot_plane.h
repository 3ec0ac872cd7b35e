// The default Mandelbrot view spread over a control's picture, y growing upwards: where a
// pixel of the seed picker or of the seed path editor lies in the plane, and back.
#pragma once

struct MandelbrotPlane {
    int width;
    int height;

    double X(int px) const;
    double Y(int py) const;
    // Truncated toward zero; points far outside the picture stay within int.
    int PixelX(double x) const;
    int PixelY(double y) const;
};
