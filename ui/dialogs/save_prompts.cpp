/*
 * Wraps the window layer's open and save prompts with fixed titles and filters for each kind of
 * file. The optional path comes back unchanged, so the caller has to deal with an empty result.
 */
#include "ui/dialogs/save_prompts.h"

#include "ui/winsys/open_prompt.h"
#include "ui/winsys/save_prompt.h"

namespace {

const winsys::FileFilter kParameterFiles{"Quilvane parameters", "*.qvp"};
const winsys::FileFilter kPngFiles{"PNG Files", "*.png"};

}  // namespace

std::optional<std::string> PromptSaveBitmapPath(winsys::HWND owner) {
    return winsys::PromptSaveFileName(owner,
                                      {"Save File", {{"BitMap Files", "*.bmp"}, kPngFiles}, "bmp"});
}

std::optional<std::string> PromptSaveVideoPath(winsys::HWND owner) {
    return winsys::PromptSaveFileName(
        owner, {"Save File",
                {{"Avi Files", "*.avi"}, {"MP4 video", "*.mp4"}, {"Lossless video", "*.mkv"}},
                "avi"});
}

std::optional<std::string> PromptSaveParametersPath(winsys::HWND owner) {
    return winsys::PromptSaveFileName(owner, {"Save File", {kParameterFiles}, "qvp"});
}

std::optional<std::string> PromptOpenParametersPath(winsys::HWND owner) {
    // The first filter joins the extensions of all the later ones, so parameter files, pictures
    // and videos are listed together before the narrower choices.
    return winsys::PromptOpenFileName(
        owner, {"Open File",
                {{"Quilvane parameters, pictures and videos", "*.qvp *.png *.mkv *.mp4"},
                 kParameterFiles,
                 kPngFiles,
                 {"Videos", "*.mkv *.mp4"}}});
}
