// Compiled once per instruction set by Highway; the best one is chosen at run time.
#include "video/ffmpeg/frame_conversion.h"

#include <algorithm>
#include <vector>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again, once per instruction set, so the path must
// be this file's own. The guard below keeps the plain helpers to one definition across those
// passes, while everything between HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is compiled anew
// in each pass.
#define HWY_TARGET_INCLUDE "video/ffmpeg/frame_conversion.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#ifndef QUILVANE_FRAME_CONVERSION_ONCE
#define QUILVANE_FRAME_CONVERSION_ONCE
namespace quilvane_conversion {

// The picture is stored bottom row first, three bytes a pixel with no padding between rows, while
// yTop counts from the top: with height 4, yTop 0 reads stored row 3. yTop must stay within
// 0..height - 1. The cast comes first so that the product is formed in std::size_t and not in int.
inline const std::uint8_t* PictureRow(const std::uint8_t* pixels, int width, int height, int yTop) {
    return pixels + static_cast<std::size_t>(width) * 3 * (height - 1 - yTop);
}

// Planes run top row first, and rows are a stride apart, which need not equal the width.
inline std::uint8_t* PlaneRow(const PlaneRows& planes, int plane, int y) {
    return planes.data[plane] + planes.stride[plane] * y;
}

// Red, green, blue to Y'CbCr in 16-bit fixed point: from the luma weights of red and blue, the
// whole 0..255 range (JPEG) or the studio 16..235 and 16..240.
struct YuvMatrix {
    int y[3], cb[3], cr[3];  // weights of red, green, blue
    int lumaOffset;
};

constexpr int kFraction = 16;

// The cast truncates towards zero, so the half takes the sign of the weight to round to nearest:
// about -11058.28 becomes -11058.78 and then -11058, where adding 0.5 would give -11057.
constexpr int Fixed(double weight) {
    return static_cast<int>(weight * (1 << kFraction) + (weight < 0 ? -0.5 : 0.5));
}

// Green gets what red and blue leave, so the luma weights add up to 1 before scaling. Each chroma
// row is blue or red minus luma, scaled so that its own colour weighs cs / 2. The three weights
// then cancel, apart from rounding, and a grey pixel lands on the offset of 128.
constexpr YuvMatrix MatrixOf(double kr, double kb, bool fullRange) {
    const double kg = 1 - kr - kb;
    const double ys = fullRange ? 1 : 219.0 / 255, cs = fullRange ? 1 : 224.0 / 255;
    const double cbScale = cs / (2 * (1 - kb)), crScale = cs / (2 * (1 - kr));
    return {{Fixed(kr * ys), Fixed(kg * ys), Fixed(kb * ys)},
            {Fixed(-kr * cbScale), Fixed(-kg * cbScale), Fixed(cs / 2)},
            {Fixed(cs / 2), Fixed(-kg * crScale), Fixed(-kb * crScale)},
            fullRange ? 0 : 16};
}

// The luma weights come out as 19595, 38470 and 7471, which add up to exactly 65536, so white
// stays 255.
constexpr YuvMatrix kJpegMatrix = MatrixOf(0.299, 0.114, true);  // BT.601, full range
// The luma weights come out as 11966, 40254 and 4064, together 56284; with the offset of 16, white
// becomes 235.
constexpr YuvMatrix kBt709Matrix = MatrixOf(0.2126, 0.0722, false);

// Weights of red, green, blue applied to sums of `1 << shift` pixels, rounded, plus offset.
inline std::uint8_t Weigh(const int (&w)[3], int r, int g, int b, int offset, int shift) {
    // The offset and the rounding half are scaled up by the same bits that the shift removes. At
    // shift 3 a sum reaches 8 * 255 = 2040, and the total still fits in 32 bits.
    const int v = (w[0] * r + w[1] * g + w[2] * b + (offset << (kFraction + shift)) +
                   (1 << (kFraction + shift - 1))) >>
                  (kFraction + shift);
    // The clamp is needed at the top end: pure blue in the JPEG matrix gives a Cb of 127.5 + 128 +
    // 0.5 = 256, which would wrap to 0 as a byte.
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Motion JPEG's pixel.
inline void JpegPixel(const std::uint8_t* in, std::uint8_t& lu, std::uint8_t& cb,
                      std::uint8_t& cr) {
    const YuvMatrix& m = kJpegMatrix;
    // Pixels are stored blue first, while the weights are ordered red first, hence the swap.
    const int b = in[0], g = in[1], r = in[2];
    lu = Weigh(m.y, r, g, b, 0, 0);
    cb = Weigh(m.cb, r, g, b, 128, 0);
    cr = Weigh(m.cr, r, g, b, 128, 0);
}

void ToJpegYuv444(const std::uint8_t* pixels, int width, int height, const PlaneRows& planes) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = PictureRow(pixels, width, height, y);
        std::uint8_t* lu = PlaneRow(planes, 0, y);
        std::uint8_t* cb = PlaneRow(planes, 1, y);
        std::uint8_t* cr = PlaneRow(planes, 2, y);
        for (int x = 0; x < width; ++x) {
            JpegPixel(in + 3 * x, lu[x], cb[x], cr[x]);
        }
    }
}

