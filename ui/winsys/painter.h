// Drawing into a window or an image: the blit of a 24-bit bottom-up picture and straight lines
// with solid pens. One-pixel lines are rasterised here, stepping like the classic line
// algorithm and leaving out the end point, so marks land on the same pixels everywhere; wider
// pens have round ends, so a stroke one pixel long is a dot.
#pragma once

#include <QPainter>
#include <cstdint>

#include "ui/winsys/messages.h"

namespace winsys {

struct Pen {
    int width = 1;
    COLORREF color = 0;
};

class Painter {
  public:
    explicit Painter(QPainter& target);

    // Returns the pen selected before, to be selected back.
    Pen SelectPen(Pen pen);
    void MoveTo(int x, int y);
    // From the current position to (x, y), which becomes the current position unpainted.
    void LineTo(int x, int y);
    // The outline of a dragged rectangle with a solid pen: from the first corner along its row
    // to the second corner's column, down to the second corner, back and up again.
    void SelectionOutline(int x1, int y1, int x2, int y2, Pen pen);

    // bits: width x height pixels, 3 bytes each (blue, green, red), rows without padding,
    // row 0 at the bottom. Drawn upright with its top-left corner at (x, y).
    void BlitBottomUp(const std::uint8_t* bits, int width, int height, int x = 0, int y = 0);

    QPainter& qt() { return target_; }

  private:
    QPainter& target_;
    Pen pen_;
    int x_ = 0;
    int y_ = 0;
};

QColor ToQColor(COLORREF color);

}  // namespace winsys
