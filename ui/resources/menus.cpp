#include "ui/resources/menus.h"

namespace resources {
namespace {

// Menus 101 (Mandelbrot set) and 116 (Julia set) differ only in "Palette 3".
enum In : unsigned { kBoth = 3, kOnly101 = 1 };

struct Row {
    MenuEntry entry;
    unsigned in = kBoth;
};

constexpr MenuEntry Popup(const char* text) {
    return {MenuEntry::Popup, 0, text};
}
constexpr MenuEntry Item(unsigned id, const char* text, bool checked = false, bool grayed = false) {
    return {MenuEntry::Item, id, text, checked, grayed};
}
constexpr MenuEntry kSeparator{MenuEntry::Separator};
constexpr MenuEntry kEnd{MenuEntry::End};
constexpr bool kChecked = true;
constexpr bool kGrayed = true;

const Row kMainMenu[] = {
    {Popup("File")},
    {Item(40003, "Save image to file")},
    {Item(40001, "Exit")},
    {kEnd},
    {Popup("Animation")},
    {Item(40004, "Animation of exponent change")},
    {Item(40017, "Animation of Julia set")},
    {Popup("Animation of zoom")},
    {Item(40011, "Start recording")},
    {Item(40012, "Stop recording", false, kGrayed)},
    {Item(40013, "Compute Animation", false, kGrayed)},
    {kSeparator},
    {Item(40023, "Record full path")},
    {kEnd},
    {kEnd},
    {Popup("Fractal")},
    {Popup("Fractal type")},
    {Item(40006, "Mandelbrot", kChecked)},
    {Item(40007, "Julia")},
    {kEnd},
    {Item(40008, "Fractal settings")},
    {Item(40009, "Reset fractal settings")},
    {Popup("Blur")},
    {Item(40014, "None", kChecked)},
    {Item(40015, "Light blur")},
    {Item(40016, "Strong blur")},
    {kEnd},
    {Item(40018, "Increase Iteration count\t+")},
    {Item(40019, "Decrease Iteration count\t-")},
    {kEnd},
    {Popup("Coloring")},
    {Popup("Coloring Method")},
    {Item(40020, "Classic", kChecked)},
    {Item(40021, "Smooth")},
    {kEnd},
    {Popup("Palette")},
    {Item(40030, "Palette 1", kChecked)},
    {Item(40031, "Palette 2")},
    {Item(40033, "Palette 3"), kOnly101},
    {Item(40032, "Custom Palette")},
    {kEnd},
    {Item(40022, "Custom Palette")},
    {kEnd},
};

}  // namespace

std::vector<MenuEntry> LoadMenuResource(int id) {
    unsigned mask = id == 101 ? 1 : id == 116 ? 2 : 0;
    std::vector<MenuEntry> entries;
    if (mask == 0) {
        return entries;
    }
    for (const Row& row : kMainMenu) {
        if (row.in & mask) {
            entries.push_back(row.entry);
        }
    }
    return entries;
}

}  // namespace resources