inline std::uint8_t Bt709Luma(const std::uint8_t* in) {
    return Weigh(kBt709Matrix.y, in[2], in[1], in[0], 16, 0);
}

// One chroma pair from the blue, green, red sums over 8 weights.
inline void Bt709Chroma(const int (&sum)[3], std::uint8_t& cb, std::uint8_t& cr) {
    cb = Weigh(kBt709Matrix.cb, sum[2], sum[1], sum[0], 128, 3);
    cr = Weigh(kBt709Matrix.cr, sum[2], sum[1], sum[0], 128, 3);
}

// Each chroma sample where H.264 puts it by default: level with the even luma column, between
// the two rows (weights 1 2 1 across, 1 1 down).
void ToBt709Yuv420(const std::uint8_t* pixels, int width, int height, const PlaneRows& planes) {
    // Rows are taken in pairs, so height must be even: row y + 1 is read and written without a
    // check. Width must be even too, because the chroma loop reads column x + 1.
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* rows[2] = {PictureRow(pixels, width, height, y),
                                       PictureRow(pixels, width, height, y + 1)};
        for (int k = 0; k < 2; ++k) {
            std::uint8_t* lu = PlaneRow(planes, 0, y + k);
            for (int x = 0; x < width; ++x) {
                lu[x] = Bt709Luma(rows[k] + 3 * x);
            }
        }
        std::uint8_t* cb = PlaneRow(planes, 1, y / 2);
        std::uint8_t* cr = PlaneRow(planes, 2, y / 2);
        for (int x = 0; x < width; x += 2) {
            // These are byte offsets. The first column has no left neighbour and stands in for it:
            // at x = 0 they are 0, 0 and 3, so column 0 weighs three and column 1 weighs one in
            // each row.
            const int left = 3 * std::max(x - 1, 0), centre = 3 * x, right = 3 * (x + 1);
            int sum[3];  // blue, green, red over 8 weights
            for (int c = 0; c < 3; ++c) {
                // The weights 1 2 1 over two rows add up to 8, which is the shift of 3 in
                // Bt709Chroma. Dividing only there means a single rounding.
                sum[c] = rows[0][left + c] + 2 * rows[0][centre + c] + rows[0][right + c] +
                         rows[1][left + c] + 2 * rows[1][centre + c] + rows[1][right + c];
            }
            Bt709Chroma(sum, cb[x / 2], cr[x / 2]);
        }
    }
}

inline void Bgr0Pixel(const std::uint8_t* in, std::uint8_t* out) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 0;
}

void ToBgr0(const std::uint8_t* pixels, int width, int height, const PlaneRows& planes) {
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = PictureRow(pixels, width, height, y);
        std::uint8_t* out = PlaneRow(planes, 0, y);
        for (int x = 0; x < width; ++x) {
            Bgr0Pixel(in + 3 * x, out + 4 * x);
        }
    }
}

}  // namespace quilvane_conversion
#endif  // QUILVANE_FRAME_CONVERSION_ONCE

