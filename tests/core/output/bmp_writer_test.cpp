/*
 * Checks the BMP writer from the bytes on disk up to the messages a user sees. Pictures with a
 * known pattern are written into a scratch folder, read back raw and compared with the header
 * fields, row order and padding the format asks for. Other tests look at what surrounds the bytes:
 * progress reports, permissions, links, refused targets and a write that fails halfway. Listing
 * the folder afterwards shows that no temporary file stays behind.
 */
#include "core/output/bmp_writer.h"
#include "core/output/picture_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/output/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Goes through text, then converts each char to an unsigned byte, so that values from 128 up
// compare as numbers and not as negative chars.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Reads a little-endian value. The top byte is made unsigned before the shift: as a promoted int,
// 128 or more shifted by 24 would run into the sign bit.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Every byte different from its neighbours, so a shifted or swapped row shows.
std::vector<std::uint8_t> Pattern(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The i / 251 term breaks the 256-byte cycle that i * 7 alone would have: byte 0 is 1,
        // while byte 256 is 1794 mod 256 = 2. Rows a multiple of 256 bytes apart therefore still
        // differ.
        pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
    }
    return pixels;
}

// Passes for a written file, else shows the status's message.
testing::AssertionResult Written(const WriteStatus& status) {
    if (status.ok()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << status.message;
}

class BmpWriter : public testing::Test {
  protected:
    ScratchDir dir;
};

TEST_F(BmpWriter, HeadersRowsAndPaddingMatchThePicture) {
    struct Case {
        int width, height;
        std::size_t fileSize, rowStride;
    };
    // Rows are padded to a multiple of four bytes: 802 * 3 = 2406 becomes 2408, and 2408 * 10 + 54
    // = 24134. Widths 800 and 1024 need no padding, and a single pixel takes 3 + 1 bytes.
    for (const Case& c : {Case{800, 600, 1440054, 2400}, Case{802, 10, 24134, 2408},
                          Case{1, 1, 58, 4}, Case{1024, 768, 2359350, 3072}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto pixels = Pattern(c.width, c.height);
        const fs::path file = dir / "picture.bmp";
        ASSERT_TRUE(Written(WriteBitmapFile(file.string(), pixels.data(), c.width, c.height)));
        const auto b = ReadBytes(file);
        ASSERT_EQ(b.size(), c.fileSize);

        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Get32(b, 2), c.fileSize);
        EXPECT_EQ(Get32(b, 6), 0u);  // both reserved fields
        // The pixels start right after the two headers, 14 + 40 bytes.
        EXPECT_EQ(Get32(b, 10), 54u);
        EXPECT_EQ(Get32(b, 14), 40u);
        EXPECT_EQ(Get32(b, 18), static_cast<std::uint32_t>(c.width));
        // A positive height means that the first stored row is the bottom one, so the buffer's
        // rows go out in their own order without being flipped.
        EXPECT_EQ(Get32(b, 22), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(Get16(b, 26), 1);
        EXPECT_EQ(Get16(b, 28), 24);
        EXPECT_EQ(Get32(b, 30), 0u);
        EXPECT_EQ(Get32(b, 34), c.fileSize - 54);
        // The last four header fields, resolution and colour counts, are left at zero.
        for (std::size_t at = 38; at < 54; at += 4) {
            EXPECT_EQ(Get32(b, at), 0u) << "offset " << at;
        }

        const std::size_t rowBytes = static_cast<std::size_t>(c.width) * 3;
        // File rows are rowStride apart but buffer rows only rowBytes, so the two offsets drift
        // apart as soon as there is padding.
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* row = &b[54 + y * c.rowStride];
            ASSERT_TRUE(std::equal(row, row + rowBytes, &pixels[y * rowBytes])) << "row " << y;
            for (std::size_t p = rowBytes; p < c.rowStride; ++p) {
                ASSERT_EQ(row[p], 0) << "padding of row " << y;
            }
        }
    }
}

// A picture of 18 MB goes to its file in steps of a few MiB, each told once, from 0 to 100.
TEST_F(BmpWriter, TellsHowFarTheWriteHasCome) {
    const int width = 3000, height = 2000;
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 5);
    std::vector<int> told;
    const fs::path file = dir / "large.bmp";
    ASSERT_TRUE(WriteBitmapFile(file.string(), pixels.data(), width, height, [&](int percent) {
                    told.push_back(percent);
                }).ok());
    // Several reports prove that the write is split up; a single write could tell only the start
    // and the end.
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told.front(), 0);
    EXPECT_EQ(told.back(), 100);
    // Sorted and without equal neighbours means strictly rising, so no percentage is told twice.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) &&
                std::adjacent_find(told.begin(), told.end()) == told.end());
    EXPECT_EQ(fs::file_size(file), BitmapFileSize(width, height));
}

