/*
 * Writes a video file through a VideoWriter and answers with AVI-style codes. The constructor
 * creates the file; the first header given to compression() or addFrame() fixes the frame format,
 * the encoder starts once, frames follow, and close() finishes the file and drops the state.
 * Calling compression() is optional but has to come before the first frame, because addFrame()
 * otherwise starts an uncompressed encoder by itself. A failure of the format, the encoder or the
 * writer is remembered, so later calls do no more work, while status_ keeps the detail.
 */
#include "video/avi.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "video/video_writer.h"

struct AviState {
    VideoWriter file;
    std::string path;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    bool stream = false;            // the frame format is known
    BITMAPINFOHEADER format;        // of the stream, from the first header
    bool compressedStream = false;  // the encoder runs
    std::int32_t frameIndex = 0;
    bool failed = false;
    std::string metadata;  // for the container's tag
};

namespace {

// What the writer refuses before writing anything is the stream's format.
std::uint32_t AviCode(WriteCode code) {
    switch (code) {
        case WriteCode::Ok:
            return AVIERR_OK;
        case WriteCode::Refused:
            return AVIERR_BADFORMAT;
        case WriteCode::CannotCreate:
            return AVIERR_FILEOPEN;
        case WriteCode::CannotWrite:
            return AVIERR_FILEWRITE;
        case WriteCode::EncoderError:
            return AVIERR_NOCOMPRESSOR;
    }
    return AVIERR_ERROR;
}

bool IsFrameFormat(const BITMAPINFOHEADER& h) {
    // biSizeImage counts pixels here, not bytes: 640 x 480 needs 307200. The sides are checked to
    // be positive before the product, which is taken in 64 bits so that large ones cannot wrap.
    return h.biSize == 40 && h.biWidth > 0 && h.biHeight > 0 && h.biPlanes == 1 &&
           h.biBitCount == 24 && h.biCompression == 0 &&
           h.biSizeImage == static_cast<std::uint64_t>(h.biWidth) * h.biHeight;
}

bool SameSize(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b) {
    return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biSizeImage == b.biSizeImage;
}

void PrintOptions(const AVICOMPRESSOPTIONS& o) {
    // Values are shown as signed: 0xFFFFFFFF prints as -1.
    auto d = [](std::uint32_t v) { return static_cast<int>(v); };
    std::printf("fccType:         %d\n", d(o.fccType));
    std::printf("fccHandler:      %d\n", d(o.fccHandler));
    std::printf("dwKeyFrameEvery: %d\n", d(o.dwKeyFrameEvery));
    std::printf("dwQuality:       %d\n", d(o.dwQuality));
    std::printf("dwFlags          %d\n", d(o.dwFlags));
    std::printf("dwBytesPerSecond %d\n", d(o.dwBytesPerSecond));
    std::printf("cbFormat:        %d\n", d(o.cbFormat));
    std::printf("cbParms:         %d\n", d(o.cbParms));
    std::printf("dwInterleaveEvery%d\n", d(o.dwInterleaveEvery));
}

void FreeOptions(AVICOMPRESSOPTIONS& o) {
    o.lpFormat = {};
    o.cbFormat = 0;
    o.lpParms = {};
    o.cbParms = 0;
}

}  // namespace

Avi::Avi(const std::string& path, std::uint32_t scale, std::uint32_t rate)
    : state_(std::make_unique<AviState>()) {
    const WriteStatus created = state_->file.Create(path);
    // Throwing leaves no object behind, so an Avi that exists began with a created file.
    if (!created.ok()) {
        throw AviOpenError(created);
    }
    state_->path = path;
    state_->scale = scale;
    state_->rate = rate;
}

// Defined here, where AviState is complete, as deleting it through the unique_ptr requires.
Avi::~Avi() = default;

void Avi::setMetadata(const std::string& text) {
    // The text has to be set before the encoder starts, since StartCompressing hands it over at
    // that point.
    state_->metadata = text;
}

