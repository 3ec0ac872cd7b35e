/*
 * Edits the view's palette: it loads the current colour table into the swatches, lets the user
 * change colours, count and banding, and installs the result on OK. The controls report through
 * messages, and OnMessage hands each change to the others and to the selected swatch. Swatch 0
 * holds the table's last colour and swatch k + 1 holds entry k; loading, building and comparing
 * all depend on this shift. The preview is rebuilt from the controls on WM_PALETTE_CHANGED, and
 * the view itself stays untouched until OnOk.
 */
#include "ui/color/custom_palette_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/color/color_model.h"
#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

namespace {
// Compares the bytes, not the fractions, because the bytes are what a palette stores.
bool SameColor(const CControlColor& swatch, const std::uint8_t* rgb) {
    return swatch.red == rgb[0] && swatch.green == rgb[1] && swatch.blue == rgb[2];
}
}  // namespace

CustomPaletteDialog::CustomPaletteDialog(CControlFractal& view, StoredPalettes& palettes)
    : Dialog(resources::kCustomPaletteDialog), view_(view), palettes_(palettes) {}

CustomPaletteDialog::~CustomPaletteDialog() = default;

void CustomPaletteDialog::OnInitDialog() {
    CenterOverParent(handle());
    // The click handlers flip these flags instead of reading the check boxes, so both have to
    // start in step.
    realTimePreview = false;
    smoothPreview = false;
    // All swatches exist whatever the count, and each one's index is its position here, which
    // WM_SWATCH_SELECT uses to find it.
    for (int i = 0; i < kSwatchCount; ++i) {
        swatches[i] = std::make_unique<CControlColor>(handle(), i);
    }
    field = std::make_unique<CControlPalette>(handle());
    slider = std::make_unique<CControlPaletteSlider>(handle());

    const ColorTable& table = view_.renderer->currentTable;
    const int stored = table.colorCount();
    // The editor shows at least three colours even when the table has fewer. With 2 stored, n is
    // 3: entry 0 goes to swatch 1, entry 1 to swatch 0, and swatch 2 keeps its initial gray.
    const int n = std::clamp(stored, 3, kSwatchCount);
    for (int k = 0; k < std::min(n, stored) - 1; ++k) {
        const std::uint8_t* c = table.Color(k);
        swatches[k + 1]->SetRgb(c[0], c[1], c[2]);
    }
    // An empty table has no last entry; the swatches then keep their initial colours.
    if (stored > 0) {
        const std::uint8_t* inside = table.Color(stored - 1);
        swatches[0]->SetRgb(inside[0], inside[1], inside[2]);
    }
    swatches[1]->SetSelected(true);
    const CControlColor& first = *swatches[1];
    // Set directly, because SetSelected only posts WM_COLOR_SHOW, which fills the number boxes and
    // not these two controls.
    field->SetRgb(first.red, first.green, first.blue);
    slider->SetRgb(first.red, first.green, first.blue);

    for (int count = 3; count <= kSwatchCount; ++count) {
        AddComboItem(kColorCount, std::to_string(count));
    }
    ShowSwatches(n);
    // Item 0 stands for three colours; ColorCount adds the 3 back.
    SetComboSelection(kColorCount, n - 3);

    SetItemText(kIntervalSize, FormatReal(table.intervalSize, 6));
    SetItemText(kIncrement, FormatReal(table.increment, 6));

    // Reads the swatches, so they must be loaded by now. The preview takes the size in bytes,
    // three for each colour.
    const std::vector<std::uint8_t> edited = BuildEditedPalette(n);
    preview =
        std::make_unique<CControlPreview>(handle(), edited.data(), 3 * n, table.intervalSize,
                                          table.increment, view_.fractalKind, view_.Batch().Pool());
    ShowIterations();
}

void CustomPaletteDialog::OnCommand(int id, unsigned code) {
    switch (id) {
        case kIntervalSize:
        case kIncrement:
            RefreshIfRealTime();
            break;
        case kHue:
        case kSaturation:
        case kValue:
        case kRed:
        case kGreen:
        case kBlue:
            // Other notices, such as a change of focus, must not write the boxes' whole numbers
            // over the controls' finer fractions.
            if (code == EN_CHANGE) {
                OnColorBoxChanged(id);
            }
            break;
        case kColorCount:
            if (code == CBN_SELCHANGE) {
                // Hidden swatches keep their colours, so raising the count again brings them back.
                ShowSwatches(ColorCount());
                RefreshIfRealTime();
            }
            break;
        case kRefresh:
            RefreshPreview();
            break;
        case kRealTimePreview:
            // Uses the flag before it flips: switching the real-time preview on disables the
            // Refresh button, switching it off enables it.
            EnableItem(kRefresh, realTimePreview);
            realTimePreview = !realTimePreview;
            RefreshPreview();
            break;
        case kSmoothColoring:
            smoothPreview = !smoothPreview;
            preview->SetSmoothColoring(smoothPreview);
            break;
        case kMoreIterations:
            preview->IncreaseIterations();
            // Reads the number back from the preview, which keeps the count.
            ShowIterations();
            break;
        case kFewerIterations:
            preview->DecreaseIterations();
            ShowIterations();
            break;
        case IDOK:
            OnOk();
            break;
        case IDCANCEL:
            // Nothing has to be undone, since the edits live only in the swatches and the preview.
            EndDialog(IDCANCEL);
            break;
        default:
            break;
    }
}