TEST_F(BmpWriter, ReplacesALargerFileCompletelyAndKeepsItsMode) {
    const fs::path file = dir / "old.bmp";
    // Much longer than the new 58 bytes, so any part of the old contents left behind would show in
    // the size.
    WriteText(file, std::string(100000, 'x'));
    // A mode that a new file would not get under the common umask 022, so finding it afterwards
    // means it was taken over from the old file.
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    const std::uint8_t pixel[3] = {1, 2, 3};
    ASSERT_TRUE(Written(WriteBitmapFile(file.string(), pixel, 1, 1)));
    const auto b = ReadBytes(file);
    ASSERT_EQ(b.size(), 58u);
    EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 54, b.end())),
              (std::vector<std::uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The picture is the sole entry, so a temporary was either renamed or removed.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.bmp"});
}

TEST_F(BmpWriter, ANewFileGetsTheUmasksPermissions) {
    // 0666 without the bits of 027 leaves 0640. The umask belongs to the whole process, so it is
    // put back before the first assertion that could leave the test.
    const mode_t old = umask(027);
    const std::uint8_t pixel[3] = {};
    const WriteStatus written = WriteBitmapFile((dir / "new.bmp").string(), pixel, 1, 1);
    umask(old);
    ASSERT_TRUE(Written(written));
    EXPECT_EQ(fs::status(dir / "new.bmp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(BmpWriter, WritingThroughASymbolicLinkReplacesTheFileItPointsTo) {
    WriteText(dir / "real.bmp", "old");
    // The link's target is relative and has to be resolved from the folder that holds the link,
    // not from the working directory.
    fs::create_symlink("real.bmp", dir / "link.bmp");
    const std::uint8_t pixel[3] = {};
    ASSERT_TRUE(Written(WriteBitmapFile((dir / "link.bmp").string(), pixel, 1, 1)));
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    EXPECT_EQ(fs::file_size(dir / "real.bmp"), 58u);
}

TEST_F(BmpWriter, RefusedTargetsCreateAndChangeNothingAndSayWhy) {
    const std::uint8_t pixel[3] = {};
    fs::create_directory(dir / "folder.bmp");
    // Opening a pipe for writing normally blocks until a reader comes, so the writer must look at
    // the kind of file and not simply open it.
    mkfifo((dir / "pipe.bmp").c_str(), 0666);
    const std::string missing = (dir / "missing" / "a.bmp").string();
    const std::string folder = (dir / "folder.bmp").string();
    const std::string pipe = (dir / "pipe.bmp").string();
    const std::string huge = (dir / "huge.bmp").string();
    struct Case {
        std::string path;
        const std::uint8_t* pixels;
        int width, height;
        WriteCode code;
        std::string message;
    };
    // CannotCreate carries the system's own reason, Refused a rule of the writer. The 40000 x
    // 40000 case would need 120000 * 40000 = 4.8 billion bytes, above 2^32, and has a three-byte
    // buffer behind it.
    const Case cases[] = {
        {missing, pixel, 1, 1, WriteCode::CannotCreate,
         "Cannot create " + missing + ": No such file or directory"},
        {folder, pixel, 1, 1, WriteCode::CannotCreate,
         "Cannot create " + folder + ": Is a directory"},
        {pipe, pixel, 1, 1, WriteCode::Refused, "Cannot write " + pipe + ": not a regular file"},
        {"", pixel, 1, 1, WriteCode::Refused, "Cannot write : no file name given"},
        // Too large for the format's 32-bit file size: refused before any pixel is read.
        {huge, pixel, 40000, 40000, WriteCode::Refused,
         "Cannot write " + huge +
             ": a 40000x40000 picture is too large for a BMP file (4 GiB at most)"},
        {huge, pixel, 0, 1, WriteCode::Refused,
         "Cannot write " + huge + ": a picture needs at least one pixel"},
        {huge, nullptr, 1, 1, WriteCode::Refused, "Cannot write " + huge + ": no picture to write"},
    };
    for (const Case& c : cases) {
        const WriteStatus status = WriteBitmapFile(c.path, c.pixels, c.width, c.height);
        EXPECT_EQ(status.code, c.code) << c.message;
        EXPECT_EQ(status.message, c.message);
        EXPECT_FALSE(status.ok());
    }
    // The two entries made by the test itself are all there is: no huge.bmp, no missing folder and
    // no temporary.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.bmp", "pipe.bmp"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder.bmp"));
}

// These limits are narrower than the writer's own: WriteBitmapFile accepts a 1 x 1 picture, while
// a size passes here from 10 x 1 up. The sizes are long long so that values beyond int, such as
// 2^31, are judged and not wrapped.
TEST(PictureSize, RendererAndFormatLimits) {
    // Rows of 32 bytes: 54 + 32 * 134217726 is the last size below 2^32.
    struct Case {
        long long width, height;
        PictureSizeFit fit;
    };
    for (const Case& c :
         {Case{10, 1, PictureSizeFit::Fits}, Case{9, 100, PictureSizeFit::TooSmall},
          Case{10, 0, PictureSizeFit::TooSmall}, Case{-10, -1, PictureSizeFit::TooSmall},
          Case{10, 134217726, PictureSizeFit::Fits}, Case{10, 134217727, PictureSizeFit::TooLarge},
          Case{40000, 40000, PictureSizeFit::TooLarge},
          Case{1LL << 31, 1, PictureSizeFit::TooLarge}}) {
        EXPECT_EQ(FitOfPictureSize(c.width, c.height), c.fit) << c.width << "x" << c.height;
        // The problem text is empty exactly when the size fits, so callers may test either one.
        EXPECT_EQ(PictureSizeProblem(c.width, c.height).empty(), c.fit == PictureSizeFit::Fits);
    }
    EXPECT_EQ(PictureSizeProblem(9, 1),
              "a picture must be at least 10 pixels wide and 1 pixel high");
    EXPECT_EQ(PictureSizeProblem(1LL << 31, 1),
              "a 2147483648x1 picture is too large for a BMP file (4 GiB at most)");
}

TEST_F(BmpWriter, AFailingWriteLeavesTheExistingFileIntact) {
    const fs::path file = dir / "kept.bmp";
    WriteText(file, "the picture saved before");
    const auto pixels = Pattern(100, 100);
    WriteStatus written;
    {
        // The picture needs 300 * 100 + 54 = 30054 bytes, so the write runs into the 4096-byte
        // limit partway. The limit lives in its own block so that it is gone before the results
        // are checked.
        const FileSizeLimit limit(4096);
        written = WriteBitmapFile(file.string(), pixels.data(), 100, 100);
    }

    EXPECT_EQ(written.code, WriteCode::CannotWrite);
    EXPECT_EQ(written.message, "Cannot write " + file.string() + ": File too large");
    const auto b = ReadBytes(file);
    // The old contents survive because the new ones do not touch the target until they are
    // complete.
    EXPECT_EQ(std::string(b.begin(), b.end()), "the picture saved before");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
}

#ifdef QUILVANE_IDENTIFY
// An independent reader confirms what the byte checks assume about row and channel order. It is
// built when QUILVANE_IDENTIFY names the program to run.
TEST_F(BmpWriter, ImageMagickReadsSizeAndOrientation) {
    // 3 x 2: rows need padding; the buffer's first row is the bottom of the picture.
    const std::vector<std::uint8_t> pixels = {10, 20, 30, 0, 0, 0, 0,  0,  0,
                                              0,  0,  0,  0, 0, 0, 40, 50, 60};
    const fs::path file = dir / "check.bmp";
    ASSERT_TRUE(Written(WriteBitmapFile(file.string(), pixels.data(), 3, 2)));
    // ImageMagick counts rows from the top, so the buffer's first pixel is at 0,1 and its last at
    // 2,0. Bytes are stored blue first: 10, 20, 30 reads back as srgb(30,20,10). Error output is
    // joined in, so a failing program shows its reason in the comparison.
    const std::string command = std::string(QUILVANE_IDENTIFY) +
                                " -format '%w %h %[pixel:p{0,1}] %[pixel:p{2,0}]' '" +
                                file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const std::size_t n = fread(line, 1, sizeof line - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(line, n), "3 2 srgb(30,20,10) srgb(60,50,40)");
}
#endif

}  // namespace
