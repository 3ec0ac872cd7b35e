/*
 * Encodes a picture and its scene text with libpng into a FileReplacement, and reads that text
 * back without decoding pixels. One PngIo record on the caller's stack links each call with the
 * libpng callbacks: they take the descriptor and the progress from it and leave the error in it.
 * An error jumps back into EncodeRows or ScanText, which return false, and the caller then frees
 * libpng's structures and words the failure. Only a complete encoding reaches Commit.
 */
#include "core/output/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr long long kPngMaxSide = 0x7fffffff;

// libpng reports errors by longjmp: the calls that may jump are kept in functions whose frames
// hold nothing with a destructor, and what the handlers learn is left in this record.
struct PngIo {
    // The defaults suit reading, where only message is used: height 1 keeps the percent's division
    // defined, and shown starts below any percent.
    int fd = -1;
    int writeErrno = 0;      // a failed write(2): its errno
    char message[200] = "";  // libpng's own text of the error
    const std::function<void(int)>* progress = nullptr;
    int height = 1;
    int shown = -1;
};

// After each row: the percent of rows written, when it grows.
void OnRowWritten(png_structp png, png_uint_32 row, int) {
    // The product is made in 64 bits, as 100 times a row number would overflow an int past some 21
    // million rows. Row 256 of 512 gives 50; rows that leave the percent as it was report nothing.
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    const int percent = static_cast<int>(100 * static_cast<long long>(row) / io->height);
    if (io->progress != nullptr && *io->progress && percent > io->shown) {
        io->shown = percent;
        (*io->progress)(percent);
    }
}

// libpng requires that an error handler does not return, hence the jump. The text is copied first,
// cut to 199 characters if longer, because WritePng and ReadPngScene read it after the jump.
void OnPngError(png_structp png, png_const_charp text) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    std::snprintf(io->message, sizeof io->message, "%s", text);
    png_longjmp(png, 1);
}

// Kept empty on purpose: without a handler libpng prints its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

void WriteToFd(png_structp png, png_bytep data, png_size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    while (length > 0) {
        const ssize_t n = ::write(io->fd, data, length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Set before png_error, which does not come back. A write of 0 bytes leaves no errno,
            // so EIO is used and WritePng still sees a value other than 0.
            io->writeErrno = n == 0 ? EIO : errno;
            png_error(png, "write failed");
        }
        data += n;
        length -= static_cast<png_size_t>(n);
    }
}

// Nothing is buffered here. The function must exist all the same, since libpng's default flush
// would take the PngIo pointer for a FILE.
void FlushFd(png_structp) {}

// Rows top first: the picture's last row is the PNG's first.
bool EncodeRows(png_structp png, png_infop info, PngIo& io, png_bytepp rows, int width, int height,
                png_textp text, int textCount) {
    // setjmp returns 0 at first and 1 after a jump. The jump needs this frame alive, so the libpng
    // calls that can fail belong below this line and not in the caller.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &io, WriteToFd, FlushFd);
    png_set_write_status_fn(png, OnRowWritten);
    // Has to come before png_set_IHDR, which otherwise refuses a side of more than 1000000 pixels,
    // libpng's default limit.
    png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (textCount > 0) {
        png_set_text(png, info, text, textCount);
    }
    // The fastest deflate and no row filter: on our pictures (bands of few colours, repeated) it
    // wrote a 1280 x 1024 deep frame in 48 ms where the defaults took 242, and the files came
    // out 25 % smaller to 10 % larger, smooth colouring and blur the larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The pixels lie in memory as blue, green, red and PNG stores red first, so libpng swaps them
    // while writing.
    png_set_bgr(png);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

bool ScanText(png_structp png, png_infop info, png_textp* text, int* count) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // The writer puts the scene before the pixels, so the chunks up to them are enough.
    png_read_info(png, info);
    *count = png_get_text(png, info, text, nullptr);
    return true;
}

}  // namespace

std::string PngSizeProblem(long long width, long long height) {
    if (width < 1 || height < 1) {
        return "a PNG picture needs at least one pixel";
    }
    if (width > kPngMaxSide || height > kPngMaxSide) {
        return "a " + std::to_string(width) + "x" + std::to_string(height) +
               " picture is too large for a PNG file (2147483647 pixels a side at most)";
    }
    return "";
}

WriteStatus WritePng(FileReplacement& file, const std::uint8_t* pixels, int width, int height,
                     std::string_view scene, const std::function<void(int percent)>& progress) {
    if (!file.ok()) {
        return file.status();
    }
    if (std::string problem = PngSizeProblem(width, height); !problem.empty()) {
        return WriteStatus::Failed(WriteCode::Refused, file.path(), problem);
    }
    // Rows follow each other without padding, 3 bytes a pixel. For a height of 3, rows[0] points
    // at pixels + 2 * stride and rows[2] at pixels, which turns the picture over without copying
    // it.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(pixels + static_cast<std::size_t>(height - 1 - y) * stride);
    }
    std::string keyword = kPngSceneKeyword;
    std::string sceneText(scene);
    png_text text{};
    text.compression = PNG_ITXT_COMPRESSION_zTXt;
    text.key = keyword.data();
    text.text = sceneText.data();
    text.itxt_length = sceneText.size();
    text.lang = nullptr;
    text.lang_key = nullptr;

    PngIo io;
    io.fd = file.descriptor();
    io.progress = &progress;
    io.height = height;
    if (progress) {
        progress(0);
        io.shown = 0;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // When either structure could not be made, EncodeRows is not called and both records of an
    // error stay empty, which is reported below as lack of memory.
    const bool encoded = info != nullptr && EncodeRows(png, info, io, rows.data(), width, height,
                                                       &text, scene.empty() ? 0 : 1);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (!encoded) {
        // The system's errno says more than the "write failed" that WriteToFd hands to libpng, so
        // it is looked at first.
        if (io.writeErrno != 0) {
            return WriteStatus::FromErrno(WriteCode::CannotWrite, file.path(), io.writeErrno);
        }
        return WriteStatus::Failed(WriteCode::CannotWrite, file.path(),
                                   io.message[0] != '\0' ? io.message : "out of memory");
    }
    return file.Commit();
}

PngScene ReadPngScene(const std::string& path) {
    PngScene result;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        result.problem = "Cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    png_byte signature[8] = {};
    if (std::fread(signature, 1, sizeof signature, in.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        result.problem = path + " is not a PNG file";
        return result;
    }
    PngIo io;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnPngError, OnPngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    png_textp text = nullptr;
    int count = 0;
    bool read = false;
    if (info != nullptr) {
        png_init_io(png, in.get());
        // The signature has already been read from the stream; libpng must be told, or it would
        // look for it in the bytes that follow.
        png_set_sig_bytes(png, sizeof signature);
        read = ScanText(png, info, &text, &count);
    }
    if (read) {
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(text[i].key, kPngSceneKeyword) == 0) {
                // libpng keeps the length of an iTXt text in itxt_length and that of the older
                // text chunks in text_length. The first chunk with the keyword wins.
                const std::size_t length = text[i].compression >= PNG_ITXT_COMPRESSION_NONE
                                               ? text[i].itxt_length
                                               : text[i].text_length;
                // Copies the text, which belongs to info and goes with it in
                // png_destroy_read_struct below.
                result.scene.emplace(text[i].text, length);
                break;
            }
        }
    } else {
        result.problem = path + " is a damaged PNG file (" +
                         (io.message[0] != '\0' ? std::string(io.message) : "out of memory") + ")";
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return result;
}
