// What the "Render image" and "Fractal settings" dialogs share: the view of the main view's
// renderer shown in five boxes (centre x and y, zoom, iteration limit, exponent) and read back
// into the program's render settings.
#pragma once

#include <cstddef>
#include <optional>

#include "core/engine/fractal.h"
#include "ui/dialogs/render_settings.h"
#include "ui/winsys/dialog.h"

// Longer numbers than this are taken for a mistake: a zoom of 1e10000 needs some 10000 digits.
constexpr std::size_t kLongestNumber = 10000;

struct ViewBoxes {
    int centerX, centerY, zoom, iterations, exponent;
};

class ViewSettingsDialog : public winsys::Dialog {
  protected:
    ViewSettingsDialog(int templateId, RenderSettings& settings, const CFractal& view,
                       const ViewBoxes& boxes)
        : Dialog(templateId), settings_(settings), view_(view), boxes_(boxes) {}

    // The view's centre, zoom and exponent with 15 significant digits, its iteration limit as
    // an integer; the centre and zoom of a place past doubles with every digit it has.
    void ShowView(const FractalView& view, const std::optional<DeepPlace>& place);
    // settings_.view placed from the boxes (a box without a number gives 0), read in the
    // order iterations, zoom, x, y, exponent; its seed stays. Where the centre and zoom are
    // decimals that place a picture of the view's size past doubles, settings_.place holds
    // them and the view their rounding. False, after a message, for a number longer than
    // kLongestNumber, a long text that is no decimal (its digits would be lost), or a view
    // that deep cannot be drawn.
    bool ReadView();

    RenderSettings& settings_;
    const CFractal& view_;

  private:
    ViewBoxes boxes_;
};

// An iteration count from a box: ReadCount, kept within the renderer's 32-bit signed range.
int ReadIterations(const winsys::Dialog& dialog, int id);
