// The engine's notices as window messages: progress steps sent, the end of a Mandelbrot part
// posted and of a Julia part sent, in the order and number the renderer reports them.
#include "ui/winsys/window_notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/engine/julia.h"
#include "core/engine/mandelbrot.h"
#include "core/messages/private_messages.h"

using namespace winsys;

namespace {

// The cast makes the product a size_t from the first multiplication on, rather than an int.
std::vector<std::uint8_t> Picture(const CFractal& f) {
    return {f.pixels, f.pixels + static_cast<std::size_t>(f.width) * f.height * 3};
}

}  // namespace

namespace {

// Counts the renderer notices it receives.
struct NoticeCounter : MessageTarget {
    int progress = 0, done = 0;
    // Registers the counter as a message target without a real window; the destructor takes the
    // handle back before the object is gone.
    HWND handle = RegisterWindow(this);
    ~NoticeCounter() { UnregisterWindow(handle); }
    LRESULT HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
        if (message == WM_PROGRESS_STEP) {
            ++progress;
        } else if (message == WM_COMPUTE_DONE) {
            ++done;
        }
        return 0;
    }
};

template <typename Renderer>
void RenderOnWorker(Renderer& f) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        f.Render(0, 1);
        finished = true;
    });
    // The renderer's sends wait for this thread, so they are served until it finishes; joining
    // first would deadlock. Posted messages stay queued meanwhile.
    WaitServingSends([&] { return finished.load(); });
    worker.join();
}

}  // namespace

TEST(RendererNotices, ProgressEveryTenthOfTheWidthAndOneCompletion) {
    SetUiThread();
    // The counts fit one notice every width / 10 columns, rounded down, starting at column 0. For
    // 1024 the step is 102 and the last notice falls on 1020, which makes 11; for 25 the step is
    // 2, which makes 13.
    for (auto [width, expected] :
         std::vector<std::pair<int, int>>{{640, 10}, {1024, 11}, {25, 13}}) {
        NoticeCounter counter;
        CMandelbrot f(width, 4, std::make_shared<WindowNotifier>(counter.handle));
        f.iterations = 8;
        RenderOnWorker(f);
        EXPECT_EQ(counter.progress, expected) << width;
        EXPECT_EQ(counter.done, 0) << "the Mandelbrot completion notice is posted";
        PumpMessages();
        EXPECT_EQ(counter.done, 1);
    }
}

TEST(RendererNotices, JuliaSendsItsCompletion) {
    SetUiThread();
    NoticeCounter counter;
    CJulia f(320, 4, std::make_shared<WindowNotifier>(counter.handle));
    RenderOnWorker(f);
    EXPECT_EQ(counter.progress, 10);
    // No PumpMessages is needed first, because a sent notice has been handled by the time the
    // worker finishes.
    EXPECT_EQ(counter.done, 1);
}

TEST(RendererNotices, CancelledRunSkipsPixelsAndBlurButStillReports) {
    SetUiThread();
    NoticeCounter counter;
    CMandelbrot f(100, 10, std::make_shared<WindowNotifier>(counter.handle));
    f.blurMode = 2;
    // A known fill value shows whether the cancelled run wrote any pixels.
    std::memset(f.pixels, 77, 100 * 10 * 3);
    f.cancel = true;
    RenderOnWorker(f);
    PumpMessages();
    EXPECT_EQ(counter.progress, 10);
    EXPECT_EQ(counter.done, 1);
    EXPECT_EQ(Picture(f), std::vector<std::uint8_t>(100 * 10 * 3, 77));
    // The run clears the flag itself, so a later render does not start out cancelled.
    EXPECT_FALSE(f.cancel);
    EXPECT_TRUE(f.done);
}
