// Runs window tests headless: a QApplication on the offscreen platform, the message pump,
// the test driver reporting to gtest, and a watchdog per test.
#include <gtest/gtest.h>
#include <QApplication>
#include <QThreadPool>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/sanitizer.h"
#include "ui/winsys/event_pump.h"
#include "ui/winsys/test_driver.h"

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform's remarks about what it cannot do are noise here.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains("does not support")) {
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// A sanitizer or an unoptimised build makes every test several times slower, more so on a
// loaded machine.
#ifdef __OPTIMIZE__
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif
constexpr int kWatchdogSeconds = kUnderSanitizer || !kOptimised ? 600 : 120;

class WatchdogListener final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        winsys::test::ArmWatchdog(kWatchdogSeconds,
                                  std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { winsys::test::DisarmWatchdog(); }
};

// Qt paints and converts large images on its global pool, whose threads are detached: one still
// ending while the process exits can be cut off before Qt frees its thread data, which
// LeakSanitizer then reports as ours. The process ends only once they are gone (ten seconds at
// most).
void AwaitQtPoolThreads() {
    QThreadPool::globalInstance()->waitForDone();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto pooledLeft = [] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name == "Thread (pooled)") {
                return true;
            }
        }
        return false;
    };
    while (pooledLeft() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    previousHandler = qInstallMessageHandler(QuietMessages);
    int result = 0;
    {
        QApplication application(argc, argv);
        winsys::InstallMessagePump();
        winsys::test::InstallDriver([](const std::string& message) { ADD_FAILURE() << message; });
        ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
        result = RUN_ALL_TESTS();
        AwaitQtPoolThreads();
    }
    return result;
}
