/*
 * Collects the size and view of a picture, then shows the progress of a render. The first dialog
 * writes the list choice and the custom switch into the shared settings as they change, while the
 * view and the custom size are read on OK; ChosenSize turns the settings into pixels. The second
 * starts the render as a batch job when it opens and is driven by the messages sent to its window,
 * closing with IDOK when the render is done or IDCANCEL when it is given up.
 */
#include "ui/dialogs/render_image_dialog.h"

#include <iterator>
#include <string>

#include "core/messages/private_messages.h"
#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

namespace {
// The list's sizes, shown as "800x600" and so on.
constexpr PictureSize kPresets[] = {{800, 600}, {1024, 768}, {1280, 1024}};
}  // namespace

PictureSize ChosenSize(const RenderSettings& settings) {
    if (settings.customResolution) {
        return {settings.customWidth, settings.customHeight};
    }
    // An index outside the list, such as the -1 of a combo box without a selection, gives entry 1,
    // 1024x768.
    const int index =
        settings.resolutionIndex < 0 || settings.resolutionIndex >= std::ssize(kPresets)
            ? 1
            : settings.resolutionIndex;
    return kPresets[index];
}

RenderImageDialog::RenderImageDialog(RenderSettings& settings, const CFractal& view)
    : ViewSettingsDialog(resources::kRenderImageDialog, settings, view, kViewBoxes) {}

void RenderImageDialog::OnInitDialog() {
    CenterOverParent(handle());
    for (const PictureSize& size : kPresets) {
        AddComboItem(kResolution, std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    SetComboSelection(kResolution, 1);
    // Windows sends no CBN_SELCHANGE for a selection made by the program, so the settings are
    // brought in line by hand.
    settings_.resolutionIndex = 1;
    settings_.customResolution = false;
    settings_.view = view_.View();
    settings_.place = view_.Place();
    ShowView(settings_.view, settings_.place);
}

void RenderImageDialog::OnCommand(int id, unsigned code) {
    switch (id) {
        case kResolution:
            if (code == CBN_SELCHANGE) {
                settings_.resolutionIndex = GetComboSelection(kResolution);
            }
            break;
        case kCustom: {
            bool custom = IsChecked(kCustom);
            EnableItem(kResolution, !custom);
            EnableItem(kWidth, custom);
            EnableItem(kHeight, custom);
            settings_.customResolution = custom;
            break;
        }
        case IDOK:
            if (!ReadView()) {
                break;
            }
            if (settings_.customResolution) {
                // Read past 32 bits, so that a size too large is reported as such.
                long long w = static_cast<long long>(ReadSize(*this, kWidth));
                // An odd width goes up to the next even one, 801 to 802; the height is taken as
                // read.
                settings_.customWidth = w % 2 == 1 ? w + 1 : w;
                settings_.customHeight = static_cast<long long>(ReadSize(*this, kHeight));
            }
            EndDialog(IDOK);
            break;
        case IDCANCEL:
            EndDialog(IDCANCEL);
            break;
    }
}

SaveProgressDialog::SaveProgressDialog(CFractal& renderer, WindowNotifier& notifier,
                                       RenderBatch& batch, StopWatch& stopWatch,
                                       std::function<void()> onProgress)
    : Dialog(resources::kSaveImageProgress),
      renderer_(renderer),
      notifier_(notifier),
      batch_(batch),
      stopWatch_(stopWatch),
      onProgress_(std::move(onProgress)) {}

void SaveProgressDialog::OnInitDialog() {
    CenterOverParent(handle());
    SetProgressRange(kProgress, 0, 200);
    SetProgressPos(kProgress, 0);
    notices_ = 0;
    // Set before the job starts, so that the first notice already goes to this window.
    notifier_.notifyWindow = handle();
    batch_.ClearJobs();
    batch_.AddJob(&renderer_, 1);
    stopWatch_.Start();
    batch_.StartJobs();
}

void SaveProgressDialog::OnCommand(int id, unsigned) {
    if (id == IDCANCEL) {
        // Raises the flag for the render to see; nothing here waits for the workers to stop.
        renderer_.cancel = true;
        stopWatch_.Stop();
        EndDialog(IDCANCEL);
    }
}

LRESULT SaveProgressDialog::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_PROGRESS_STEP) {
        ++notices_;
        // Ten notices of 20 fill the range of 200; further ones leave the bar full.
        SetProgressPos(kProgress, std::min(20 * notices_, 200));
        if (onProgress_) {
            onProgress_();
        }
    } else if (message == WM_COMPUTE_DONE) {
        stopWatch_.Stop();
        EndDialog(IDOK);
    }
    return 0;
}
