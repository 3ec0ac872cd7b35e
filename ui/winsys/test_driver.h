// Everything a person does, done by a test against the real widgets: typing into boxes,
// pressing buttons, choosing menu commands and list items, moving trackbars, dragging over
// controls, answering message boxes and save prompts, grabbing windows. Modal windows are met
// by scripts queued in advance and consumed in the order the windows open; a dialog that no
// script expects, or that its script leaves open, is cancelled and reported as a failure, so a
// failing check inside a modal loop cannot hang the run.
#pragma once

#include <QImage>
#include <QMessageBox>
#include <QPoint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/winsys/dialog.h"
#include "ui/winsys/frame_window.h"
#include "ui/winsys/open_prompt.h"
#include "ui/winsys/save_prompt.h"

namespace winsys::test {

// Installs the scripts' hooks; failures go to report (a test framework's failure macro).
void InstallDriver(std::function<void(const std::string&)> report);
// Reports scripts still unused, then forgets all scripts and records.
void FinishTest();

// Handles Qt events and queued messages until both are idle.
void ProcessEvents();
// Handles events until done() holds; false (and a failure) after timeoutMs, a safety net that
// waits five times as long in a sanitizer or unoptimised build.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs inside the next dialog's modal loop once it has opened; it must end the dialog.
void OnNextDialog(std::function<void(Dialog&)> script);
void AnswerNextMessageBox(int answer);
// The name typed into the next save prompt, or chosen in the next open prompt; nothing
// presses Cancel.
void AnswerNextSavePrompt(std::optional<std::string> name);
void AnswerNextOpenPrompt(std::optional<std::string> name);

struct ShownMessageBox {
    std::string caption;
    std::string text;
    QMessageBox::Icon icon;
    std::vector<std::string> buttons;  // as shown, "OK" first
    HWND owner;
};
const std::vector<ShownMessageBox>& MessageBoxesShown();
const std::vector<SavePrompt>& SavePromptsShown();
const std::vector<OpenPrompt>& OpenPromptsShown();

// Each returns false, doing nothing, when the control is missing, hidden or disabled.
bool TypeText(Dialog& dialog, int id, std::string_view text);   // replaces the text, key by key
bool PasteText(Dialog& dialog, int id, std::string_view text);  // replaces it with one paste
bool PressButton(Dialog& dialog, int id);
bool SelectListItem(Dialog& dialog, int id, int index);
bool MoveTrackbar(Dialog& dialog, int id, int position);  // a drag of the thumb
bool ChooseMenuCommand(FrameWindow& window, unsigned command);
bool PressKey(HWND window, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key pressed while the program is busy: queued, and seen the next time events are handled.
bool QueueKey(HWND window, int qtKey);

// The texts of an open dialog that its font cuts off, one line each with the room they have:
// labels, buttons, check boxes, group box titles and every item of a list (edit boxes scroll).
// Every dialog a script meets is checked as it opens.
std::vector<std::string> TextsCutOff(const Dialog& dialog);

// Mouse over a window, positions in its client coordinates (they may lie outside it).
void MoveMouse(HWND window, QPoint at, Qt::MouseButtons held = Qt::NoButton);
void Drag(HWND window, Qt::MouseButton button, const std::vector<QPoint>& path);
void Click(HWND window, Qt::MouseButton button, QPoint at);

// The window as drawn now; GrabClient only its client area.
QImage Grab(HWND window);
QImage GrabClient(HWND window);
bool GrabToPng(HWND window, const std::string& path);

// Ends the process when a test runs longer than seconds; Disarm before that.
void ArmWatchdog(int seconds, std::string what);
void DisarmWatchdog();

}  // namespace winsys::test
