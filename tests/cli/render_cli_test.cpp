/*
 * Checks the command-line renderer at two levels: in process, where parsed options build a
 * renderer whose pixel buffer is compared with one configured by hand, and as a separate program,
 * judged by its exit code, captured output and the files it leaves. Both levels draw on the same
 * table of cases and compare plain bytes, BMP files being reduced to unpadded rows first. The
 * program tests work in a scratch directory whose listing is often part of the expectation, so a
 * leftover temporary fails them. Run overwrites the captured out and err, so they must be read
 * before the next call. Tests that cap the address space are skipped under a sanitizer.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/render_job.h"
#include "cli/render_settings.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/iteration_values.h"
#include "core/engine/renderers.h"
#include "tests/core/output/exr_contents.h"
#include "tests/core/output/scratch_dir.h"
#include "tests/sanitizer.h"

namespace fs = std::filesystem;

namespace {

using namespace cli;

using Args = std::vector<std::string>;

// Parses options as the program would, for use inside the test process. The output name is added
// so that callers can leave it out; nothing here writes to it. Options that the parser refuses
// leave no settings, and value() then throws, which fails the calling test.
RenderSettings Settings(Args args) {
    args.insert(args.end(), {"--output", "unused.bmp"});
    return ParseRenderArguments(args).settings.value();
}

// Copies the whole pixel buffer, so the result outlives the renderer. Comparing it with PixelRows
// relies on the buffer having no row padding and starting with the bottom row, as a BMP does.
std::vector<std::uint8_t> Bytes(const std::uint8_t* pixels, const CFractal& r) {
    return {pixels, pixels + PixelBuffer::ByteCount(r.width, r.height)};
}

// Takes the path under test: settings to renderer, then rendering on the requested number of
// threads. The result is what the hand-built references are compared with.
std::vector<std::uint8_t> Rendered(const RenderSettings& s,
                                   const std::function<void(int)>& progress = {}) {
    const auto renderer = MakeRendererFor(s);
    RenderPicture(*renderer, s.threads, progress);
    return Bytes(renderer->pixels, *renderer);
}

// The reference pictures are configured field by field here, computed in one part.
std::unique_ptr<CFractal> Reference(std::unique_ptr<CFractal> r) {
    // Part 0 of 1 is the whole picture, computed on the calling thread, so a reference does not
    // depend on how work is divided among threads.
    r->Render(0, 1);
    return r;
}

// Pairs a command line with the function that builds the same picture by hand. A function pointer
// is kept rather than a renderer, so a reference is computed when its case runs and not while the
// table is built.
struct EqualityCase {
    Args args;
    std::unique_ptr<CFractal> (*reference)();
};

// Four colours of three bytes, blue first: the option text "255,0,0" corresponds to the bytes 0,
// 0, 255 here, and "255,255,0" to 0, 255, 255. The option text in the cases must be changed
// together with this.
const std::vector<std::uint8_t> kCustomColors = {0, 0, 0, 255, 0, 0, 255, 255, 0, 9, 9, 9};

std::unique_ptr<CFractal> ZoomedMandelbrot() {
    auto r = MakeRenderer(FractalKind::Mandelbrot, 101, 37, nullptr);
    // The arguments are centre x and y, iterations, zoom and exponent, matching --iterations 200
    // and --zoom 4 of the case; the exponent of 2 is not given there, so it must equal the
    // default.
    r->SetView(-0.5, 0.25, 200, 4, 2);
    // Palettes count from 0 here and from 1 on the command line, so --palette 3 is index 2.
    r->SelectPalette(2);
    r->smoothColoring = 1;
    r->blurMode = 2;
    return Reference(std::move(r));
}

std::unique_ptr<CFractal> CustomJulia() {
    auto r = MakeRenderer(FractalKind::Julia, 64, 48, nullptr);
    r->SetSeed(-0.8, 0.156);
    r->exponent = 3;
    // The size is in bytes, not colours: 12 for the four colours.
    r->SetCustomPalette(kCustomColors.data(), static_cast<int>(kCustomColors.size()));
    // The case gives no --interval, so these zeros state what the command line must choose by
    // itself for a custom palette on a Julia set. The Mandelbrot reference below expects 20 and 40
    // instead.
    r->customTable.intervalSize = 0;
    r->customTable.increment = 0;
    // Index -1 selects the custom table rather than a built-in one.
    r->SelectPalette(-1);
    r->blurMode = 1;
    return Reference(std::move(r));
}

std::unique_ptr<CFractal> CustomMandelbrotDefaults() {
    auto r = MakeRenderer(FractalKind::Mandelbrot, 40, 30, nullptr);
    r->SetCustomPalette(kCustomColors.data(), static_cast<int>(kCustomColors.size()));
    r->customTable.intervalSize = 20;
    r->customTable.increment = 40;
    r->SelectPalette(-1);
    return Reference(std::move(r));
}

std::unique_ptr<CFractal> RebandedBuiltin() {
    // Palette 2 of the Mandelbrot set with a first band of 5 keeps its increment of 8.
    auto r = MakeRenderer(FractalKind::Mandelbrot, 50, 40, nullptr);
    r->iterations = 300;
    // Index 1 is palette 2 of the command line. Its colours are fed back in as a custom palette
    // because the reference expresses a changed interval through the custom table.
    const ColorTable& table = r->builtinTables[1];
    r->SetCustomPalette(table.colors->data(), table.byteCount());
    r->customTable.intervalSize = 5;
    r->customTable.increment = 8;
    r->SelectPalette(-1);
    return Reference(std::move(r));
}

std::unique_ptr<CFractal> JuliaZoomOnly() {
    // A zoom without a centre is placed around the fractal's own centre; palette 3 of a Julia
    // set is its last one, palette 2.
    auto r = MakeRenderer(FractalKind::Julia, 30, 20, nullptr);
    // The zoom of 2 and exponent of 2.5 come from the case, as do the 50 iterations. The 0, 0
    // centre is the one expected when --center is absent.
    r->SetView(0, 0, 50, 2, 2.5);
    r->SelectPalette(1);
    return Reference(std::move(r));
}

const std::vector<EqualityCase>& EqualityCases() {
    // WritesTheSamePictureAsTheRenderer picks the first two entries by index, so new cases belong
    // at the end. The "=" form of --center and --seed is used here, while later tests pass such
    // values as separate arguments, so both spellings with a leading minus are exercised.
    static const std::vector<EqualityCase> cases = {
        {{"--size", "101x37", "--center=-0.5,0.25", "--zoom", "4", "--iterations", "200",
          "--palette", "3", "--coloring", "smooth", "--blur", "strong"},
         ZoomedMandelbrot},
        {{"--fractal", "julia", "--size", "64x48", "--seed=-0.8,0.156", "--exponent", "3",
          "--palette-colors", "0,0,0 255,0,0 255,255,0 9,9,9", "--blur", "light"},
         CustomJulia},
        {{"--size", "40x30", "--palette-colors", "0,0,0 255,0,0 255,255,0 9,9,9"},
         CustomMandelbrotDefaults},
        {{"--size", "50x40", "--iterations", "300", "--palette", "2", "--interval", "5"},
         RebandedBuiltin},
        {{"--fractal", "julia", "--size", "30x20", "--zoom", "2", "--iterations", "50",
          "--exponent", "2.5", "--palette", "3"},
         JuliaZoomOnly},
    };
    return cases;
}

TEST(RenderPicture, EqualsTheRendererComputedInOnePart) {
    for (const EqualityCase& c : EqualityCases()) {
        SCOPED_TRACE(c.args[1]);
        const auto reference = c.reference();
        // One thread and three must give identical bytes. Most widths in the table, such as 101,
        // do not divide evenly by three, so uneven shares are covered too.
        for (const char* threads : {"1", "3"}) {
            Args args = c.args;
            args.insert(args.end(), {"--threads", threads});
            EXPECT_EQ(Rendered(Settings(args)), Bytes(reference->pixels, *reference))
                << "threads " << threads;
        }
    }
}

TEST(RenderPicture, ReportsProgressUpToAHundred) {
    std::vector<int> seen;
    // The width of 1024 gives a step of 1024 / 10 = 102, whose multiples from 0 to 1020 are
    // eleven. The callback appends without a lock, so the test also relies on progress calls not
    // overlapping although three threads compute.
    Rendered(Settings({"--size", "1024x8", "--threads", "3"}),
             [&](int percent) { seen.push_back(percent); });
    ASSERT_EQ(seen.size(), 11u);  // one per multiple of width / 10
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

TEST(RenderPicture, AnUnallocatableSizeThrowsBadAlloc) {
    if (kUnderSanitizer) {
        GTEST_SKIP() << "the sanitizer's allocator ends the process instead of throwing";
    }
    // The exception is expected from creating the renderer, before any rendering: about 1.4e19
    // bytes of pixels is more than a 64-bit process can allocate.
    EXPECT_THROW(MakeRendererFor(Settings({"--size", "2147483647x2147483647"})), std::bad_alloc);
}

// --- The program itself ---

std::string Quote(const std::string& text) {
    // Inside single quotes the shell takes everything literally except the quote itself. So each
    // quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    // Arguments with spaces, such as the palette colours, thus arrive as one word.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class RenderProgram : public testing::Test {
  protected:
    // Runs the program (after a shell prefix such as a ulimit); returns the exit code.
    int Run(const Args& args, const std::string& prefix = "") {
        // The prefix stays unquoted because it is shell syntax. A ulimit in it applies to the
        // shell started for this call and to the program that inherits from it, not to the test
        // process.
        std::string command = prefix + Quote(QUILVANE_RENDER_PROGRAM);
        for (const auto& a : args) {
            command += " " + Quote(a);
        }
        // Both streams go to files, so the program sees no terminal on its standard error.
        command +=
            " >" + Quote((dir / "stdout").string()) + " 2>" + Quote((dir / "stderr").string());
        const int status = std::system(command.c_str());
        out = ReadFile(dir / "stdout");
        err = ReadFile(dir / "stderr");
        // The capture files are removed after reading so that dir.Names() lists just what the test
        // and the program left behind.
        fs::remove(dir / "stdout");
        fs::remove(dir / "stderr");
        // Returns -1 when the shell did not exit normally, which matches none of the expected
        // codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScratchDir dir;
    std::string out, err;
};

// Reads a little-endian 32-bit number, starting with the highest byte: 40 00 00 00 in hexadecimal
// gives 64. The cast matters because a char of 0x80 or more may be negative and would spread its
// sign over the upper bits. The caller must make sure that four bytes exist at the position.
std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    }
    return v;
}

// The pixel rows of a BMP file without their padding.
std::vector<std::uint8_t> PixelRows(const std::string& file, int width, int height) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // BMP rows are padded to a multiple of four bytes: 101 pixels take 303 bytes and a stride of
    // 304.
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < height; ++y) {
        // The pixels begin after the 14-byte file header and the 40-byte info header. The file
        // must hold all rows, since nothing is checked here.
        const char* row = file.data() + 54 + y * stride;
        rows.insert(rows.end(), row, row + rowBytes);
    }
    return rows;
}

TEST_F(RenderProgram, WritesTheSamePictureAsTheRenderer) {
    for (const EqualityCase& c : {EqualityCases()[0], EqualityCases()[1]}) {
        const auto reference = c.reference();
        Args args = c.args;
        const std::string file = (dir / "picture.bmp").string();
        args.insert(args.end(), {"--threads", "3", "--output", file});
        ASSERT_EQ(Run(args), 0) << err;
        EXPECT_EQ(err, "");  // no progress when the standard error is not a terminal
        const std::string b = ReadFile(file);
        const std::size_t stride = (static_cast<std::size_t>(reference->width) * 3 + 3) / 4 * 4;
        // An assertion rather than an expectation, because the header and row reads below index
        // into the string. For 101x37 the size is 54 + 304 * 37 = 11302.
        ASSERT_EQ(b.size(), 54 + stride * reference->height);
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(Get32(b, 2), b.size());
        EXPECT_EQ(Get32(b, 18), static_cast<std::uint32_t>(reference->width));
        // A positive height in the header means that the rows are stored bottom first, the order
        // in which the buffer is compared.
        EXPECT_EQ(Get32(b, 22), static_cast<std::uint32_t>(reference->height));
        EXPECT_EQ(PixelRows(b, reference->width, reference->height),
                  Bytes(reference->pixels, *reference));
    }
}

TEST_F(RenderProgram, DefaultPictureReplacesAnExistingFile) {
    const fs::path file = dir / "m.bmp";
    // The old file is longer than the new picture's 983094 bytes, so a tail left over from it
    // would show in the size. The temporary stream closes at the end of the statement, before the
    // program runs.
    std::ofstream(file) << std::string(2000000, 'x');
    ASSERT_EQ(Run({"--output=" + file.string()}), 0) << err;
    EXPECT_EQ(fs::file_size(file), 54u + 640 * 512 * 3);
}

TEST_F(RenderProgram, BadCommandLineExitsWith2) {
    EXPECT_EQ(Run({"--size", "5x5", "--output", (dir / "a.bmp").string()}), 2);
    // Just the first line is compared, as the usage text follows it.
    EXPECT_EQ(err.substr(0, err.find('\n')), "quilvane-render: --size: width '5' is below 10");
    EXPECT_NE(err.find("Usage:"), std::string::npos);
    // A refused command line must not have created the output file or a temporary.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});

    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.find("--palette-colors"), std::string::npos);
    EXPECT_EQ(err, "");
}

TEST_F(RenderProgram, WhatCannotBeMadeOrWrittenExitsWith1) {
    const std::string kept = (dir / "kept.bmp").string();
    std::ofstream(kept) << "saved before";
    struct Case {
        Args args;
        std::string prefix, fragment;
    };
    // Each case expects exit code 1 and one line of error containing the fragment. Several aim at
    // the same existing file, whose content is checked after the loop, so a single failure that
    // damages it is noticed.
    const std::vector<Case> cases = {
        {{"--output", (dir / "missing" / "a.bmp").string()},
         "",
         "Cannot create " + (dir / "missing" / "a.bmp").string() + ": No such file or directory"},
        {{"--output", dir.path().string()}, "", ": Is a directory"},
        // A file size limit is a failed write, not the end of the process.
        {{"--output", kept}, "ulimit -f 100; ", "Cannot write " + kept + ": File too large"},
        {{"--size", "100000x100000", "--output", kept}, "", "too large for a BMP file"},
        // 1.2 GB of pixels within 400 MB of address space.
        {{"--size", "20000x20000", "--threads", "1", "--output", kept},
         "ulimit -v 400000; ",
         "not enough memory for a 20000x20000 picture"},
        // A deep centre in a bulb: the reference orbit runs to the limit, 32 GB of it.
        {{"--center", "-1,0", "--zoom", "1e20", "--iterations", "2000000000", "--threads", "1",
          "--output", kept},
         "ulimit -v 400000; ",
         "not enough memory for the deep path's reference orbit of up to 2000000000 iterations"},
    };
    for (const Case& c : cases) {
        if (kUnderSanitizer && c.prefix.find("ulimit -v") != std::string::npos) {
            continue;  // shadow memory alone is beyond the address-space limit
        }
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        EXPECT_EQ(Run(c.args, c.prefix), 1) << err;
        EXPECT_NE(err.find(c.fragment), std::string::npos) << err;
        // One newline means a single message, without usage text or a second report of the same
        // failure.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_EQ(ReadFile(kept), "saved before");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
}

TEST_F(RenderProgram, ABlurredPictureNeedsNoCopyOfItself) {
    if (kUnderSanitizer) {
        GTEST_SKIP() << "shadow memory alone is beyond the address-space limit";
    }
    // 300 MB of pixels in 600 MB of address space, of which the program's libraries (the video
    // codecs among them) take some 220 MB: no copy of the picture fits beside it, the blur works
    // from two rows of scratch.
    const std::string path = (dir / "blurred.bmp").string();
    EXPECT_EQ(Run({"--size", "10000x10000", "--blur", "light", "--threads", "1", "--iterations",
                   "8", "--output", path},
                  "ulimit -v 600000; "),
              0)
        << err;
    // A row of 30000 bytes is already a multiple of four, so no padding enters the size.
    EXPECT_EQ(std::filesystem::file_size(path), 54u + 10000u * 30000u);
}

// Processes of a user, as the process limit counts them.
int ProcessesOf(uid_t user) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream status(entry.path() / "status");
        // A process may end between the listing and the opening, and some entries of /proc are not
        // processes. The stream then fails to open and the loop body does not run, so they count
        // as nothing.
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Uid:", 0) == 0) {
                // The line lists several user ids separated by tabs. std::stoul skips the leading
                // tab and stops at the next one, so the first, the real user id, is compared; the
                // result adds 0 or 1.
                count += std::stoul(line.substr(4)) == user;
                break;
            }
        }
    }
    return count;
}

// A process limit that leaves room for fewer threads than asked for: the picture is made by
// those that start, and with none the program says so; no temporary is left either way.
TEST_F(RenderProgram, RendersWithTheThreadsTheSystemGives) {
    const uid_t nobody = 65534;
    if (kUnderSanitizer || geteuid() != 0 ||
        std::system("command -v setpriv prlimit >/dev/null") != 0) {
        GTEST_SKIP() << "needs root to run as another user (the limit does not bind root)";
    }
    // The limited runs happen under another user, who must be able to create and rename files in
    // this directory.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string reference = (dir / "reference.bmp").string();
    ASSERT_EQ(Run({"--size", "64x48", "--output", reference}), 0) << err;
    // The limit applies to all processes of the user together, so those already running have to be
    // added to it. With 3 of them and room for 2 threads, the limit is 3 + 1 + 2 = 6.
    const int others = ProcessesOf(nobody);
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        const std::string file = (dir / "limited.bmp").string();
        // The program itself, and room for threads more.
        const std::string prefix =
            "setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=" +
            std::to_string(others + 1 + threads) + " ";
        const int code = Run({"--size", "64x48", "--threads", "4", "--output", file}, prefix);
        if (threads == 0) {
            EXPECT_EQ(code, 1);
            EXPECT_NE(err.find("cannot start the worker threads"), std::string::npos) << err;
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"reference.bmp"});
        } else {
            EXPECT_EQ(code, 0) << err;
            // Four threads were asked for and fewer could start, yet the file must match the
            // unlimited run byte for byte: no share of the picture may be lost with a thread that
            // did not start.
            EXPECT_EQ(ReadFile(file), ReadFile(reference));
            fs::remove(file);
        }
    }
}

TEST_F(RenderProgram, ASignalRemovesTheTemporaryAndKeepsTheFileSavedBefore) {
    const fs::path kept = dir / "kept.bmp";
    std::ofstream(kept) << "saved before";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Long enough to be caught while computing; the temporary exists from the start.
        const std::string output = kept.string();
        // The program is spawned directly instead of through Run, because the test needs its own
        // process id to signal and its own wait status, without a shell between them.
        const char* argv[] = {QUILVANE_RENDER_PROGRAM,
                              "--size",
                              "2000x2000",
                              "--iterations",
                              "1000000",
                              "--threads",
                              "1",
                              "--output",
                              output.c_str(),
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ASSERT_EQ(
            posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Waits up to about five seconds for a second name beside kept.bmp, which is the
        // temporary. Signalling earlier could hit the program before it has anything to clean up.
        for (int wait = 0; wait < 5000 && dir.Names().size() < 2; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An expectation, not an assertion: the test must go on to signal and reap the child even
        // if no temporary appeared.
        EXPECT_EQ(dir.Names().size(), 2u);
        ::kill(child, signal);
        int status = 0;
        // The directory may be inspected only after the child has ended, as its cleanup may still
        // be running before that.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The program must die of the signal itself and not turn it into an ordinary exit code, so
        // that its parent can tell an interruption from a failure.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // This also restores the starting state for the next signal, whose wait counts on a single
        // name being present.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.bmp"});
        EXPECT_EQ(ReadFile(kept), "saved before");
    }
}

}  // namespace

namespace {

// The rows of a BMP file written by the program, bottom first.
std::vector<std::uint8_t> BmpPixels(const fs::path& file) {
    // Width and height come from the header at offsets 18 and 22, so callers need not know the
    // size. The file must be a complete picture, hence the successful run asserted before each
    // use.
    const std::string b = ReadFile(file);
    return PixelRows(b, static_cast<int>(Get32(b, 18)), static_cast<int>(Get32(b, 22)));
}

TEST_F(RenderProgram, ParameterFilesAndPngPicturesGiveBackTheSceneOfTheRun) {
    const std::string qvp = (dir / "scene.qvp").string(), png = (dir / "poster.png").string();
    const Args scene = {"--fractal",        "julia",
                        "--seed",           "-0.8,0.156",
                        "--size",           "64x48",
                        "--exponent",       "3",
                        "--palette-colors", "0,0,0 255,0,0 255,255,0 9,9,9",
                        "--interval",       "2.5",
                        "--coloring",       "smooth",
                        "--blur",           "light"};
    Args first = scene;
    first.insert(first.end(), {"--save-params", qvp, "--output", (dir / "a.bmp").string()});
    ASSERT_EQ(Run(first), 0) << err;
    const auto original = BmpPixels(dir / "a.bmp");

    // The same picture from the file alone, and from the PNG that carries it.
    ASSERT_EQ(Run({"--params", qvp, "--output", png}), 0) << err;
    ASSERT_EQ(Run({"--params", png, "--output", (dir / "b.bmp").string()}), 0) << err;
    EXPECT_EQ(BmpPixels(dir / "b.bmp"), original);
    EXPECT_EQ(err, "");

    // Options beside the file change its scene: the same as giving them all.
    Args changed = scene;
    changed.insert(changed.end(),
                   {"--iterations", "20", "--zoom", "3", "--output", (dir / "c.bmp").string()});
    ASSERT_EQ(Run(changed), 0) << err;
    ASSERT_EQ(Run({"--params", qvp, "--iterations", "20", "--zoom", "3", "--output",
                   (dir / "d.bmp").string()}),
              0)
        << err;
    EXPECT_EQ(BmpPixels(dir / "d.bmp"), BmpPixels(dir / "c.bmp"));

    // A picture of another shape shows more of the plane instead of stretching it.
    const RenderSettings poster = Settings({"--params", qvp, "--size", "96x48"});
    const FractalView wide = RequestedView(poster),
                      kept = RequestedView(Settings({"--params", qvp}));
    EXPECT_EQ(wide.yMin, kept.yMin);
    EXPECT_EQ(wide.yMax, kept.yMax);
    EXPECT_DOUBLE_EQ((wide.xMax - wide.xMin) / (wide.yMax - wide.yMin), 2.0);
    EXPECT_DOUBLE_EQ(wide.xMin + wide.xMax, kept.xMin + kept.xMax);

    // Only the file: nothing rendered.
    ASSERT_EQ(Run({"--params", png, "--save-params", (dir / "again.qvp").string()}), 0) << err;
    // Parameters taken out of the PNG must give the same file byte for byte, not merely the same
    // picture.
    EXPECT_EQ(ReadFile(dir / "again.qvp"), ReadFile(qvp));
}

TEST_F(RenderProgram, ABadParameterFileIsRefusedAndUnknownKeysAreWarnedAbout) {
    const fs::path bad = dir / "bad.qvp", odd = dir / "odd.qvp";
    // The refused value stands on the third line, which is the 3 in the expected message.
    std::ofstream(bad) << "quilvane = 1\n[view]\nzoom = -2\n";
    std::ofstream(odd) << "quilvane = 1\nsparkle = true\n";
    // This local path hides the fixture's captured standard output of the same name; the test
    // looks at err alone.
    const std::string out = (dir / "x.bmp").string();
    EXPECT_EQ(Run({"--params", bad.string(), "--output", out}), 2);
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "quilvane-render: --params: " + bad.string() + ":3: view.zoom: is not above 0");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(Run({"--params", dir.path().string(), "--output", out}), 2);
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "quilvane-render: --params: " + dir.path().string() + " is not a regular file");
    EXPECT_EQ(Run({"--params", odd.string(), "--output", out}), 0);
    EXPECT_EQ(err, "quilvane-render: " + odd.string() + ":2: unknown key 'sparkle' left alone\n");
}

TEST_F(RenderProgram, ADeepViewKeepsEveryDigitOfItsCentreThroughItsFiles) {
    // Digits past a double's: a view a double centre would move by many pixels.
    const std::string x = "-0.7436438870371587047316542425283", y = "0.13182590420531197049";
    const Args deep = {"--center",     x + "," + y, "--zoom", "1e25",
                       "--iterations", "400",       "--size", "24x16"};
    const std::string qvp = (dir / "deep.qvp").string(), png = (dir / "deep.png").string();
    Args first = deep;
    first.insert(first.end(), {"--save-params", qvp, "--output", (dir / "a.bmp").string()});
    ASSERT_EQ(Run(first), 0) << err;
    // The centre is saved as quoted text with the digits as typed. Written as a plain number it
    // could be read back as a double and lose the later ones.
    EXPECT_NE(ReadFile(qvp).find("center = [\"" + x + "\", \"" + y + "\"]"), std::string::npos)
        << ReadFile(qvp);
    ASSERT_EQ(Run({"--params", qvp, "--output", png}), 0) << err;
    ASSERT_EQ(Run({"--params", png, "--output", (dir / "b.bmp").string()}), 0) << err;
    const auto original = BmpPixels(dir / "a.bmp");
    EXPECT_EQ(BmpPixels(dir / "b.bmp"), original);
    // The rounded centre draws another picture: the digits mattered.
    ASSERT_EQ(Run({"--center", "0.0000000000000000000000001,1", "--zoom", "1e25", "--iterations",
                   "1000", "--size", "24x16", "--output", (dir / "c.bmp").string()}),
              0)
        << err;
    EXPECT_NE(BmpPixels(dir / "c.bmp"), original);
}

// The values a renderer kept, row by row from the bottom row.
std::vector<double> KeptValues(const CFractal& r) {
    const IterationValues* kept = r.CompleteValues();
    EXPECT_NE(kept, nullptr);
    std::vector<double> values(static_cast<std::size_t>(r.width) * r.height);
    for (int x = 0; kept != nullptr && x < r.width; ++x) {
        for (int y = 0; y < r.height; ++y) {
            values[static_cast<std::size_t>(y) * r.width + x] = kept->Column(x)[y];
        }
    }
    return values;
}

TEST_F(RenderProgram, ValuesComeFromTheRunThatMadeThePicture) {
    // The views differ in what they exercise: smooth colouring at a low zoom, and a deep zoom with
    // blur and without smooth colouring.
    const std::vector<Args> views = {
        {"--center", "-0.75,0.1", "--zoom", "3", "--coloring", "smooth", "--iterations", "300"},
        {"--center", "0,1", "--zoom", "1e30", "--iterations", "3000", "--blur", "light"},
    };
    for (const Args& view : views) {
        SCOPED_TRACE(view[1] + " " + view[3]);
        Args args = view;
        args.insert(args.end(), {"--size", "48x40", "--threads", "3"});
        const RenderSettings settings = Settings(args);
        // The values are read back from this renderer through KeptValues, so it is created with
        // the second argument set, unlike those that just supply pixels.
        const auto renderer = MakeRendererFor(settings, true);
        // Two threads here against three in the program: values and pixels must agree whatever the
        // division of work.
        RenderPicture(*renderer, 2);

        const fs::path values = dir / "v.exr", picture = dir / "p.bmp", alone = dir / "a.exr";
        Args both = args;
        both.insert(both.end(), {"--values", values.string(), "--output", picture.string()});
        ASSERT_EQ(Run(both), 0) << err;
        const ExrContents c = ReadExr(values);
        // The NF channel is expected just when smooth colouring is on, so the second view must not
        // have it.
        EXPECT_EQ(c.channels.count("NF"), settings.smoothColoring ? 1u : 0u);
        EXPECT_EQ(c.samples, TopFirst(KeptValues(*renderer), 48, 40));
        EXPECT_EQ(BmpPixels(picture), Bytes(renderer->pixels, *renderer));

        // Only the values, the same file.
        Args only = args;
        only.insert(only.end(), {"--values", alone.string()});
        ASSERT_EQ(Run(only), 0) << err;
        EXPECT_EQ(ReadFile(alone), ReadFile(values));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.exr", "p.bmp", "v.exr"}));
        // Removed so that the next view's run has to create the file anew; the other two are
        // overwritten.
        fs::remove(alone);
    }
}

TEST_F(RenderProgram, ValuesThatCannotBeWrittenLeaveTheFilesSavedBefore) {
    const std::string kept = (dir / "kept.exr").string(), picture = (dir / "kept.bmp").string();
    std::ofstream(kept) << "values saved before";
    std::ofstream(picture) << "picture saved before";
    fs::create_directory(dir / "folder.exr");
    const struct {
        std::string values, prefix, fragment;
        // Cases that give no options of their own get smooth colouring from this default, which
        // the file size case needs for its poorly compressible values.
        Args picture = {"--coloring", "smooth"};
    } cases[] = {
        {(dir / "missing" / "v.exr").string(), "",
         "Cannot create " + (dir / "missing" / "v.exr").string() + ": No such file or directory"},
        {(dir / "folder.exr").string(), "", ": Is a directory"},
        // Smooth fractions hardly compress: far beyond 100 KiB.
        {kept, "ulimit -f 100; ", "Cannot write " + kept + ": File too large"},
        // 512 MB of values beside 192 MB of pixels within 600 MB of address space: refused on
        // the program's thread, not in a worker.
        {kept,
         "ulimit -v 600000; ",
         "not enough memory for a 8000x8000 picture and its iteration values",
         {"--size", "8000x8000", "--iterations", "8", "--threads", "2"}},
    };
    for (const auto& c : cases) {
        if (kUnderSanitizer && c.prefix.find("ulimit -v") != std::string::npos) {
            continue;  // shadow memory alone is beyond the address-space limit
        }
        SCOPED_TRACE(c.prefix + c.values);
        Args args = c.picture;
        args.insert(args.end(), {"--values", c.values});
        EXPECT_EQ(Run(args, c.prefix), 1) << err;
        EXPECT_NE(err.find(c.fragment), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        Args withPicture = args;
        withPicture.insert(withPicture.end(), {"--output", picture});
        // With both outputs requested, a values file that cannot be created must stop the run, and
        // the picture saved before must stay as it was; the checks after the loop confirm it.
        // Cases with a limit are left out, since they fail at a later point or for another reason.
        if (c.prefix.empty()) {  // refused before the picture is rendered
            EXPECT_EQ(Run(withPicture, c.prefix), 1) << err;
        }
    }
    EXPECT_EQ(ReadFile(kept), "values saved before");
    EXPECT_EQ(ReadFile(picture), "picture saved before");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.exr", "kept.bmp", "kept.exr"}));
}

}  // namespace
