#include "core/common/pixel_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

// Small pictures come from new[], large ones from a mapping of their own: both zeroed, both
// the full size, both freed as they came.
TEST(PixelBuffer, EverySizeIsZeroedWritableAndFreedAsItCame) {
    const struct {
        int width, height;
    } sizes[] = {{0, 0}, {1, 1}, {640, 512}, {1182, 1182}, {1183, 1182}, {2560, 2048}, {4000, 701}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        PixelBuffer picture(s.width, s.height);
        const std::size_t n = picture.byteCount();
        ASSERT_EQ(n, static_cast<std::size_t>(s.width) * s.height * 3);
        ASSERT_TRUE(
            std::all_of(picture.data(), picture.data() + n, [](std::uint8_t b) { return b == 0; }));
        if (n > 0) {
            picture.data()[0] = 1;
            picture.data()[n - 1] = 2;
        }
        PixelBuffer moved = std::move(picture);
        if (n > 0) {
            EXPECT_EQ(moved.data()[0], 1);
            EXPECT_EQ(moved.data()[n - 1], 2);
        }
    }
}
