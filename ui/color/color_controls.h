// The colour-picking controls of the palette editor: fourteen swatches, the hue and saturation
// field and the value slider. They never call each other: each reports to its parent (the
// dialog) through private messages, and the dialog passes the news on through the setters.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "ui/winsys/custom_control.h"

// The colour state the three kinds share. red, green and blue are kept up to date by the
// swatches only.
class CCustomColorControl : public CCustomControl {
  public:
    explicit CCustomColorControl(winsys::HWND parentWindow) : CCustomControl(parentWindow) {}

    std::uint8_t* pixels = nullptr;
    float value = 0;
    float saturation = 0;
    float hue = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
    // Swatch: it is the selected one. Field and slider: the left button is held on it.
    bool active = false;

  protected:
    // The clamps and quotients of a colour typed as whole degrees and percents.
    void StoreHsv(std::int16_t degrees, std::uint8_t saturationPercent, std::uint8_t valuePercent);
    // WM_COLOR_SHOW of these components and the control's fractions, posted or sent.
    void ShowColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool send);
};

// A swatch's numbered names, in a base of their own so that they outlive CCustomControl,
// which looks the property up once more when it goes.
struct SwatchNames {
    std::string classNameText;
    std::string propertyName;
};

// One palette colour, 32 x 32, at its place in the "Colors" group by index.
class CControlColor : private SwatchNames, public CCustomColorControl {
  public:
    CControlColor(winsys::HWND parentWindow, int index);

    void CreateControlWindow() override;
    // A black frame 3 pixels wide while selected.
    void PaintOverlay(winsys::Painter& painter) override;

    void FillPicture();
    // Left button: selects itself and posts the colour, its index and the colour to show.
    void HandleClick();
    // Posts the colour to show whether selected or not.
    void SetSelected(bool flag);
    void SetHueSaturation(float hue, float saturation);
    void SetValue(float value);
    void SetRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetHsv(std::int16_t degrees, std::uint8_t saturationPercent, std::uint8_t valuePercent);

    int index;

  private:
    static winsys::LRESULT WindowProc(winsys::HWND window, winsys::UINT message,
                                      winsys::WPARAM wParam, winsys::LPARAM lParam);
    void Recompute();
    // After a change of the colour: the picture, and the colour shown while selected.
    void Changed();
};

// What the field and the slider share: the left button is tracked while it is held, with the
// cursor confined to the control, and a colour arrives as RGB or as typed HSV numbers.
class CColorTrackControl : public CCustomColorControl {
  public:
    explicit CColorTrackControl(winsys::HWND parentWindow) : CCustomColorControl(parentWindow) {}

    virtual void FillPicture() = 0;
    // The colour at the pointer: posted as the change, then sent to be shown.
    void HandlePress(int x, int y);
    // The same while the button is held, painted at once; nothing otherwise.
    void HandleDrag(int x, int y);
    void HandleRelease();
    void SetRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void SetHsv(std::int16_t degrees, std::uint8_t saturationPercent, std::uint8_t valuePercent);

  protected:
    // Registers the class, creates the window and the back buffer, draws the picture.
    void Create(const char* title, int x, int y);
    // What a pointer position sets, and the message that reports it.
    virtual void TakePosition(int x, int y) = 0;
    virtual void PostChange() = 0;
    // Strokes (x1, y1, x2, y2) in black 3 pixels wide, then again in white 1 pixel wide.
    static void DrawMarks(winsys::Painter& painter, std::span<const std::array<int, 4>> strokes);

  private:
    // The cursor is confined to the control while the button is held.
    void OnLeftButtonDown(int x, int y) override;
    void OnMouseMove(int x, int y, winsys::WPARAM) override { HandleDrag(x, y); }
    void OnLeftButtonUp(int, int) override { HandleRelease(); }
    void Track(int x, int y, bool paintNow);
};

// Hue from left to right, saturation from bottom to top, drawn at the current value.
class CControlPalette : public CColorTrackControl {
  public:
    explicit CControlPalette(winsys::HWND parentWindow);

    void CreateControlWindow() override;
    // The cross-hair at the hue and saturation.
    void PaintOverlay(winsys::Painter& painter) override;
    void FillPicture() override;
    void SetValue(float value);

  protected:
    void TakePosition(int x, int y) override;
    void PostChange() override;
};

// Value from bottom to top, drawn at the current hue and saturation.
class CControlPaletteSlider : public CColorTrackControl {
  public:
    explicit CControlPaletteSlider(winsys::HWND parentWindow);

    void CreateControlWindow() override;
    // The marker line at the value.
    void PaintOverlay(winsys::Painter& painter) override;
    void FillPicture() override;
    void SetHueSaturation(float hue, float saturation);

  protected:
    void TakePosition(int x, int y) override;
    void PostChange() override;
};
