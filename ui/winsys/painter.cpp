/*
 * Draws pictures and lines into a borrowed QPainter, which must outlive the Painter. The pen and
 * the current position live in Painter itself: SelectPen and MoveTo just store them, and LineTo
 * reads both, draws and moves the position on. SelectionOutline is built from those calls, while
 * BlitBottomUp uses neither.
 */
#include "ui/winsys/painter.h"

#include <QImage>
#include <QPolygon>
#include <cstdlib>

namespace winsys {

QColor ToQColor(COLORREF color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

Painter::Painter(QPainter& target) : target_(target) {}

Pen Painter::SelectPen(Pen pen) {
    Pen old = pen_;
    pen_ = pen;
    return old;
}

void Painter::MoveTo(int x, int y) {
    x_ = x;
    y_ = y;
}

void Painter::LineTo(int x, int y) {
    int x0 = x_, y0 = y_;
    x_ = x;
    y_ = y;
    bool antialiased = target_.testRenderHint(QPainter::Antialiasing);
    target_.setRenderHint(QPainter::Antialiasing, false);
    if (pen_.width <= 1) {
        // Bresenham along the major axis; the end point is left for the next line.
        int dx = std::abs(x - x0), dy = std::abs(y - y0);
        int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
        int steps = dx > dy ? dx : dy;
        QPolygon points;
        points.reserve(steps);
        // Half the longer side, negative unless the line is wider than tall. From (0,0) to (3,1)
        // the error starts at 1 and the points are (0,0), (1,0) and (2,1); (3,1) stays unpainted.
        int error = (dx > dy ? dx : -dy) / 2;
        int px = x0, py = y0;
        for (int i = 0; i < steps; ++i) {
            points << QPoint(px, py);
            int e = error;
            if (e > -dx) {
                error -= dy;
                px += sx;
            }
            if (e < dy) {
                error += dx;
                py += sy;
            }
        }
        target_.setPen(QPen(ToQColor(pen_.color), 1));
        target_.drawPoints(points);
    } else {
        QPen pen(ToQColor(pen_.color), pen_.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        target_.setPen(pen);
        target_.drawLine(QPointF(x0 + 0.5, y0 + 0.5), QPointF(x + 0.5, y + 0.5));
    }
    target_.setRenderHint(QPainter::Antialiasing, antialiased);
}

void Painter::BlitBottomUp(const std::uint8_t* bits, int width, int height, int x, int y) {
    if (bits == nullptr || width <= 0 || height <= 0) {
        return;
    }
    QImage picture(bits, width, height, static_cast<qsizetype>(width) * 3, QImage::Format_BGR888);
    // Save and restore keep the flipped transform out of later drawing.
    target_.save();
    target_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Row 0 is the bottom line: flip while drawing rather than copying the picture.
    target_.translate(x, y + height);
    target_.scale(1, -1);
    target_.drawImage(0, 0, picture);
    target_.restore();
}

void Painter::SelectionOutline(int x1, int y1, int x2, int y2, Pen pen) {
    Pen previous = SelectPen(pen);
    // Each line leaves out its end, which the next one paints as its start, so a one-pixel outline
    // closes without gaps.
    MoveTo(x1, y1);
    LineTo(x2, y1);
    LineTo(x2, y2);
    LineTo(x1, y2);
    LineTo(x1, y1);
    SelectPen(previous);
}

}  // namespace winsys
