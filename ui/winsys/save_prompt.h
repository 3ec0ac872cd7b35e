// The save-file prompt: a title, filters (a name and a pattern each, the first one chosen at
// first) and a default extension. A chosen name without an extension gets the extension of
// the filter chosen (the default one when its pattern names none); an existing file is replaced
// only after a question (a MessageBox with OK and Cancel; Cancel asks for another name). A test can
// type the name instead of a person by installing a script.
#pragma once

#include <QFileDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/message_core.h"

namespace winsys {

struct FileFilter {
    std::string name;     // "BitMap Files"
    std::string pattern;  // "*.bmp"
};

struct SavePrompt {
    std::string title;
    std::vector<FileFilter> filters;
    std::string defaultExtension;  // "bmp"
};

constexpr std::size_t kMaxPathLength = 259;

// The file dialog a person answers a prompt in: over the owner's window, with the filters.
std::unique_ptr<QFileDialog> MakeFileDialog(HWND owner, const std::string& title,
                                            const std::vector<FileFilter>& filters);

// The chosen path (at most kMaxPathLength characters; a longer one is refused with a message
// and the prompt asks again), or nothing when the person cancels.
std::optional<std::string> PromptSaveFileName(HWND owner, const SavePrompt& prompt);

// While set, the script returns the name the person would type (nothing: Cancel) with the
// first filter chosen, and no prompt is shown; the extension and the overwrite question still
// apply. Null to stop.
void SetSavePromptScript(std::function<std::optional<std::string>(const SavePrompt&)> script);

}  // namespace winsys