void CustomPaletteDialog::OnColorBoxChanged(int id) {
    CControlColor* selected = SelectedSwatch();
    // Relies on the HSV boxes having smaller ids than the RGB boxes. The three boxes of the edited
    // group are read together, and the selected swatch then posts WM_COLOR_SHOW, which brings the
    // other group up to date.
    if (id <= kValue) {
        const auto degrees = static_cast<std::int16_t>(ReadCount(*this, kHue) & 0xFFFF);
        const auto saturation = static_cast<std::uint8_t>(ReadCount(*this, kSaturation) & 0xFF);
        const auto value = static_cast<std::uint8_t>(ReadCount(*this, kValue) & 0xFF);
        slider->SetHsv(degrees, saturation, value);
        field->SetHsv(degrees, saturation, value);
        if (selected != nullptr) {
            selected->SetHsv(degrees, saturation, value);
        }
    } else {
        // Only the low eight bits are kept: a count of 300 arrives as 300 - 256 = 44.
        const auto red = static_cast<std::uint8_t>(ReadCount(*this, kRed) & 0xFF);
        const auto green = static_cast<std::uint8_t>(ReadCount(*this, kGreen) & 0xFF);
        const auto blue = static_cast<std::uint8_t>(ReadCount(*this, kBlue) & 0xFF);
        slider->SetRgb(red, green, blue);
        field->SetRgb(red, green, blue);
        if (selected != nullptr) {
            selected->SetRgb(red, green, blue);
        }
    }
    RefreshIfRealTime();
}

LRESULT CustomPaletteDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PALETTE_CHANGED:
            OnPaletteChanged();
            return 0;
        // The field was moved. It already holds the exact fractions, so only the slider and the
        // selected swatch are set: 180 degrees and 75 percent become 0.5 and 0.75.
        case WM_HUESAT_CHANGED: {
            const float saturation = static_cast<float>(lParam) / 100.0f;
            const float hue = static_cast<float>(static_cast<std::uint32_t>(wParam)) / 360.0f;
            slider->SetHueSaturation(hue, saturation);
            if (CControlColor* selected = SelectedSwatch()) {
                selected->SetHueSaturation(hue, saturation);
            }
            slider->Invalidate();
            field->Invalidate();
            RefreshIfRealTime();
            return 0;
        }
        // The slider was moved; the field is redrawn at the new value, and hue and saturation stay
        // as they are.
        case WM_VALUE_CHANGED: {
            const float value = static_cast<float>(static_cast<std::uint32_t>(wParam)) / 100.0f;
            field->SetValue(value);
            if (CControlColor* selected = SelectedSwatch()) {
                selected->SetValue(value);
            }
            slider->Invalidate();
            field->Invalidate();
            RefreshIfRealTime();
            return 0;
        }
        // A click on a swatch changes no palette colour, so the preview is left alone. The
        // selection itself follows in WM_SWATCH_SELECT.
        case WM_SWATCH_COLOR: {
            const Rgb color = UnpackRgb(static_cast<std::uint32_t>(wParam));
            slider->SetRgb(color.red, color.green, color.blue);
            field->SetRgb(color.red, color.green, color.blue);
            slider->Invalidate();
            field->Invalidate();
            return 0;
        }
        case WM_SWATCH_SELECT:
            // Every SetSelected posts a colour to show. Selecting last makes the chosen swatch's
            // post the final one, so the number boxes end on its colour.
            for (auto& swatch : swatches) {
                swatch->SetSelected(false);
            }
            // An index outside the array leaves no swatch selected.
            if (wParam < static_cast<WPARAM>(kSwatchCount)) {
                swatches[wParam]->SetSelected(true);
            }
            return 0;
        case WM_COLOR_SHOW: {
            // The colour shown is the controls' already: its six numbers must not feed back.
            QuietChanges quiet(*this);
            // Hue sits above bit 16, saturation in bits 8 to 15, value in the low byte: 0x00B46432
            // shows 180, 100 and 50.
            const auto hsv = static_cast<std::uint32_t>(lParam);
            const Rgb rgb = UnpackRgb(static_cast<std::uint32_t>(wParam));
            SetItemInt(kHue, hsv >> 16);
            SetItemInt(kSaturation, (hsv >> 8) & 255);
            SetItemInt(kValue, hsv & 255);
            SetItemInt(kRed, rgb.red);
            SetItemInt(kGreen, rgb.green);
            SetItemInt(kBlue, rgb.blue);
            return 0;
        }
        case WM_COMPUTE_DONE:
            // A run of the workers has drawn (part of) the preview's picture.
            if (preview != nullptr) {
                preview->Invalidate();
            }
            return 0;
        case WM_NCDESTROY:
            // Windows has destroyed the child windows before this message arrives, so the objects
            // go after their windows. The swatch, field and slider pointers are null from here on
            // and must not be used.
            preview.reset();
            slider.reset();
            field.reset();
            for (auto& swatch : swatches) {
                swatch.reset();
            }
            return 0;
        default:
            return 0;
    }
}

