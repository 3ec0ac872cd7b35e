#include "cli/animation_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "cli/render_job.h"
#include "core/anim/frame_memory.h"
#include "core/anim/frame_rules.h"
#include "core/engine/fractal_kind.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "core/output/bmp_writer.h"
#include "core/output/file_replacement.h"
#include "core/params/scene_file.h"
#include "video/frame_export.h"
#include "video/video_writer.h"

namespace cli {

namespace {

ZoomPath PathOf(const std::vector<PathKey>& keys) {
    ZoomPath path;
    path.Clear();
    for (const PathKey& key : keys) {
        path.AddKey(key);
    }
    return path;
}

SeedPath PathOf(const std::vector<PlanePoint>& points, std::int64_t framesPerSegment) {
    SeedPath path;
    for (const PlanePoint& p : points) {
        path.Append(p.x, p.y);
    }
    path.framesPerSegment = static_cast<int>(framesPerSegment);
    return path;
}

}  // namespace

SettingsFrames::SettingsFrames(const AnimationSettings& s)
    : zoomPath_(PathOf(s.keys)),
      seedPath_(PathOf(s.seedPath, s.animation.framesPerSegment)),
      rule_(s.animation, &zoomPath_, &seedPath_) {}

namespace {

// frames/f%05d.bmp, each frame under its number in the whole animation: the first one's file
// is opened at once, so a folder that cannot be written is
// found before anything renders.
class BmpPatternSink : public FrameSink {
  public:
    BmpPatternSink(const FrameOutput& output, int width, int height, std::int64_t firstFrame)
        : output_(output),
          width_(width),
          height_(height),
          first_(output.FrameFile(firstFrame)),
          firstFrame_(firstFrame),
          next_(firstFrame) {}
    const WriteStatus& status() const { return first_.status(); }

    // Add takes no frame number, so calls must come in frame order; next_ numbers them from the
    // range's first frame. Only that first one goes into the file opened by the constructor.
    WriteStatus Add(const std::uint8_t* pixels) override {
        const std::int64_t k = next_++;
        return k == firstFrame_ ? WriteBitmap(first_, pixels, width_, height_)
                                : WriteBitmapFile(output_.FrameFile(k), pixels, width_, height_);
    }
    // Each Add writes a whole file of its own, so no closing step is needed.
    WriteStatus Finish() override { return {}; }

