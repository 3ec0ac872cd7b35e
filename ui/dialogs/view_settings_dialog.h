// What the "Render image" and "Fractal settings" dialogs share: the view of the main view's
// renderer shown in five boxes (centre x and y, zoom, iteration limit, exponent) and read back
// into the program's render settings.
#pragma once

#include "core/common/render_settings.h"
#include "core/engine/fractal.h"
#include "ui/winsys/dialog.h"

struct ViewBoxes {
    int centerX, centerY, zoom, iterations, exponent;
};

class ViewSettingsDialog : public winsys::Dialog {
  protected:
    ViewSettingsDialog(int templateId, RenderSettings& settings, const CFractal& view,
                       const ViewBoxes& boxes)
        : Dialog(templateId), settings_(settings), view_(view), boxes_(boxes) {}

    // The view's centre, zoom and exponent with 15 significant digits, its iteration limit as
    // an integer.
    void ShowView(const FractalView& view);
    // settings_.view placed from the boxes (a box without a number gives 0), read in the
    // order iterations, zoom, x, y, exponent; its seed stays.
    void ReadView();

    RenderSettings& settings_;
    const CFractal& view_;

  private:
    ViewBoxes boxes_;
};

// An iteration count from a box: ReadCount, kept within the renderer's 32-bit signed range.
int ReadIterations(const winsys::Dialog& dialog, int id);
