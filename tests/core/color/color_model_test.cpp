/*
 * Pins the conversions between RGB bytes, HSV fractions from 0 to 1 and packed words. The expected
 * numbers are exact where rounding down shows, so a change to rounding to nearest fails here.
 */
#include "core/color/color_model.h"

#include <gtest/gtest.h>

TEST(ColorModel, HsvToRgb) {
    struct Case {
        float h, s, v;
        Rgb rgb;
    };
    // Hue is a fraction of a turn, yet 1 is expected as magenta, not as the red of 0. At
    // saturation 0 the hue has no effect, and 0.5 * 255 = 127.5 becomes 127.
    for (const Case& c : {Case{0, 1, 1, {255, 0, 0}}, Case{1.0f / 3, 1, 1, {0, 255, 0}},
                          Case{1, 1, 1, {255, 0, 255}}, Case{0.7f, 0, 0.5f, {127, 127, 127}},
                          Case{0.2f, 0, 1, {255, 255, 255}}, Case{2.0f / 3, 1, 1, {0, 0, 255}},
                          Case{-0.1f, 1, 1, {255, 103, 0}}, Case{-0.2f, 1, 1, {255, 0, 50}}}) {
        EXPECT_EQ(HsvToRgb(c.h, c.s, c.v), c.rgb) << c.h << " " << c.s << " " << c.v;
    }
}

TEST(ColorModel, RgbToHsv) {
    Hsv grey = RgbToHsv(150, 150, 150);
    EXPECT_EQ(grey.hue, 0);
    EXPECT_EQ(grey.saturation, 0);
    EXPECT_EQ(grey.value, 150 / 255.0f);
    Hsv black = RgbToHsv(0, 0, 0);
    EXPECT_EQ(black.value, 0);
    Hsv blue = RgbToHsv(0, 0, 135);
    EXPECT_EQ(blue.hue, 4.0f / 6.0f);
    EXPECT_EQ(HueDegrees(blue.hue), 240);
    EXPECT_EQ(Percent(blue.saturation), 100);
    // 135 / 255 is 52.9 percent, cut to 52.
    EXPECT_EQ(Percent(blue.value), 52);
    EXPECT_EQ(RgbToHsv(255, 255, 0).hue, 1.0f / 6.0f);  // max is red and green: the red rule
    Hsv pink = RgbToHsv(255, 0, 128);
    // The red rule gives (0 - 128) / 255 / 6 = -0.0837, and a whole turn is added: 0.9163.
    EXPECT_GT(pink.hue, 0.9163f);
    EXPECT_LT(pink.hue, 0.9164f);
}

TEST(ColorModel, RoundTrips) {
    struct Case {
        Rgb in, out;
    };
    // Two cases come back one lower in a channel, 12 as 11 and 128 as 127.
    for (const Case& c :
         {Case{{176, 226, 255}, {176, 226, 255}}, Case{{255, 200, 0}, {255, 200, 0}},
          Case{{0, 0, 135}, {0, 0, 135}}, Case{{12, 255, 174}, {11, 255, 174}},
          Case{{255, 0, 128}, {255, 0, 127}}}) {
        Hsv hsv = RgbToHsv(c.in.red, c.in.green, c.in.blue);
        EXPECT_EQ(HsvToRgb(hsv.hue, hsv.saturation, hsv.value), c.out)
            << int(c.in.red) << "," << int(c.in.green) << "," << int(c.in.blue);
    }
}

TEST(ColorModel, PackedWords) {
    EXPECT_EQ(PackRgb(255, 200, 0), 255u * 65536 + 200 * 256);
    EXPECT_EQ(UnpackRgb(PackRgb(1, 2, 3)), (Rgb{1, 2, 3}));
    Hsv gold = RgbToHsv(255, 200, 0);
    // Gold's hue is 200 / 255 / 6 of a turn, 47.06 degrees, stored as 47 above two percentages.
    EXPECT_EQ(PackHsv(gold.hue, 1, 1), (47u << 16) | (100u << 8) | 100u);
    EXPECT_EQ(HueFromDegrees(400), 1.0f);
    EXPECT_LT(HueFromDegrees(-1), 0.0f);  // a hue box's low 16 bits read as signed
    EXPECT_EQ(FractionFromPercent(250), 1.0f);
    EXPECT_EQ(FractionFromPercent(52), 0.52f);
}
