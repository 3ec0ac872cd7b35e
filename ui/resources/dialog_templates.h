// Dialog templates as data: number, caption, client size and controls, all in dialog units
// (x pixels = du * 6 / 4, y pixels = du * 13 / 8).
#pragma once

#include <span>
#include <vector>

namespace resources {

enum class ControlKind {
    Edit,
    Button,
    DefaultButton,
    CheckBox,       // automatic: a click toggles it
    DropDownCombo,  // editable, with a list
    DropDownList,   // a list only
    ProgressBar,
    Trackbar,
    Static,
    GroupBox,
};

enum ControlStyle : unsigned {
    kNoStyle = 0,
    kDigitsOnly = 1 << 0,  // typed characters other than digits are refused
    kReadOnly = 1 << 1,
    kDisabled = 1 << 2,
    kAutoScroll = 1 << 3,  // the text scrolls sideways as it grows
    kAutoTicks = 1 << 4,   // a trackbar with a tick at every position
    kBitmap = 1 << 5,      // a button showing an image instead of text
};

enum DialogStyle : unsigned {
    kDialogDefault = 0,
    kNoCloseBox = 1 << 0,
};

constexpr int kStaticId = -1;  // labels and frames nobody addresses

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // for combo boxes the height includes the opened list
    unsigned styles = kNoStyle;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // client area
    std::vector<ControlTemplate> controls;
    unsigned styles = kDialogDefault;
};

// Null when there is no template of that number.
const DialogTemplate* FindDialogTemplate(int id);
std::span<const DialogTemplate> DialogTemplates();

constexpr int DialogUnitsToPixelsX(int du) {
    return (du * 6 + (du < 0 ? -2 : 2)) / 4;
}
constexpr int DialogUnitsToPixelsY(int du) {
    return (du * 13 + (du < 0 ? -4 : 4)) / 8;
}

}  // namespace resources
