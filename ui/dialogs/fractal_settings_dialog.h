// "Fractal settings": the view of the main view typed in numbers (centre, zoom, iterations,
// exponent and, for a Julia set, the seed: the settings' deep seed with every digit). The
// dialog only collects; the main window applies.
#pragma once

#include <string>

#include "ui/dialogs/view_settings_dialog.h"
#include "ui/resources/resource_ids.h"

class FractalSettingsDialog : public ViewSettingsDialog {
  public:
    // Template 105 for the Mandelbrot set; 115 (with the seed) for a Julia set.
    FractalSettingsDialog(RenderSettings& settings, const CFractal& view, FractalKind kind);

    static constexpr ViewBoxes kViewBoxes{resources::kPositionX, resources::kPositionY,
                                          resources::kZoom, resources::kIterations,
                                          resources::kExponent};
    static constexpr int kSeedX = resources::kSeedR;
    static constexpr int kSeedY = resources::kSeedI;

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;

  private:
    bool julia_;
    // The seed's texts as shown: a deep seed (the settings') is kept while they stay.
    std::string shownSeedX_, shownSeedY_;
};

// What OK in the dialog means for the renderer: the view placed from the settings and, for a
// Julia set, the seed.
void ApplyFractalSettings(const RenderSettings& settings, CFractal& renderer);
