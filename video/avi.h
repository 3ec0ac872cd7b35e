// The animation export's video writer: AVI-style calls and status codes over VideoWriter. Open,
// set the compression once, add frames, close; the file name's extension still picks the
// container (.avi, .mp4, .mkv), the compression options' handler whether the frames are
// compressed.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/output/write_status.h"

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b) << 8 |
           static_cast<std::uint8_t>(c) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

constexpr std::uint32_t streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr std::uint32_t kHandlerCompressed = MakeFourCC('i', 'v', '5', '0');
constexpr std::uint32_t kHandlerUncompressed = MakeFourCC('D', 'I', 'B', ' ');
constexpr std::uint32_t AVICOMPRESSF_VALID = 8;

// Status codes of the writer's operations.
constexpr std::uint32_t AVIERR_OK = 0;
constexpr std::uint32_t AVIERR_BADFORMAT = 0x80044066;  // frame header, size or rate refused
constexpr std::uint32_t AVIERR_BADPARAM = 0x8004406A;   // addFrame without header or pixels
constexpr std::uint32_t AVIERR_BADSIZE = 0x8004406B;    // a frame of another size than the first
constexpr std::uint32_t AVIERR_BADHANDLE = 0x8004406C;  // no state: closed or never opened
constexpr std::uint32_t AVIERR_FILEWRITE = 0x8004406E;
constexpr std::uint32_t AVIERR_FILEOPEN = 0x8004406F;
constexpr std::uint32_t AVIERR_COMPRESSOR = 0x80044070;    // compression after it was set
constexpr std::uint32_t AVIERR_NOCOMPRESSOR = 0x80044071;  // unknown handler, encoder missing
constexpr std::uint32_t AVIERR_NODATA = 0x80044073;        // close with no stream: nothing saved
constexpr std::uint32_t AVIERR_ERROR = 0x800440C7;         // an earlier call failed

// The frame format: 24-bit bottom-up rows, biSizeImage the pixel count (not bytes).
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// The handler decides the codec: kHandlerCompressed the container's compressed one,
// kHandlerUncompressed stored frames in an .avi. Quality and the other fields are kept for the
// dump; the codec's own settings serve. The writer frees both blocks once it compresses.
struct AVICOMPRESSOPTIONS {
    std::uint32_t fccType = 0;
    std::uint32_t fccHandler = 0;
    std::uint32_t dwKeyFrameEvery = 0;
    std::uint32_t dwQuality = 0;
    std::uint32_t dwBytesPerSecond = 0;
    std::uint32_t dwFlags = 0;
    std::vector<std::uint8_t> lpFormat;
    std::uint32_t cbFormat = 0;
    std::vector<std::uint8_t> lpParms;
    std::uint32_t cbParms = 0;
    std::uint32_t dwInterleaveEvery = 0;
};

// Thrown by the constructor when the file cannot be made; status() says why.
class AviOpenError : public std::runtime_error {
  public:
    explicit AviOpenError(WriteStatus status)
        : std::runtime_error(status.message), status_(std::move(status)) {}
    const WriteStatus& status() const { return status_; }

  private:
    WriteStatus status_;
};

struct AviState;

class Avi {
  public:
    // Prepares the file at path for a stream of rate / scale frames per second; the target is
    // replaced only by a successful close. Throws AviOpenError.
    Avi(const std::string& path, std::uint32_t scale, std::uint32_t rate);
    // Without close, the video is abandoned: nothing is left behind.
    ~Avi();
    Avi(const Avi&) = delete;
    Avi& operator=(const Avi&) = delete;

    // Before compression: the scene the video is made from, for the container's tag (.mkv and
    // .mp4; see VideoWriter::Start).
    void setMetadata(const std::string& text);
    // Before the first addFrame, once. Prints the options to the standard output.
    std::uint32_t compression(const BITMAPINFOHEADER* header, AVICOMPRESSOPTIONS* options);
    // pixels: red, green, blue, bottom row first; exchanged to blue, green, red in place.
    // Without compression set, the frames are stored uncompressed.
    std::uint32_t addFrame(std::uint8_t* pixels, const BITMAPINFOHEADER* header);
    // Finishes the file and puts it in place; the writer then has no state.
    std::uint32_t close();

    // Why the last failing call failed (its message for the user); success otherwise.
    const WriteStatus& status() const { return status_; }

  private:
    std::unique_ptr<AviState> state_;
    WriteStatus status_;
};