void CustomPaletteDialog::OnPaletteChanged() {
    // The message can arrive before the preview is created or after it is released.
    if (preview == nullptr) {
        return;
    }
    const double intervalSize = ReadBanding(kIntervalSize);
    const double increment = ReadBanding(kIncrement);
    const int n = ColorCount();
    const std::vector<std::uint8_t> edited = BuildEditedPalette(n);
    preview->SetPalette(edited.data(), 3 * n, intervalSize, increment);
    preview->Invalidate();
    preview->Update();
}

void CustomPaletteDialog::RefreshPreview() {
    // Sent, so the preview is redrawn before the handler that asked goes on.
    SendMessage(handle(), WM_PALETTE_CHANGED, 0, 0);
}

void CustomPaletteDialog::RefreshIfRealTime() {
    if (realTimePreview) {
        RefreshPreview();
    }
}

void CustomPaletteDialog::OnOk() {
    const double intervalSize = ReadBanding(kIntervalSize);
    const double increment = ReadBanding(kIncrement);
    const int n = ColorCount();
    // An unchanged palette closes the dialog without computing the picture again.
    if (PaletteDiffers(intervalSize, increment, n)) {
        // Never while a run of the view still reads its palette.
        WaitServingSends([this] { return !view_.Computing(); });
        CFractal& r = *view_.renderer;
        // Starting from the current colouring keeps its other settings; only the table and the
        // index are replaced.
        Coloring coloring = r.CurrentColoring();
        coloring.customTable = MakeColorTable(BuildEditedPalette(n), intervalSize, increment);
        coloring.paletteIndex = -1;
        r.ApplyColoring(coloring);
        paletteInstalled = true;
        view_.RenderAgain();
        // Reads the table back from the renderer, so it has to follow ApplyColoring. It is kept
        // per fractal kind.
        palettes_.ForKind(view_.fractalKind) = r.customTable;
    }
    EndDialog(IDOK);
}

std::vector<std::uint8_t> CustomPaletteDialog::BuildEditedPalette(int n) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(3 * static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
        // The remainder puts swatch 0 last: for n = 4 the order is 1, 2, 3, 0. n must lie between
        // 1 and kSwatchCount.
        const CControlColor& swatch = *swatches[k % n];
        bytes.insert(bytes.end(), {swatch.red, swatch.green, swatch.blue});
    }
    return bytes;
}

bool CustomPaletteDialog::PaletteDiffers(double intervalSize, double increment, int n) const {
    const ColorTable& current = view_.renderer->currentTable;
    // Comparing the counts here also keeps the loop below inside the table, as n then equals its
    // number of colours.
    if (intervalSize != current.intervalSize || increment != current.increment ||
        n != current.colorCount()) {
        return true;
    }
    for (int k = 0; k < n - 1; ++k) {
        if (!SameColor(*swatches[k + 1], current.Color(k))) {
            return true;
        }
    }
    return !SameColor(*swatches[0], current.Color(n - 1));
}

int CustomPaletteDialog::ColorCount() const {
    // A combo box without a selection reports -1, which gives 2 and is raised to 3.
    return std::clamp(GetComboSelection(kColorCount) + 3, 3, kSwatchCount);
}

double CustomPaletteDialog::ReadBanding(int id) const {
    const double number = ReadReal(*this, id);
    // Zero, negative, infinite and not-a-number input all become 0, so later code sees only finite
    // numbers that are not negative.
    return std::isfinite(number) && number > 0 ? number : 0;
}

void CustomPaletteDialog::ShowSwatches(int n) {
    for (int i = 0; i < kSwatchCount; ++i) {
        ShowWindow(swatches[i]->window, i < n);
    }
}

// Can return null, so callers have to test the result.
CControlColor* CustomPaletteDialog::SelectedSwatch() const {
    for (const auto& swatch : swatches) {
        if (swatch->active) {
            return swatch.get();
        }
    }
    return nullptr;
}

void CustomPaletteDialog::ShowIterations() {
    SetItemInt(kIterations, static_cast<unsigned>(preview->GetIterations()));
}
