// The video library is loaded when the first video is opened, not before. This program links
// the video writer and nothing of FFmpeg's, as the command line and the explorer do.
#include "video/video_module.h"

#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/core/output/scratch_dir.h"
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

}  // namespace
