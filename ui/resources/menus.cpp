/*
 * Turns one constant table into the entry list of either of two menu bars. Small constexpr
 * builders shape the entries, and each row also carries a bit mask saying which menus it belongs
 * to. LoadMenuResource maps a menu number to one bit, walks the table in order and copies the rows
 * whose mask has that bit. Nesting is expressed by order alone, so a popup row and its end row
 * must stay paired in each menu.
 */
#include "ui/resources/menus.h"

#include "ui/resources/resource_ids.h"

namespace resources {
namespace {

// The menus of the Mandelbrot set and of a Julia set differ only in "Palette 3".
enum In : unsigned { kBoth = 3, kMandelbrotOnly = 1 };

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
// Takes the entry by value, so an Item call can be wrapped and comes back with its keys added.
constexpr MenuEntry Shortcut(MenuEntry item, const char* keys) {
    item.shortcut = keys;
    return item;
}
constexpr MenuEntry kSeparator{MenuEntry::Separator};
constexpr MenuEntry kEnd{MenuEntry::End};
constexpr bool kChecked = true;
constexpr bool kGrayed = true;

const Row kMainMenu[] = {
    {Popup("File")},
    {Item(kSaveImage, "Save image to file")},
    {Item(kExit, "Exit")},
    {kSeparator},
    {Shortcut(Item(kOpenParameters, "Open parameters..."), "Ctrl+O")},
    {Shortcut(Item(kSaveParameters, "Save parameters..."), "Ctrl+S")},
    {kEnd},
    {Popup("Animation")},
    {Item(kExponentAnimation, "Animation of exponent change")},
    {Item(kJuliaAnimation, "Animation of Julia set")},
    {Popup("Animation of zoom")},
    {Item(kStartRecording, "Start recording")},
    {Item(kStopRecording, "Stop recording", false, kGrayed)},
    {Item(kComputeZoomAnimation, "Compute Animation", false, kGrayed)},
    {kSeparator},
    {Item(kRecordFullPath, "Record full path")},
    {kEnd},
    {kEnd},
    {Popup("Fractal")},
    {Popup("Fractal type")},
    {Item(kMandelbrot, "Mandelbrot", kChecked)},
    {Item(kJulia, "Julia")},
    {kEnd},
    {Item(kFractalSettings, "Fractal settings")},
    {Item(kResetSettings, "Reset fractal settings")},
    {Popup("Blur")},
    {Item(kBlurNone, "None", kChecked)},
    {Item(kBlurLight, "Light blur")},
    {Item(kBlurStrong, "Strong blur")},
    {kEnd},
    {Item(kMoreIterations, "Increase Iteration count\t+")},
    {Item(kFewerIterations, "Decrease Iteration count\t-")},
    {kEnd},
    {Popup("Coloring")},
    {Popup("Coloring Method")},
    {Item(kClassic, "Classic", kChecked)},
    {Item(kSmooth, "Smooth")},
    {kEnd},
    {Popup("Palette")},
    {Item(kPalette1, "Palette 1", kChecked)},
    {Item(kPalette2, "Palette 2")},
    {Item(kPalette3, "Palette 3"), kMandelbrotOnly},
    {Item(kCustomPalette, "Custom Palette")},
    {kEnd},
    {Item(kEditCustomPalette, "Custom Palette")},
    {kEnd},
};

}  // namespace

std::vector<MenuEntry> LoadMenuResource(int id) {
    // For kJuliaMenu the mask is 2: "Palette 3" has 1, and 1 & 2 = 0 leaves it out, while kBoth
    // gives 3 & 2 = 2 and stays. Any number but the two menus' leaves 0 and yields an empty list.
    unsigned mask = id == kMandelbrotMenu ? 1 : id == kJuliaMenu ? 2 : 0;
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
