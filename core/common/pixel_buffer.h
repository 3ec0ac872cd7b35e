// A 24-bit picture: 3 bytes a pixel in blue, green, red order, rows without padding, row 0 at
// the bottom. Pixel (x, y) starts at byte (y * width + x) * 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Frees a picture the way it was allocated.
struct PixelBufferRelease {
    void* mapping = nullptr;  // null: from new[]
    std::size_t mappedBytes = 0;
    void operator()(std::uint8_t* p) const;
};

class PixelBuffer {
  public:
    PixelBuffer() = default;
    // Zeroed. Throws std::bad_alloc when the picture cannot be allocated (also for sizes whose
    // byte count does not fit).
    PixelBuffer(int width, int height)
        : width_(width), height_(height), bytes_(Allocate(ByteCount(width, height))) {}

    static std::size_t ByteCount(int width, int height) {
        if (width < 0 || height < 0) {
            throw std::bad_alloc();
        }
        std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
        if (h != 0 && w > SIZE_MAX / 3 / h) {
            throw std::bad_alloc();
        }
        return w * h * 3;
    }

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t byteCount() const {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
    }
    explicit operator bool() const { return bytes_ != nullptr; }

  private:
    using Bytes = std::unique_ptr<std::uint8_t[], PixelBufferRelease>;
    static Bytes Allocate(std::size_t n);

    int width_ = 0;
    int height_ = 0;
    Bytes bytes_;
};
