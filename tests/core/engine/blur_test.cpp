/*
 * Checks the blur on small pictures painted byte by byte, then on a rendered one. Canvas gives the
 * tests direct access to the renderer's pixels, so each can call Blur without rendering first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/engine/mandelbrot.h"

namespace {
// A small renderer whose picture the test paints by hand.
struct Canvas {
    CMandelbrot f;
    Canvas(int w, int h, int mode) : f(w, h, nullptr) { f.blurMode = mode; }
    // Rows follow one another with three bytes a pixel: in a picture 4 wide, At(1, 2, 2) is byte
    // (2 * 4 + 1) * 3 + 2 = 29. The coordinates are not checked.
    std::uint8_t& At(int x, int y, int ch = 0) { return f.pixels[(y * f.width + x) * 3 + ch]; }
    void Fill(std::uint8_t v) {
        std::memset(f.pixels, v, static_cast<std::size_t>(f.width) * f.height * 3);
    }
};
}  // namespace

TEST(Blur, SingleWhitePixel) {
    struct Expect {
        int mode, centre, edge, corner;
    };
    // The numbers fit weights of 8/12 and 1/12 for modes 1 and 3, and of 4/10, 1/10 and 1/20 for
    // mode 2, rounded down: 255 / 12 = 21.25 gives 21.
    for (Expect e : {Expect{1, 170, 21, 0}, Expect{2, 102, 25, 12}, Expect{3, 170, 21, 0}}) {
        Canvas c(5, 5, e.mode);
        c.At(2, 2, 1) = 255;
        c.f.Blur();
        EXPECT_EQ(c.At(2, 2, 1), e.centre) << e.mode;
        EXPECT_EQ(c.At(1, 2, 1), e.edge);
        EXPECT_EQ(c.At(2, 3, 1), e.edge);
        EXPECT_EQ(c.At(1, 1, 1), e.corner);
        EXPECT_EQ(c.At(2, 2, 0), 0);  // channels blur separately
    }
}

TEST(Blur, UniformAreasAndBorders) {
    struct Expect {
        int mode, value, result;
    };
    // Rounding down can darken an even area: in mode 1 a value of 11 becomes 10, while 12 stays.
    for (Expect e : {Expect{1, 11, 10}, Expect{1, 12, 12}, Expect{1, 255, 255}, Expect{2, 255, 255},
                     Expect{2, 0, 0}, Expect{0, 11, 11}}) {
        Canvas c(4, 4, e.mode);
        c.Fill(static_cast<std::uint8_t>(e.value));
        c.f.Blur();
        EXPECT_EQ(c.At(1, 2, 2), e.result) << e.mode << " " << e.value;
        EXPECT_EQ(c.At(0, 0), e.value);  // the border stays
        EXPECT_EQ(c.At(3, 1), e.value);
    }
}

TEST(Blur, OnlyTheCentreOfAThreeByThreePictureChanges) {
    Canvas c(3, 3, 2);
    for (int i = 0; i < 27; ++i) {
        c.f.pixels[i] = static_cast<std::uint8_t>(i * 9);
    }
    std::vector<std::uint8_t> before(c.f.pixels, c.f.pixels + 27);
    c.f.Blur();
    for (int i = 0; i < 27; ++i) {
        // Bytes 12 to 14 are pixel 4, the centre.
        if (i / 3 != 4) {
            EXPECT_EQ(c.f.pixels[i], before[i]) << i;
        }
    }
    EXPECT_NE(c.f.pixels[12], before[12]);
    Canvas thin(2, 8, 1);
    thin.Fill(200);
    thin.At(1, 4) = 0;
    thin.f.Blur();  // no interior: unchanged
    EXPECT_EQ(thin.At(1, 4), 0);
}

TEST(Blur, ChangingTheModeBlursFreshPixelsOnce) {
    CMandelbrot once(60, 40, nullptr), twice(60, 40, nullptr);
    once.blurMode = 1;
    once.Render(0, 1);
    twice.SetBlur(2);  // no pool: renders at once
    twice.SetBlur(1);
    // The second renderer already held a mode 2 blur, so equality shows that mode 1 did not start
    // from blurred pixels.
    EXPECT_EQ(0, std::memcmp(once.pixels, twice.pixels, 60 * 40 * 3));
}
