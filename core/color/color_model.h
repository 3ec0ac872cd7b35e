// The two forms of a colour under edit, red/green/blue bytes and hue/saturation/value
// fractions, and the packed words they travel in inside the editor's messages.
#pragma once

#include <cstdint>

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct Hsv {
    float hue = 0;  // fraction of the full circle: 0 red, 1/3 green, 2/3 blue
    float saturation = 0;
    float value = 0;
};

Rgb HsvToRgb(float hue, float saturation, float value);
Hsv RgbToHsv(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// red * 65536 + green * 256 + blue (not the Win32 COLORREF order).
std::uint32_t PackRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
Rgb UnpackRgb(std::uint32_t word);
// Whole degrees << 16 | whole percent of saturation << 8 | whole percent of value.
std::uint32_t PackHsv(float hue, float saturation, float value);

// The display form: whole degrees (0 to 360) and whole percent (0 to 100), truncated.
int HueDegrees(float hue);
int Percent(float fraction);
// Back from the display form, clamped to 360 degrees and 100 percent first. Degrees are signed:
// a hue typed as 65535 arrives as -1 and stays below 0.
float HueFromDegrees(int degrees);
float FractionFromPercent(unsigned percent);
