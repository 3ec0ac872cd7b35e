// The Mandelbrot set of z <- z^p + c: every pixel is a value of c, the orbit starts at c.
#pragma once

#include "core/engine/fractal.h"

class CMandelbrot : public CFractal {
  public:
    // 640 x 512, own picture, done; the defaults, or the settings of source.
    explicit CMandelbrot(std::shared_ptr<RenderObserver> observer,
                         const CMandelbrot* source = nullptr);
    // The given size, not done until a run ends.
    CMandelbrot(int width, int height, std::shared_ptr<RenderObserver> observer,
                const CMandelbrot* source = nullptr);

    void FillBuiltinPalettes() override;
    void RenderShare(const ColumnShare& share) override;
    void ResetView() override { ApplyView(DefaultView(kKind)); }

    static constexpr FractalKind kKind = FractalKind::Mandelbrot;
};
