/*
 * Checks that a scene (picture settings and, optionally, an animation) survives being written as
 * parameter text and read back, and that bad input is refused with an exact message. Scenes()
 * supplies the samples; RendererOf and Picture turn one into pixels, so a round trip is judged
 * both by comparing scenes and by comparing what they draw. The same text travels two ways, as a
 * file of its own and inside a PNG, and ReadSceneFile takes either. A read yields a scene, a
 * problem and warnings, and the tests look at the problem before they use the scene. Tests that
 * touch the disk work in a ScratchDir, which goes away with its contents.
 */
#include "core/params/scene_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/engine/fractal.h"
#include "core/engine/renderers.h"
#include "core/output/png_file.h"
#include "tests/core/output/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Starts from the Julia starting picture instead of a default Scene, so the seed is set on a
// picture of the right kind. The palette is set too, so these samples carry an explicit built-in
// palette through the round trip.
Scene Julia(double seedX, double seedY) {
    Scene s;
    s.picture = Scene::StartingPicture(FractalKind::Julia);
    s.picture.view.seedX = seedX;
    s.picture.view.seedY = seedY;
    s.picture.coloring.paletteIndex = 1;
    return s;
}

// Takes the scene by value and returns the changed copy, so a sample can be built from a temporary
// or from another sample without altering it. Small sizes matter here because each sample is
// rendered several times.
Scene Sized(Scene s, int width, int height) {
    s.picture.width = width;
    s.picture.height = height;
    return s;
}

// The scenes saved and opened again: each kind, integer and fractional exponents, views whose
// bounds need all 17 digits, custom palettes, smooth colouring and blur.
std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    // The base the other Mandelbrot samples are copied from: what a later sample does not set
    // stays at the defaults and at 64 by 48.
    const Scene plain = Sized(Scene{}, 64, 48);
    scenes.push_back(plain);

    Scene deep = plain;
    // At a zoom of 3.1e9 the bounds differ only far behind the decimal point, so a writer that
    // dropped digits would change the view and fail the comparison.
    deep.picture.view = PlacedView(-0.743643887037151, 0.131825904205330, 3.1e9, 900, 2);
    deep.picture.coloring.smoothColoring = 1;
    scenes.push_back(deep);

    Scene fractional = plain;
    fractional.picture.view = PlacedView(0.1, -0.3, 1.7, 200, 2.5);
    // The whole colouring is replaced, so fields not named here fall back to their defaults. A
    // palette index of -1 goes with the custom table, whose twelve numbers are four colours of
    // three bytes each, above the minimum of three colours a palette needs.
    fractional.picture.coloring = {
        .paletteIndex = -1,
        .customTable = MakeColorTable({255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3}, 7.25, 0.1),
        .blurMode = 2};
    scenes.push_back(fractional);

    Scene julia = Sized(Julia(-0.8, 0.156), 50, 40);
    julia.picture.coloring.blurMode = 1;
    scenes.push_back(julia);

    Scene negative = Sized(Julia(0.285, 0.01), 30, 20);
    // A negative, fractional exponent on a Julia set, set directly on the view so that the bounds
    // of the starting picture stay.
    negative.picture.view.exponent = -1.5;
    negative.picture.view.iterations = 77;
    scenes.push_back(negative);

    // The scenes of the three animations, with their paths.
    Scene exponent = plain;
    exponent.animation = SceneAnimation{};
    // 30000/1001 is about 29.97 frames per second, a rate that survives only if numerator and
    // denominator are both kept; rounding it to a decimal would break the equality.
    exponent.animation->description = {.kind = AnimationKind::Exponent,
                                       .fps = {30000, 1001},
                                       .frames = 400,
                                       .initialExponent = 2,
                                       .finalExponent = 4.25};
    scenes.push_back(exponent);
    Scene flight = plain;
    flight.animation = SceneAnimation{};
    // steps counts the keys, not the gaps between them: 2 here for the two keys below, and 3 once
    // the dive has added its own. The two have to be changed together.
    flight.animation->description = {
        .kind = AnimationKind::Zoom, .fps = {25, 1}, .steps = 2, .framesPerStep = 7};
    flight.animation->keys = {PlacedView(-0.75, 0, 1, 64, 2),
                              PlacedView(-0.743643887037151, 0.131825904205330, 1e5, 900, 2.5)};
    scenes.push_back(flight);
    // A flight past doubles: its deep keys with every digit of their places.
    Scene dive = flight;
    DeepPlace place;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns the scenes.
    EXPECT_TRUE(ReadDeepPlace("-1.7400623825793399052208441670658256",
                              "0.0281753397792110489924115211443195", "3.7e40", 48, place));
    mpfr_nextabove(place.centerX.get());  // a last bit no short decimal gives
    // The deep key follows the two shallow ones, so one path mixes keys held in doubles with a key
    // held in more digits, and both ways of writing a key are used in the same text.
    dive.animation->keys.push_back(PathKey::AtPlace(place, 3000, 2));
    dive.animation->description.steps = 3;
    dive.animation->description.zoomSpeed = ZoomSpeed::Constant;
    scenes.push_back(dive);
    Scene travel = Sized(Julia(-0.4, 0.6), 32, 16);
    travel.animation = SceneAnimation{};
    // points has to match the number of seed points set below, three. Those include
    // 0.3333333333333333, which needs its digits kept, and -1e-9, a small negative number.
    travel.animation->description = {.kind = AnimationKind::Julia,
                                     .fps = {12, 1},
                                     .points = 3,
                                     .framesPerSegment = 9,
                                     .iterations = 300};
    travel.animation->seedPoints = {{-0.8, 0.156}, {0.1, 0.3333333333333333}, {-1e-9, 0.7}};
    scenes.push_back(travel);
    return scenes;
}

