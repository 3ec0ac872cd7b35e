// The explorer's main window on a pool of four workers, opened and showing its first picture,
// and a folder of the test's own for the files it writes.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/fractal_kind.h"
#include "core/engine/render_pool.h"
#include "core/engine/renderers.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/app/main_window.h"
#include "ui/winsys/test_driver.h"
#include "ui/winsys/window_notifier.h"

namespace explorer_test {

using namespace winsys;
namespace driver = winsys::test;

inline std::vector<std::uint8_t> Bytes(const std::uint8_t* p, int w, int h) {
    return {p, p + static_cast<std::size_t>(w) * h * 3};
}

inline std::vector<std::uint8_t> DefaultPicture() {
    auto reference = MakeRenderer(FractalKind::Mandelbrot, 640, 512, nullptr);
    reference->Render(0, 1);
    return Bytes(reference->pixels, 640, 512);
}

// The Julia set of the seed with the defaults and the iteration limit, rendered on its own.
inline std::vector<std::uint8_t> JuliaPicture(double seedX, double seedY, int w, int h,
                                              int iterations) {
    auto reference = MakeRenderer(FractalKind::Julia, w, h, nullptr);
    reference->SetSeed(seedX, seedY);
    reference->iterations = iterations;
    reference->Render(0, 1);
    return Bytes(reference->pixels, w, h);
}

inline long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class Explorer : public UiTest {
  protected:
    void SetUp() override {
        // Tests of other processes (other builds too) write files of the same names.
        std::string dir = ::testing::TempDir();
        std::string pattern =
            dir + (dir.empty() || dir.back() == '/' ? "" : "/") + "explorer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        folder_ = pattern;
        window = std::make_unique<CMainWindow>(pool);
        ASSERT_TRUE(window->ok());
        initialStatus = window->StatusText();
        window->Show();
        ASSERT_TRUE(driver::ProcessUntil([&] { return !window->firstPicturePending; }));
        ASSERT_TRUE(driver::ProcessUntil([&] { return smallDone(); }));
        driver::ProcessEvents();
    }
    void TearDown() override {
        window.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
        UiTest::TearDown();
    }
    bool smallDone() { return window->smallDefaultMandelbrot->done.load(); }
    CControlFractal& view() { return *window->fractalView; }
    CFractal& r() { return *view().renderer; }
    Menu& menu() { return window->CurrentMenu(); }
    // Until the view's run is over and its last completion notice is handled.
    void WaitForView() {
        ASSERT_TRUE(driver::ProcessUntil([&] { return !view().Computing() && pool.AllIdle(); }));
        driver::ProcessEvents();
    }
    // Makes the view's renderer one of type R, made from (observer, args...) with its notices
    // to the main window, drawing into the view's picture on the view's runs.
    template <typename R, typename... Args>
    R& ReplaceViewRenderer(Args&&... args) {
        auto next = std::make_unique<R>(std::make_shared<WindowNotifier>(window->handle()),
                                        std::forward<Args>(args)...);
        R& r = *next;
        next->pixels = view().pixels;
        next->batch = &view().Batch();
        view().renderer = std::move(next);
        return r;
    }
    void Choose(unsigned command) {
        ASSERT_TRUE(driver::ChooseMenuCommand(*window, command)) << command;
        driver::ProcessEvents();
        WaitForView();
    }
    // Presses button 1 of an animation dialog with the "Computing animation" dialog left to
    // run to its end, or cancelled at once.
    static void Compute(Dialog& d, bool cancel = false) {
        driver::OnNextDialog([cancel](Dialog& computing) {
            ASSERT_EQ(computing.Template()->id, 111);
            if (cancel) {
                driver::PressButton(computing, IDCANCEL);
            } else {
                driver::ProcessUntil([&] { return !computing.IsOpen(); });
            }
        });
        ASSERT_TRUE(driver::PressButton(d, 1));
        driver::ProcessEvents();
    }
    // A file in the test's own folder, removed with it.
    std::string TempPath(const char* name) const { return folder_ + "/" + name; }

    RenderThreadPool pool{4};
    std::unique_ptr<CMainWindow> window;
    std::string initialStatus;

  private:
    std::string folder_;
};

}  // namespace explorer_test
