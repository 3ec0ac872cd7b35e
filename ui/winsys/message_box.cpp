/*
 * Shows a modal Qt message box for a request and reduces the click to IDOK or IDCANCEL. MessageBox
 * packs its arguments into a request and hands it to the installed script if there is one,
 * otherwise to BuildMessageBox.
 */
#include "ui/winsys/message_box.h"

#include <QPushButton>

#include "ui/winsys/window.h"

namespace winsys {
namespace {

// A static inside the function is built on first use, so a script can be set however early the
// call comes.
std::function<int(const MessageBoxRequest&)>& Script() {
    static std::function<int(const MessageBoxRequest&)> script;
    return script;
}

QMessageBox::Icon IconOf(UINT type) {
    // Only the icon digit is compared: a type of 0x31 counts as 0x30 here.
    switch (type & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request) {
    Window* owner = FindWindow(request.owner);
    // The parent is the top-level window around the owner's widget; an unknown owner gives a box
    // without a parent.
    QWidget* parent =
        owner != nullptr && owner->widget() != nullptr ? owner->widget()->window() : nullptr;
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(request.caption));
    box->setText(QString::fromStdString(request.text));
    box->setIcon(IconOf(request.type));
    QPushButton* ok = box->addButton(QMessageBox::Ok);
    box->setDefaultButton(ok);
    // Any low digit other than MB_OKCANCEL gives a lone OK button.
    if ((request.type & 0x0F) == MB_OKCANCEL) {
        box->setEscapeButton(box->addButton(QMessageBox::Cancel));
    } else {
        box->setEscapeButton(ok);
    }
    return box;
}

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type) {
    MessageBoxRequest request{owner, std::string(text), std::string(caption), type};
    if (Script()) {
        return Script()(request);
    }
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
    box->exec();
    return box->clickedButton() == box->button(QMessageBox::Ok) ? IDOK : IDCANCEL;
}

void SetMessageBoxScript(std::function<int(const MessageBoxRequest&)> script) {
    Script() = std::move(script);
}

}  // namespace winsys
