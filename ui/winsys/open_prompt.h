// The open-file prompt: a title and filters (a name and a pattern each, the first one chosen
// at first); a person can choose only a file that exists. A test can name the file instead of
// a person by installing a script.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/winsys/save_prompt.h"

namespace winsys {

struct OpenPrompt {
    std::string title;
    std::vector<FileFilter> filters;
};

// The chosen path, or nothing when the person cancels.
std::optional<std::string> PromptOpenFileName(HWND owner, const OpenPrompt& prompt);

// While set, the script returns the name the person would choose (nothing: Cancel) and no
// prompt is shown. Null to stop.
void SetOpenPromptScript(std::function<std::optional<std::string>(const OpenPrompt&)> script);

}  // namespace winsys
