/*
 * Checks that the scene handed to a VideoWriter as metadata text can be read back from the
 * finished video by ReadSceneOfFile. A round trip through MKV and MP4 must give an equal scene; a
 * video written with empty metadata, a text file and a path with no file must each give a problem
 * text that starts with the path.
 */
#include "video/video_scene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/core/output/scratch_dir.h"
#include "video/video_writer.h"

namespace {

Scene Animated() {
    Scene scene;
    scene.picture = Scene::StartingPicture(FractalKind::Julia);
    scene.picture.width = 16;
    scene.picture.height = 8;
    scene.animation = SceneAnimation{};
    scene.animation->description = {
        .kind = AnimationKind::Julia, .fps = {12, 1}, .points = 2, .framesPerSegment = 2};
    scene.animation->seedPoints = {{-0.8, 0.156}, {0.3, 0.5}};
    return scene;
}

// Returns the first failure, so that a caller's one check covers opening, adding and finishing.
WriteStatus WriteVideo(const std::string& path, VideoCodec codec, const std::string& metadata) {
    VideoWriter writer;
    const VideoFormat format{.width = 16, .height = 8, .rate = {12, 1}, .codec = codec};
    if (WriteStatus opened = writer.Open(path, format, metadata); !opened.ok()) {
        return opened;
    }
    // One picture of 16 * 8 * 3 = 384 bytes serves for both frames, as the tests look only at the
    // metadata.
    const std::vector<std::uint8_t> frame(16 * 8 * 3, 77);
    for (int k = 0; k < 2; ++k) {
        if (WriteStatus added = writer.AddFrame(frame.data()); !added.ok()) {
            return added;
        }
    }
    return writer.Finish();
}

TEST(VideoScene, MkvAndMp4CarryTheSceneTheyWereMadeFrom) {
    ScratchDir dir;
    const Scene scene = Animated();
    for (const auto& [name, codec] :
         {std::pair{"a.mkv", VideoCodec::kFfv1}, std::pair{"a.mp4", VideoCodec::kH264}}) {
        const std::string path = (dir / name).string();
        ASSERT_TRUE(WriteVideo(path, codec, SceneText(scene)).ok()) << name;
        const SceneRead read = ReadSceneOfFile(path);
        ASSERT_EQ(read.problem, "") << name;
        // Guards the dereference below; an empty problem alone does not prove that a scene is
        // there.
        ASSERT_TRUE(read.scene);
        EXPECT_EQ(*read.scene, scene) << name;
    }
}

TEST(VideoScene, VideosWithoutTheTagAndOtherFilesAreRefusedNamingThem) {
    ScratchDir dir;
    const std::string bare = (dir / "bare.mkv").string();
    ASSERT_TRUE(WriteVideo(bare, VideoCodec::kFfv1, "").ok());
    EXPECT_EQ(ReadSceneOfFile(bare).problem,
              bare + " is a video that holds no Quilvane parameters");
    const std::string text = (dir / "text.mp4").string();
    std::ofstream(text) << "not a video";
    const SceneRead read = ReadSceneOfFile(text);
    EXPECT_FALSE(read.scene);
    // Searching backwards from position 0 tests for a prefix and leaves the rest of the message
    // free.
    EXPECT_EQ(read.problem.rfind(text + " cannot be read as a video", 0), 0u) << read.problem;
    EXPECT_EQ(ReadSceneOfFile(dir.path().string() + "/x.mkv")
                  .problem.rfind(dir.path().string() + "/x.mkv cannot be read as a video", 0),
              0u);
}

}  // namespace
