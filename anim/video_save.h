// Saving an animation's frames as a video file.
#pragma once

#include <string>

#include "anim/anim_object.h"

// Writes every frame of animation to path at fps frames per second (1 to 1000), the container
// and codec chosen by the name's extension, with a progress bar and Cancel. Tells the person
// itself when the video cannot be written (a message box naming the file and why); a failed
// or cancelled save leaves no file behind and an existing one as it was. True when written.
bool SaveAnimationVideo(winsys::HWND owner, const CAnimObject& animation, const std::string& path,
                        int fps);
