/*
 * Plays the person in front of the program's windows during tests. InstallDriver hooks the dialog,
 * message box and file prompt code, so that what opens takes its answer from the queues in one
 * shared Scripts object instead of waiting for someone. A test queues answers first, then drives
 * controls and windows with Qt events or calls, and ends with FinishTest, which reports leftovers
 * and empties the queues. Trouble goes through Fail, which reports and lets the run go on.
 * Separately, a watchdog thread ends the process when a test hangs.
 */
#include "ui/winsys/test_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyleOption>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "ui/winsys/menu.h"
#include "ui/winsys/message_box.h"

namespace winsys::test {
namespace {

// The names queued for one kind of file prompt, and the prompts it has met.
template <typename Prompt>
struct PromptScript {
    explicit PromptScript(const char* kind) : what(kind) {}
    const char* what;  // "save prompt"
    // Taken from the front, one per prompt; an entry without a value means Cancel.
    std::deque<std::optional<std::string>> answers;
    std::vector<Prompt> shown;
};

// State shared by the hooks and the test-facing functions. Except for the report function, it
// lasts for one test: FinishTest empties it.
struct Scripts {
    std::function<void(const std::string&)> report;
    std::deque<std::function<void(Dialog&)>> dialogs;
    std::deque<int> messageBoxAnswers;
    std::vector<ShownMessageBox> messageBoxes;
    PromptScript<SavePrompt> savePrompts{"save prompt"};
    PromptScript<OpenPrompt> openPrompts{"open prompt"};
};

Scripts& S() {
    static Scripts scripts;
    return scripts;
}

// Only reports. Callers carry on with a fallback such as Cancel, so one missing answer does not
// leave the program waiting in a modal loop.
void Fail(const std::string& message) {
    if (S().report) {
        S().report(message);
    } else {
        std::fprintf(stderr, "test driver: %s\n", message.c_str());
    }
}

// How many times slower than an optimised build the tests run here.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif

std::string DialogName(const Dialog& d) {
    return d.Template() != nullptr
               ? "dialog " + std::to_string(d.Template()->id) + " \"" + d.Template()->caption + "\""
               : "dialog";
}

// Runs as the dialog-opened hook. It first reports texts that do not fit, then hands the dialog to
// the next queued script. A dialog with no script, or one its script leaves open, is reported and
// cancelled, so it is closed in each case.
void RunDialogScript(Dialog& dialog) {
    for (const std::string& cut : TextsCutOff(dialog)) {
        Fail(cut);
    }
    if (S().dialogs.empty()) {
        Fail(DialogName(dialog) + " opened with no script for it; cancelled");
    } else {
        // Taken off the queue before it runs: the script may open another dialog, which comes back
        // into this function and must find the next script at the front.
        auto script = std::move(S().dialogs.front());
        S().dialogs.pop_front();
        script(dialog);
        if (!dialog.IsOpen()) {
            return;
        }
        Fail(DialogName(dialog) + " left open by its script; cancelled");
    }
    dialog.EndDialog(IDCANCEL);
}

// Builds the real message box without showing it, so the recorded title, text, icon and buttons
// are those a person would see. The answer then comes from the queue.
int AnswerMessageBox(const MessageBoxRequest& request) {
    std::unique_ptr<QMessageBox> box = BuildMessageBox(request);
    ShownMessageBox shown{box->windowTitle().toStdString(),
                          box->text().toStdString(),
                          box->icon(),
                          {},
                          request.owner};
    for (QAbstractButton* b : box->buttons()) {
        // The mnemonic marker goes, so a test compares "OK" and not "&OK".
        shown.buttons.push_back(b->text().remove('&').toStdString());
    }
    S().messageBoxes.push_back(shown);
    bool hasCancel = box->button(QMessageBox::Cancel) != nullptr;
    if (S().messageBoxAnswers.empty()) {
        Fail("message box \"" + request.caption + "\": \"" + request.text + "\" had no answer");
        // Without a queued answer, the box is cancelled if it can be, and otherwise accepted, the
        // one way left to close it.
        return hasCancel ? IDCANCEL : IDOK;
    }
    int answer = S().messageBoxAnswers.front();
    S().messageBoxAnswers.pop_front();
    if (answer == IDCANCEL && !hasCancel) {
        Fail("message box \"" + request.caption + "\" has no Cancel button");
        return IDOK;
    }
    return answer;
}

template <typename Prompt>
std::optional<std::string> Answer(PromptScript<Prompt>& script, const Prompt& prompt) {
    // Recorded before the queue is looked at, so a prompt that had no answer still shows up in the
    // list.
    script.shown.push_back(prompt);
    if (script.answers.empty()) {
        Fail(std::string(script.what) + " \"" + prompt.title + "\" had no answer");
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(script.answers.front());
    script.answers.pop_front();
    return answer;
}

// Reports unused answers, then clears both lists so that nothing leaks into the next test.
template <typename Prompt>
void Finish(PromptScript<Prompt>& script) {
    if (!script.answers.empty()) {
        Fail(std::to_string(script.answers.size()) + " " + script.what + " answer(s) never used");
    }
    script.answers.clear();
    script.shown.clear();
}

// Passes a widget through only if a person could use it; null and unusable widgets both give null.
// isVisibleTo asks whether it would show once its window does, so controls count even while the
// window itself is not on screen.
QWidget* Usable(QWidget* w) {
    return w != nullptr && w->isEnabled() && w->isVisibleTo(w->window()) ? w : nullptr;
}

QLineEdit* EditOf(Dialog& dialog, int id) {
    QWidget* w = Usable(dialog.GetItem(id));
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // lineEdit is null for a combo box that only offers a list, so typing into one fails like
        // typing into a missing control.
        return combo->lineEdit();
    }
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit != nullptr && !edit->isReadOnly() ? edit : nullptr;
}

// sendEvent delivers at once, so the handlers of both press and release have run when this
// returns, and the events can live on the stack.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

// button is the one that changed and buttons those down after the event. A move therefore passes
// NoButton for the first, and a release of the sole button passes NoButton for the second.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// Where each kind of control draws its text, as its style lays it out.
QRect TextRoom(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const int m = label->margin();
        return label->contentsRect().adjusted(m, m, -m, -m);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
        return w->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, w);
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        // The title sits between margins of 8 pixels and takes a space more, as the common
        // style lays it out.
        return group->rect().adjusted(8, 0, -8 - group->fontMetrics().horizontalAdvance(' '), 0);
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        QRect field = w->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                 QStyle::SC_ComboBoxEditField, w);
        // An edit field keeps 2 pixels each side and a column for the cursor.
        return combo->isEditable() ? field.adjusted(2, 0, -3, 0) : field.adjusted(1, 0, -1, 0);
    }
    // Other kinds have no room worked out here; TextsOf returns no text for them, so this empty
    // rectangle is not compared with anything.
    return {};
}

