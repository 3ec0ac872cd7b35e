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
    bool fromCalloc = false;
    void operator()(std::uint8_t* p) const {
        if (fromCalloc) {
            std::free(p);
        } else {
            delete[] p;
        }
    }
};

class PixelBuffer {
  public:
    PixelBuffer() = default;
    // Zeroed. Throws std::bad_alloc when the picture cannot be allocated (also for sizes whose
    // byte count does not fit).
    PixelBuffer(int width, int height) : width_(width), height_(height) {
        const std::size_t n = ByteCount(width, height);
        if (n >= kFreshPagesFrom) {
            // Fresh zero pages from the system, instead of one thread writing zeros over the
            // whole picture before the workers start (a quarter of a 16000 x 16000 render).
            bytes_ = Bytes(static_cast<std::uint8_t*>(std::calloc(n, 1)), Release{true});
            if (!bytes_) {
                throw std::bad_alloc();
            }
        } else {
            bytes_ = Bytes(new std::uint8_t[n](), Release{false});
        }
    }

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
    // Below this the zeros cost nothing worth a second way of allocating.
    static constexpr std::size_t kFreshPagesFrom = std::size_t{16} << 20;

    using Bytes = std::unique_ptr<std::uint8_t[], PixelBufferRelease>;
    using Release = PixelBufferRelease;

    int width_ = 0;
    int height_ = 0;
    Bytes bytes_;
};
