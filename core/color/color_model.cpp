/*
 * Converts colours between byte and fraction form and packs either into one 32-bit word.
 * Conversions to whole numbers truncate instead of rounding, so a round trip through bytes,
 * degrees or percent can come back slightly lower.
 */
#include "core/color/color_model.h"

#include <algorithm>

namespace {
// Truncates: 1.0 gives 255 and 0.5 gives 127 (from 127.5).
std::uint8_t Byte(float component) {
    return static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(component) * 255.0));
}
}  // namespace

Rgb HsvToRgb(float h, float s, float v) {
    // Without saturation the hue has no effect, so all three components equal the value.
    if (s == 0) {
        auto grey = static_cast<std::uint8_t>(static_cast<int>(v * 255));
        return {grey, grey, grey};
    }
    // i is the sixth of the colour circle and f the position inside it. For h = 0.25, s = 1, v =
    // 1: g = 1.5, i = 1, f = 0.5, q = 0.5, which gives (127, 255, 0).
    float g = h * 6;
    int i = static_cast<int>(g);
    float f = g - static_cast<float>(i);
    double dv = v, ds = s, df = f;
    float p = static_cast<float>(dv * (1 - ds));
    float q = static_cast<float>(dv * (1 - ds * df));
    float t = static_cast<float>(dv * (1 - ds * (1 - df)));
    float r, gr, b;
    switch (i) {
        case 0:
            r = v, gr = t, b = p;
            break;
        case 1:
            r = q, gr = v, b = p;
            break;
        case 2:
            r = p, gr = v, b = t;
            break;
        case 3:
            r = p, gr = q, b = v;
            break;
        case 4:
            r = t, gr = p, b = v;
            break;
        default:
            r = v, gr = p, b = q;
            break;
    }
    return {Byte(r), Byte(gr), Byte(b)};
}

Hsv RgbToHsv(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    float r = red / 255.0f, g = green / 255.0f, b = blue / 255.0f;
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    Hsv hsv;
    hsv.value = max;
    // Black returns here with hue and saturation 0, before the division by max.
    if (max == 0) {
        return hsv;
    }
    float d = max - min;
    hsv.saturation = d / max;
    // Greys have no hue; it stays 0, and the divisions by d below are avoided.
    if (d == 0) {
        return hsv;
    }
    double h;
    // Exact comparison works because max is a copy of one of the three. On a tie red is taken
    // before green, and green before blue.
    if (max == r) {
        h = (static_cast<double>(g) - b) / d;
    } else if (max == g) {
        h = (static_cast<double>(b) - r) / d + 2;
    } else {
        h = (static_cast<double>(r) - g) / d + 4;
    }
    float hue = static_cast<float>(h) / 6.0f;
    // Happens in the red branch when blue exceeds green: (255, 0, 255) gives h = -1, hue -1/6, and
    // after the turn 5/6.
    if (hue < 0) {
        hue = hue + 1.0f;
    }
    hsv.hue = hue;
    return hsv;
}

std::uint32_t PackRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint32_t>(red) * 65536 + static_cast<std::uint32_t>(green) * 256 + blue;
}

Rgb UnpackRgb(std::uint32_t word) {
    // Bits 24 to 31 of the word are ignored.
    return {static_cast<std::uint8_t>((word >> 16) & 255),
            static_cast<std::uint8_t>((word >> 8) & 255), static_cast<std::uint8_t>(word & 255)};
}

int HueDegrees(float hue) {
    return static_cast<int>(hue * 360);
}
int Percent(float fraction) {
    return static_cast<int>(fraction * 100);
}

std::uint32_t PackHsv(float hue, float saturation, float value) {
    // Each part is masked before it is shifted, so a negative hue cannot spill into other fields:
    // -1 degree is stored as 65535. Hue 0.5, saturation 1 and value 0.5 pack as 180, 100 and 50.
    return ((static_cast<std::uint32_t>(HueDegrees(hue)) & 65535) << 16) |
           ((static_cast<std::uint32_t>(Percent(saturation)) & 255) << 8) |
           (static_cast<std::uint32_t>(Percent(value)) & 255);
}

float HueFromDegrees(int degrees) {
    return static_cast<float>(std::min(degrees, 360)) / 360.0f;
}
float FractionFromPercent(unsigned percent) {
    // Unsigned, so the upper limit is enough: 250 percent gives 1.0.
    return static_cast<float>(std::min(percent, 100u)) / 100.0f;
}
