/*
 * Carries messages from any thread to the handlers of registered windows, through one state shared
 * by the whole process. Posts and cross-thread sends wait in separate queues; the user-interface
 * thread takes them out one at a time, looks up the target under the lock and runs its handler
 * with the lock released, so that a handler may itself post, send or unregister. A sender on
 * another thread sleeps until its request is marked completed, which needs the user-interface
 * thread to keep calling PumpMessages or WaitServingSends.
 */
#include "core/messages/message_core.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace winsys {
namespace {

struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Lives on the stack of the blocked sender and is queued by pointer; result and completed are read
// and written under the core's lock.
struct SendRequest {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool completed = false;
    // Each sender waits on its own, so a completion wakes only the thread it concerns.
    std::condition_variable completion;
};

struct Core {
    // Guards every field below, and is not recursive: handlers and the wake hook must run without
    // it.
    std::mutex lock;
    std::condition_variable sendQueued;  // WaitServingSends waits here
    std::unordered_map<HWND, MessageTarget*> targets;
    std::uintptr_t lastHandle = 0;
    std::deque<Posted> posted;
    std::deque<SendRequest*> sent;
    std::thread::id uiThread;
    bool uiThreadSet = false;
    std::function<void()> wakeHook;
    // Set when a hook call is handed out, cleared when a pump starts: ten posts in between call
    // the hook once.
    bool wakePending = false;
};

Core& core() {
    static Core instance;
    return instance;
}

// Caller holds the lock; returns the hook to call after unlocking, if a wake-up is due.
std::function<void()> TakeWakeUp(Core& c) {
    if (c.wakePending || !c.wakeHook) {
        return nullptr;
    }
    c.wakePending = true;
    return c.wakeHook;
}

MessageTarget* FindTarget(Core& c, HWND window) {
    auto it = c.targets.find(window);
    return it == c.targets.end() ? nullptr : it->second;
}

void CompleteSend(Core& c, SendRequest* request, LRESULT result) {
    std::lock_guard guard(c.lock);
    request->result = result;
    request->completed = true;
    // Under the lock: once completed is seen the sender may return and free the request.
    request->completion.notify_one();
}

// Serves one queued send; false when none is queued.
bool ServeOneSend(Core& c) {
    SendRequest* request;
    MessageTarget* target;
    {
        std::lock_guard guard(c.lock);
        if (c.sent.empty()) {
            return false;
        }
        request = c.sent.front();
        c.sent.pop_front();
        target = FindTarget(c, request->window);
    }
    // Without a target the request is still completed, with 0, or its sender would wait for ever.
    LRESULT result = 0;
    if (target != nullptr) {
        result = target->HandleMessage(request->window, request->message, request->wParam,
                                       request->lParam);
    }
    CompleteSend(c, request, result);
    return true;
}

bool DispatchOnePosted(Core& c) {
    Posted message;
    MessageTarget* target;
    {
        std::lock_guard guard(c.lock);
        if (c.posted.empty()) {
            return false;
        }
        message = c.posted.front();
        c.posted.pop_front();
        target = FindTarget(c, message.window);
    }
    if (target != nullptr) {
        target->HandleMessage(message.window, message.message, message.wParam, message.lParam);
    }
    return true;
}

}  // namespace

void SetUiThread() {
    Core& c = core();
    std::lock_guard guard(c.lock);
    c.uiThread = std::this_thread::get_id();
    c.uiThreadSet = true;
}

bool OnUiThread() {
    Core& c = core();
    std::lock_guard guard(c.lock);
    return c.uiThreadSet && c.uiThread == std::this_thread::get_id();
}

HWND RegisterWindow(MessageTarget* target) {
    Core& c = core();
    std::lock_guard guard(c.lock);
    if (!c.uiThreadSet) {
        c.uiThread = std::this_thread::get_id();
        c.uiThreadSet = true;
    }
    // Incremented before use, so the first handle is 1 and none is null.
    HWND handle = reinterpret_cast<HWND>(++c.lastHandle);
    c.targets.emplace(handle, target);
    return handle;
}

void UnregisterWindow(HWND window) {
    Core& c = core();
    {
        std::lock_guard guard(c.lock);
        c.targets.erase(window);
        // Only sends still queued are answered here; one already taken out gets its result from
        // ServeOneSend once its handler returns.
        for (auto it = c.sent.begin(); it != c.sent.end();) {
            if ((*it)->window == window) {
                (*it)->result = 0;
                (*it)->completed = true;
                (*it)->completion.notify_one();
                it = c.sent.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(c.posted, [window](const Posted& p) { return p.window == window; });
    }
}

bool IsWindow(HWND window) {
    Core& c = core();
    std::lock_guard guard(c.lock);
    return window != nullptr && c.targets.count(window) != 0;
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Core& c = core();
    std::function<void()> wake;
    {
        std::lock_guard guard(c.lock);
        if (window == nullptr || c.targets.count(window) == 0) {
            return false;
        }
        c.posted.push_back({window, message, wParam, lParam});
        wake = TakeWakeUp(c);
    }
    // Called after unlocking, so the hook may call back into these functions.
    if (wake) {
        wake();
    }
    return true;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Core& c = core();
    SendRequest request;
    request.window = window;
    request.message = message;
    request.wParam = wParam;
    request.lParam = lParam;
    std::function<void()> wake;
    {
        std::unique_lock guard(c.lock);
        MessageTarget* target = FindTarget(c, window);
        if (target == nullptr) {
            return 0;
        }
        // On the user-interface thread the handler runs at once, nested in the caller and ahead of
        // anything queued; queueing would block the very thread that has to serve the request.
        if (c.uiThreadSet && c.uiThread == std::this_thread::get_id()) {
            guard.unlock();
            return target->HandleMessage(window, message, wParam, lParam);
        }
        c.sent.push_back(&request);
        wake = TakeWakeUp(c);
    }
    c.sendQueued.notify_all();
    if (wake) {
        wake();
    }
    std::unique_lock guard(c.lock);
    // The request may have been completed before this lock was taken; the condition is tested
    // first, so that notification is not missed.
    request.completion.wait(guard, [&] { return request.completed; });
    return request.result;
}

bool PumpMessages() {
    Core& c = core();
    {
        std::lock_guard guard(c.lock);
        // Cleared before the queues are drained: a message arriving just after the last look finds
        // them empty then calls the hook again instead of lying unnoticed.
        c.wakePending = false;
    }
    bool any = false;
    for (;;) {
        // Sends are tried again after each posted message, so a blocked sender waits for at most
        // the handler now running and the sends ahead of it, not for the whole queue of posts.
        if (ServeOneSend(c) || DispatchOnePosted(c)) {
            any = true;
            continue;
        }
        return any;
    }
}

void WaitServingSends(const std::function<bool()>& done) {
    Core& c = core();
    using namespace std::chrono_literals;
    for (;;) {
        // Sends are served before done() is asked, as the worker may need their answers to finish.
        while (ServeOneSend(c)) {
        }
        if (done()) {
            return;
        }
        std::unique_lock guard(c.lock);
        // The condition may change without a notification (a worker's flag), so poll too.
        c.sendQueued.wait_for(guard, 1ms, [&] { return !c.sent.empty(); });
    }
}

void SetWakeHook(std::function<void()> hook) {
    Core& c = core();
    std::lock_guard guard(c.lock);
    c.wakeHook = std::move(hook);
    // The new hook has not been called yet, so the next message queued calls it even if the old
    // one was already told; messages queued earlier do not.
    c.wakePending = false;
}

}  // namespace winsys
