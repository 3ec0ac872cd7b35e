// The save-file prompt: a title, one filter (a name and a pattern) and a default extension,
// appended when the chosen name has none; an existing file is replaced only after a question
// (a MessageBox with OK and Cancel; Cancel asks for another name). A test can type the name
// instead of a person by installing a script.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "winsys/message_core.h"

namespace winsys {

struct SavePrompt {
    std::string title;
    std::string filterName;        // "BitMap Files"
    std::string pattern;           // "*.bmp"
    std::string defaultExtension;  // "bmp"
};

constexpr std::size_t kMaxPathLength = 259;

// The chosen path (at most kMaxPathLength characters), or nothing when the person cancels.
std::optional<std::string> PromptSaveFileName(HWND owner, const SavePrompt& prompt);

// While set, the script returns the name the person would type (nothing: Cancel) and no
// prompt is shown; the extension and the overwrite question still apply. Null to stop.
void SetSavePromptScript(std::function<std::optional<std::string>(const SavePrompt&)> script);

}  // namespace winsys
