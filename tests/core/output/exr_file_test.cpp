/*
 * Saves iteration values as OpenEXR files, reads them back through ReadExr and compares them with
 * values computed separately. Each picture must be rendered with its values kept before it can be
 * saved. Renderers hold rows from the bottom up while the file starts with the top line, so
 * expected values pass through TopFirst. The last test checks that a failed save leaves the
 * existing file as it was.
 */
#include "core/output/exr_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/deep/deep_render.h"
#include "core/deep/deep_renderer.h"
#include "core/engine/fractal.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/renderers.h"
#include "core/messages/private_messages.h"
#include "tests/core/engine/deep_scene.h"
#include "tests/core/engine/reference_renderer.h"
#include "tests/core/output/exr_contents.h"
#include "tests/core/output/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A value splits into a whole count and a float fraction, so 7.25 gives 7 and 0.25, while -1 maps
// to the kExrInside marker with fraction 0. The fraction must stay below 1, or 12 plus a fraction
// of 1 would read as 13.
TEST(ExrSample, WholePartAndFraction) {
    constexpr float kBelowOne = 0x1.fffffep-1f;
    const struct {
        double value;
        ExrSample sample;
    } cases[] = {
        {-1, {kExrInside, 0}},
        {0, {0, 0}},
        {5, {5, 0}},
        {7.25, {7, 0.25f}},
        {12.9999999999, {12, kBelowOne}},  // the float fraction would round up to 1
        {4294967294.5, {4294967294u, 0.5f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExrSampleOf(c.value), c.sample) << c.value;
    }
}

// The request to keep values has to come before the render; a picture rendered without it is
// refused by WriteValuesExr.
void Render(CFractal& f) {
    f.KeepIterationValues();
    f.Render(0, 1);
}

// The replacement object is gone when this returns, so callers look at the file and its directory
// only after it has finished.
WriteStatus Save(const fs::path& file, const CFractal& f) {
    FileReplacement out(file.string());
    return WriteValuesExr(out, f);
}

// Comparing the whole map also catches surplus channels: a classic picture must hold N alone,
// without an NF channel full of zeros.
void ExpectSmoothChannels(const ExrContents& c, bool smooth) {
    std::map<std::string, Imf::PixelType> expected{{"N", Imf::UINT}};
    if (smooth) {
        expected["NF"] = Imf::FLOAT;
    }
    EXPECT_EQ(c.channels, expected);
    EXPECT_EQ(c.compression, Imf::ZIP_COMPRESSION);
}

// Classic and smooth pictures, exponent 2 and 3 (whose smooth colouring is classic), against
// the plain transcription of the rules, the top line first.
TEST(ExrFile, ShallowValuesComeBackTopLineFirst) {
    winsys::SetUiThread();
    ScratchDir dir;
    for (const bool julia : {false, true}) {
        for (const double exponent : {2.0, 3.0}) {
            for (const bool smooth : {false, true}) {
                ReferenceScene scene;
                scene.julia = julia;
                scene.width = 40;
                scene.height = 30;
                scene.view.xMin = -1.9;  // the rows above and below the axis differ
                scene.view.yMax = 1.0;
                scene.view.exponent = exponent;
                scene.smooth = smooth;
                RendererSettings settings =
                    DefaultSettings(julia ? FractalKind::Julia : FractalKind::Mandelbrot, 40, 30);
                // Gives the renderer the very bounds and exponent the reference uses, in place of
                // its defaults.
                settings.view = scene.view;
                settings.coloring.smoothColoring = smooth ? 1 : 0;
                auto f = MakeRenderer(settings, nullptr);
                Render(*f);
                const fs::path file = dir / "values.exr";
                ASSERT_TRUE(Save(file, *f).ok());

                std::vector<double> expected;
                for (int y = 0; y < 30; ++y) {
                    for (int x = 0; x < 40; ++x) {
                        const FractalView& v = scene.view;
                        // Row 0 lies at yMin, so this list is bottom first like the renderer's.
                        // Points sit at x / 40 of the width: column 20 is halfway and column 39
                        // stops one step short of xMax.
                        expected.push_back(ReferenceValue(
                            scene, v.xMin + (static_cast<double>(x) / 40) * (v.xMax - v.xMin),
                            v.yMin + (static_cast<double>(y) / 30) * (v.yMax - v.yMin)));
                    }
                }
                const ExrContents c = ReadExr(file);
                const std::string name = std::string(julia ? "julia" : "mandelbrot") + " p" +
                                         std::to_string(exponent) + (smooth ? " smooth" : "");
                // Smooth colouring with exponent 3 still yields whole counts, so NF is expected
                // only for exponent 2.
                ExpectSmoothChannels(c, smooth && exponent == 2);
                EXPECT_EQ(c.width, 40) << name;
                EXPECT_EQ(c.height, 30) << name;
                // Where the file has no NF channel, OpenEXR fills that slice with 0, which matches
                // the zero fraction of a whole count.
                EXPECT_EQ(c.samples, TopFirst(expected, 40, 30)) << name;
                const std::set<std::uint32_t> counts = [&] {
                    std::set<std::uint32_t> s;
                    for (const ExrSample& sample : c.samples) {
                        s.insert(sample.n);
                    }
                    return s;
                }();
                // Guards against an empty comparison: the picture must contain inside points and
                // at least five other counts, or a blank scene could pass.
                EXPECT_TRUE(counts.count(kExrInside) && counts.size() > 5) << name;
            }
        }
    }
}

TEST(ExrFile, DeepValuesAreTheDeepPathsOwn) {
    winsys::SetUiThread();
    ScratchDir dir;
    for (const bool smooth : {false, true}) {
        const auto [view, settings] = DeepSceneAtI(smooth);
        auto f = MakeDeepRenderer(settings, view);
        Render(*f);
        const fs::path file = dir / "deep.exr";
        ASSERT_TRUE(Save(file, *f).ok());
        const ExrContents c = ReadExr(file);
        ExpectSmoothChannels(c, smooth);
        // The expected values come from DeepValues for the same view and size, not from the plain
        // reference used for shallow pictures.
        EXPECT_EQ(c.samples, TopFirst(DeepValues(view, 48, 40, smooth, 1), 48, 40)) << smooth;
    }
}

TEST(ExrFile, FailuresLeaveTheOldFile) {
    winsys::SetUiThread();
    ScratchDir dir;
    const fs::path file = dir / "kept.exr";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // first save.
    std::ofstream(file) << "the values saved before";
    auto f = MakeRenderer(DefaultSettings(FractalKind::Mandelbrot, 300, 200), nullptr);
    f->Render(0, 1);  // without keeping its values

    WriteStatus status = Save(file, *f);
    EXPECT_EQ(status.code, WriteCode::Refused);
    EXPECT_EQ(status.message,
              "Cannot write " + file.string() + ": the picture's iteration values were not kept");

    // Rendering again with values kept removes the reason for the refusal, so the next save gets
    // as far as writing.
    Render(*f);
    {
        // The block ends the limit right after the save. 300 x 200 counts of 4 bytes are 240000
        // bytes before compression, far above 4096.
        const FileSizeLimit limit(4096);
        status = Save(file, *f);
    }
    EXPECT_EQ(status.code, WriteCode::CannotWrite);
    EXPECT_EQ(status.message, "Cannot write " + file.string() + ": File too large");
    EXPECT_EQ(ReadFile(file), "the values saved before");
    // The old file must also be alone in the directory: neither failure may leave a partial file
    // beside it.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.exr"});
}

}  // namespace
