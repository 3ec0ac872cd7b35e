/*
 * Draws the colour pickers into back buffers of three bytes per pixel and turns mouse input into
 * messages to the parent window. The pictures come from the colour each control holds, while
 * frames and marks are painted over them and never enter the buffer. A press or drag runs through
 * TakePosition, a posted change and a sent WM_COLOR_SHOW; the setters of the field and the slider
 * only redraw, so news from the parent does not echo back. Construction has a fixed order: size
 * and class name, window, buffer, picture.
 */
#include "ui/color/color_controls.h"

#include "core/color/color_model.h"
#include "core/messages/private_messages.h"

using namespace winsys;

namespace {

constexpr Pen kBlack3{3, RGB(0, 0, 0)};
constexpr Pen kWhite1{1, RGB(255, 255, 255)};

// The bytes go in as blue, green, red, the order of Windows bitmaps. Callers leave no padding
// between rows: widths of 32, 256 and 16 pixels give 96, 768 and 48 bytes, all multiples of four.
void SetPixel(std::uint8_t* pixel, Rgb color) {
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
}

}  // namespace

// CCustomColorControl

void CCustomColorControl::StoreHsv(std::int16_t degrees, std::uint8_t saturationPercent,
                                   std::uint8_t valuePercent) {
    value = FractionFromPercent(valuePercent);
    hue = HueFromDegrees(degrees);
    saturation = FractionFromPercent(saturationPercent);
}

void CCustomColorControl::ShowColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool send) {
    // The HSV half is packed from the members, so a caller has to update hue, saturation and value
    // first.
    const auto rgb = static_cast<WPARAM>(PackRgb(r, g, b));
    const auto hsv = static_cast<LPARAM>(PackHsv(hue, saturation, value));
    // A send returns once the parent has handled the message; a post waits in the queue behind
    // earlier posts.
    if (send) {
        SendMessage(parentWindow, WM_COLOR_SHOW, rgb, hsv);
    } else {
        PostMessage(parentWindow, WM_COLOR_SHOW, rgb, hsv);
    }
}

// CControlColor

CControlColor::CControlColor(HWND parentWindow, int index_)
    : CCustomColorControl(parentWindow), index(index_) {
    width = 32;
    height = 32;
    // Keeps the number within two digits: 7 becomes "07", a negative index "00".
    const int number = index < 0 ? 0 : index % 100;
    const char digits[3] = {static_cast<char>('0' + number / 10),
                            static_cast<char>('0' + number % 10), 0};
    classNameText = std::string("Custom control color") + digits;
    propertyName = std::string("ClassPointer") + digits;
    // Points into classNameText, which must not change afterwards.
    className = classNameText.c_str();
    RegisterControlClass(WindowProc);
    CreateControlWindow();
    pixels = CreateBackBuffer();
    FillPicture();
}

void CControlColor::CreateControlWindow() {
    if (index == 0) {
        red = green = blue = 0;
        value = 0;
    } else {
        red = green = blue = 150;
        // Keeps the fractions in step with the gray bytes: 150 / 255 is about 0.59.
        value = 150 / 255.0f;
    }
    hue = 0;
    saturation = 0;
    // Seven swatches to a row, 42 pixels apart. Index 9 lands in the second row at x = 10 + 42 * 2
    // = 94, y = 87.
    const int row = index < 7 ? 0 : 1;
    const int x = 10 + 42 * (index - 7 * row);
    const int y = row == 0 ? 45 : 87;
    CreateChild(className, WS_EX_STATICEDGE, x, y, width + 2, height + 2, propertyName.c_str());
}

void CControlColor::PaintOverlay(Painter& painter) {
    if (!active) {
        return;
    }
    Pen previous = painter.SelectPen(kBlack3);
    painter.MoveTo(0, 0);
    painter.LineTo(31, 0);
    painter.LineTo(31, 31);
    painter.LineTo(0, 31);
    painter.LineTo(0, 0);
    painter.SelectPen(previous);
}

void CControlColor::FillPicture() {
    for (int i = 0; i < width * height; ++i) {
        SetPixel(pixels + 3 * i, {red, green, blue});
    }
}

// The parent answers WM_SWATCH_COLOR by moving the field and the slider, then WM_SWATCH_SELECT by
// deselecting every swatch and selecting this one.
void CControlColor::HandleClick() {
    active = true;
    FillPicture();
    Invalidate();
    PostMessage(parentWindow, WM_SWATCH_COLOR, PackRgb(red, green, blue), 0);
    PostMessage(parentWindow, WM_SWATCH_SELECT, static_cast<WPARAM>(index), 0);
    ShowColor(red, green, blue, false);
}

