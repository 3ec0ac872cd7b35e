// The Julia set of one seed c for z <- z^p + c: every pixel is a starting value of z.
#pragma once

#include "core/engine/fractal.h"

class CJulia : public CFractal {
  public:
    explicit CJulia(std::shared_ptr<RenderObserver> observer, const CJulia* source = nullptr);
    CJulia(int width, int height, std::shared_ptr<RenderObserver> observer,
           const CJulia* source = nullptr);

    void FillBuiltinPalettes() override;
    void RenderShare(const ColumnShare& share) override;
    void ResetView() override { ApplyView(DefaultView(kKind)); }
    FractalKind Kind() const override { return kKind; }
    // With the seed.
    FractalView View() const override;
    void ApplyView(const FractalView& view) override;

    static constexpr FractalKind kKind = FractalKind::Julia;

    double seedX = DefaultView(kKind).seedX;
    double seedY = DefaultView(kKind).seedY;
};