  private:
    FrameOutput output_;
    int width_, height_;
    FileReplacement first_;
    std::int64_t firstFrame_, next_;
};

}  // namespace

// Leaves sink_ null when the size or the file name is refused, so sink() may be used only after
// status() is ok.
OpenedSink::OpenedSink(const AnimationSettings& s) {
    const int width = s.picture.width, height = s.picture.height;
    if (s.output.bmpPattern) {
        if (const std::string problem = BitmapSizeProblem(width, height); !problem.empty()) {
            status_ = WriteStatus::Failed(WriteCode::Refused, s.output.path, problem);
            return;
        }
        auto sink = std::make_unique<BmpPatternSink>(s.output, width, height, s.range.first);
        // Read before the move, which leaves the local pointer null.
        status_ = sink->status();
        sink_ = std::move(sink);
        return;
    }
    VideoFormat format;
    format.width = width;
    format.height = height;
    format.rate = s.animation.fps;
    format.firstFrame = s.range.first;
    if (!VideoCodecForPath(s.output.path, false, format.codec)) {
        status_ = WriteStatus::Failed(WriteCode::Refused, s.output.path, "not a video file name");
        return;
    }
    auto sink = std::make_unique<VideoSink>(s.output.path, format, SceneText(SceneOfAnimation(s)));
    status_ = sink->status();
    sink_ = std::move(sink);
}

OpenedSink::~OpenedSink() = default;

Scene SceneOfAnimation(const AnimationSettings& s) {
    Scene scene = SceneOfSettings(s.picture);
    SceneAnimation animation{.description = s.animation, .keys = s.keys, .seedPoints = {}};
    for (const PlanePoint& p : s.seedPath) {
        animation.seedPoints.emplace_back(p.x, p.y);
    }
    scene.animation = std::move(animation);
    return scene;
}

// Relies on ReadOutput having made sure that after ends in the four characters of ".bmp":
// frames/f%05d.bmp gives frames/f.qvp.
std::string SceneFileOfPattern(const FrameOutput& output) {
    std::string after = output.after.substr(0, output.after.size() - 4);  // without ".bmp"
    return output.before + after + ".qvp";
}

int FramesInFlight(unsigned workerCount) {
    // Two a worker: each finds its next frame queued while the finished ones are written.
    return static_cast<int>(std::min(2u * workerCount, 4096u));
}

WriteStatus RenderAnimation(const AnimationSettings& s, FrameSink& sink,
                            const std::function<void(int done, int count)>& progress,
                            int framesInFlight, int* referencesMade) {
    const SettingsFrames frames(s);
    const AnimationFrames& frameRule = frames.frameRule();
    const int first = s.range.first, count = s.range.count;
    // A deep view's frames share the source's orbits until their exponent or seed moves away.
    // A flight's rule makes its frames anew: its source gives them their settings only.
    RenderSettings picture = s.picture;
    if (s.animation.kind == AnimationKind::Zoom) {
        picture.deep.reset();
    }
    const std::shared_ptr<const DeepReference> reference =
        picture.deep ? DeepReferenceFor(picture) : nullptr;
    const std::unique_ptr<CFractal> source = MakeRendererFor(picture, false, reference);
    const int width = source->width, height = source->height;
    RenderThreadPool pool(s.picture.threads);

    int window = framesInFlight > 0 ? framesInFlight : FramesInFlight(pool.workerCount);
    window = std::max(1, std::min(window, count));
    const auto available = AvailableMemory();
    while (window > 1 && !FrameMemoryProblem(window, width, height, available).empty()) {
        window /= 2;
    }
    std::vector<std::unique_ptr<CFractal>> slots;
    for (int i = 0; i < window; ++i) {
        slots.push_back(picture.deep
                            ? MakeRendererFor(picture, false, reference)
                            : MakeRenderer(KindOf(*source), width, height, nullptr, source.get()));
    }
    // A batch a slot, after the frames, so that they are gone, and no worker holds a frame,
    // before the frames are. A flight's rule may replace a slot's frame: its batch idle first
    // tells that the worker that ended its run has let go of it.
    std::vector<std::unique_ptr<RenderBatch>> batches;
    for (int i = 0; i < window; ++i) {
        batches.push_back(std::make_unique<RenderBatch>(pool));
    }

    auto queue = [&](int k) {
        const auto slot = static_cast<std::size_t>(k % window);
        RenderBatch& batch = *batches[slot];
        batch.WaitIdle();
        frameRule.Apply(slots[slot], first + k);
        batch.ClearJobs();
        batch.AddJob(slots[slot].get(), 1);
        batch.StartJobs();
    };
    for (int k = 0; k < window; ++k) {
        queue(k);
    }

    // Frame k is asked for once frame k - 1 is written: its slot then takes frame k - 1 + window.
    const FramePixels frame = [&](int k) {
        if (k > 0 && k - 1 + window < count) {
            queue(k - 1 + window);
        }
        CFractal& f = *slots[static_cast<std::size_t>(k % window)];
        f.done.wait(false);
        return f.ownPixels.data();
    };
    const WriteStatus status = ExportFrames(count, frame, sink, [&](int done, int total) {
                                   if (progress) {
                                       progress(done, total);
                                   }
                                   return true;
                               }).status;
    if (referencesMade != nullptr) {
        *referencesMade = frameRule.referencesMade();
    }
    return status;
}

std::string ProgressLine(int done, int count, double elapsedSeconds) {
    char line[64];
    std::snprintf(line, sizeof line, "Frame %d of %d (%3d%%)", done, count,
                  count > 0 ? static_cast<int>(100LL * done / count) : 100);
    std::string text = line;
    if (done > 0 && done < count) {
        const long long left = std::llround(elapsedSeconds / done * (count - done));
        text += ", about ";
        if (left >= 3600) {
            text += std::to_string(left / 3600) + " h ";
        }
        if (left >= 60) {
            text += std::to_string(left / 60 % 60) + " min ";
        }
        text += std::to_string(left % 60) + " s left";
    }
    return text;
}

}  // namespace cli