// Deselecting posts a colour too, so whoever changes the selection must select the wanted swatch
// last.
void CControlColor::SetSelected(bool flag) {
    active = flag;
    FillPicture();
    Rgb shown = HsvToRgb(hue, saturation, value);
    ShowColor(shown.red, shown.green, shown.blue, false);
    Invalidate();
}

// Reports nothing: the field that was dragged has already sent the colour to show.
void CControlColor::SetHueSaturation(float hue_, float saturation_) {
    hue = hue_;
    saturation = saturation_;
    Recompute();
    FillPicture();
    Invalidate();
    Update();
}

void CControlColor::SetValue(float value_) {
    value = value_;
    Recompute();
    FillPicture();
    Invalidate();
    Update();
}

// Keeps the given bytes exactly and derives the fractions from them; SetHsv works the other way
// round.
void CControlColor::SetRgb(std::uint8_t red_, std::uint8_t green_, std::uint8_t blue_) {
    red = red_;
    green = green_;
    blue = blue_;
    Hsv hsv = RgbToHsv(red, green, blue);
    hue = hsv.hue;
    saturation = hsv.saturation;
    value = hsv.value;
    Changed();
}

void CControlColor::SetHsv(std::int16_t degrees, std::uint8_t saturationPercent,
                           std::uint8_t valuePercent) {
    StoreHsv(degrees, saturationPercent, valuePercent);
    Recompute();
    Changed();
}

// Must run before FillPicture, which reads the bytes and not the fractions.
void CControlColor::Recompute() {
    Rgb rgb = HsvToRgb(hue, saturation, value);
    red = rgb.red;
    green = rgb.green;
    blue = rgb.blue;
}

void CControlColor::Changed() {
    FillPicture();
    // Only the selected swatch may fill the number boxes; loading a whole palette would otherwise
    // post every colour in turn.
    if (active) {
        ShowColor(red, green, blue, false);
    }
    Invalidate();
    Update();
}

LRESULT CControlColor::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // One procedure for all fourteen: the class name ends in the digits of the property.
    const std::string name = GetClassName(window);
    // A window of class "Custom control color07" finds its object under "ClassPointer07".
    const std::string property =
        "ClassPointer" + name.substr(name.size() >= 2 ? name.size() - 2 : 0);
    auto* swatch = static_cast<CControlColor*>(FromWindow(window, property.c_str()));
    if (swatch != nullptr) {
        if (message == WM_PAINT) {
            swatch->HandlePaint(wParam);
        } else if (message == WM_LBUTTONDOWN) {
            swatch->HandleClick();
        }
    }
    // Paint and click messages get the default handling as well, after the swatch's own.
    return DefWindowProc(window, message, wParam, lParam);
}

// CColorTrackControl

void CColorTrackControl::Create(const char* title, int x, int y) {
    value = 0.8f;
    saturation = 1;
    hue = 0;
    RegisterControlClass(MouseWindowProc);
    CreateChild(title, WS_EX_STATICEDGE, x, y, width + 2, height + 2);
    pixels = CreateBackBuffer();
    // Calls the derived class's override, which is why Create has to be called from the derived
    // constructor and not from this base.
    FillPicture();
}

void CColorTrackControl::HandlePress(int x, int y) {
    Track(x, y, false);
}

void CColorTrackControl::HandleDrag(int x, int y) {
    if (active) {
        Track(x, y, true);
    }
}

void CColorTrackControl::Track(int x, int y, bool paintNow) {
    active = true;
    // Comes first because the messages below read the new fractions. The picture needs no refill:
    // it depends only on the components this control does not set, so just the mark moves.
    TakePosition(x, y);
    Invalidate();
    if (paintNow) {
        // Windows delivers WM_PAINT only when no other messages wait, so without this the mark
        // would lag behind a fast drag.
        Update();
    }
    PostChange();
    Rgb shown = HsvToRgb(hue, saturation, value);
    ShowColor(shown.red, shown.green, shown.blue, true);
}

void CColorTrackControl::HandleRelease() {
    ReleaseCursorClip();
    active = false;
}

void CColorTrackControl::SetRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    Hsv hsv = RgbToHsv(r, g, b);
    hue = hsv.hue;
    saturation = hsv.saturation;
    value = hsv.value;
    FillPicture();
    Invalidate();
}

