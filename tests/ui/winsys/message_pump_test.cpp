/*
 * Checks when messages reach a window's handler: posts wait for the event loop, sends run at once,
 * and a window that is gone drops its posts and answers sends with zero. A test gives a Recorder
 * or a demo dialog a callback, starts messages from the UI thread or a worker, and lets the driver
 * run the event loop. Results are then compared with a log. Code that must run while a dialog is
 * open is registered with OnNextDialog before DoModal, because DoModal returns only after
 * EndDialog.
 */
#include <atomic>
#include <thread>

#include "core/messages/private_messages.h"
#include "tests/ui/winsys/demo_dialog.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/winsys/frame_window.h"

using namespace winsys;
namespace drive = winsys::test;

namespace {

constexpr UINT kFirst = WM_APP + 1;

// A window that logs the private messages it handles; what it does in between is the test's.
class Recorder : public FrameWindow {
  public:
    Recorder() : FrameWindow("recorder", 50, 50) {}
    // Holds message numbers relative to WM_APP, so WM_APP + 4 is logged as 4; tests push 100
    // themselves to mark the end of a handler.
    std::vector<UINT> log;
    std::function<void(UINT)> onMessage;

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // System messages keep the base class's handling and stay out of the log.
        if (message < WM_APP) {
            return FrameWindow::OnMessage(message, wParam, lParam);
        }
        // Logged before the callback runs, so a message handled inside the callback appears after
        // the one that caused it.
        log.push_back(message - WM_APP);
        if (onMessage) {
            onMessage(message - WM_APP);
        }
        // Doubling wParam lets a sender tell a handled message from a send that failed with zero:
        // 3 comes back as 6.
        return static_cast<LRESULT>(wParam) * 2;
    }
};

using MessagePumpTest = UiTest;

TEST_F(MessagePumpTest, PostedMessagesWaitForTheCurrentOneAndKeepTheirOrder) {
    Recorder window;
    window.onMessage = [&](UINT m) {
        if (m == 1) {
            PostMessage(window.handle(), WM_APP + 2, 0, 0);
            PostMessage(window.handle(), WM_APP + 3, 0, 0);
            SendMessage(window.handle(), WM_APP + 4, 0, 0);  // handled at once
            window.log.push_back(100);                       // message 1 ends here
        }
    };
    PostMessage(window.handle(), kFirst, 0, 0);
    EXPECT_TRUE(window.log.empty());  // nothing until the event loop runs
    drive::ProcessEvents();
    EXPECT_EQ(window.log, (std::vector<UINT>{1, 4, 100, 2, 3}));
}

TEST_F(MessagePumpTest, ModalDialogInsideAHandlerKeepsDeliveringPostedMessages) {
    Recorder window;
    demo::Dialog dialog;
    window.onMessage = [&](UINT m) {
        if (m == 1) {
            drive::OnNextDialog([&](winsys::Dialog& d) {
                PostMessage(window.handle(), WM_APP + 2, 0, 0);
                // The log already holds 1, so a size of 2 means message 2 arrived while the
                // handler of message 1 was still inside DoModal.
                drive::ProcessUntil([&] { return window.log.size() == 2; });
                d.EndDialog(IDOK);
            });
            dialog.DoModal(window.handle());
            window.log.push_back(100);
        }
    };
    PostMessage(window.handle(), kFirst, 0, 0);
    drive::ProcessEvents();
    EXPECT_EQ(window.log, (std::vector<UINT>{1, 2, 100}));
}

TEST_F(MessagePumpTest, WorkerSendsAreServedWhileAModalDialogIsOpen) {
    demo::Dialog dialog;
    std::vector<WPARAM> handled;
    dialog.onMessage = [&](demo::Dialog&, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != WM_PROGRESS_STEP) {
            return 0;
        }
        handled.push_back(wParam);
        return static_cast<LRESULT>(wParam) + 1000;
    };
    std::vector<LRESULT> results;
    drive::OnNextDialog([&](winsys::Dialog& d) {
        HWND target = d.handle();
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            for (WPARAM i = 0; i < 10; ++i) {
                // Written by the worker alone and read after the join, so the vector needs no
                // lock.
                results.push_back(SendMessage(target, WM_PROGRESS_STEP, i, 0));
            }
            finished = true;
        });
        // The UI thread has to serve messages before it joins: the worker's send waits for this
        // thread, and an early join would deadlock.
        drive::ProcessUntil([&] { return finished.load(); });
        worker.join();
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(handled, (std::vector<WPARAM>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(results,
              (std::vector<LRESULT>{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
}

TEST_F(MessagePumpTest, SendPendingWhenTheWindowGoesReturnsZero) {
    // DestroyWindow ends the window but not this object, so its log can still be read at the end.
    auto window = std::make_unique<Recorder>();
    HWND handle = window->handle();
    std::atomic<bool> aboutToSend{false};
    std::atomic<LRESULT> pendingResult{-1};
    std::thread second;
    window->onMessage = [&](UINT m) {
        if (m == 1) {
            second = std::thread([&] {
                aboutToSend = true;
                pendingResult = SendMessage(handle, WM_APP + 2, 21, 0);
            });
            // The flag shows that the thread has started, not that its send is queued; either
            // order must give zero.
            while (!aboutToSend) {
                std::this_thread::yield();
            }
            // Queued behind this message or sent after it: it never reaches the window.
            DestroyWindow(handle);
        }
    };
    std::atomic<LRESULT> first{-1};
    std::thread firstSender([&] { first = SendMessage(handle, kFirst, 3, 0); });
    drive::ProcessUntil([&] { return !IsWindow(handle); });
    firstSender.join();
    second.join();
    // The message under way when its window is destroyed still returns its answer, 3 * 2.
    EXPECT_EQ(first.load(), 6);
    EXPECT_EQ(pendingResult.load(), 0);
    EXPECT_EQ(window->log, (std::vector<UINT>{1}));
}

TEST_F(MessagePumpTest, SendsToAClosedDialogReturnZeroAtOnce) {
    demo::Dialog dialog;
    int handled = 0;
    dialog.onMessage = [&](demo::Dialog&, UINT message, WPARAM, LPARAM) -> LRESULT {
        handled += message == WM_COMPUTE_DONE;
        return 5;
    };
    HWND target = nullptr;
    drive::OnNextDialog([&](winsys::Dialog& d) {
        target = d.handle();
        d.EndDialog(IDOK);
    });
    dialog.DoModal(nullptr);
    LRESULT late = -1;
    // Nothing serves sends during this join, so the test would hang if the send waited for an
    // answer.
    std::thread([&] { late = SendMessage(target, WM_COMPUTE_DONE, 0, 0); }).join();
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(PostMessage(target, WM_COMPUTE_DONE, 0, 0));
    drive::ProcessEvents();
    EXPECT_EQ(handled, 0);
}

TEST_F(MessagePumpTest, DestroyedWindowDropsItsPostedMessages) {
    auto window = std::make_unique<Recorder>();
    HWND handle = window->handle();
    PostMessage(handle, kFirst, 0, 0);
    DestroyWindow(handle);
    EXPECT_FALSE(IsWindow(handle));
    drive::ProcessEvents();
    EXPECT_TRUE(window->log.empty());
    // A handled send would return 2 here.
    EXPECT_EQ(SendMessage(handle, kFirst, 1, 0), 0);
}

}  // namespace
