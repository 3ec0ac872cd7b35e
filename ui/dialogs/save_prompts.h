// The save-file prompts for pictures and videos.
#pragma once

#include <optional>
#include <string>

#include "core/messages/message_core.h"

std::optional<std::string> PromptSaveBitmapPath(winsys::HWND owner);
std::optional<std::string> PromptSaveVideoPath(winsys::HWND owner);
