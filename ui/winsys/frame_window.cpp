/*
 * Wraps a top-level Qt widget as a message window: the inner widget turns Qt events into messages
 * sent to the window's handle, which WindowProc passes to the overridable OnMessage. The menu bar
 * is only borrowed from a Menu, so it is handed back before the widget is deleted. After Destroy
 * the object lives on with null widget pointers, which the menu and status bar methods check for.
 */
#include "ui/winsys/frame_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/winsys/keys.h"
#include "ui/winsys/menu.h"

namespace winsys {

class FrameWindow::Frame final : public QWidget {
  public:
    explicit Frame(FrameWindow& owner) : owner_(owner) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        // The window decides in WM_CLOSE; its default destroys it.
        e->ignore();
        SendMessage(owner_.handle(), WM_CLOSE, 0, 0);
    }
    // A key without a virtual-key code gets Qt's default handling instead of a message.
    void keyPressEvent(QKeyEvent* e) override {
        WPARAM key = VirtualKeyFromQt(e->key(), e->modifiers());
        if (key == 0) {
            QWidget::keyPressEvent(e);
            return;
        }
        SendMessage(owner_.handle(), WM_KEYDOWN, key, 0);
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The size is that of the whole widget, menu bar and status bar included: a 640 x 480
        // client under a 20-pixel menu bar sends 640 in the low word and 500 in the high one.
        SendMessage(owner_.handle(), WM_SIZE, 0, MAKELPARAM(width(), height()));
    }

  private:
    FrameWindow& owner_;
};

FrameWindow::FrameWindow(std::string_view title, int clientWidth, int clientHeight) {
    frame_ = new Frame(*this);
    frame_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
    frame_->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    frame_->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The frame follows its contents, so adding a menu bar or status bar makes the window taller
    // and leaves the client size alone.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    client_ = new QWidget(frame_);
    client_->setFixedSize(clientWidth, clientHeight);
    client_->setAutoFillBackground(true);
    client_->setPalette(QPalette(QColor(240, 240, 240)));
    layout->addWidget(client_);
    Attach(frame_, nullptr);
}

FrameWindow::~FrameWindow() {
    ReleaseMenu();
    QWidget* w = widget();
    Detach();
    delete w;
}

void FrameWindow::Show() {
    frame_->show();
    frame_->activateWindow();
    frame_->setFocus();
}

// Without a parent the bar survives the frame's deletion and can be shown again with its marks.
// SetOwner without a second argument also drops the release callback.
void FrameWindow::ReleaseMenu() {
    if (menu_ != nullptr && menu_->Bar() != nullptr) {
        menu_->Bar()->hide();
        menu_->Bar()->setParent(nullptr);
        menu_->SetOwner(nullptr);
    }
    menu_ = nullptr;
}

void FrameWindow::SetMenu(Menu* menu) {
    if (frame_ == nullptr || menu == menu_) {
        return;
    }
    ReleaseMenu();
    if (menu == nullptr || menu->Bar() == nullptr) {
        frame_->layout()->setMenuBar(nullptr);
        return;
    }
    menu_ = menu;
    menu->Bar()->setParent(frame_);
    frame_->layout()->setMenuBar(menu->Bar());
    menu->Bar()->show();
    // Found again by its handle: the window may be gone before the menu.
    menu->SetOwner(handle(), [window = handle()](Menu* gone) {
        if (auto* frame = dynamic_cast<FrameWindow*>(FindWindow(window));
            frame != nullptr && frame->GetMenu() == gone) {
            frame->SetMenu(nullptr);
        }
    });
}

// Works once per window; a second call leaves the bar and its text as they are.
void FrameWindow::CreateStatusBar(std::string_view text) {
    if (frame_ == nullptr || statusBar_ != nullptr) {
        return;
    }
    statusBar_ = new QStatusBar(frame_);
    statusBar_->setSizeGripEnabled(false);
    statusText_ = new QLabel(statusBar_);
    statusBar_->addWidget(statusText_, 1);
    frame_->layout()->addWidget(statusBar_);
    SetStatusText(text);
}

void FrameWindow::SetStatusText(std::string_view text) {
    if (statusText_ != nullptr) {
        statusText_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

std::string FrameWindow::StatusText() const {
    return statusText_ != nullptr ? statusText_->text().toStdString() : std::string();
}

LRESULT FrameWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return OnMessage(message, wParam, lParam);
}

// An override that keeps WM_CLOSE from reaching this leaves the window open, since closeEvent has
// already refused Qt's own closing.
LRESULT FrameWindow::OnMessage(UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) {
        DestroyWindow(handle());
    }
    return 0;
}

// WM_DESTROY goes out first, while handle and widgets still exist.
void FrameWindow::Destroy() {
    SendMessage(handle(), WM_DESTROY, 0, 0);
    ReleaseMenu();
    Detach();
    frame_->hide();
    // Deferred because the call may come from the frame's own closeEvent, which is still running.
    frame_->deleteLater();
    frame_ = nullptr;
    client_ = nullptr;
    statusBar_ = nullptr;
    statusText_ = nullptr;
}

}  // namespace winsys
