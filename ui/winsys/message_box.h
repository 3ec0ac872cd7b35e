// Message boxes: a caption, a text, an icon and OK or OK and Cancel; the answer is IDOK or
// IDCANCEL (Escape answers IDCANCEL, or IDOK when there is no Cancel). A test can answer
// instead of a person by installing a script.
#pragma once

#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/winsys/messages.h"

namespace winsys {

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = MB_OK;  // MB_OK or MB_OKCANCEL, with an MB_ICON value
};

int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);

// The box MessageBox shows for a request, not yet shown.
std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request);

// While set, the script gives the answer and no box is shown. Null to stop.
void SetMessageBoxScript(std::function<int(const MessageBoxRequest&)> script);

}  // namespace winsys