// Functions from here to HWY_AFTER_NAMESPACE are built with the current target's instructions.
// They sit in a namespace of their own for each target, where the conversions hide the plain ones
// of the same names outside.
HWY_BEFORE_NAMESPACE();
namespace quilvane_conversion {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Pixels a vector of 32-bit sums at a time, their bytes in a vector of as many lanes.
using D32 = hn::ScalableTag<std::int32_t>;
using D8 = hn::Rebind<std::uint8_t, D32>;
using V32 = hn::Vec<D32>;

// Weigh, lane by lane: the same integer sums and shift.
V32 WeighLanes(const int (&w)[3], V32 r, V32 g, V32 b, int offset, int shift) {
    const D32 d;
    const int bits = kFraction + shift;
    V32 v = hn::Add(hn::Add(hn::Mul(hn::Set(d, w[0]), r), hn::Mul(hn::Set(d, w[1]), g)),
                    hn::Mul(hn::Set(d, w[2]), b));
    v = hn::Add(v, hn::Set(d, (offset << bits) + (1 << (bits - 1))));
    // The lanes are signed, so this shift keeps the sign as the plain code's does. ShiftRightSame
    // takes a count known only at run time, as bits depends on the shift passed in.
    v = hn::ShiftRightSame(v, bits);
    return hn::Min(hn::Max(v, hn::Zero(d)), hn::Set(d, 255));
}

void StoreBytes(V32 v, std::uint8_t* to) {
    // The values are already within 0..255, so narrowing to bytes loses nothing. It writes one
    // byte per 32-bit lane, not a full vector of bytes.
    hn::StoreU(hn::DemoteTo(D8(), v), D8(), to);
}

// Blue, green, red of the lanes' pixels from in.
void LoadPixels(const std::uint8_t* in, V32& b, V32& g, V32& r) {
    const D8 d8;
    hn::Vec<D8> b8, g8, r8;
    // Reads three bytes for each 32-bit lane, so the caller must have that many whole pixels left
    // in the row.
    hn::LoadInterleaved3(d8, in, b8, g8, r8);
    b = hn::PromoteTo(D32(), b8);
    g = hn::PromoteTo(D32(), g8);
    r = hn::PromoteTo(D32(), r8);
}

void ToJpegYuv444(const std::uint8_t* pixels, int width, int height, const PlaneRows& planes) {
    const YuvMatrix& m = kJpegMatrix;
    const int lanes = static_cast<int>(hn::Lanes(D32()));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = PictureRow(pixels, width, height, y);
        std::uint8_t* lu = PlaneRow(planes, 0, y);
        std::uint8_t* cb = PlaneRow(planes, 1, y);
        std::uint8_t* cr = PlaneRow(planes, 2, y);
        int x = 0;
        // Runs only while a whole vector of pixels remains, so nothing is read or written past the
        // row's width. With 4 lanes and width 10, this loop covers columns 0 to 7 and the next one
        // 8 and 9; a picture narrower than a vector goes wholly through the next one.
        for (; x + lanes <= width; x += lanes) {
            V32 b, g, r;
            LoadPixels(in + 3 * x, b, g, r);
            StoreBytes(WeighLanes(m.y, r, g, b, 0, 0), lu + x);
            StoreBytes(WeighLanes(m.cb, r, g, b, 128, 0), cb + x);
            StoreBytes(WeighLanes(m.cr, r, g, b, 128, 0), cr + x);
        }
        for (; x < width; ++x) {
            JpegPixel(in + 3 * x, lu[x], cb[x], cr[x]);
        }
    }
}

// The two rows' sums of each colour, column by column, go into sums (blue, green, red, each
// width + 1 long: the column left of the first, which is the first again, then the columns).
void ToBt709Yuv420(const std::uint8_t* pixels, int width, int height, const PlaneRows& planes) {
    const YuvMatrix& m = kBt709Matrix;
    const D32 d;
    const int lanes = static_cast<int>(hn::Lanes(d));
    const std::size_t columns = static_cast<std::size_t>(width) + 1;
    // One buffer serves the whole picture: each pair of rows overwrites it before its chroma is
    // computed.
    std::vector<std::int32_t> sums(3 * columns);
    std::int32_t* const sum[3] = {sums.data(), sums.data() + columns, sums.data() + 2 * columns};
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* rows[2] = {PictureRow(pixels, width, height, y),
                                       PictureRow(pixels, width, height, y + 1)};
        std::uint8_t* lu[2] = {PlaneRow(planes, 0, y), PlaneRow(planes, 0, y + 1)};
        int x = 0;
        for (; x + lanes <= width; x += lanes) {
            V32 b[2], g[2], r[2];
            for (int k = 0; k < 2; ++k) {
                LoadPixels(rows[k] + 3 * x, b[k], g[k], r[k]);
                StoreBytes(WeighLanes(m.y, r[k], g[k], b[k], 16, 0), lu[k] + x);
            }
            // Column x goes to index 1 + x, leaving index 0 free for the repeated first column.
            // Adding the rows here means each column is summed once, though odd columns serve as
            // right neighbour of one sample and left neighbour of the next.
            hn::StoreU(hn::Add(b[0], b[1]), d, sum[0] + 1 + x);
            hn::StoreU(hn::Add(g[0], g[1]), d, sum[1] + 1 + x);
            hn::StoreU(hn::Add(r[0], r[1]), d, sum[2] + 1 + x);
        }
        for (; x < width; ++x) {
            for (int k = 0; k < 2; ++k) {
                lu[k][x] = Bt709Luma(rows[k] + 3 * x);
            }
            for (int c = 0; c < 3; ++c) {
                sum[c][1 + x] = rows[0][3 * x + c] + rows[1][3 * x + c];
            }
        }
        // Must follow both loops above, as either may have written column 0. With width 4 the
        // buffer holds s0 s0 s1 s2 s3, so sample 0 is s0 + 2 * s0 + s1 and sample 1 is s1 + 2 * s2
        // + s3.
        for (int c = 0; c < 3; ++c) {
            sum[c][0] = sum[c][1];
        }

        // Chroma sample i: left 2i - 1, centre 2i, right 2i + 1, at sum[c][1 + column].
        std::uint8_t* cb = PlaneRow(planes, 1, y / 2);
        std::uint8_t* cr = PlaneRow(planes, 2, y / 2);
        const int samples = width / 2;
        int i = 0;
        for (; i + lanes <= samples; i += lanes) {
            V32 total[3];
            for (int c = 0; c < 3; ++c) {
                V32 left, centre, right, unused;
                // Splitting pairs from 2i puts the odd columns, the left neighbours, in the first
                // vector; the second holds the centres, which the next load fetches together with
                // the right neighbours. That load ends at index 2 * (i + lanes) at most, which is
                // no more than width, the last element.
                hn::LoadInterleaved2(d, sum[c] + 2 * i, left, unused);
                hn::LoadInterleaved2(d, sum[c] + 1 + 2 * i, centre, right);
                total[c] = hn::Add(hn::Add(left, hn::Add(centre, centre)), right);
            }
            StoreBytes(WeighLanes(m.cb, total[2], total[1], total[0], 128, 3), cb + i);
            StoreBytes(WeighLanes(m.cr, total[2], total[1], total[0], 128, 3), cr + i);
        }
        for (; i < samples; ++i) {
            int total[3];
            for (int c = 0; c < 3; ++c) {
                total[c] = sum[c][2 * i] + 2 * sum[c][1 + 2 * i] + sum[c][2 + 2 * i];
            }
            Bt709Chroma(total, cb[i], cr[i]);
        }
    }
}

