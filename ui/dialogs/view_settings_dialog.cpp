/*
 * Moves a view between the dialog's text boxes and the render settings. ShowView only writes the
 * boxes; ReadView builds a new view from them and replaces the one in the settings.
 */
#include "ui/dialogs/view_settings_dialog.h"

#include <algorithm>
#include <cstdint>

#include "ui/dialogs/dialog_helpers.h"

using namespace winsys;

void ViewSettingsDialog::ShowView(const FractalView& view) {
    // The centre is the midpoint of the edges: -2 and 1 give -0.5.
    SetItemText(boxes_.centerX, FormatReal((view.xMin + view.xMax) * 0.5, 15));
    SetItemText(boxes_.centerY, FormatReal((view.yMin + view.yMax) * 0.5, 15));
    SetItemText(boxes_.zoom, FormatReal(view.zoom, 15));
    SetItemText(boxes_.iterations, FormatInteger(view.iterations));
    SetItemText(boxes_.exponent, FormatReal(view.exponent, 15));
}

void ViewSettingsDialog::ReadView() {
    const int iterations = ReadIterations(*this, boxes_.iterations);
    const double zoom = ReadReal(*this, boxes_.zoom);
    const double centerX = ReadReal(*this, boxes_.centerX);
    const double centerY = ReadReal(*this, boxes_.centerY);
    const double exponent = ReadReal(*this, boxes_.exponent);
    FractalView placed = PlacedView(centerX, centerY, zoom, iterations, exponent);
    // No box read here holds the seed, so it is copied across before settings_.view is
    // overwritten.
    placed.seedX = settings_.view.seedX;
    placed.seedY = settings_.view.seedY;
    settings_.view = placed;
}

int ReadIterations(const Dialog& dialog, int id) {
    // 3000000000 becomes 2147483647; cast without the limit it would turn negative.
    return static_cast<int>(std::min<std::uint32_t>(ReadCount(dialog, id), INT32_MAX));
}