// The renderer is created with the scene's kind and size first, and ApplyScene then gives it the
// scene's settings. The caller owns the result.
std::unique_ptr<CFractal> RendererOf(const Scene& scene) {
    const RendererSettings& s = scene.picture;
    auto renderer = MakeRenderer(s.kind, s.width, s.height, nullptr);
    ApplyScene(scene, *renderer);
    return renderer;
}

// Returns a copy of the pixels, since the renderer and its buffer are gone when the function
// returns. The buffer has three bytes a pixel without padding: 64 by 48 gives 9216 bytes. The
// width is widened before the multiplication so that the product is not computed in int.
std::vector<std::uint8_t> Picture(const Scene& scene) {
    auto renderer = RendererOf(scene);
    renderer->Render(0, 1);
    const std::uint8_t* p = renderer->pixels;
    return {p, p + static_cast<std::size_t>(renderer->width) * renderer->height * 3};
}

// Each sample goes through four comparisons: the scene taken back from a renderer, the scene read
// from its file, the picture drawn from that scene, and the scene read from a PNG. SCOPED_TRACE
// adds the sample's text to a failure, which otherwise would not tell which one it was.
TEST(SceneFile, SavedScenesOpenToTheSamePictureThroughTheFileAndAPng) {
    ScratchDir dir;
    int n = 0;
    for (const Scene& original : Scenes()) {
        SCOPED_TRACE(SceneText(original));
        // What the program saves is what its renderer draws.
        Scene taken = SceneOf(*RendererOf(original));
        // The renderer holds a still picture only, so the animation is put back by hand before the
        // comparison and before the scene is written.
        taken.animation = original.animation;
        EXPECT_EQ(taken, original);

        // n goes up here and is reused for the PNG below, so the two files of a sample share a
        // number: s1.qvp and s1.png.
        const std::string file = (dir / ("s" + std::to_string(++n) + ".qvp")).string();
        ASSERT_TRUE(WriteSceneFile(file, taken).ok());
        const SceneRead read = ReadSceneFile(file);
        // Comparing with the empty string, instead of testing for a scene alone, prints the
        // reader's own message when the read fails.
        ASSERT_EQ(read.problem, "");
        EXPECT_TRUE(read.warnings.empty());
        ASSERT_TRUE(read.scene);
        EXPECT_EQ(*read.scene, original);
        const auto picture = Picture(original);
        EXPECT_EQ(Picture(*read.scene), picture);

        const std::string png = (dir / ("s" + std::to_string(n) + ".png")).string();
        FileReplacement out(png);
        // The scene's text goes into the PNG beside the pixels. The file is read back while out is
        // still alive, so WritePng itself must have put the finished file in place when it returns
        // ok.
        ASSERT_TRUE(WritePng(out, picture.data(), original.picture.width, original.picture.height,
                             SceneText(taken))
                        .ok());
        const SceneRead fromPng = ReadSceneFile(png);
        ASSERT_EQ(fromPng.problem, "");
        ASSERT_TRUE(fromPng.scene);
        EXPECT_EQ(*fromPng.scene, original);
    }
}

