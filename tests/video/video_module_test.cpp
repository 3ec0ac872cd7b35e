// The video library is loaded when the first video is opened, not before. This program links
// the video writer and nothing of FFmpeg's, as the command line and the explorer do.
#include "video/video_module.h"

#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/core/output/scratch_dir.h"
#include "tests/sanitizer.h"
#include "video/video_writer.h"

namespace fs = std::filesystem;

namespace {

bool Loaded(const std::string& name) {
    struct Search {
        const std::string& name;
        bool found = false;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            s.found = s.found || std::string(info->dlpi_name).find(s.name) != std::string::npos;
            return 0;
        },
        &search);
    return search.found;
}

TEST(VideoModule, FfmpegIsLoadedOnlyWhenAVideoIsOpened) {
    ScratchDir dir;
    const std::string file = (dir / "a.mkv").string();
    // What the command line asks before it renders.
    VideoCodec codec;
    ASSERT_TRUE(VideoCodecForPath(file, false, codec));
    ASSERT_TRUE(CheckVideoFormat(file, {8, 8, {24, 1}, codec}).ok());
    VideoWriter writer;
    EXPECT_FALSE(Loaded("libavcodec"));
    EXPECT_FALSE(Loaded("quilvane_video_ffmpeg"));

    ASSERT_TRUE(writer.Open(file, {8, 8, {24, 1}, codec}).ok());
    EXPECT_TRUE(Loaded("libavcodec"));
    EXPECT_TRUE(Loaded("quilvane_video_ffmpeg"));
}

TEST(VideoModule, ALibraryThatCannotBeLoadedIsNamedInTheWritersMessage) {
    ScratchDir dir;
    const fs::path notALibrary = dir / "text.so";
    std::ofstream(notALibrary) << "not a library";
    for (const fs::path& library : {dir / "missing.so", notALibrary}) {
        SCOPED_TRACE(library.string());
        const VideoModule module = LoadVideoModule(library.string());
        EXPECT_EQ(module.create, nullptr);
        const WriteStatus s = module.StatusFor("/videos/zoom.mp4");
        EXPECT_EQ(s.code, WriteCode::EncoderError);
        EXPECT_EQ(s.message.rfind("Cannot encode /videos/zoom.mp4: the video library could not be "
                                  "loaded (" +
                                      library.string(),
                                  0),
                  0u)
            << s.message;
    }
    EXPECT_TRUE(LoadVideoModule(QUILVANE_VIDEO_MODULE).StatusFor("a.mp4").ok());
}

// A library that is not there yet (being installed, say) is loaded by the next attempt.
TEST(VideoModule, ALoadThatFailedIsTriedAgain) {
    ScratchDir dir;
    const fs::path file = dir / "video.so";
    VideoModuleLoader loader(file.string());
    EXPECT_EQ(loader.Get().create, nullptr);
    EXPECT_FALSE(loader.Get().StatusFor("a.mkv").ok());
    fs::create_symlink(QUILVANE_VIDEO_MODULE, file);
    EXPECT_NE(loader.Get().create, nullptr);
    EXPECT_TRUE(loader.Get().StatusFor("a.mkv").ok());
}

// Under an address-space limit the library cannot be mapped: the message says memory ran
// short, and once memory is there again the same loader loads it. A child process, so that the
// limit touches nothing else; a copy of the library, which no one has loaded yet.
TEST(VideoModule, MemoryThatRanShortIsNamedAndTheNextLoadSucceeds) {
    if (kUnderSanitizer) {
        GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit";
    }
    ScratchDir dir;
    const fs::path copy = dir / "video-copy.so";
    fs::copy_file(QUILVANE_VIDEO_MODULE, copy);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        VideoModuleLoader loader(copy.string());
        rlimit old;
        ::getrlimit(RLIMIT_AS, &old);
        rlimit tight = old;
        tight.rlim_cur = 0;  // below what the process has: every new mapping fails
        ::setrlimit(RLIMIT_AS, &tight);
        const VideoModule failed = loader.Get();
        ::setrlimit(RLIMIT_AS, &old);
        const std::string report = failed.StatusFor("a.mkv").message + "\n" +
                                   (loader.Get().create != nullptr ? "loaded" : "not loaded");
        ::write(pipe[1], report.data(), report.size());
        _exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char chunk[512];
    for (ssize_t n; (n = ::read(pipe[0], chunk, sizeof chunk)) > 0;) {
        report.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(report.rfind("Cannot encode a.mkv: the video library could not be loaded: memory "
                           "ran short (",
                           0),
              0u)
        << report;
    EXPECT_NE(report.find("\nloaded"), std::string::npos) << report;
}

}  // namespace
