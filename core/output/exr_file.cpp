/*
 * Turns a picture's kept iteration values into an OpenEXR file in a FileReplacement's temporary.
 * The values are first rearranged in memory from bottom-up columns to top-down lines, then OpenEXR
 * writes them through a stream on the temporary's descriptor. The commit comes only after the
 * OpenEXR file object is closed and the stream shows no error; a return before that leaves the
 * existing file as it was.
 */
#include "core/output/exr_file.h"

#include <OpenEXR/IexBaseExc.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfOutputFile.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "core/engine/fractal.h"
#include "core/engine/iteration_values.h"
#include "core/engine/kernel.h"

namespace {

// The temporary's descriptor as OpenEXR's stream. A failed write is kept here as well as thrown:
// the file's closing writes its line offsets from a destructor, which swallows the throw.
class DescriptorStream final : public Imf::OStream {
  public:
    DescriptorStream(int fd, const std::string& name) : Imf::OStream(name.c_str()), fd_(fd) {}

    // Writes at position_ with pwrite, so seekp only stores a number and OpenEXR can go back to
    // fill in its line offsets. A short write goes on with the rest; after the first error every
    // later call throws without touching the file.
    void write(const char c[], int n) override {
        while (n > 0 && error_ == 0) {
            const ssize_t written =
                ::pwrite(fd_, c, static_cast<std::size_t>(n), static_cast<off_t>(position_));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                error_ = written == 0 ? EIO : errno;
                break;
            }
            c += written;
            n -= static_cast<int>(written);
            position_ += static_cast<std::uint64_t>(written);
        }
        if (error_ != 0) {
            throw Iex::BaseExc("write failed");
        }
    }
    std::uint64_t tellp() override { return position_; }
    void seekp(std::uint64_t position) override { position_ = position; }

    int error() const { return error_; }

  private:
    int fd_;
    std::uint64_t position_ = 0;
    int error_ = 0;
};

}  // namespace

WriteStatus WriteValuesExr(FileReplacement& file, const CFractal& renderer) {
    if (!file.ok()) {
        return file.status();
    }
    const IterationValues* values = renderer.CompleteValues();
    if (values == nullptr) {
        return WriteStatus::Failed(WriteCode::Refused, file.path(),
                                   "the picture's iteration values were not kept");
    }
    const int width = renderer.width, height = renderer.height;
    const bool smooth =
        KernelSetup(renderer.iterations, renderer.exponent, renderer.smoothColoring != 0).smooth;
    DescriptorStream stream(file.descriptor(), file.path());
    try {
        const std::size_t count = static_cast<std::size_t>(width) * height;
        std::vector<std::uint32_t> n(count);
        std::vector<float> nf(smooth ? count : 0);
        for (int x = 0; x < width; ++x) {
            const double* column = values->Column(x);
            for (int y = 0; y < height; ++y) {
                // Row y counts from the bottom, lines from the top: with width 3 and height 4, x =
                // 1, y = 0 lands at 3 * 3 + 1 = 10, in the last line.
                const std::size_t at = static_cast<std::size_t>(height - 1 - y) * width + x;
                const ExrSample sample = ExrSampleOf(column[y]);
                n[at] = sample.n;
                if (smooth) {
                    nf[at] = sample.nf;
                }
            }
        }
        Imf::Header header(width, height);
        header.compression() = Imf::ZIP_COMPRESSION;
        header.channels().insert("N", Imf::Channel(Imf::UINT));
        Imf::FrameBuffer frame;
        // Strides are in bytes, pixel to pixel and line to line. The data window starts at 0,0, so
        // the base is the first sample itself.
        frame.insert("N", Imf::Slice(Imf::UINT, reinterpret_cast<char*>(n.data()),
                                     sizeof(std::uint32_t), sizeof(std::uint32_t) * width));
        if (smooth) {
            header.channels().insert("NF", Imf::Channel(Imf::FLOAT));
            frame.insert("NF", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(nf.data()),
                                          sizeof(float), sizeof(float) * width));
        }
        // The header must hold its channels by now. The destructor, at the end of this block,
        // still writes through stream, which therefore has to be declared outside it.
        Imf::OutputFile out(stream, header);
        out.setFrameBuffer(frame);
        out.writePixels(height);
    } catch (const std::bad_alloc&) {
        return WriteStatus::Failed(WriteCode::CannotWrite, file.path(), "not enough memory");
    } catch (const std::exception& e) {
        // A failed write is reported below with its errno, which says more than the text thrown.
        if (stream.error() == 0) {
            return WriteStatus::Failed(WriteCode::CannotWrite, file.path(), e.what());
        }
    }
    // Also catches a failure while closing, which raises no exception here; a commit would then
    // put an incomplete file in place of the old one.
    if (stream.error() != 0) {
        return WriteStatus::FromErrno(WriteCode::CannotWrite, file.path(), stream.error());
    }
    return file.Commit();
}
