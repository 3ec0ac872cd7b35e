// Qt keys as the virtual-key codes of WM_KEYDOWN (keypad + is VK_ADD, 107; the + of the main
// keyboard VK_OEM_PLUS, 187). 0 for keys without a code here.
#pragma once

#include <Qt>

#include "ui/winsys/messages.h"

namespace winsys {

WPARAM VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers);

}  // namespace winsys
