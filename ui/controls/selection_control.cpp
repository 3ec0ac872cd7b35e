/*
 * Keeps a dragged rectangle as two corners: one stays where the drag began and the other follows
 * the pointer. Both go to the renderer's zoom unsorted, so a drag up or left passes an end smaller
 * than its start.
 */
#include "ui/controls/selection_control.h"

using namespace winsys;

void CSelectionControl::PaintOverlay(Painter& painter) {
    if (!selecting) {
        return;
    }
    painter.SelectionOutline(selectionStartX, selectionStartY, selectionEndX, selectionEndY,
                             {1, RGB(0, 0, 0)});
}

void CSelectionControl::BeginSelection(int x, int y) {
    // Both corners coincide until the first move, so no corner of an earlier drag is drawn.
    selectionStartX = selectionEndX = x;
    selectionStartY = selectionEndY = y;
    selecting = true;
}

void CSelectionControl::OnMouseMove(int x, int y, WPARAM) {
    if (!selecting) {
        return;
    }
    selectionEndX = x;
    selectionEndY = y;
    Invalidate();
    Update();
}

bool CSelectionControl::ZoomToSelection(CFractal& renderer) const {
    return renderer.ZoomToRectangle(selectionStartX, selectionStartY, selectionEndX, selectionEndY);
}
