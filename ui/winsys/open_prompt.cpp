/*
 * Gets the name of a file to open, either from an installed script or from a QFileDialog run
 * modally over the owner's window. The script lives in a function-local static that
 * SetOpenPromptScript replaces.
 */
#include "ui/winsys/open_prompt.h"

namespace winsys {
namespace {

std::function<std::optional<std::string>(const OpenPrompt&)>& Script() {
    static std::function<std::optional<std::string>(const OpenPrompt&)> script;
    return script;
}

}  // namespace

std::optional<std::string> PromptOpenFileName(HWND owner, const OpenPrompt& prompt) {
    if (Script()) {
        std::optional<std::string> name = Script()(prompt);
        // An empty name from the script counts as Cancel, just like no value.
        return name && !name->empty() ? name : std::nullopt;
    }
    std::unique_ptr<QFileDialog> dialog = MakeFileDialog(owner, prompt.title, prompt.filters);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().front().toStdString();
}

void SetOpenPromptScript(std::function<std::optional<std::string>(const OpenPrompt&)> script) {
    Script() = std::move(script);
}

}  // namespace winsys