TEST(SceneFile, MissingKeysTakeTheDefaultsAndUnknownOnesAreWarnedAbout) {
    const SceneRead read = ReadSceneText(
        "quilvane = 1\ncolour = 3\n[fractal]\nkind = \"julia\"\nwings = true\n[extra]\na = 1\n",
        "f.qvp");
    ASSERT_EQ(read.problem, "");
    ASSERT_TRUE(read.scene);
    Scene expected;
    expected.picture = Scene::StartingPicture(FractalKind::Julia);
    EXPECT_EQ(*read.scene, expected);
    EXPECT_EQ(read.warnings, (std::vector<std::string>{
                                 "f.qvp:2: unknown key 'colour' left alone",
                                 "f.qvp:5: unknown key 'fractal.wings' left alone",
                                 "f.qvp:6: unknown key 'extra' left alone",
                             }));
    // Bounds alone: the zoom follows from their width.
    const SceneRead bounds = ReadSceneText(
        "quilvane = 1\n[view]\nx_min = -1\nx_max = 0.5\ny_min = 0\ny_max = 1\n", "b.qvp");
    ASSERT_TRUE(bounds.scene) << bounds.problem;
    // The width is 0.5 - (-1) = 1.5, and a view at zoom 1 is 3 wide, so the zoom is 3 / 1.5 = 2.
    EXPECT_EQ(bounds.scene->picture.view.zoom, 2);
}

