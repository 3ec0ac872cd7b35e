// "Custom Palette": the palette editor. It starts from the palette the main view draws with,
// edits its colours on the swatches, the hue and saturation field and the value slider or as
// typed HSV and RGB numbers, and shows the result on a preview of its own. OK makes the
// edited palette the view's custom palette and the stored one of the view's kind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/color/stored_palettes.h"
#include "ui/color/color_controls.h"
#include "ui/color/palette_preview.h"
#include "ui/controls/control_fractal.h"
#include "ui/resources/resource_ids.h"
#include "ui/winsys/dialog.h"

class CustomPaletteDialog : public winsys::Dialog {
  public:
    CustomPaletteDialog(CControlFractal& view, StoredPalettes& palettes);
    ~CustomPaletteDialog() override;

    static constexpr int kIntervalSize = resources::kIntervalSize;
    static constexpr int kIncrement = resources::kIncrement;
    static constexpr int kHue = resources::kHue;
    static constexpr int kSaturation = resources::kSaturation;
    static constexpr int kValue = resources::kValue;
    static constexpr int kRed = resources::kRed;
    static constexpr int kGreen = resources::kGreen;
    static constexpr int kBlue = resources::kBlue;
    static constexpr int kColorCount = resources::kColorCount;
    static constexpr int kRefresh = resources::kRefresh;
    static constexpr int kRealTimePreview = resources::kRealTimePreview;
    static constexpr int kSmoothColoring = resources::kSmoothColoring;
    static constexpr int kIterations = resources::kPreviewIterations;
    static constexpr int kMoreIterations = resources::kPlusIterations;
    static constexpr int kFewerIterations = resources::kMinusIterations;
    static constexpr int kSwatchCount = 14;

    // The colours of swatches 1 to n - 1, then of swatch 0 (the inside of the set).
    std::vector<std::uint8_t> BuildEditedPalette(int n) const;
    // Whether the edited palette is not the one the view draws with now.
    bool PaletteDiffers(double intervalSize, double increment, int n) const;

    // Set by an OK that gave the view a new palette.
    bool paletteInstalled = false;

    std::array<std::unique_ptr<CControlColor>, kSwatchCount> swatches;
    std::unique_ptr<CControlPalette> field;
    std::unique_ptr<CControlPaletteSlider> slider;
    std::unique_ptr<CControlPreview> preview;
    bool realTimePreview = false;
    bool smoothPreview = false;

  protected:
    void OnInitDialog() override;
    void OnCommand(int id, unsigned code) override;
    winsys::LRESULT OnMessage(winsys::UINT message, winsys::WPARAM wParam,
                              winsys::LPARAM lParam) override;

  private:
    // The colour count chosen in the list, 3 to 14.
    int ColorCount() const;
    // A band size from its box; negative and non-finite numbers count as 0.
    double ReadBanding(int id) const;
    void ShowSwatches(int n);
    void RefreshPreview();
    void RefreshIfRealTime();
    void OnPaletteChanged();
    void OnColorBoxChanged(int id);
    void OnOk();
    CControlColor* SelectedSwatch() const;
    void ShowIterations();

    CControlFractal& view_;
    StoredPalettes& palettes_;
};
