/*
 * Answers every save request with an error box naming the path and returns false, touching no
 * file.
 */
#include "anim/video_save.h"

#include "winsys/qt/message_box.h"

bool SaveAnimationVideo(winsys::HWND owner, const CAnimObject&, const std::string& path, int) {
    winsys::MessageBox(owner, "Unable to write " + path + ": videos cannot be written yet",
                       "Quilvane error", winsys::MB_ICONERROR);
    return false;
}
