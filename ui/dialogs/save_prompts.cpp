#include "ui/dialogs/save_prompts.h"

#include "ui/winsys/save_prompt.h"

std::optional<std::string> PromptSaveBitmapPath(winsys::HWND owner) {
    return winsys::PromptSaveFileName(owner, {"Save File", {{"BitMap Files", "*.bmp"}}, "bmp"});
}

std::optional<std::string> PromptSaveVideoPath(winsys::HWND owner) {
    return winsys::PromptSaveFileName(
        owner, {"Save File",
                {{"Avi Files", "*.avi"}, {"MP4 video", "*.mp4"}, {"Lossless video", "*.mkv"}},
                "avi"});
}
