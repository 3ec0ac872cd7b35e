/*
 * Checks the message queue between worker threads and the UI thread, using a window whose handler
 * records what arrives. Posted messages wait for PumpMessages, while a send from a worker blocks
 * until the UI thread serves it or the window goes away. The tests share one queue and one wake
 * hook across the process, so each names its own thread with SetUiThread first, and a test that
 * sets the hook clears it again.
 */
#include "core/messages/message_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace winsys;

namespace {

// Records what it receives; posts a follow-up from inside a handler when asked.
struct Recorder : MessageTarget {
    std::vector<UINT> seen;
    UINT postDuring = 0;
    HWND self = nullptr;
    LRESULT HandleMessage(HWND, UINT message, WPARAM wParam, LPARAM) override {
        seen.push_back(message);
        if (message == postDuring) {
            PostMessage(self, message + 100, 0, 0);
            seen.push_back(message + 1000);  // marks the end of this handler
        }
        return static_cast<LRESULT>(wParam) * 2;
    }
};

// The recorder is declared before the handle because members are built in that order and
// registration takes the recorder's address.
struct Window {
    Recorder recorder;
    HWND handle;
    Window() : handle(RegisterWindow(&recorder)) { recorder.self = handle; }
    ~Window() { UnregisterWindow(handle); }
};

}  // namespace

TEST(MessageCore, PostedMessagesRunInOrderAfterTheCurrentOne) {
    SetUiThread();
    Window w;
    w.recorder.postDuring = 1;
    PostMessage(w.handle, 1, 0, 0);
    PostMessage(w.handle, 2, 0, 0);
    EXPECT_TRUE(w.recorder.seen.empty());
    PumpMessages();
    // 101 is posted while 1 is handled: it waits until that handler has ended (1001) and queues
    // behind 2, yet the same pump still delivers it.
    EXPECT_EQ(w.recorder.seen, (std::vector<UINT>{1, 1001, 2, 101}));
    EXPECT_FALSE(PumpMessages());
}

TEST(MessageCore, SendOnTheUiThreadIsADirectCall) {
    SetUiThread();
    Window w;
    EXPECT_EQ(SendMessage(w.handle, 7, 21, 0), 42);
    EXPECT_EQ(w.recorder.seen, (std::vector<UINT>{7}));
}

TEST(MessageCore, NullAndGoneHandlesDeliverNothing) {
    SetUiThread();
    EXPECT_FALSE(PostMessage(nullptr, 1, 0, 0));
    EXPECT_EQ(SendMessage(nullptr, 1, 5, 0), 0);
    HWND gone;
    {
        Window w;
        gone = w.handle;
        // Still queued when the window goes, so the pump below must find nothing to deliver.
        PostMessage(gone, 1, 0, 0);
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessage(gone, 1, 0, 0));
    EXPECT_EQ(SendMessage(gone, 1, 5, 0), 0);
    // Nobody serves sends while this thread sits in join, so a send to a gone handle has to return
    // at once or the test would hang.
    std::thread worker([&] { EXPECT_EQ(SendMessage(gone, 1, 5, 0), 0); });
    worker.join();
    EXPECT_FALSE(PumpMessages());
    Window fresh;
    EXPECT_NE(fresh.handle, gone);  // handles are not reused
}

TEST(MessageCore, WorkerSendBlocksUntilTheUiThreadServesIt) {
    SetUiThread();
    Window w;
    // -1 marks "no reply yet"; the handler answers with twice wParam, here 8.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(w.handle, 9, 4, 0); });
    WaitServingSends([&] { return result.load() != -1; });
    worker.join();
    EXPECT_EQ(result.load(), 8);
    EXPECT_EQ(w.recorder.seen, (std::vector<UINT>{9}));
}

TEST(MessageCore, SentMessagesAreServedBeforePostedOnes) {
    SetUiThread();
    Window w;
    PostMessage(w.handle, 1, 0, 0);
    std::atomic<bool> queued{false};
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] {
        // Set before the send, so it shows that the worker is running, not that its message is
        // queued. The wait below covers the rest.
        queued = true;
        result = SendMessage(w.handle, 2, 1, 0);
    });
    while (!queued) {
        std::this_thread::yield();
    }
    // Give the send time to reach the queue, then pump everything.
    WaitServingSends([&] { return result.load() != -1; });
    PumpMessages();
    worker.join();
    EXPECT_EQ(w.recorder.seen, (std::vector<UINT>{2, 1}));
}

TEST(MessageCore, DestroyingAWindowCompletesQueuedSendsWithZero) {
    SetUiThread();
    auto* w = new Window;
    std::atomic<bool> started{false};
    std::atomic<LRESULT> result{-1};
    std::atomic<int> wakeUps{0};
    SetWakeHook([&] { ++wakeUps; });
    std::thread worker([&] {
        started = true;
        result = SendMessage(w->handle, 3, 10, 0);
    });
    // The hook's call shows that the send has been made, so the window is deleted while the worker
    // waits for its answer. A handled message would have given 20.
    while (wakeUps == 0) {
        std::this_thread::yield();
    }
    delete w;
    worker.join();
    // The hook refers to a local counter, so it must be cleared before the test returns.
    SetWakeHook(nullptr);
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(wakeUps, 1);
}

TEST(MessageCore, OneWakeUpPerBatch) {
    SetUiThread();
    Window w;
    int wakeUps = 0;
    SetWakeHook([&] { ++wakeUps; });
    PostMessage(w.handle, 1, 0, 0);
    PostMessage(w.handle, 2, 0, 0);
    // The second post finds a wake-up already pending; after a pump has emptied the queue, the
    // next post asks for a new one.
    EXPECT_EQ(wakeUps, 1);
    PumpMessages();
    PostMessage(w.handle, 3, 0, 0);
    EXPECT_EQ(wakeUps, 2);
    PumpMessages();
    SetWakeHook(nullptr);
}
