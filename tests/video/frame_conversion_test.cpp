#include "video/ffmpeg/frame_conversion.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Shape {
    Conversion conversion;
    int planes;
    int bytesPerSample;  // of plane 0
    bool halvedChroma;
};

// Sizes about the vectors' widths (4 to 16 sums, 16 to 64 bytes), their tails and one pixel;
// the even ones for 4:2:0.
const int kSizes[] = {1, 2, 6, 15, 16, 17, 30, 34, 63, 64, 65, 66, 130, 258};

// The vector forms for every instruction set this processor runs give the reference's bytes,
// in every row and leave the padding after the rows alone.
TEST(FrameConversion, EveryTargetGivesTheScalarBytes) {
    const Shape shapes[] = {{Conversion::kJpegYuv444, 3, 1, false},
                            {Conversion::kBt709Yuv420, 3, 1, true},
                            {Conversion::kBgr0, 1, 4, false}};
    std::uint32_t state = 7;
    auto next = [&] {
        state = state * 1664525 + 1013904223;
        return static_cast<std::uint8_t>(state >> 24);
    };
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (const Shape& shape : shapes) {
            for (const int width : kSizes) {
                for (const int height : {1, 2, 3, 4, 7}) {
                    if (shape.halvedChroma && (width % 2 != 0 || height % 2 != 0)) {
                        continue;
                    }
                    SCOPED_TRACE(std::string(hwy::TargetName(target)) + " conversion " +
                                 std::to_string(static_cast<int>(shape.conversion)) + " " +
                                 std::to_string(width) + "x" + std::to_string(height));
                    // Extremes as well as noise: the clamps and the rounding at both ends.
                    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 3);
                    for (std::size_t i = 0; i < picture.size(); ++i) {
                        picture[i] = i % 7 == 0 ? 255 : i % 11 == 0 ? 0 : next();
                    }
                    std::vector<std::uint8_t> planes[2][3];
                    PlaneRows rows[2];
                    for (int form = 0; form < 2; ++form) {
                        for (int p = 0; p < shape.planes; ++p) {
                            const bool half = p > 0 && shape.halvedChroma;
                            const int w = half ? width / 2 : width, h = half ? height / 2 : height;
                            const std::ptrdiff_t stride = w * shape.bytesPerSample + 5;
                            planes[form][p].assign(static_cast<std::size_t>(stride) * h, 0x5a);
                            rows[form].data[p] = planes[form][p].data();
                            rows[form].stride[p] = stride;
                        }
                    }
                    ConvertPictureScalar(shape.conversion, picture.data(), width, height, rows[0]);
                    ConvertPicture(shape.conversion, picture.data(), width, height, rows[1]);
                    for (int p = 0; p < shape.planes; ++p) {
                        EXPECT_TRUE(planes[0][p] == planes[1][p]) << "plane " << p;
                    }
                }
            }
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
