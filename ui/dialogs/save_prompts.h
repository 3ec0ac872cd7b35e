// The file prompts for pictures, videos and parameter files.
#pragma once

#include <optional>
#include <string>

#include "core/messages/message_core.h"

std::optional<std::string> PromptSaveBitmapPath(winsys::HWND owner);
std::optional<std::string> PromptSaveVideoPath(winsys::HWND owner);
std::optional<std::string> PromptSaveParametersPath(winsys::HWND owner);
// A parameter file, or a PNG picture or a video that carries one.
std::optional<std::string> PromptOpenParametersPath(winsys::HWND owner);