// Each case breaks one rule and must give no scene and a message that begins with the expected
// text. The reader has to check values itself, since many of these texts are well-formed and fail
// only by range, type or combination.
TEST(SceneFile, WrongValuesAreRefusedNamingTheLineAndTheKey) {
    struct Case {
        std::string text, problem;
    };
    const std::string head = "quilvane = 1\n";
    // Where an expected text stops after the line number, the rest is the parser's wording and is
    // left open. Some limits in numbers: bounds of 1e300 fit a double but their squares, 1e600, do
    // not; 100000 by 100000 pixels at three bytes are 30 billion bytes, far above 4 GiB. The last
    // case passes its length, 8, because the text holds a zero byte at which a plain string
    // literal would end.
    const std::vector<Case> cases = {
        {"kind = \"julia\"\n",
         "f.qvp is not a Quilvane parameter file (it has no 'quilvane = 1' line)"},
        {"quilvane = 2\n",
         "f.qvp was written by a later Quilvane (format 2; this one reads format 1)"},
        {head + "[fractal]\nkind = \"newton\"\n",
         "f.qvp:3: fractal.kind: is not one of \"mandelbrot\", \"julia\""},
        {head + "[fractal]\nexponent = nan\n", "f.qvp:3: fractal.exponent: is not a finite number"},
        {head + "[fractal]\nexponent = -inf\n",
         "f.qvp:3: fractal.exponent: is not a finite number"},
        {head + "[fractal]\nexponent = 1e4\n",
         "f.qvp:3: fractal.exponent: lies outside -1000 to 1000"},
        {head + "[fractal]\niterations = 1.5\n",
         "f.qvp:3: fractal.iterations: is not a whole number"},
        {head + "[fractal]\niterations = 3000000000\n",
         "f.qvp:3: fractal.iterations: 3000000000 lies outside 0 to 2147483647"},
        {head + "[fractal]\nseed = [0.1, 0.2]\n",
         "f.qvp:3: fractal.seed: applies to Julia sets only"},
        {head + "[fractal]\nkind = \"julia\"\nseed = [1]\n",
         "f.qvp:4: fractal.seed: is not a pair [x, y]"},
        {head + "[view]\nzoom = 0\n", "f.qvp:3: view.zoom: is not above 0"},
        {head + "[view]\nx_min = 1\n",
         "f.qvp:3: view: needs all four bounds x_min, x_max, y_min and y_max"},
        {head + "[view]\nx_min = -1e300\nx_max = 1e300\ny_min = -1\ny_max = 1\n",
         "f.qvp:6: view: is too large for double precision (its bounds or their squares overflow)"},
        {head + "[view]\nx_min = 1\nx_max = 0\ny_min = -1\ny_max = 1\n",
         "f.qvp:6: view: its bounds are empty or reversed"},
        {head + "[picture]\nwidth = 5\n",
         "f.qvp:3: picture.width: 5 lies outside 10 to 2147483647"},
        {head + "[picture]\nwidth = 100000\nheight = 100000\n",
         "f.qvp:3: picture: a 100000x100000 picture is too large for a BMP file (4 GiB at most)"},
        {head + "[coloring]\npalette = 4\n", "f.qvp:3: coloring.palette: 4 lies outside 1 to 3"},
        {head + "[coloring]\npalette = \"custom\"\ncolors = [\"#000000\", \"#ffffff\"]\n",
         "f.qvp:4: coloring.colors: has 2 colours; a palette has 3 to 256"},
        {head + "[coloring]\npalette = \"custom\"\ncolors = [\"#000000\", \"#fff\", \"#123456\"]\n",
         "f.qvp:4: coloring.colors: holds a colour that is not \"#rrggbb\""},
        {head + "[coloring]\ninterval = 3\n",
         "f.qvp:3: coloring: colours and band sizes need palette = \"custom\""},
        {head + "[coloring]\nblur = \"heavy\"\n",
         "f.qvp:3: coloring.blur: is not one of \"none\", \"light\", \"strong\""},
        {head + "[fractal\n", "f.qvp:2: "},
        {head + "fractal = 3\nfractal = 4\n", "f.qvp:3: "},
        {head + "[view]\ncenter = [\"0\", \"1\"]\nx_min = 0\nzoom = \"1e30\"\n",
         "f.qvp:4: view: takes bounds or a centre, not both"},
        {head + "[view]\ncenter = [\"0\", \"1\"]\n", "f.qvp:3: view.zoom: is missing"},
        {head + "[view]\ncenter = [\"0\", \"1x\"]\nzoom = \"1e30\"\n",
         "f.qvp:3: view.center: is not a decimal number in a string"},
        {head + "[view]\ncenter = [\"0\", \"1\"]\nzoom = \"-1e30\"\n",
         "f.qvp:4: view.zoom: is not above 0"},
        {head + "[animation]\nfps = 3\n", "f.qvp:2: animation.kind: is missing"},
        {head + "[animation]\nkind = \"zoom\"\n",
         "f.qvp:3: animation: Invalid number of steps, have to be greater than 2"},
        {head + "[animation]\nkind = \"julia\"\nseed_path = [[0, 0]]\n",
         "f.qvp:3: animation: The path needs at least two points"},
        {head + "[animation]\nkind = \"exponent\"\nfps = \"1/0\"\n",
         "f.qvp:4: animation.fps: lies outside 0 to 1000 frames per second"},
        {head + "[animation]\nkind = \"exponent\"\nfps = 1001\n",
         "f.qvp:4: animation.fps: lies outside 0 to 1000 frames per second"},
        {head + "[animation]\nkind = \"exponent\"\nexponents = [2, inf]\n",
         "f.qvp:4: animation.exponents: is not a finite number"},
        {head + "[animation]\nkind = \"zoom\"\n[[animation.key]]\nx_min = 0\n",
         "f.qvp:4: animation.key.x_max: is missing"},
        {head + "[animation]\nkind = \"zoom\"\n[[animation.key]]\ncenter = [\"0\", \"1\"]\n"
                "x_max = 1\nzoom = \"1e30\"\n",
         "f.qvp:6: animation.key: takes bounds or a centre, not both"},
        {head + "[animation]\nkind = \"zoom\"\n[[animation.key]]\ncenter = [\"0\", \"1\"]\n",
         "f.qvp:4: animation.key.zoom: is missing beside a centre"},
        {head + "[animation]\nkind = \"zoom\"\n[[animation.key]]\ncenter = [\"0\", \"x\"]\n"
                "zoom = \"1e30\"\n",
         "f.qvp:5: animation.key.center: is not a decimal number in a string"},
        {head + "[animation]\nkind = \"zoom\"\n[[animation.key]]\ncenter = [\"0\", \"1\"]\n"
                "zoom = \"0\"\n",
         "f.qvp:6: animation.key.zoom: is not above 0"},
        {head + "[animation]\nkind = \"zoom\"\nzoom_speed = \"fast\"\n",
         "f.qvp:4: animation.zoom_speed: is not one of \"curve\", \"constant\""},
        {head + std::string("a = \"\0\"\n", 8),
         "f.qvp is not a parameter file (it holds binary data)"},
    };
    std::string many = head + "[coloring]\npalette = \"custom\"\ncolors = [";
    for (int i = 0; i < 1000; ++i) {
        many += std::string(i ? ", " : "") + "\"#010203\"";
    }
    // cases is const, so the generated case is added to a copy.
    std::vector<Case> all = cases;
    all.push_back(
        {many + "]\n", "f.qvp:4: coloring.colors: has 1000 colours; a palette has 3 to 256"});
    for (const Case& c : all) {
        const SceneRead read = ReadSceneText(c.text, "f.qvp");
        EXPECT_FALSE(read.scene) << c.text;
        // Only as many characters as the case gives are compared. A shorter or empty problem still
        // fails, because substr then returns all of it and the two differ.
        EXPECT_EQ(read.problem.substr(0, c.problem.size()), c.problem) << c.text;
    }
}

