/*
 * Asks for a save path in a loop: AskForName gets a name from the installed script or a
 * QFileDialog, WithDefaultExtension completes it, and PromptSaveFileName then checks length and
 * existence. A path that is too long or not to be replaced starts another round. The script sits
 * in a function-local static that SetSavePromptScript replaces and that is consulted again in each
 * round. MakeFileDialog also builds the dialog for the open prompt.
 */
#include "ui/winsys/save_prompt.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <string>

#include "ui/winsys/message_box.h"
#include "ui/winsys/window.h"

namespace winsys {
namespace {

std::function<std::optional<std::string>(const SavePrompt&)>& Script() {
    static std::function<std::optional<std::string>(const SavePrompt&)> script;
    return script;
}

struct Answer {
    std::string name;
    // Index into SavePrompt::filters; the script path leaves it at 0, the first filter.
    std::size_t filter = 0;
};

QString FilterText(const FileFilter& filter) {
    return QString::fromStdString(filter.name + " (" + filter.pattern + ")");
}

std::optional<Answer> AskForName(HWND owner, const SavePrompt& prompt) {
    if (Script()) {
        std::optional<std::string> name = Script()(prompt);
        return name ? std::optional<Answer>(Answer{*name}) : std::nullopt;
    }
    std::unique_ptr<QFileDialog> dialog = MakeFileDialog(owner, prompt.title, prompt.filters);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Extension and overwrite question are ours, the same for a script and a person.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // indexOf gives -1 when the selected text is not in the list; max turns that into 0, and
    // ExtensionOf still checks the index against the number of filters.
    std::size_t chosen = static_cast<std::size_t>(
        std::max<qsizetype>(0, dialog->nameFilters().indexOf(dialog->selectedNameFilter())));
    return Answer{dialog->selectedFiles().front().toStdString(), chosen};
}

// "bmp" for "*.bmp"; the default for a pattern that names no single extension.
std::string ExtensionOf(const SavePrompt& prompt, std::size_t filter) {
    if (filter < prompt.filters.size()) {
        const std::string& pattern = prompt.filters[filter].pattern;
        // "*.bmp" gives "bmp". "*.*" and "*.bmp;*.dib" hold a further wildcard or a separator and
        // fall through to the default, as does a bare "*.".
        if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0 &&
            pattern.find_first_of("*?;", 2) == std::string::npos) {
            return pattern.substr(2);
        }
    }
    return prompt.defaultExtension;
}

std::string WithDefaultExtension(std::string name, const std::string& extension) {
    std::size_t slash = name.find_last_of('/');
    std::size_t dot = name.find_last_of('.');
    // A dot counts only after the last slash: /tmp/v1.2/pic becomes /tmp/v1.2/pic.bmp, while
    // pic.png keeps its own extension whatever the filter says.
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension && !extension.empty()) {
        name += "." + extension;
    }
    return name;
}

}  // namespace

std::unique_ptr<QFileDialog> MakeFileDialog(HWND owner, const std::string& title,
                                            const std::vector<FileFilter>& filters) {
    Window* ownerWindow = FindWindow(owner);
    QWidget* parent = ownerWindow != nullptr && ownerWindow->widget() != nullptr
                          ? ownerWindow->widget()->window()
                          : nullptr;
    // The caller owns the dialog even when it has a parent; destroying it first takes it off the
    // parent's list of children.
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(title));
    QStringList names;
    for (const FileFilter& filter : filters) {
        names << FilterText(filter);
    }
    dialog->setNameFilters(names);
    return dialog;
}

std::optional<std::string> PromptSaveFileName(HWND owner, const SavePrompt& prompt) {
    for (;;) {
        std::optional<Answer> answer = AskForName(owner, prompt);
        if (!answer || answer->name.empty()) {
            return std::nullopt;
        }
        std::string path = WithDefaultExtension(answer->name, ExtensionOf(prompt, answer->filter));
        if (path.size() > kMaxPathLength) {
            // Said and asked again: closing the prompt without a word would look like a save.
            MessageBox(owner,
                       "The file name is too long (" + std::to_string(path.size()) +
                           " characters, at most " + std::to_string(kMaxPathLength) +
                           "). Choose a shorter name or folder.",
                       prompt.title, MB_ICONEXCLAMATION);
            continue;
        }
        // The check needs the completed path: typing pic has to ask about pic.bmp when that is the
        // file on disk.
        if (!QFileInfo::exists(QString::fromStdString(path))) {
            return path;
        }
        std::string question = QFileInfo(QString::fromStdString(path)).fileName().toStdString() +
                               " already exists.\nDo you want to replace it?";
        if (MessageBox(owner, question, prompt.title, MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK) {
            return path;
        }
    }
}

void SetSavePromptScript(std::function<std::optional<std::string>(const SavePrompt&)> script) {
    Script() = std::move(script);
}

}  // namespace winsys
