#include "ui/controls/julia_dialog.h"

#include "core/common/dialog_text.h"
#include "core/deep/deep_place.h"
#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

JuliaSetDialog::JuliaSetDialog(CControlFractal& view, const CFractal* smallPicture)
    : Dialog(resources::kJuliaSetDialog), view_(view), smallPicture_(smallPicture) {}

JuliaSetDialog::~JuliaSetDialog() {
    // The picker first: it may still wait for its background render.
    picker_.reset();
    preview_.reset();
}

void JuliaSetDialog::OnInitDialog() {
    CenterOverParent(handle());
    // The seed shown now, or the default one.
    const FractalView shown = view_.fractalKind == FractalKind::Julia
                                  ? view_.renderer->View()
                                  : DefaultView(FractalKind::Julia);
    preview_ = std::make_unique<CControlJulia>(handle(), 1, shown.seedX, shown.seedY);
    picker_ = std::make_unique<CControlMand>(handle(), preview_->window, preview_->renderer.get(),
                                             smallPicture_, view_.Batch().Pool());
    // Each text change moves the picker: the first with box 1003 still empty (0), the second
    // to the seed shown in both boxes.
    if (view_.fractalKind == FractalKind::Julia) {
        offered_ = view_.DeepSeedNow();
    } else if (const std::optional<DeepPlace> place = view_.renderer->Place()) {
        offered_ = DeepSeed{place->centerX, place->centerY};
    }
    offeredX_ = offered_ ? DecimalText(offered_->x) : FormatReal(shown.seedX, 15);
    offeredY_ = offered_ ? DecimalText(offered_->y) : FormatReal(shown.seedY, 15);
    if (offered_) {
        // Texts longer than the boxes' reader takes: the picker gets the seed itself.
        QuietChanges quiet(*this);
        SetItemText(kSeedX, offeredX_);
        SetItemText(kSeedY, offeredY_);
        picker_->SetSeed(offered_->x.ToDouble(), offered_->y.ToDouble());
    } else {
        SetItemText(kSeedX, offeredX_);
        SetItemText(kSeedY, offeredY_);
    }
    for (const char* quality : {"Low", "Medium", "High"}) {
        AddComboItem(kQuality, quality);
    }
    SetComboSelection(kQuality, 1);
}

void JuliaSetDialog::OnCommand(int id, unsigned code) {
    switch (id) {
        case IDOK:
            if (offered_ && GetItemText(kSeedX) == offeredX_ && GetItemText(kSeedY) == offeredY_) {
                view_.ShowJulia(offered_->x.ToDouble(), offered_->y.ToDouble(), offered_);
            } else {
                view_.ShowJulia(picker_->seedX, picker_->seedY);
            }
            EndDialog(IDOK);
            break;
        case IDCANCEL:
            EndDialog(IDCANCEL);
            break;
        case kQuality:
            if (code == CBN_SELCHANGE && GetComboSelection(kQuality) >= 0) {
                preview_->SetQuality(GetComboSelection(kQuality));
                UpdateWindow(handle());
            }
            break;
        case kSeedX:
        case kSeedY:
            if (code == EN_CHANGE && picker_ != nullptr) {
                double x = ReadReal(*this, kSeedX);
                double y = ReadReal(*this, kSeedY);
                picker_->SetSeed(x, y);
            }
            break;
    }
}

LRESULT JuliaSetDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SEED_PICKED: {
            // The picked seed as the picker has it; the message's numbers are rounded.
            CControlMand::Seed seed{static_cast<std::int32_t>(wParam) / 100000.0,
                                    static_cast<std::int32_t>(lParam) / 100000.0};
            if (picker_ != nullptr) {
                seed = picker_->TakePickedSeed().value_or(seed);
            }
            const double x = seed.x, y = seed.y;
            // The picker has the seed already: showing it must not feed back.
            QuietChanges quiet(*this);
            SetItemText(kSeedX, FormatReal(x, 15));
            SetItemText(kSeedY, FormatReal(y, 15));
            return 0;
        }
        case WM_COMPUTE_DONE:
            ++previewRenders;
            if (preview_ != nullptr) {
                preview_->Invalidate();
                preview_->Update();
            }
            return 0;
        case WM_NCDESTROY:
            picker_.reset();
            preview_.reset();
            return 0;
    }
    return 0;
}
