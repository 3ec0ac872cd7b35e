#include "core/output/bmp_writer.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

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

// Hands pieces of memory to the file with writev, straight from where they lie: the picture
// is never copied on its way. Pieces that follow each other in memory (rows without padding)
// go as one. Every few MiB written, the system is asked to start putting them on the disk, so
// that the replacement's sync, which still decides, finds most of the file there already
// (writing and syncing 15 MiB on ext4: 11 ms -> 7.5 ms), and the bytes more than kWaitBehind
// before are waited for: the progress follows the disk, but a file within kWaitBehind is never
// held up by the disk before its sync (15 MiB: 7.5 ms -> 5.5 ms, the disk busy while the
// rest is written).
class FileWriter {
  public:
    FileWriter(int fd, std::uint64_t total, const WriteProgress& progress)
        : fd_(fd), total_(total), progress_(progress) {}

    bool Append(const std::uint8_t* bytes, std::size_t count) {
        if (count == 0) {
            return ok_;
        }
        pending_ += count;
        iovec* last = count_ > 0 ? &pieces_[count_ - 1] : nullptr;
        if (last != nullptr &&
            static_cast<const std::uint8_t*>(last->iov_base) + last->iov_len == bytes) {
            last->iov_len += count;
        } else {
            pieces_[count_++] = {const_cast<std::uint8_t*>(bytes), count};
        }
        return count_ < kMaxPieces && pending_ < kWriteBackEvery ? ok_ : Flush();
    }

    bool Flush() {
        iovec* at = pieces_;
        int left = count_;
        while (left > 0 && ok_) {
            const ssize_t n = ::writev(fd_, at, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                errno = n == 0 ? EIO : errno;
                ok_ = false;
                break;
            }
            // Past the pieces written, into the one written in part.
            std::size_t done = static_cast<std::size_t>(n);
            while (left > 0 && done >= at->iov_len) {
                done -= at->iov_len;
                ++at;
                --left;
            }
            if (left > 0) {
                at->iov_base = static_cast<std::uint8_t*>(at->iov_base) + done;
                at->iov_len -= done;
            }
        }
        if (ok_ && pending_ > 0) {
            // Hints: whatever they find wrong, the sync finds again. The bytes before these are
            // waited for, so that the progress follows the disk rather than the cache, and the
            // sync at the end has little left to do.
            ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(pending_),
                              SYNC_FILE_RANGE_WRITE);
            if (written_ > kWaitBehind) {
                ::sync_file_range(fd_, 0, static_cast<off_t>(written_ - kWaitBehind),
                                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                      SYNC_FILE_RANGE_WAIT_AFTER);
            }
            written_ += pending_;
            Report();
        }
        count_ = 0;
        pending_ = 0;
        return ok_;
    }

    // The percent written so far, to the progress when it has grown.
    void Report() {
        const int percent = total_ > 0 ? static_cast<int>(written_ * 100 / total_) : 100;
        if (progress_ && percent > reported_) {
            reported_ = percent;
            progress_(percent);
        }
    }

  private:
    static constexpr int kMaxPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;
    static constexpr std::size_t kWriteBackEvery = std::size_t{4} << 20;
    static constexpr std::size_t kWaitBehind = std::size_t{16} << 20;
    int fd_;
    bool ok_ = true;
    iovec pieces_[kMaxPieces];
    int count_ = 0;
    std::size_t pending_ = 0;  // bytes in the pieces
    std::size_t written_ = 0;  // before them
    std::uint64_t total_;
    const WriteProgress& progress_;
    int reported_ = -1;
};

bool WriteContents(int fd, const std::uint8_t* pixels, int width, int height,
                   std::uint32_t rowStride, const WriteProgress& progress) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    static const std::uint8_t padding[3] = {0, 0, 0};
    const std::uint32_t imageSize = rowStride * static_cast<std::uint32_t>(height);
    const auto headers = MakeHeaders(width, height, imageSize);
    FileWriter out(fd, headers.size() + std::uint64_t{imageSize}, progress);
    out.Report();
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
    if (width > INT_MAX || height > INT_MAX ||
        BitmapFileSize(static_cast<int>(width), static_cast<int>(height)) > UINT32_MAX) {
        return "a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture is too large for a BMP file (4 GiB at most)";
    }
    return "";
}

WriteStatus WriteBitmap(FileReplacement& file, const std::uint8_t* pixels, int width, int height,
                        const WriteProgress& progress) {
    if (!file.ok()) {
        return file.status();
    }
    if (WriteStatus refused = CheckPicture(file.path(), pixels, width, height); !refused.ok()) {
        return refused;
    }
    if (!WriteContents(file.descriptor(), pixels, width, height,
                       static_cast<std::uint32_t>(RowStride(width)), progress)) {
        return WriteStatus::FromErrno(WriteCode::CannotWrite, file.path(), errno);
    }
    return file.Commit();
}

WriteStatus WriteBitmapFile(const std::string& path, const std::uint8_t* pixels, int width,
                            int height, const WriteProgress& progress) {
    // Refused before anything is created.
    if (WriteStatus refused = CheckPicture(path, pixels, width, height); !refused.ok()) {
        return refused;
    }
    FileReplacement file(path);
    return WriteBitmap(file, pixels, width, height, progress);
}
