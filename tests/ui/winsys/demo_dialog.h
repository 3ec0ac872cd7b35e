// A small dialog with one control of every kind, recording what reaches it.
#pragma once

#include <functional>
#include <vector>

#include "ui/resources/dialog_templates.h"
#include "ui/winsys/dialog.h"

namespace demo {

using namespace resources;
using winsys::LPARAM;
using winsys::LRESULT;
using winsys::UINT;
using winsys::WPARAM;

// Unscoped, so the values convert to the int ids that the dialog functions take. The edit boxes
// are numbered without gaps, which lets tests loop from 1001 to 1006.
enum Id {
    kDigits = 1001,  // six edit boxes 1001 to 1006, the first digits-only
    kPlain = 1002,
    kReal = 1003,  // takes the characters of a real number
    kReadOnly = 1007,
    kPress = 1010,
    kCheck = 1011,
    kList = 1012,
    kCombo = 1013,
    kProgress = 1014,
    kSlider = 1015,
};

// Built on the first call and shared by all demo dialogs. The static lifetime keeps the returned
// reference valid for as long as any dialog may use it.
inline const DialogTemplate& Template() {
    static const DialogTemplate t{
        900,
        "Demo",
        200,
        150,
        {
            {1001, ControlKind::Edit, "", 5, 5, 40, 14, kDigitsOnly | kAutoScroll},
            {1002, ControlKind::Edit, "", 5, 21, 40, 14, kAutoScroll},
            {1003, ControlKind::Edit, "", 5, 37, 40, 14, kRealNumber},
            {1004, ControlKind::Edit, "", 5, 53, 40, 14},
            {1005, ControlKind::Edit, "", 5, 69, 40, 14},
            {1006, ControlKind::Edit, "", 5, 85, 40, 14},
            {kReadOnly, ControlKind::Edit, "fixed", 5, 101, 40, 14, kReadOnly},
            {kStaticId, ControlKind::Static, "Label", 50, 5, 40, 8},
            {kPress, ControlKind::Button, "Press", 50, 21, 50, 14},
            {kCheck, ControlKind::CheckBox, "Check", 50, 37, 60, 10},
            {kList, ControlKind::DropDownList, "", 50, 53, 52, 60},
            {kCombo, ControlKind::DropDownCombo, "", 50, 69, 50, 60},
            {kProgress, ControlKind::ProgressBar, "", 50, 85, 80, 10},
            {kSlider, ControlKind::Trackbar, "", 50, 101, 100, 15},
            {1, ControlKind::DefaultButton, "OK", 90, 130, 50, 14},
            {2, ControlKind::Button, "Cancel", 145, 130, 50, 14},
        }};
    return t;
}

// Compared field by field, so tests can match a whole sequence of messages at once.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Message&) const = default;
};

// Records every WM_COMMAND and other message; what it does beyond that is up to the test.
class Dialog : public winsys::Dialog {
  public:
    Dialog() : winsys::Dialog(demo::Template()) {}
    explicit Dialog(int templateId) : winsys::Dialog(templateId) {}

    std::vector<Message> received;
    // Each of the three hooks may be left empty. They must be set before DoModal if they are to
    // see the opening messages.
    std::function<void(Dialog&)> onInit;
    std::function<bool(Dialog&, int id, unsigned code)> onCommand;  // true: handled
    std::function<LRESULT(Dialog&, UINT, WPARAM, LPARAM)> onMessage;

    // Keeps the order of arrival and returns a copy, so the result does not grow with later
    // commands.
    std::vector<Message> Commands() const {
        std::vector<Message> commands;
        for (const Message& m : received) {
            if (m.message == winsys::WM_COMMAND) {
                commands.push_back(m);
            }
        }
        return commands;
    }

  protected:
    void OnInitDialog() override {
        if (onInit) {
            onInit(*this);
        }
    }
    void OnCommand(int id, unsigned code) override {
        // Logged before the hook runs, so a command that the hook refuses still appears. The id
        // goes in the low word and the notification code in the high word.
        received.push_back({winsys::WM_COMMAND, winsys::MAKEWPARAM(id, code), 0});
        // The base class acts unless the hook returns true. That is how a test can block Cancel,
        // and why a hook returning false leaves the default behaviour in place.
        if (!onCommand || !onCommand(*this, id, code)) {
            winsys::Dialog::OnCommand(id, code);
        }
    }
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The base class is not called from here; without a hook the answer is 0.
        received.push_back({message, wParam, lParam});
        return onMessage ? onMessage(*this, message, wParam, lParam) : 0;
    }
};

}  // namespace demo