QString TrimmedEnd(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

// A combo box gives all its items, not just the current one, so a line too long for the field is
// found before anyone selects it.
std::vector<QString> TextsOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return {label->text()};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return {button->text()};
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return {group->title()};
    }
    std::vector<QString> texts;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) {
            texts.push_back(combo->itemText(i));
        }
    }
    return texts;
}

// Tests give client positions, but Qt wants them relative to the widget, frame included. With the
// client area starting at (2,2), (10,5) becomes (12,7). An unknown window leaves the point as it
// is.
QPoint ToWidget(HWND window, QPoint client) {
    Window* w = FindWindow(window);
    return w != nullptr ? client + w->clientGeometry().topLeft() : client;
}

// The lock guards deadline, what and armed, which the test thread writes and the watchdog thread
// reads; changed tells the thread to look at them again.
struct Watchdog {
    std::mutex lock;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point deadline;
    std::string what;
    bool armed = false;
    std::thread thread;
};

// The first call creates the watchdog and starts its thread; later calls return the same one.
Watchdog& Dog() {
    static Watchdog* dog = [] {
        auto* d = new Watchdog;  // lives to the end of the process, as its thread does
        d->thread = std::thread([d] {
            std::unique_lock guard(d->lock);
            for (;;) {
                if (!d->armed) {
                    // No predicate is needed: after a wake-up, wanted or spurious, the loop tests
                    // armed again.
                    d->changed.wait(guard);
                    continue;
                }
                // A timeout alone is not enough. The test may have disarmed or set a later
                // deadline just before the thread got the lock back, so both are checked again
                // under it.
                if (d->changed.wait_until(guard, d->deadline) == std::cv_status::timeout &&
                    d->armed && std::chrono::steady_clock::now() >= d->deadline) {
                    std::fprintf(stderr, "watchdog: %s is still running; ending the run\n",
                                 d->what.c_str());
                    std::fflush(stderr);
                    // _Exit skips destructors and exit handlers, which could block on whatever is
                    // hanging. It need not flush streams either, hence the fflush before it.
                    std::_Exit(3);
                }
            }
        });
        d->thread.detach();
        return d;
    }();
    return *dog;
}

}  // namespace

