/*
 * Gets a path to save to by looping over three steps: ask for a name, add the default extension,
 * and check whether that file exists. The name comes from the installed script or, without one,
 * from a modal Qt dialog; both then go through the same later steps. Nothing is created or written
 * here.
 */
#include "winsys/qt/save_prompt.h"

#include <QFileDialog>
#include <QFileInfo>

#include "winsys/qt/message_box.h"
#include "winsys/qt/window.h"

namespace winsys {
namespace {

// Built on first use and shared by the setter and the prompt; an empty function means the dialog
// is shown.
std::function<std::optional<std::string>(const SavePrompt&)>& Script() {
    static std::function<std::optional<std::string>(const SavePrompt&)> script;
    return script;
}

std::optional<std::string> AskForName(HWND owner, const SavePrompt& prompt) {
    if (Script()) {
        return Script()(prompt);
    }
    Window* ownerWindow = FindWindow(owner);
    QWidget* parent = ownerWindow != nullptr && ownerWindow->widget() != nullptr
                          ? ownerWindow->widget()->window()
                          : nullptr;
    QFileDialog dialog(parent, QString::fromStdString(prompt.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Extension and overwrite question are ours, the same for a script and a person.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(QString::fromStdString(prompt.filterName + " (" + prompt.pattern + ")"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::string WithDefaultExtension(std::string name, const std::string& extension) {
    std::size_t slash = name.find_last_of('/');
    std::size_t dot = name.find_last_of('.');
    // A dot counts only after the last slash: "/a.b/shot" has its dot at 2 and slash at 4, so it
    // becomes "/a.b/shot.bmp". "shot." counts as having an extension.
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension && !extension.empty()) {
        name += "." + extension;
    }
    return name;
}

}  // namespace

std::optional<std::string> PromptSaveFileName(HWND owner, const SavePrompt& prompt) {
    for (;;) {
        std::optional<std::string> name = AskForName(owner, prompt);
        if (!name || name->empty()) {
            return std::nullopt;
        }
        std::string path = WithDefaultExtension(*name, prompt.defaultExtension);
        // Counted in bytes with the extension included: 256 bytes plus ".bmp" make 260, and the
        // caller sees the same empty result as for Cancel.
        if (path.size() > kMaxPathLength) {
            return std::nullopt;
        }
        if (!QFileInfo::exists(QString::fromStdString(path))) {
            return path;
        }
        std::string question = QFileInfo(QString::fromStdString(path)).fileName().toStdString() +
                               " already exists.\nDo you want to replace it?";
        // Any other answer starts the next round, which calls a script again too.
        if (MessageBox(owner, question, prompt.title, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
            return path;
        }
    }
}

void SetSavePromptScript(std::function<std::optional<std::string>(const SavePrompt&)> script) {
    Script() = std::move(script);
}

}  // namespace winsys