void ToBgr0(const std::uint8_t* pixels, int width, int height, const PlaneRows& planes) {
    // No 32-bit sums are needed here, so this uses full byte vectors and handles four times as
    // many pixels a step as the other two.
    const hn::ScalableTag<std::uint8_t> d8;
    const int lanes = static_cast<int>(hn::Lanes(d8));
    const auto zero = hn::Zero(d8);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = PictureRow(pixels, width, height, y);
        std::uint8_t* out = PlaneRow(planes, 0, y);
        int x = 0;
        for (; x + lanes <= width; x += lanes) {
            hn::Vec<decltype(d8)> b, g, r;
            hn::LoadInterleaved3(d8, in + 3 * x, b, g, r);
            hn::StoreInterleaved4(b, g, r, zero, d8, out + 4 * x);
        }
        for (; x < width; ++x) {
            Bgr0Pixel(in + 3 * x, out + 4 * x);
        }
    }
}

using ConvertForm = void (*)(const std::uint8_t*, int, int, const PlaneRows&);

// In the order of Conversion.
void ConvertTarget(Conversion conversion, const std::uint8_t* pixels, int width, int height,
                   const PlaneRows& planes) {
    // The names resolve to this target's versions. The value of conversion is used as the index
    // unchecked, so the table must change together with the enum.
    static constexpr ConvertForm kForms[] = {ToJpegYuv444, ToBt709Yuv420, ToBgr0};
    kForms[static_cast<int>(conversion)](pixels, width, height, planes);
}

}  // namespace HWY_NAMESPACE
}  // namespace quilvane_conversion
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quilvane_conversion {
// Builds the table of ConvertTarget's versions for the dispatch below. It belongs in the namespace
// that encloses the per-target ones, and HWY_ONCE limits it to a single pass, after the versions
// have been compiled.
HWY_EXPORT(ConvertTarget);
}  // namespace quilvane_conversion

void ConvertPicture(Conversion conversion, const std::uint8_t* pixels, int width, int height,
                    const PlaneRows& planes) {
    // Picks the version for the processor it runs on, then calls it with the arguments on the next
    // line.
    HWY_DYNAMIC_DISPATCH(quilvane_conversion::ConvertTarget)
    (conversion, pixels, width, height, planes);
}

// Runs the plain loops whatever the processor supports. They use the same integer sums, rounding
// and edge handling, so the result equals that of ConvertPicture byte for byte.
void ConvertPictureScalar(Conversion conversion, const std::uint8_t* pixels, int width, int height,
                          const PlaneRows& planes) {
    using namespace quilvane_conversion;
    // Outside the per-target namespaces, these names mean the plain versions.
    static constexpr void (*kForms[])(const std::uint8_t*, int, int, const PlaneRows&) = {
        ToJpegYuv444, ToBt709Yuv420, ToBgr0};  // in the order of Conversion
    kForms[static_cast<int>(conversion)](pixels, width, height, planes);
}
#endif
