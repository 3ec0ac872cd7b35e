// Menu resources as data: the entries of a menu bar in the order of a resource script, a
// popup opening a submenu that runs to its End.
#pragma once

#include <vector>

namespace resources {

struct MenuEntry {
    enum Kind { Popup, Item, Separator, End };
    Kind kind;
    unsigned command = 0;  // items only
    const char* text = "";
    bool checked = false;
    bool grayed = false;
    const char* shortcut = nullptr;  // a key sequence such as "Ctrl+O" that chooses the item
};

// The entries of menu resource id; empty when there is none.
std::vector<MenuEntry> LoadMenuResource(int id);

}  // namespace resources
