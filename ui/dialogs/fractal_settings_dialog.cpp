/*
 * Fills the boxes from the renderer's view and, on OK, writes what they hold into the shared
 * settings; the renderer takes them only through ApplyFractalSettings. For a Julia set the seed
 * texts are remembered as shown, so OK can tell an untouched seed from a typed one.
 */
#include "ui/dialogs/fractal_settings_dialog.h"

#include "core/common/dialog_text.h"
#include "core/deep/deep_place.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

FractalSettingsDialog::FractalSettingsDialog(RenderSettings& settings, const CFractal& view,
                                             FractalKind kind)
    : ViewSettingsDialog(kind == FractalKind::Julia ? resources::kJuliaSettingsDialog
                                                    : resources::kFractalSettingsDialog,
                         settings, view, kViewBoxes),
      julia_(kind == FractalKind::Julia) {}

void FractalSettingsDialog::OnInitDialog() {
    CenterOverParent(handle());
    const FractalView view = view_.View();
    ShowView(view, view_.Place());
    if (julia_) {
        const std::optional<DeepSeed>& deep = settings_.seed;
        shownSeedX_ = deep ? DecimalText(deep->x) : FormatReal(view.seedX, 15);
        shownSeedY_ = deep ? DecimalText(deep->y) : FormatReal(view.seedY, 15);
        SetItemText(kSeedX, shownSeedX_);
        SetItemText(kSeedY, shownSeedY_);
    }
}

void FractalSettingsDialog::OnCommand(int id, unsigned) {
    if (id == IDOK) {
        // Equal texts mean the seed was not edited, so the deep one keeps its digits and the view
        // gets it as a double; parsing the text would lose the digits past a double.
        if (julia_ && settings_.seed && GetItemText(kSeedX) == shownSeedX_ &&
            GetItemText(kSeedY) == shownSeedY_) {
            settings_.view.seedX = settings_.seed->x.ToDouble();  // the deep seed stays
            settings_.view.seedY = settings_.seed->y.ToDouble();
        } else if (julia_) {
            // A typed seed replaces the deep one, which would otherwise stay in the settings
            // beside a view with another seed.
            settings_.seed.reset();
            settings_.view.seedX = ReadReal(*this, kSeedX);
            settings_.view.seedY = ReadReal(*this, kSeedY);
        }
        if (!ReadView()) {
            return;  // said why; the boxes stay for another try
        }
        EndDialog(IDOK);
    } else if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
    }
}

void ApplyFractalSettings(const RenderSettings& settings, CFractal& renderer) {
    renderer.ApplyView(settings.view);  // a Mandelbrot renderer has no seed to take
}
