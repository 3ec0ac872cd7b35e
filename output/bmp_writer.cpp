/*
 * Writes a picture as a BMP file by streaming a 54-byte header and then the padded rows through a
 * 64 KiB buffer to a file descriptor. Size and null checks run before any byte is written, and the
 * 32-bit arithmetic further on relies on them. A failed write is remembered in the buffer's state
 * and ends the row loop, and errno carries the cause up to the returned status. The replacement is
 * committed only after the last flush has succeeded.
 */
#include "output/bmp_writer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <vector>

namespace {

constexpr std::uint32_t kHeaderBytes = 54;

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Shifting out the low byte first gives the little-endian order BMP requires, whatever the host's
// byte order.
void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// For 3 x 2 pixels a row of 9 bytes is padded to 12, so imageSize is 24 and the file length field
// holds 78.
std::array<std::uint8_t, kHeaderBytes> MakeHeaders(int width, int height, std::uint32_t imageSize) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    h[0] = 'B';
    h[1] = 'M';
    Put32(&h[2], kHeaderBytes + imageSize);
    Put32(&h[10], kHeaderBytes);
    Put32(&h[14], 40);
    Put32(&h[18], static_cast<std::uint32_t>(width));
    // A positive height declares bottom-up rows, which is why the pixel rows can be written in
    // their given order.
    Put32(&h[22], static_cast<std::uint32_t>(height));
    Put16(&h[26], 1);
    Put16(&h[28], 24);
    Put32(&h[34], imageSize);
    return h;  // compression, resolutions and colour counts stay 0
}

// Collects small pieces and hands them to the file in large writes.
class FileWriter {
  public:
    explicit FileWriter(int fd) : fd_(fd) { buffer_.reserve(kCapacity); }

    // A full buffer is flushed at once, so there is room for at least one byte on each pass and
    // the loop advances. Bytes short of a full buffer stay here until Flush is called.
    bool Append(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0 && ok_) {
            std::size_t room = kCapacity - buffer_.size();
            std::size_t n = count < room ? count : room;
            buffer_.insert(buffer_.end(), bytes, bytes + n);
            bytes += n;
            count -= n;
            if (buffer_.size() == kCapacity) {
                Flush();
            }
        }
        return ok_;
    }

    // write may accept only part of the data, so the loop resumes after the bytes taken. Once ok_
    // is false it stays so, and later calls write nothing.
    bool Flush() {
        const std::uint8_t* at = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0 && ok_) {
            ssize_t n = ::write(fd_, at, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write of zero bytes sets no errno, so one is supplied for the status built
                // from it.
                errno = n == 0 ? EIO : errno;
                ok_ = false;
                break;
            }
            at += n;
            left -= static_cast<std::size_t>(n);
        }
        buffer_.clear();
        return ok_;
    }

  private:
    static constexpr std::size_t kCapacity = 1 << 16;
    int fd_;
    bool ok_ = true;
    std::vector<std::uint8_t> buffer_;
};

bool WriteContents(int fd, const std::uint8_t* pixels, int width, int height,
                   std::uint32_t rowStride) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const std::uint8_t padding[3] = {0, 0, 0};
    // This 32-bit product cannot wrap, because CheckPicture has already limited the whole file to
    // UINT32_MAX bytes.
    const auto headers = MakeHeaders(width, height, rowStride * static_cast<std::uint32_t>(height));
    FileWriter out(fd);
    bool ok = out.Append(headers.data(), headers.size());
    for (int y = 0; y < height && ok; ++y) {
        ok = out.Append(pixels + rowBytes * static_cast<std::size_t>(y), rowBytes) &&
             out.Append(padding, rowStride - rowBytes);
    }
    return ok && out.Flush();  // the replacement syncs
}

std::uint64_t RowStride(int width) {
    return (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
}

WriteStatus CheckPicture(const std::string& path, const std::uint8_t* pixels, int width,
                         int height) {
    std::string problem = BitmapSizeProblem(width, height);
    if (problem.empty() && pixels == nullptr) {
        problem = "no picture to write";
    }
    return problem.empty() ? WriteStatus{} : WriteStatus::Failed(WriteCode::Refused, path, problem);
}

}  // namespace

std::uint64_t BitmapFileSize(int width, int height) {
    return kHeaderBytes + RowStride(width) * static_cast<std::uint64_t>(height);
}

std::string BitmapSizeProblem(long long width, long long height) {
    if (width < 1 || height < 1) {
        return "a picture needs at least one pixel";
    }
    // The INT_MAX tests must come first: they make the casts to int lossless and keep the 64-bit
    // size product from overflowing.
    if (width > INT_MAX || height > INT_MAX ||
        BitmapFileSize(static_cast<int>(width), static_cast<int>(height)) > UINT32_MAX) {
        return "a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture is too large for a BMP file (4 GiB at most)";
    }
    return "";
}

WriteStatus WriteBitmap(FileReplacement& file, const std::uint8_t* pixels, int width, int height) {
    if (!file.ok()) {
        return file.status();
    }
    // Checked here too, since a caller may pass in its own replacement without going through
    // WriteBitmapFile.
    if (WriteStatus refused = CheckPicture(file.path(), pixels, width, height); !refused.ok()) {
        return refused;
    }
    if (!WriteContents(file.descriptor(), pixels, width, height,
                       static_cast<std::uint32_t>(RowStride(width)))) {
        return WriteStatus::FromErrno(WriteCode::CannotWrite, file.path(), errno);
    }
    return file.Commit();
}

WriteStatus WriteBitmapFile(const std::string& path, const std::uint8_t* pixels, int width,
                            int height) {
    // Refused before anything is created.
    if (WriteStatus refused = CheckPicture(path, pixels, width, height); !refused.ok()) {
        return refused;
    }
    FileReplacement file(path);
    return WriteBitmap(file, pixels, width, height);
}
