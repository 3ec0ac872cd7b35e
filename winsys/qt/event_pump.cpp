#include "winsys/qt/event_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>
#include <mutex>

#include "winsys/message_core.h"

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

}  // namespace

void InstallMessagePump() {
    if (pump != nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    SetUiThread();
    pump = new Pump(QCoreApplication::instance());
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

}  // namespace winsys
