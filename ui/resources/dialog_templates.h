// Dialog templates as data: number, caption, client size and controls, all in dialog units
// (x pixels = du * kBaseUnitX / 4, y pixels = du * kBaseUnitY / 8, rounded to nearest).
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
    // Typed characters that cannot be part of a real number (other than digits, sign, point
    // and exponent mark) are refused.
    kRealNumber = 1 << 6,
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

// The base units of an 8-point sans serif of Arial's widths at 96 dots per inch: its average
// letter width and its line height in pixels. They are fixed so that the controls the program
// places in pixels (previews, the player surface) fit the templates on every machine; the
// dialog font is fitted to them instead.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

constexpr int DialogUnitsToPixelsX(int du) {
    return (du * kBaseUnitX + (du < 0 ? -2 : 2)) / 4;
}
constexpr int DialogUnitsToPixelsY(int du) {
    return (du * kBaseUnitY + (du < 0 ? -4 : 4)) / 8;
}

}  // namespace resources
