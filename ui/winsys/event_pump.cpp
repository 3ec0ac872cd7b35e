/*
 * Bridges the message core to Qt's event loop. A wake hook turns each wake into a private event
 * posted to the Pump object, and whichever Qt loop delivers it runs PumpMessages.
 * WaitWatchingEscape runs a small loop of its own under an application-wide event filter, which
 * holds those private events back and notes Escape. InstallMessagePump must be called on the
 * thread that is to be the user-interface thread, once the application object exists.
 */
#include "ui/winsys/event_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <chrono>
#include <memory>
#include <mutex>

#include "core/messages/message_core.h"

namespace winsys {
namespace {

const QEvent::Type kPumpEvent = static_cast<QEvent::Type>(QEvent::User + 0x51);

// Workers may still wake the loop while the application goes away: the hook checks that the
// pump is alive under a lock the pump's destructor takes too.
struct Liveness {
    std::mutex lock;
    bool alive = true;
};

class Pump final : public QObject {
  public:
    // The hook holds its own share of the Liveness, so the lock and the flag outlast the Pump for
    // a worker still inside the hook. postEvent may be called from any thread; the event is
    // handled in the thread the Pump lives in.
    explicit Pump(QObject* parent) : QObject(parent), liveness_(std::make_shared<Liveness>()) {
        std::shared_ptr<Liveness> liveness = liveness_;
        SetWakeHook([liveness, this] {
            std::lock_guard guard(liveness->lock);
            if (liveness->alive) {
                QCoreApplication::postEvent(this, new QEvent(kPumpEvent));
            }
        });
    }
    ~Pump() override {
        {
            // Taking the lock lets a hook call in progress finish its post while the object still
            // exists; a call that comes later sees alive false and posts nothing.
            std::lock_guard guard(liveness_->lock);
            liveness_->alive = false;
        }
        SetWakeHook(nullptr);
    }

  protected:
    void customEvent(QEvent* e) override {
        if (e->type() == kPumpEvent) {
            PumpMessages();
        }
    }

  private:
    std::shared_ptr<Liveness> liveness_;
};

Pump* pump = nullptr;

// Lets paints and timers through while a wait runs; keeps the person's input and the
// message pump out.
class EscapeWatch final : public QObject {
  public:
    bool escaped = false;
    bool pumpDeferred = false;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                    escaped = true;
                }
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::Close:
                return true;
            default:
                if (e->type() == kPumpEvent) {
                    // A swallowed event is gone for good, so the flag remembers that a pump event
                    // is owed when the wait ends.
                    pumpDeferred = true;
                    return true;
                }
                return false;
        }
    }
};

}  // namespace

void InstallMessagePump() {
    if (pump != nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    SetUiThread();
    pump = new Pump(QCoreApplication::instance());
    // The pump is a child of the application object and dies with it; clearing the pointer keeps
    // it from dangling and lets a later call install a new pump.
    QObject::connect(pump, &QObject::destroyed, [] { pump = nullptr; });
    // Whatever was queued before the hook existed.
    QCoreApplication::postEvent(pump, new QEvent(kPumpEvent));
}

int RunMessageLoop() {
    return QCoreApplication::exec();
}

void PostQuitMessage(int code) {
    QCoreApplication::exit(code);
}

void WaitWatchingEscape(const std::function<bool()>& done, const std::function<void()>& onEscape) {
    EscapeWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    for (;;) {
        WaitServingSends([] { return true; });  // what is queued now
        if (done()) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.escaped) {
            // Cleared before the call, so several presses in one batch give one onEscape and a
            // press during the call counts afresh.
            watch.escaped = false;
            onEscape();
        }
        // Serves sends for about 5 ms, or less when done() holds sooner, then goes round again to
        // give paints and Escape their turn.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
        WaitServingSends([&] { return done() || std::chrono::steady_clock::now() >= until; });
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
    // One event replaces all that were swallowed; without it the posted messages would lie there
    // until the next wake.
    if (watch.pumpDeferred && pump != nullptr) {
        QCoreApplication::postEvent(pump, new QEvent(kPumpEvent));
    }
}

}  // namespace winsys
