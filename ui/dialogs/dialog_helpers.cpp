/*
 * Centres a dialog over its parent window or the primary screen, and turns the text of edit boxes
 * into numbers.
 */
#include "ui/dialogs/dialog_helpers.h"

#include <QGuiApplication>
#include <QScreen>

using namespace winsys;

void CenterOverParent(HWND window) {
    if (!IsWindow(window)) {
        return;
    }
    RECT parent = GetWindowRect(GetParent(window));
    if (!IsWindow(GetParent(window))) {
        QScreen* screen = QGuiApplication::primaryScreen();
        QRect desktop = screen != nullptr ? screen->geometry() : QRect();
        parent = {desktop.left(), desktop.top(), desktop.left() + desktop.width(),
                  desktop.top() + desktop.height()};
    }
    RECT self = GetWindowRect(window);
    // A parent spanning 100 to 500 and a dialog 150 wide give a left edge of 100 + 250 / 2 = 225.
    // A dialog wider than its parent gets a negative offset.
    MoveWindow(window, parent.left + (parent.width() - self.width()) / 2,
               parent.top + (parent.height() - self.height()) / 2);
}

double ReadReal(const Dialog& dialog, int id) {
    return ::ReadReal(dialog.GetItemText(id));
}

std::uint32_t ReadCount(const Dialog& dialog, int id) {
    return ::ReadCount(dialog.GetItemText(id));
}

std::uint64_t ReadSize(const Dialog& dialog, int id) {
    return ::ReadSize(dialog.GetItemText(id));
}