// Covers input that must be turned away by what kind of file it is, by its size or by its
// structure, with one large PNG in between that must still be accepted.
TEST(SceneFile, WhatIsNoParameterFileIsRefusedWithoutBeingReadThrough) {
    ScratchDir dir;
    const fs::path fifo = dir / "pipe.qvp";
    // Nothing ever writes to this pipe, so a reader that simply opened it would wait forever; the
    // test ends only if the file type is checked first.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path huge = dir / "huge.qvp";
    // The first line is valid and the rest is 2 MiB of comment characters, so the size is the only
    // reason to refuse it. The temporary stream is closed at the end of the statement, so the file
    // is complete before it is read.
    std::ofstream(huge) << "quilvane = 1\n" << std::string(2 << 20, '#');
    const fs::path picture = dir / "bare.png";
    const std::vector<std::uint8_t> pixels(10 * 10 * 3, 9);
    FileReplacement out(picture.string());
    // The empty text gives a sound picture without parameters, which must get a different message
    // from the damaged one below.
    ASSERT_TRUE(WritePng(out, pixels.data(), 10, 10, "").ok());
    const fs::path cut = dir / "cut.png";
    // The PNG signature takes 8 bytes and the header chunk 25, so 30 bytes end inside the first
    // chunk, before its checksum is complete.
    std::ofstream(cut, std::ios::binary) << ReadFile(picture).substr(0, 30);
    // A picture past the parameter text's 1 MiB still gives its scene: noise, so that zlib
    // keeps it large.
    const fs::path poster = dir / "poster.png";
    // 800 * 600 * 3 is 1,440,000 bytes, above the 1,048,576 of 1 MiB, and random bytes hardly
    // compress. The fixed seed gives the same picture on each run.
    std::vector<std::uint8_t> noise(800 * 600 * 3);
    std::mt19937 random(11);
    for (auto& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    FileReplacement large(poster.string());
    ASSERT_TRUE(WritePng(large, noise.data(), 800, 600, SceneText(Scene{})).ok());
    // Guards the test itself: were the file to come out smaller than the limit, the read below
    // would prove nothing about large pictures.
    ASSERT_GT(fs::file_size(poster), 1u << 20);
    const SceneRead big = ReadSceneFile(poster.string());
    EXPECT_EQ(big.problem, "");
    EXPECT_TRUE(big.scene && *big.scene == Scene{});
    struct Case {
        fs::path path;
        std::string problem;
    };
    for (const Case& c : {
             Case{dir.path(), dir.path().string() + " is not a regular file"},
             Case{fifo, fifo.string() + " is not a regular file"},
             Case{huge, huge.string() + " is too large for a parameter file (1 MiB at most)"},
             Case{picture,
                  picture.string() + " is a PNG picture that holds no Quilvane parameters"},
             Case{cut, cut.string() + " is a damaged PNG file"},
             Case{dir / "none.qvp",
                  "Cannot open " + (dir / "none.qvp").string() + ": No such file or directory"},
         }) {
        const SceneRead read = ReadSceneFile(c.path.string());
        EXPECT_FALSE(read.scene) << c.path;
        // Compares the beginning only, as above, so a message may go on after the expected text.
        // The paths are built from the scratch directory because its name differs on each run.
        EXPECT_EQ(read.problem.substr(0, c.problem.size()), c.problem);
    }
}

}  // namespace
