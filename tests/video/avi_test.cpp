/*
 * Tests the AVI writer by making small videos in a scratch folder and reading them back. The
 * writer expects a fixed order of calls: construct it with a path, scale and rate, choose
 * compression before the first frame if it is wanted, add frames, then close. Besides the frames
 * themselves, the tests cover the codes for late calls and unsuitable input, and check that a
 * writer that fails or is abandoned leaves an earlier file as it was.
 */
#include "video/avi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/output/scratch_dir.h"
#include "tests/video/video_reader.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

BITMAPINFOHEADER FrameHeader(int width, int height) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biSizeImage = static_cast<std::uint32_t>(width * height);
    return h;
}

AVICOMPRESSOPTIONS Options(std::uint32_t handler) {
    AVICOMPRESSOPTIONS o;
    o.fccType = streamtypeVIDEO;
    o.fccHandler = handler;
    o.dwQuality = 8500;
    o.dwFlags = AVICOMPRESSF_VALID;
    // A parameter block for the writer to release; cbParms has to match its length.
    o.lpParms.assign(48, 0);
    o.cbParms = 48;
    return o;
}

// Red, green, blue pixels as the export hands them over; every byte different.
Bytes RgbFrame(int width, int height, int seed) {
    Bytes b(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Steps of 5 pass through 256 values before one repeats, and the seed moves the start:
        // seed 0 begins 1, 6, 11 and seed 1 begins 18, 23, 28.
        b[i] = static_cast<std::uint8_t>(i * 5 + seed * 17 + 1);
    }
    return b;
}

// Works on its own copy and exchanges the first and third byte of each pixel. The length must be a
// multiple of three.
Bytes Swapped(Bytes b) {
    for (std::size_t i = 0; i < b.size(); i += 3) {
        std::swap(b[i], b[i + 2]);
    }
    return b;
}

class AviWriter : public testing::Test {
  protected:
    ScratchDir dir;
    // Has to be declared after dir, because members are initialised in the order of their
    // declaration.
    const fs::path file = dir / "video.avi";
};

TEST_F(AviWriter, FramesWithoutCompressionAreStoredUncompressedAtTheStreamsRate) {
    struct Case {
        std::uint32_t scale, rate;
    };
    // Scale over rate is the duration of a frame in seconds: 1/24, 1001/30000 for about 29.97
    // frames a second, and 40/1000 for 25.
    for (const Case& c : {Case{1, 24}, Case{1001, 30000}, Case{40, 1000}}) {
        SCOPED_TRACE(std::to_string(c.scale) + "/" + std::to_string(c.rate));
        const BITMAPINFOHEADER header = FrameHeader(7, 3);
        std::vector<Bytes> written;
        {
            Avi avi(file.string(), c.scale, c.rate);
            for (int i = 0; i < 3; ++i) {
                Bytes frame = RgbFrame(7, 3, i);
                ASSERT_EQ(avi.addFrame(frame.data(), &header), AVIERR_OK);
                written.push_back(frame);  // exchanged in place: now blue, green, red
            }
            ASSERT_EQ(avi.close(), AVIERR_OK);
        }
        const ReadVideo v = ReadVideoFile(file.string());
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.codec, AV_CODEC_ID_RAWVIDEO);
        // Compares the values of the fractions, so 40/1000 read back as 1/25 still counts as
        // equal.
        EXPECT_EQ(av_cmp_q(v.timeBase, av_make_q(c.scale, c.rate)), 0);
        EXPECT_EQ(v.keyFrames, std::vector<bool>(3, true));
        ASSERT_EQ(v.frames.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(written[i], Swapped(RgbFrame(7, 3, i)));
            EXPECT_EQ(v.frames[i], written[i]) << "frame " << i;
        }
    }
}

TEST_F(AviWriter, TheCallersBufferIsExchangedAndThoseBytesAreWritten) {
    const BITMAPINFOHEADER header = FrameHeader(2, 1);
    Bytes pixels = {1, 2, 3, 4, 5, 6};
    Avi avi(file.string(), 1, 25);
    ASSERT_EQ(avi.addFrame(pixels.data(), &header), AVIERR_OK);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 6, 5, 4}));
    ASSERT_EQ(avi.close(), AVIERR_OK);
    const ReadVideo v = ReadVideoFile(file.string());
    ASSERT_EQ(v.frames.size(), 1u);
    EXPECT_EQ(v.frames[0], (Bytes{3, 2, 1, 6, 5, 4}));
}

