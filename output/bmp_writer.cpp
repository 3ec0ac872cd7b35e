#include "output/bmp_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kHeaderBytes = 54;

void Put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::array<std::uint8_t, kHeaderBytes> MakeHeaders(int width, int height, std::uint32_t imageSize) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    h[0] = 'B';
    h[1] = 'M';
    Put32(&h[2], kHeaderBytes + imageSize);
    Put32(&h[10], kHeaderBytes);
    Put32(&h[14], 40);
    Put32(&h[18], static_cast<std::uint32_t>(width));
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

    bool Flush() {
        const std::uint8_t* at = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0 && ok_) {
            ssize_t n = ::write(fd_, at, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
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
    const auto headers = MakeHeaders(width, height, rowStride * static_cast<std::uint32_t>(height));
    FileWriter out(fd);
    bool ok = out.Append(headers.data(), headers.size());
    for (int y = 0; y < height && ok; ++y) {
        ok = out.Append(pixels + rowBytes * static_cast<std::size_t>(y), rowBytes) &&
             out.Append(padding, rowStride - rowBytes);
    }
    return ok && out.Flush() && ::fsync(fd) == 0;
}

// The file the new picture replaces: a symbolic link is followed, so the link stays.
std::string ResolveTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a file of a name no one else uses, with the umask's permissions for 0666.
int CreateTemporary(const std::string& directory, std::string& name) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory + "/.quilvane-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter++) + ".tmp";
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

std::uint64_t RowStride(int width) {
    return (static_cast<std::uint64_t>(width) * 3 + 3) / 4 * 4;
}

}  // namespace

std::uint64_t BitmapFileSize(int width, int height) {
    return kHeaderBytes + RowStride(width) * static_cast<std::uint64_t>(height);
}

bool WriteBitmapFile(const std::string& path, const std::uint8_t* pixels, int width, int height) {
    if (pixels == nullptr || width < 1 || height < 1 || path.empty()) {
        errno = EINVAL;
        return false;
    }
    if (BitmapFileSize(width, height) > UINT32_MAX) {
        errno = EFBIG;
        return false;
    }
    const std::uint64_t rowStride = RowStride(width);

    const std::string target = ResolveTarget(path);
    struct stat existing;
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;  // never replace a directory or a device by a picture
    }

    std::string temporary;
    int fd = CreateTemporary(DirectoryOf(target), temporary);
    if (fd < 0) {
        return false;
    }
    bool ok = WriteContents(fd, pixels, width, height, static_cast<std::uint32_t>(rowStride));
    if (ok && replacing) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
        if (ok && ::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
            // The owner only matters when saving over someone else's file: best effort.
        }
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int reason = errno;
        ::unlink(temporary.c_str());
        errno = reason;
    }
    return ok;
}
