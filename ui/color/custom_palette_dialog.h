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
#include "ui/winsys/dialog.h"

class CustomPaletteDialog : public winsys::Dialog {
  public:
    CustomPaletteDialog(CControlFractal& view, StoredPalettes& palettes);
    ~CustomPaletteDialog() override;

    static constexpr int kIntervalSize = 1027;
    static constexpr int kIncrement = 1028;
    static constexpr int kHue = 1030;
    static constexpr int kSaturation = 1031;
    static constexpr int kValue = 1032;
    static constexpr int kRed = 1033;
    static constexpr int kGreen = 1034;
    static constexpr int kBlue = 1035;
    static constexpr int kColorCount = 1036;
    static constexpr int kRefresh = 1037;
    static constexpr int kRealTimePreview = 1038;
    static constexpr int kSmoothColoring = 1039;
    static constexpr int kIterations = 1040;
    static constexpr int kMoreIterations = 1041;
    static constexpr int kFewerIterations = 1042;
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