void CColorTrackControl::SetHsv(std::int16_t degrees, std::uint8_t saturationPercent,
                                std::uint8_t valuePercent) {
    StoreHsv(degrees, saturationPercent, valuePercent);
    FillPicture();
    Invalidate();
}

void CColorTrackControl::DrawMarks(Painter& painter, std::span<const std::array<int, 4>> strokes) {
    // Black goes first, so that the white line keeps a dark edge and shows on light and dark
    // colours alike.
    for (const Pen& pen : {kBlack3, kWhite1}) {
        Pen previous = painter.SelectPen(pen);
        for (const auto& s : strokes) {
            painter.MoveTo(s[0], s[1]);
            painter.LineTo(s[2], s[3]);
        }
        painter.SelectPen(previous);
    }
}

void CColorTrackControl::OnLeftButtonDown(int x, int y) {
    // TakePosition does not clamp; it relies on the pointer staying inside the client area.
    ClipCursorToClient(window);
    HandlePress(x, y);
}

// CControlPalette

CControlPalette::CControlPalette(HWND parentWindow) : CColorTrackControl(parentWindow) {
    className = "CControlPalette";
    width = 256;
    height = 256;
    CreateControlWindow();
}

void CControlPalette::CreateControlWindow() {
    Create("Palette Control", 10, 145);
}

void CControlPalette::FillPicture() {
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            // Row 0 has saturation 0 and is the bottom of the picture, as PaintOverlay puts that
            // saturation at y = 255.
            SetPixel(pixels + (r * 256 + c) * 3, HsvToRgb(c / 256.0f, r / 256.0f, value));
        }
    }
}

void CControlPalette::PaintOverlay(Painter& painter) {
    // A hue of 0.5 and a saturation of 0.25 give x = 127 and y = 255 - 63 = 192. The four strokes
    // stop 2 pixels short of that point, leaving the chosen colour visible.
    const int x = static_cast<int>(hue * 255);
    const int y = 255 - static_cast<int>(saturation * 255);
    const std::array<int, 4> strokes[] = {
        {x - 7, y, x - 2, y}, {x + 7, y, x + 2, y}, {x, y - 7, x, y - 2}, {x, y + 7, x, y + 2}};
    DrawMarks(painter, strokes);
}

void CControlPalette::TakePosition(int x, int y) {
    hue = static_cast<float>(x) / 255.0f;
    saturation = 1 - static_cast<float>(y) / 255.0f;
}

void CControlPalette::PostChange() {
    // Travels as whole degrees and percents, so the other controls get rounded numbers while the
    // field keeps its exact fractions.
    PostMessage(parentWindow, WM_HUESAT_CHANGED, static_cast<WPARAM>(HueDegrees(hue)),
                Percent(saturation));
}

void CControlPalette::SetValue(float value_) {
    value = value_;
    FillPicture();
    Invalidate();
    Update();
}

// CControlPaletteSlider

CControlPaletteSlider::CControlPaletteSlider(HWND parentWindow) : CColorTrackControl(parentWindow) {
    className = "CControlPaletteSlider";
    width = 16;
    height = 256;
    CreateControlWindow();
}

void CControlPaletteSlider::CreateControlWindow() {
    Create("Palette slider Control", 278, 145);
}

void CControlPaletteSlider::FillPicture() {
    for (int r = 0; r < 256; ++r) {
        // One conversion serves a whole row, since only the value changes, and it changes from row
        // to row.
        const Rgb color = HsvToRgb(hue, saturation, r / 256.0f);
        for (int c = 0; c < 16; ++c) {
            SetPixel(pixels + (r * 16 + c) * 3, color);
        }
    }
}

void CControlPaletteSlider::PaintOverlay(Painter& painter) {
    // A value of 0.8 puts the line at y = 255 - 204 = 51.
    const int y = 255 - static_cast<int>(value * 255);
    const std::array<int, 4> line[] = {{0, y, 16, y}};
    DrawMarks(painter, line);
}

void CControlPaletteSlider::TakePosition(int, int y) {
    // The top row gives 1 and the lowest, y = 255, gives 1/256.
    value = 1 - static_cast<float>(y) / 256.0f;
}

void CControlPaletteSlider::PostChange() {
    PostMessage(parentWindow, WM_VALUE_CHANGED, static_cast<WPARAM>(Percent(value)), 0);
}

void CControlPaletteSlider::SetHueSaturation(float hue_, float saturation_) {
    hue = hue_;
    saturation = saturation_;
    // Every row depends on hue and saturation; the marker stays, as the value is untouched.
    FillPicture();
    Invalidate();
    Update();
}