TEST_F(AviWriter, TheCompressedHandlerGivesMotionJpegAndFreesTheOptionsBlocks) {
    const BITMAPINFOHEADER header = FrameHeader(16, 8);
    AVICOMPRESSOPTIONS options = Options(kHandlerCompressed);
    Avi avi(file.string(), 1, 24);
    // The call prints the options to standard output, so the capture has to start before it.
    testing::internal::CaptureStdout();
    ASSERT_EQ(avi.compression(&header, &options), AVIERR_OK);
    const std::string dump = testing::internal::GetCapturedStdout();
    // The text is matched exactly, spacing included, so a change to the printout has to be
    // repeated here.
    EXPECT_EQ(dump,
              "fccType:         1935960438\n"
              "fccHandler:      808810089\n"
              "dwKeyFrameEvery: 0\n"
              "dwQuality:       8500\n"
              "dwFlags          8\n"
              "dwBytesPerSecond 0\n"
              "cbFormat:        0\n"
              "cbParms:         48\n"
              "dwInterleaveEvery0\n"
              "Avi::compression after AVISaveOptionsFree\n");
    // Success releases the caller's parameter block and sets its size to zero.
    EXPECT_TRUE(options.lpParms.empty());
    EXPECT_EQ(options.cbParms, 0u);
    // Compression can be chosen once. This refusal does not break the writer, which still takes
    // the frame below.
    EXPECT_EQ(avi.compression(&header, &options), AVIERR_COMPRESSOR);
    Bytes frame(16 * 8 * 3, 200);
    ASSERT_EQ(avi.addFrame(frame.data(), &header), AVIERR_OK);
    ASSERT_EQ(avi.close(), AVIERR_OK);
    const ReadVideo v = ReadVideoFile(file.string());
    EXPECT_EQ(v.codec, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(v.frames.size(), 1u);
}

TEST_F(AviWriter, RefusalCodes) {
    const BITMAPINFOHEADER header = FrameHeader(4, 4);
    const BITMAPINFOHEADER other = FrameHeader(4, 2);
    Bytes frame(4 * 4 * 3);
    AVICOMPRESSOPTIONS raw = Options(kHandlerUncompressed);

    Avi avi(file.string(), 1, 24);
    // A missing header is refused without harm to the writer: the next call succeeds.
    EXPECT_EQ(avi.addFrame(frame.data(), nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(avi.addFrame(frame.data(), &header), AVIERR_OK);
    // Compression after the first frame changes nothing: the frames stay uncompressed.
    EXPECT_EQ(avi.compression(&header, &raw), AVIERR_COMPRESSOR);
    // A refused call leaves the caller's options as they were.
    EXPECT_EQ(raw.cbParms, 48u);
    // The first frame fixed the size at 4 by 4, so a 4 by 2 frame is refused and not written.
    EXPECT_EQ(avi.addFrame(frame.data(), &other), AVIERR_BADSIZE);
    EXPECT_EQ(avi.addFrame(frame.data(), &header), AVIERR_OK);
    EXPECT_EQ(avi.close(), AVIERR_OK);
    EXPECT_EQ(avi.addFrame(frame.data(), &header), AVIERR_BADHANDLE);
    EXPECT_EQ(avi.compression(&header, &raw), AVIERR_BADHANDLE);
    EXPECT_EQ(avi.close(), AVIERR_BADHANDLE);
    // Two of the calls above stored a frame; the refused ones added nothing.
    EXPECT_EQ(ReadVideoFile(file.string()).frames.size(), 2u);
}

TEST_F(AviWriter, AFailureIsOneWayAndLeavesTheOldFile) {
    struct Case {
        const char* name;
        std::uint32_t handler;
        BITMAPINFOHEADER header;
        std::uint32_t code;
    };
    BITMAPINFOHEADER topDown = FrameHeader(4, 4);
    // A negative height in a bitmap header means that the top row comes first.
    topDown.biHeight = -4;
    const Case cases[] = {
        {"odd.mp4", kHandlerCompressed, FrameHeader(5, 4), AVIERR_BADFORMAT},
        {"unknown.avi", MakeFourCC('c', 'v', 'i', 'd'), FrameHeader(4, 4), AVIERR_NOCOMPRESSOR},
        {"topdown.avi", kHandlerCompressed, topDown, AVIERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir / c.name;
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the writer starts.
        std::ofstream(target) << "saved before";
        AVICOMPRESSOPTIONS options = Options(c.handler);
        // Big enough for the largest header in the table, 5 by 4.
        Bytes frame(5 * 4 * 3);
        Avi avi(target.string(), 1, 24);
        testing::internal::CaptureStdout();
        EXPECT_EQ(avi.compression(&c.header, &options), c.code);
        testing::internal::GetCapturedStdout();
        EXPECT_NE(avi.status().message, "");
        // The first failure reports its own code; after that the writer answers with the general
        // error, even to close.
        EXPECT_EQ(avi.addFrame(frame.data(), &c.header), AVIERR_ERROR);
        EXPECT_EQ(avi.compression(&c.header, &options), AVIERR_ERROR);
        EXPECT_EQ(avi.close(), AVIERR_ERROR);
        EXPECT_EQ(ReadFile(target), "saved before");
        fs::remove(target);
    }
    // The targets were removed in the loop, so an empty folder means that no partial file was left
    // either.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(AviWriter, AFileThatCannotBeMadeThrowsWithTheReason) {
    try {
        // The parent folder does not exist, so the constructor itself must fail and there is no
        // object to ask for a status; the exception carries it.
        Avi avi((dir / "missing" / "a.avi").string(), 1, 24);
        FAIL() << "no exception";
    } catch (const AviOpenError& e) {
        EXPECT_EQ(e.status().code, WriteCode::CannotCreate);
        EXPECT_NE(std::string(e.what()), "");
    }
    // An extension the writer does not take is also refused on construction.
    EXPECT_THROW(Avi((dir / "video.mov").string(), 1, 24), AviOpenError);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(AviWriter, AWriterDeletedWithoutCloseLeavesNothing) {
    std::ofstream(file) << "saved before";
    const BITMAPINFOHEADER header = FrameHeader(4, 4);
    Bytes frame(4 * 4 * 3);
    {
        // The scope ends without close, so the destructor has to discard the frame already added.
        Avi avi(file.string(), 1, 24);
        ASSERT_EQ(avi.addFrame(frame.data(), &header), AVIERR_OK);
    }
    EXPECT_EQ(ReadFile(file), "saved before");
    // The folder holds the old file alone, with no partly written one beside it.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"video.avi"});
}

}  // namespace
