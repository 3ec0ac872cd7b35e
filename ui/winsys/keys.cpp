/*
 * Translates a Qt key in one function: runs of consecutive codes by their offset, then single keys
 * by a switch. The keypad modifier chooses between two codes where a key exists in both places.
 */
#include "ui/winsys/keys.h"

namespace winsys {

WPARAM VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Key_7 is offset 7, giving VK_NUMPAD0 + 7 on the keypad and '7' (55) on the main
        // keyboard.
        return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    }
    // Qt reports the same key code with or without Shift, so the result is the capital letter
    // either way.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return 'A' + (key - Qt::Key_A);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return VK_F1 + (key - Qt::Key_F1);
    }
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Plus:
            return keypad ? VK_ADD : VK_OEM_PLUS;
        case Qt::Key_Minus:
            return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
        case Qt::Key_Asterisk:
            return keypad ? VK_MULTIPLY : 0;
        case Qt::Key_Slash:
            return keypad ? VK_DIVIDE : 0;
        // The keypad's decimal key types a point or a comma depending on the keyboard layout, so
        // both give VK_DECIMAL.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return keypad ? VK_DECIMAL : 0;
        default:
            return 0;
    }
}

}  // namespace winsys
