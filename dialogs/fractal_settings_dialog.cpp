/*
 * Carries a view between a renderer, a dialog's text boxes and a RenderSettings. Opening fills the
 * boxes from the renderer, OK reads them into the settings and closes, and Cancel closes without
 * touching the settings. ApplyFractalSettings then takes such settings to a renderer, so the
 * dialog itself never changes the picture.
 */
#include "dialogs/fractal_settings_dialog.h"

#include <algorithm>
#include <cstdint>

#include "dialogs/dialog_text.h"
#include "engine/julia.h"
#include "winsys/qt/dialog_helpers.h"

using namespace winsys;

// julia may be true only when view really is a CJulia, because OnInitDialog casts on this flag
// without a check.
FractalSettingsDialog::FractalSettingsDialog(RenderSettings& settings, const CFractal& view,
                                             bool julia)
    : Dialog(julia ? 115 : 105), settings_(settings), view_(view), julia_(julia) {}

void FractalSettingsDialog::OnInitDialog() {
    CenterOverParent(handle());
    // A renderer keeps bounds, not a centre, so the midpoint is shown: -2.25 and 0.75 give -0.75.
    SetItemText(kCenterX, FormatReal((view_.xMin + view_.xMax) * 0.5, 15));
    SetItemText(kCenterY, FormatReal((view_.yMin + view_.yMax) * 0.5, 15));
    SetItemText(kZoom, FormatReal(view_.zoom, 15));
    SetItemText(kExponent, FormatReal(view_.exponent, 15));
    SetItemText(kIterations, FormatInteger(view_.iterations));
    if (julia_) {
        const auto& julia = static_cast<const CJulia&>(view_);
        SetItemText(kSeedX, FormatReal(julia.seedX, 15));
        SetItemText(kSeedY, FormatReal(julia.seedY, 15));
    }
}

void FractalSettingsDialog::OnCommand(int id, unsigned) {
    if (id == IDOK) {
        settings_.iterations = ReadIterations(*this, kIterations);
        settings_.zoom = ReadReal(*this, kZoom);
        settings_.centerX = ReadReal(*this, kCenterX);
        settings_.centerY = ReadReal(*this, kCenterY);
        settings_.exponent = ReadReal(*this, kExponent);
        // Without the Julia boxes the seed fields keep what they held before.
        if (julia_) {
            settings_.seedX = ReadReal(*this, kSeedX);
            settings_.seedY = ReadReal(*this, kSeedY);
        }
        EndDialog(IDOK);
    } else if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
    }
}

int ReadIterations(const Dialog& dialog, int id) {
    // Capped while still unsigned, so that 3000000000 becomes 2147483647 instead of turning
    // negative in the cast.
    return static_cast<int>(std::min<std::uint32_t>(ReadCount(dialog, id), INT32_MAX));
}

void ApplyFractalSettings(const RenderSettings& settings, CFractal& renderer, bool julia) {
    renderer.SetView(settings.centerX, settings.centerY, settings.iterations, settings.zoom,
                     settings.exponent);
    // SetView takes no seed, so it is stored here; renderer must be a CJulia when julia is true.
    if (julia) {
        auto& j = static_cast<CJulia&>(renderer);
        j.seedX = settings.seedX;
        j.seedY = settings.seedY;
    }
}
