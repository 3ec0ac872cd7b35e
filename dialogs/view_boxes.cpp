/*
 * Shows a FractalView in five text boxes and builds one back from them; the caller passes the box
 * ids, so dialogs with different ids can share the code. Bounds become a centre on the way out,
 * and PlacedView turns centre and zoom into bounds again on the way back.
 */
#include "dialogs/view_boxes.h"

#include <algorithm>
#include <cstdint>

#include "dialogs/dialog_helpers.h"
#include "dialogs/dialog_text.h"

using namespace winsys;

void ShowView(Dialog& dialog, const ViewBoxes& boxes, const FractalView& view) {
    dialog.SetItemText(boxes.centerX, FormatReal((view.xMin + view.xMax) * 0.5, 15));
    dialog.SetItemText(boxes.centerY, FormatReal((view.yMin + view.yMax) * 0.5, 15));
    dialog.SetItemText(boxes.zoom, FormatReal(view.zoom, 15));
    dialog.SetItemText(boxes.iterations, FormatInteger(view.iterations));
    dialog.SetItemText(boxes.exponent, FormatReal(view.exponent, 15));
}

void ReadView(const Dialog& dialog, const ViewBoxes& boxes, FractalView& view) {
    const int iterations = ReadIterations(dialog, boxes.iterations);
    const double zoom = ReadReal(dialog, boxes.zoom);
    const double centerX = ReadReal(dialog, boxes.centerX);
    const double centerY = ReadReal(dialog, boxes.centerY);
    const double exponent = ReadReal(dialog, boxes.exponent);
    FractalView placed = PlacedView(centerX, centerY, zoom, iterations, exponent);
    // PlacedView is given no seed, so the old one must be copied before view is overwritten.
    placed.seedX = view.seedX;
    placed.seedY = view.seedY;
    view = placed;
}

int ReadIterations(const Dialog& dialog, int id) {
    // The minimum is taken before the cast: 4294967295 gives 2147483647, not -1.
    return static_cast<int>(std::min<std::uint32_t>(ReadCount(dialog, id), INT32_MAX));
}
