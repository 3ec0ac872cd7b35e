// A picture control that zooms into a rectangle dragged with the left button: the corners
// while it is dragged and the outline drawn over the picture as it follows the pointer. Whether
// and how the renderer zooms is the control's own.
#pragma once

#include "core/engine/fractal.h"
#include "ui/winsys/custom_control.h"

class CSelectionControl : public CCustomControl {
  public:
    using CCustomControl::CCustomControl;

    // While selecting, the outline from the start corner along the start row to the end
    // column, to the end corner, back along the end row and up: a black pen 1 pixel wide.
    void PaintOverlay(winsys::Painter& painter) override;

    int selectionStartX = 0, selectionStartY = 0;
    int selectionEndX = 0, selectionEndY = 0;
    bool selecting = false;

  protected:
    // Both corners at the pointer; selecting.
    void BeginSelection(int x, int y);
    // While selecting, the moving corner follows the pointer and the outline is painted at
    // once.
    void OnMouseMove(int x, int y, winsys::WPARAM keys) override;
    // ZoomToRectangle with the dragged corners; false when the rectangle is refused.
    bool ZoomToSelection(CFractal& renderer) const;
};