// Call before the code under test opens anything. The report function may be empty, in which case
// Fail writes to stderr.
void InstallDriver(std::function<void(const std::string&)> report) {
    S().report = std::move(report);
    Dialog::SetOpenedHook(RunDialogScript);
    SetMessageBoxScript(AnswerMessageBox);
    SetSavePromptScript([](const SavePrompt& p) { return Answer(S().savePrompts, p); });
    SetOpenPromptScript([](const OpenPrompt& p) { return Answer(S().openPrompts, p); });
}

void FinishTest() {
    // Pending events run first: one of them may still open a dialog or box that uses up a queued
    // answer, which would otherwise be reported as left over.
    ProcessEvents();
    if (!S().dialogs.empty()) {
        Fail(std::to_string(S().dialogs.size()) + " dialog script(s) never ran");
    }
    if (!S().messageBoxAnswers.empty()) {
        Fail(std::to_string(S().messageBoxAnswers.size()) + " message box answer(s) never used");
    }
    Finish(S().savePrompts);
    Finish(S().openPrompts);
    S().dialogs.clear();
    S().messageBoxAnswers.clear();
    S().messageBoxes.clear();
}

// Alternates Qt's events with the program's own messages, since handling either may create more of
// the other, until PumpMessages returns false. The limit of 1000 rounds turns messages that keep
// breeding into a reported failure instead of a hang.
void ProcessEvents() {
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents does not deliver deferred deletions, so objects given to deleteLater would
        // otherwise outlive the call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!PumpMessages()) {
            return;
        }
    }
    Fail("events kept coming: still busy after 1000 rounds");
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0. It is called repeatedly, up to twice a round, and must bear that.
bool ProcessUntil(const std::function<bool()>& done, int timeoutMs) {
    // With a slowdown of 5, a timeout of 1000 ms allows 5000 ms; the failure message still names
    // the 1000 the test asked for.
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs) * kSlowdown;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            Fail("condition not met within " + std::to_string(timeoutMs) + " ms");
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        PumpMessages();
        if (!done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

// Scripts run in the order queued, one per dialog opened, so queue them before the action that
// opens the dialog.
void OnNextDialog(std::function<void(Dialog&)> script) {
    S().dialogs.push_back(std::move(script));
}

void AnswerNextMessageBox(int answer) {
    S().messageBoxAnswers.push_back(answer);
}

void AnswerNextSavePrompt(std::optional<std::string> name) {
    S().savePrompts.answers.push_back(std::move(name));
}

void AnswerNextOpenPrompt(std::optional<std::string> name) {
    S().openPrompts.answers.push_back(std::move(name));
}

// This is the live list, not a copy: a further message box may move its elements, and FinishTest
// empties it.
const std::vector<ShownMessageBox>& MessageBoxesShown() {
    return S().messageBoxes;
}

const std::vector<SavePrompt>& SavePromptsShown() {
    return S().savePrompts.shown;
}

const std::vector<OpenPrompt>& OpenPromptsShown() {
    return S().openPrompts.shown;
}

// Replaces the whole content by key events, so validators and change handlers see each character.
// False means that no usable edit has this id; true does not promise that the edit accepted every
// character.
bool TypeText(Dialog& dialog, int id, std::string_view text) {
    QLineEdit* edit = EditOf(dialog, id);
    if (edit == nullptr) {
        return false;
    }
    edit->setFocus();
    edit->selectAll();
    QString typed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // With nothing to type, no key would replace the selection, so Delete clears it.
    if (typed.isEmpty() && !edit->text().isEmpty()) {
        SendKey(edit, Qt::Key_Delete, Qt::NoModifier, QString());
    }
    for (QChar c : typed) {
        // Qt's letter keys follow the capitals: 'b' gives Key_A + 1, which is Key_B. A digit is
        // its own code, '7' being 0x37. The case of a letter travels in the event's text.
        int key = c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode();
        SendKey(edit, key, Qt::NoModifier, QString(c));
    }
    return true;
}

bool PasteText(Dialog& dialog, int id, std::string_view text) {
    QLineEdit* edit = EditOf(dialog, id);
    if (edit == nullptr || QGuiApplication::clipboard() == nullptr) {
        return false;
    }
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    edit->setFocus();
    edit->selectAll();
    // 0x16 is the control character that Ctrl+V produces as text.
    SendKey(edit, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    return true;
}

// Uses mouse events at a point on the button, so its own hit test and press state take part. The
// click handler runs within the release and may already have closed the dialog on return.
bool PressButton(Dialog& dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(Usable(dialog.GetItem(id)));
    if (button == nullptr) {
        return false;
    }
    // A check box answers only over its box and label, which start at the left.
    QPoint at = qobject_cast<QCheckBox*>(button) != nullptr
                    ? QPoint(std::min(6, button->width() / 2), button->height() / 2)
                    : button->rect().center();
    SendMouse(button, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(button, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    return true;
}

bool SelectListItem(Dialog& dialog, int id, int index) {
    auto* combo = qobject_cast<QComboBox*>(Usable(dialog.GetItem(id)));
    if (combo == nullptr || index < 0 || index >= combo->count()) {
        return false;
    }
    // What the list does when the person picks a line of the opened list.
    combo->setCurrentIndex(index);
    // Setting the index from code does not emit activated, which Qt keeps for choices by the user,
    // so it is emitted by hand, even when the line was already the current one.
    Q_EMIT combo->activated(index);
    return true;
}

bool MoveTrackbar(Dialog& dialog, int id, int position) {
    auto* slider = qobject_cast<QSlider*>(Usable(dialog.GetItem(id)));
    if (slider == nullptr) {
        return false;
    }
    // The order imitates a drag: the slider has to be down for the new position to count as a move
    // by hand, and letting go ends it. Qt holds the position within the slider's range.
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);
    return true;
}

bool ChooseMenuCommand(FrameWindow& window, unsigned command) {
    Menu* menu = window.GetMenu();
    QAction* action = menu != nullptr ? menu->Action(command) : nullptr;
    if (action == nullptr || !action->isEnabled()) {
        return false;
    }
    action->trigger();
    // Whatever the command posted is handled before this returns, so a test can look at the result
    // straight away.
    ProcessEvents();
    return true;
}

// Unlike PressKey, this returns before the window sees the key; the next round of event processing
// delivers it. The events are allocated with new because Qt's queue takes ownership and deletes
// them.
bool QueueKey(HWND window, int qtKey) {
    Window* w = FindWindow(window);
    if (w == nullptr || w->widget() == nullptr) {
        return false;
    }
    QCoreApplication::postEvent(w->widget(), new QKeyEvent(QEvent::KeyPress, qtKey, {}));
    QCoreApplication::postEvent(w->widget(), new QKeyEvent(QEvent::KeyRelease, qtKey, {}));
    return true;
}

bool PressKey(HWND window, int qtKey, Qt::KeyboardModifiers modifiers) {
    Window* w = FindWindow(window);
    if (w == nullptr || w->widget() == nullptr) {
        return false;
    }
    QString text;
    // Printable ASCII keys carry text as typing would give it: Key_A, 0x41, sends "a". Backspace
    // sends its control character, and other keys send none.
    if (qtKey >= 0x20 && qtKey < 0x7F) {
        text = QString(QChar(qtKey)).toLower();
    } else if (qtKey == Qt::Key_Backspace) {
        text = QString(QChar('\b'));
    }
    SendKey(w->widget(), qtKey, modifiers, text);
    return true;
}

void MoveMouse(HWND window, QPoint at, Qt::MouseButtons held) {
    if (Window* w = FindWindow(window)) {
        SendMouse(w->widget(), QEvent::MouseMove, ToWidget(window, at), Qt::NoButton, held);
    }
}

// Presses at the first point, moves through the others and releases at the last. A path of one
// point is a plain click, which is how Click uses it.
void Drag(HWND window, Qt::MouseButton button, const std::vector<QPoint>& path) {
    Window* w = FindWindow(window);
    if (w == nullptr || path.empty()) {
        return;
    }
    QWidget* target = w->widget();
    SendMouse(target, QEvent::MouseButtonPress, ToWidget(window, path.front()), button, button);
    for (std::size_t i = 1; i < path.size(); ++i) {
        // A handler may destroy the window in mid-drag. The widget pointer taken above would then
        // dangle, so the handle is checked before each further event.
        if (!IsWindow(window)) {
            return;
        }
        SendMouse(target, QEvent::MouseMove, ToWidget(window, path[i]), Qt::NoButton, button);
    }
    if (IsWindow(window)) {
        SendMouse(target, QEvent::MouseButtonRelease, ToWidget(window, path.back()), button,
                  Qt::NoButton);
    }
}

void Click(HWND window, Qt::MouseButton button, QPoint at) {
    Drag(window, button, {at});
}

// Renders the whole widget, frame included, or gives a null image for an unknown window. The fixed
// 32-bit format lets tests read pixels the same way whatever the platform delivers.
QImage Grab(HWND window) {
    Window* w = FindWindow(window);
    if (w == nullptr || w->widget() == nullptr) {
        return QImage();
    }
    return w->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage GrabClient(HWND window) {
    Window* w = FindWindow(window);
    QImage whole = Grab(window);
    // A picture that is not null means Grab found the window, so w can be used here.
    return whole.isNull() ? whole : whole.copy(w->clientGeometry());
}

bool GrabToPng(HWND window, const std::string& path) {
    QImage picture = Grab(window);
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

// Compares the space each text needs in its control's font with the room TextRoom gives it. A text
// 60 pixels wide in a room of 52 is reported; one that fits exactly is not.
std::vector<std::string> TextsCutOff(const Dialog& dialog) {
    std::vector<std::string> cut;
    QWidget* form = dialog.widget();
    if (form == nullptr) {
        return cut;
    }
    // Direct children only, which leaves out the inner parts of controls, such as the edit inside
    // a combo box.
    for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect room = TextRoom(w);
        for (const QString& shown : TextsOf(w)) {
            const QString text = TrimmedEnd(shown);  // spaces at the end show nothing
            if (text.trimmed().isEmpty()) {
                continue;
            }
            // Measured with mnemonics interpreted, so the "&" in a label takes no width.
            const QSize need = w->fontMetrics().size(Qt::TextShowMnemonic, text);
            const bool titled = qobject_cast<QGroupBox*>(w) != nullptr;
            // A group's room is as tall as the whole box, which says nothing about its title, so
            // only the width counts there.
            if (need.width() > room.width() || (!titled && need.height() > room.height())) {
                cut.push_back(DialogName(dialog) + ": \"" + text.trimmed().toStdString() +
                              "\" needs " + std::to_string(need.width()) + " x " +
                              std::to_string(need.height()) + " pixels, its " +
                              w->metaObject()->className() + " gives it " +
                              std::to_string(room.width()) + " x " + std::to_string(room.height()));
            }
        }
    }
    return cut;
}

// Arming again replaces the earlier deadline and name, so a single time limit is in force at once.
void ArmWatchdog(int seconds, std::string what) {
    Watchdog& d = Dog();
    {
        std::lock_guard guard(d.lock);
        d.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        d.what = std::move(what);
        d.armed = true;
    }
    // The thread may be waiting without a limit or for an older deadline; waking it makes it take
    // up the new one.
    d.changed.notify_all();
}

void DisarmWatchdog() {
    Watchdog& d = Dog();
    {
        std::lock_guard guard(d.lock);
        d.armed = false;
    }
    // Wakes the thread so that it drops the old deadline and goes back to waiting without one.
    d.changed.notify_all();
}

}  // namespace winsys::test