namespace {

// The stream takes its format from the first header it sees.
std::uint32_t CreateStream(AviState& s, const BITMAPINFOHEADER& header, WriteStatus& status) {
    if (!IsFrameFormat(header)) {
        s.failed = true;
        status = WriteStatus::Failed(WriteCode::Refused, s.path,
                                     "the frames are not 24-bit bottom-up pictures");
        return AVIERR_BADFORMAT;
    }
    s.format = header;
    s.stream = true;
    return AVIERR_OK;
}

std::uint32_t StartCompressing(AviState& s, bool uncompressed, WriteStatus& status) {
    VideoFormat format;
    format.width = s.format.biWidth;
    format.height = s.format.biHeight;
    // The frame rate is rate / scale, so 30000 and 1001 give about 29.97 frames a second. Values
    // above INT32_MAX are cut to it, as the cast to int would turn them negative.
    format.rate = {static_cast<int>(std::min<std::uint32_t>(s.rate, INT32_MAX)),
                   static_cast<int>(std::min<std::uint32_t>(s.scale, INT32_MAX))};
    VideoCodecForPath(s.path, uncompressed, format.codec);  // Create accepted the name
    status = s.file.Start(format, s.metadata);
    if (!status.ok()) {
        s.failed = true;
        return AviCode(status.code);
    }
    s.compressedStream = true;
    return AVIERR_OK;
}

}  // namespace

std::uint32_t Avi::compression(const BITMAPINFOHEADER* header, AVICOMPRESSOPTIONS* options) {
    if (!state_) {
        return AVIERR_BADHANDLE;
    }
    AviState& s = *state_;
    if (s.failed) {
        return AVIERR_ERROR;
    }
    // Also the answer after a first addFrame(), which has already started the encoder; the video
    // itself stays usable.
    if (s.compressedStream) {
        return AVIERR_COMPRESSOR;
    }
    if (header == nullptr || options == nullptr) {
        return AVIERR_BADPARAM;
    }
    if (!s.stream) {
        const std::uint32_t code = CreateStream(s, *header, status_);
        if (code != AVIERR_OK) {
            return code;
        }
    }
    PrintOptions(*options);
    const bool uncompressed = options->fccHandler == kHandlerUncompressed;
    // An unknown handler fails the whole video, not just this call: addFrame() will then refuse
    // frames too.
    if (!uncompressed && options->fccHandler != kHandlerCompressed) {
        s.failed = true;
        status_ = WriteStatus::Failed(WriteCode::EncoderError, s.path,
                                      "the video compression is unknown");
        return AVIERR_NOCOMPRESSOR;
    }
    const std::uint32_t code = StartCompressing(s, uncompressed, status_);
    if (code != AVIERR_OK) {
        return code;  // the options' blocks stay the caller's
    }
    FreeOptions(*options);
    std::printf("Avi::compression after AVISaveOptionsFree\n");
    return AVIERR_OK;
}

std::uint32_t Avi::addFrame(std::uint8_t* pixels, const BITMAPINFOHEADER* header) {
    if (!state_) {
        return AVIERR_BADHANDLE;
    }
    AviState& s = *state_;
    if (header == nullptr || pixels == nullptr) {
        return AVIERR_BADPARAM;
    }
    if (s.failed) {
        return AVIERR_ERROR;
    }
    if (!s.stream) {
        const std::uint32_t code = CreateStream(s, *header, status_);
        if (code != AVIERR_OK) {
            return code;
        }
    }
    // A wrong size rejects only this frame: failed stays unset, and a frame of the right size may
    // follow.
    if (!SameSize(*header, s.format)) {
        return AVIERR_BADSIZE;  // its bytes may not even be there
    }
    if (!s.compressedStream) {
        const std::uint32_t code = StartCompressing(s, true, status_);
        if (code != AVIERR_OK) {
            return code;
        }
    }
    // Three bytes for each pixel, with no padding between rows: 640 x 480 gives 921600.
    const std::size_t bytes = static_cast<std::size_t>(header->biSizeImage) * 3;
    for (std::size_t i = 0; i < bytes; i += 3) {
        // Turns blue-green-red into red-green-blue in the caller's own buffer: 10, 20, 30 becomes
        // 30, 20, 10. The bytes stay swapped after the return, so the buffer must be refilled
        // before it is passed again.
        std::swap(pixels[i], pixels[i + 2]);
    }
    status_ = s.file.AddFrame(pixels);
    if (!status_.ok()) {
        s.failed = true;
        return AviCode(status_.code);
    }
    ++s.frameIndex;
    return AVIERR_OK;
}

std::uint32_t Avi::close() {
    if (!state_) {
        return AVIERR_BADHANDLE;
    }
    std::uint32_t code = AVIERR_OK;
    // status_ is left alone here, as it still holds the reason recorded when the failure happened.
    if (state_->failed) {
        code = AVIERR_ERROR;
    } else if (!state_->compressedStream) {
        status_ = WriteStatus::Failed(WriteCode::Refused, state_->path, "the video has no frames");
        code = AVIERR_NODATA;
    } else {
        status_ = state_->file.Finish();
        code = AviCode(status_.code);
    }
    // From here on compression(), addFrame() and a second close() answer AVIERR_BADHANDLE.
    state_.reset();  // an unfinished video goes with it
    return code;
}
