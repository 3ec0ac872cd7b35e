// A small live picture of the Julia set of one seed, beside the seed picker. Its renderer
// draws into the back buffer; the picker sets the seed and renders it, and the dialog changes
// the quality (size and iteration count). It takes no input.
#pragma once

#include <memory>

#include "core/engine/fractal.h"
#include "ui/winsys/custom_control.h"

class CControlJulia : public CCustomControl {
  public:
    // quality 0 to 3 (see SetQuality; 3 is the thumbnail of the Julia animation); the
    // renderer's notices go to dialog.
    CControlJulia(winsys::HWND dialog, int quality, double seedX, double seedY);
    ~CControlJulia() override;

    void CreateControlWindow() override;
    // 0 "Low" 160 x 128 at 64 iterations, centred where the large picture was; 1 "Medium"
    // 320 x 256 at 64; 2 "High" 320 x 256 at 128. Renders at once.
    void SetQuality(int quality);

    int quality = 1;
    int previewIterations = 64;
    double seedX, seedY;
    std::unique_ptr<CFractal> renderer;  // a Julia renderer
    std::uint8_t* pixels = nullptr;

  private:
    int x_ = 330, y_ = 5;
};
