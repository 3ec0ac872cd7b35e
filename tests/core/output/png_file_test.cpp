/*
 * Checks the PNG writer and the scene text it embeds by writing pictures into a scratch directory
 * and reading them back two ways. Pixels go out through WritePng and return through libpng's own
 * reader, so a mistake in the writer cannot be hidden by a matching one in a reader of its own.
 * The scene text returns through ReadPngScene, which reports a problem text or an optional scene.
 * Further tests feed it foreign and cut files, make a write fail halfway, and probe the size
 * limits.
 */
#include "core/output/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/core/output/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Rows are packed without padding, three bytes a pixel. The i / 11 term breaks the 256-byte period
// that i * 7 alone would have: byte 10 is 70, byte 11 is 77 + 1 = 78. Swapped rows or channels
// therefore show up in a comparison.
std::vector<std::uint8_t> Pattern(int width, int height) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<std::uint8_t>(i * 7 + i / 11);
    }
    return p;
}

// The picture of a PNG file through libpng's simplified reader, as BGR rows bottom first.
std::vector<std::uint8_t> DecodeBottomUpBgr(const fs::path& file, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        return {};
    }
    // Reading the header sets the format to the file's own, so the wanted one is set after it, and
    // before PNG_IMAGE_SIZE, which computes from it.
    image.format = PNG_FORMAT_BGR;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A negative stride: the buffer's first row is the image's bottom one.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -PNG_IMAGE_ROW_STRIDE(image),
                               nullptr)) {
        return {};
    }
    return pixels;
}

void WriteText(const fs::path& file, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file when
    // the function returns.
    std::ofstream(file, std::ios::binary) << text;
}

WriteStatus Save(const fs::path& file, const std::vector<std::uint8_t>& pixels, int w, int h,
                 std::string_view scene) {
    // The replacement ends with this call, so callers look at the directory after its destructor
    // has run.
    FileReplacement out(file.string());
    return WritePng(out, pixels.data(), w, h, scene);
}

TEST(PngFile, PixelsRowsAndSceneComeBackAsWritten) {
    ScratchDir dir;
    // Odd sizes: no row of the PNG lines up with a multiple of 4 bytes.
    for (const auto& [w, h] : {std::pair{3, 2}, std::pair{17, 5}, std::pair{1, 1}}) {
        const fs::path file = dir / ("p" + std::to_string(w) + ".png");
        const auto pixels = Pattern(w, h);
        const std::string scene = "kind = \"julia\"\n# ünïcode survives\n";
        ASSERT_TRUE(Save(file, pixels, w, h, scene).ok());
        int rw = 0, rh = 0;
        EXPECT_EQ(DecodeBottomUpBgr(file, &rw, &rh), pixels) << w << "x" << h;
        EXPECT_EQ(rw, w);
        EXPECT_EQ(rh, h);
        const PngScene read = ReadPngScene(file.string());
        EXPECT_EQ(read.problem, "");
        ASSERT_TRUE(read.scene.has_value());
        EXPECT_EQ(*read.scene, scene);
    }
    // Progress in whole percent of the rows, from 0 to 100, only as it grows.
    std::vector<int> seen;
    FileReplacement tall((dir / "tall.png").string());
    // With 400 rows each percent covers four of them, so none of the 101 values has to be skipped.
    // The temporary pattern lives until the whole call has returned.
    ASSERT_TRUE(WritePng(tall, Pattern(10, 400).data(), 10, 400, "", [&](int percent) {
                    seen.push_back(percent);
                }).ok());
    ASSERT_EQ(seen.size(), 101u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Without a scene there is no chunk, and reading it says so without a problem.
    const fs::path bare = dir / "bare.png";
    ASSERT_TRUE(Save(bare, Pattern(4, 4), 4, 4, "").ok());
    const PngScene none = ReadPngScene(bare.string());
    EXPECT_EQ(none.problem, "");
    EXPECT_FALSE(none.scene.has_value());
}

TEST(PngFile, FilesThatAreNoPngOrDamagedAreNamed) {
    ScratchDir dir;
    const fs::path good = dir / "good.png";
    ASSERT_TRUE(Save(good, Pattern(8, 8), 8, 8, "x = 1").ok());
    const std::string bytes = ReadFile(good);
    struct Case {
        std::string name, contents, problem;
    };
    // The first 20 bytes keep the 8-byte PNG signature but end inside the header chunk, hence
    // "damaged" and not "no PNG". The BMP case is longer than a signature, so its contents and not
    // its length decide.
    const std::vector<Case> cases = {
        {"text.png", "not a picture at all", " is not a PNG file"},
        {"empty.png", "", " is not a PNG file"},
        {"cut.png", bytes.substr(0, 20), " is a damaged PNG file"},
        {"bmp.png", "BM" + std::string(60, '\0'), " is not a PNG file"},
    };
    for (const Case& c : cases) {
        WriteText(dir / c.name, c.contents);
        const std::string path = (dir / c.name).string();
        const PngScene read = ReadPngScene(path);
        // rfind with position 0 can match only at the start, so this is a prefix test and the
        // message may go on after it.
        EXPECT_EQ(read.problem.rfind(path + c.problem, 0), 0u) << c.name << ": " << read.problem;
        EXPECT_FALSE(read.scene.has_value()) << c.name;
    }
    const std::string missing = (dir / "missing.png").string();
    EXPECT_EQ(ReadPngScene(missing).problem,
              "Cannot open " + missing + ": No such file or directory");
}

TEST(PngFile, AFailingWriteLeavesTheExistingFileIntact) {
    ScratchDir dir;
    const fs::path file = dir / "kept.png";
    WriteText(file, "the picture saved before");
    // Noise: zlib cannot bring it under the limit.
    std::vector<std::uint8_t> noise(200 * 200 * 3);
    std::mt19937 random(7);
    for (auto& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    // Declared outside the block so that the limit is lifted before the checks run. The noise is
    // 120000 bytes against a limit of 4096.
    WriteStatus written;
    {
        const FileSizeLimit limit(4096);
        written = Save(file, noise, 200, 200, "");
    }

    EXPECT_EQ(written.code, WriteCode::CannotWrite);
    EXPECT_EQ(written.message, "Cannot write " + file.string() + ": File too large");
    EXPECT_EQ(ReadFile(file), "the picture saved before");
    // The one remaining name shows that the failed write left no partial file beside the old one.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.png"});
}

TEST(PngFile, SizeLimits) {
    EXPECT_EQ(PngSizeProblem(1, 1), "");
    EXPECT_EQ(PngSizeProblem(2147483647, 1), "");
    EXPECT_EQ(PngSizeProblem(0, 5), "a PNG picture needs at least one pixel");
    EXPECT_EQ(PngSizeProblem(2147483648LL, 1),
              "a 2147483648x1 picture is too large for a PNG file (2147483647 pixels a side at "
              "most)");
}

}  // namespace
