/*
 * Works out the expected bytes of a picture straight from the formulas, one pixel at a time.
 * ReferencePicture turns column and row into a point of the view, ReferenceValue iterates that
 * point into a value, and Colour turns the value into three bytes using the band boundaries from
 * Start. The blur runs last, over the finished picture. Nothing is shared but the scene passed in,
 * and a rearranged expression can round differently and change a byte.
 */
#include "tests/core/engine/reference_renderer.h"

#include <cmath>
#include <cstdint>

namespace {

// With size 20 and increment 40 the bands start at 0, 20, 80, 180 and 320. Size 0 means one band,
// from 0 to the iteration limit.
double Start(const ColorTable& t, int iterations, long n) {
    if (t.intervalSize == 0) {
        return n == 0 ? 0 : iterations;
    }
    return n * t.intervalSize + t.increment * (static_cast<double>(n) * (n - 1) / 2);
}

// Stops are written in reverse channel order. The last stop is kept for inside points, so n stops
// give n - 2 gradient segments, and n must be at least 3.
void Colour(const ReferenceScene& s, double value, std::uint8_t* px) {
    const auto& c = *s.palette.colors;
    int n = static_cast<int>(c.size()) / 3;
    if (value < 0) {
        px[0] = c[3 * (n - 1) + 2];
        px[1] = c[3 * (n - 1) + 1];
        px[2] = c[3 * (n - 1)];
        return;
    }
    long k = 0;
    // A value on a boundary belongs to the band it ends: with bands starting at 20 and 80, the
    // value 80 gives k = 1 and t = 1.
    while (Start(s.palette, s.view.iterations, k + 1) < value) {
        ++k;
        if (k > 100000) {  // only the single band can run past its end
            k = 0;
            break;
        }
    }
    double lo = Start(s.palette, s.view.iterations, k),
           hi = Start(s.palette, s.view.iterations, k + 1);
    double t = hi < value ? 1 : (value - lo) / (hi - lo);
    int seg = static_cast<int>(k % (n - 2));
    for (int ch = 0; ch < 3; ++ch) {
        int a = c[3 * seg + ch], b = c[3 * (seg + 1) + ch];
        px[2 - ch] = static_cast<std::uint8_t>(static_cast<int>(a + t * (b - a)));
    }
}

}  // namespace

double ReferenceValue(const ReferenceScene& s, double re, double im) {
    // Either way z starts at the point itself, so a Mandelbrot orbit begins at c and not at 0.
    double cr = s.julia ? s.view.seedX : re, ci = s.julia ? s.view.seedY : im;
    double p = s.view.exponent;
    bool integral = std::trunc(p) == p && std::fabs(p) < 2147483648.0;
    int i = 0, a = 0;
    while (s.view.iterations > 0) {
        if (integral && p == 2) {
            double nr = re * re - im * im;
            im = 2 * re * im;
            re = nr;
        } else if (integral && p > 2) {
            double wr = re, wi = im;
            for (int m = 0; m < static_cast<int>(p) - 1; ++m) {
                double nr = re * wr - im * wi;
                im = re * wi + im * wr;
                re = nr;
            }
        } else {
            double r = std::sqrt(re * re + im * im), th = std::atan2(im, re);
            re = std::pow(r, p) * std::cos(p * th);
            im = std::pow(r, p) * std::sin(p * th);
        }
        re = re + cr;
        im = im + ci;
        // The sixth step from the first one outside ends the loop uncounted, so leaving on step 1
        // gives 5. Testing a first keeps the count going after an overflow to NaN.
        if (a > 0 || re * re + im * im > 4) {
            ++a;
        }
        if (a > 5) {
            break;
        }
        if (++i >= s.view.iterations) {
            break;
        }
    }
    if (i == s.view.iterations) {
        return -1;
    }
    if (s.smooth && p == 2.0) {
        double v = (i + 1) - std::log(std::log(std::sqrt(re * re + im * im))) / std::log(p);
        if (!std::isfinite(v)) {
            return i;
        }
        return v < 0 ? 0 : v;
    }
    return i;
}

std::vector<std::uint8_t> ReferencePicture(const ReferenceScene& s) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.width) * s.height * 3);
    for (int x = 0; x < s.width; ++x) {
        for (int y = 0; y < s.height; ++y) {
            double re =
                s.view.xMin + (static_cast<double>(x) / s.width) * (s.view.xMax - s.view.xMin);
            double im =
                s.view.yMin + (static_cast<double>(y) / s.height) * (s.view.yMax - s.view.yMin);
            Colour(s, ReferenceValue(s, re, im),
                   &out[(static_cast<std::size_t>(y) * s.width + x) * 3]);
        }
    }
    if (s.blurMode != 0 && s.width >= 3 && s.height >= 3) {
        static const int light[9] = {0, 1, 0, 1, 8, 1, 0, 1, 0};
        static const int strong[9] = {1, 2, 1, 2, 8, 2, 1, 2, 1};
        const int* w = s.blurMode == 2 ? strong : light;
        // Each divisor is the sum of its weights.
        double d = s.blurMode == 2 ? 20 : 12;
        // Reading from a copy keeps blurred pixels out of their neighbours' sums; the outermost
        // rows and columns stay unblurred.
        std::vector<std::uint8_t> src = out;
        for (int y = 1; y < s.height - 1; ++y) {
            for (int x = 1; x < s.width - 1; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    double sum = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            int b =
                                src[(static_cast<std::size_t>(y + dy) * s.width + x + dx) * 3 + ch];
                            sum += static_cast<double>(w[(dy + 1) * 3 + dx + 1] * b) / d;
                        }
                    }
                    out[(static_cast<std::size_t>(y) * s.width + x) * 3 + ch] =
                        static_cast<std::uint8_t>(static_cast<int>(sum));
                }
            }
        }
    }
    return out;
}
