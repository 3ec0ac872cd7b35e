/*
 * Runs modal dialogs described by data templates on Qt widgets, while talking to them in window
 * messages. DoModal builds the widgets, sends WM_INITDIALOG, runs the Qt event loop until
 * EndDialog, then tears everything down and returns the result. User actions arrive as Qt signals,
 * become WM_COMMAND or WM_HSCROLL through Notify and Scroll, and reach OnCommand or OnMessage by
 * way of WindowProc. The item methods look a control up by number in items_, which holds entries
 * only between Build and Teardown; for an unknown number or an unsuitable kind of control they do
 * nothing or return a neutral value.
 */
#include "ui/winsys/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <string>

#include "ui/resources/bitmaps.h"

namespace winsys {
namespace {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::DialogUnitsToPixelsX;
using resources::DialogUnitsToPixelsY;

std::function<void(Dialog&)>& OpenedHook() {
    static std::function<void(Dialog&)> hook;
    return hook;
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An edit box; a digits-only or real-number one refuses other typed characters, while pasted
// text and text the program sets go in unchecked.
class EditBox final : public QLineEdit {
  public:
    EditBox(QWidget* parent, unsigned styles) : QLineEdit(parent), styles_(styles) {}

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Ctrl and Alt combinations such as Ctrl+V go through unchecked. A refused key is accepted
        // rather than ignored, so that Qt does not pass it on to the parent widget.
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !Takes(e->text())) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        // Composed text is taken or dropped whole: one refused character in the commit string
        // discards the event. An event with an empty commit string, as during composition, passes.
        if (!Takes(e->commitString())) {
            e->accept();
            return;
        }
        QLineEdit::inputMethodEvent(e);
    }

  private:
    bool Takes(const QString& typed) const {
        // True for empty text, which lets keys without characters, such as the arrows, reach
        // QLineEdit.
        return std::all_of(typed.begin(), typed.end(), [this](QChar c) { return Takes(c); });
    }
    bool Takes(QChar c) const {
        // Unprintable characters pass because Backspace, Enter and Escape arrive as such text.
        if (!c.isPrint() || (c >= '0' && c <= '9')) {
            return true;
        }
        if (styles_ & resources::kDigitsOnly) {
            return false;
        }
        return !(styles_ & resources::kRealNumber) || QStringLiteral("+-.eE").contains(c);
    }
    unsigned styles_;
};

}  // namespace

FontUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The platform the templates come from rounds the average of the 52 letters this way.
    return {(metrics.horizontalAdvance(letters) / 26 + 1) / 2,
            metrics.size(Qt::TextShowMnemonic, letters).height()};
}

QFont DialogFont(const QFont& fallback) {
    QFont font = fallback;
    font.setFamilies({"Liberation Sans", "Arimo", "Nimbus Sans", "Arial", fallback.family()});
    font.setPointSize(8);
    auto fits = [](const QFont& f) {
        const FontUnits units = MeasureBaseUnits(f);
        return units.x <= resources::kBaseUnitX && units.y <= resources::kBaseUnitY;
    };
    // A font of taller lines or wider letters (another family, more dots per inch) is made
    // smaller until it fits; below 6 pixels nothing would be legible anyway.
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > 6;) {
        // setPixelSize replaces the point size. Starting from 11 pixels, the sizes tried are 10, 9
        // and so on; 6 is kept even if it does not fit.
        font.setPixelSize(--pixels);
    }
    return font;
}

PixelBuffer LoadBitmapResource(int id) {
    const char* const* rows = resources::BitmapRows(id);
    if (rows == nullptr) {
        return PixelBuffer();
    }
    const int size = resources::kBitmapSize;
    PixelBuffer picture(size, size);
    for (int y = 0; y < size; ++y) {
        // The rows are stored top first and the buffer runs bottom up, so y = 0 takes the last
        // row, size - 1. Each pixel is three equal bytes, black for '#' and light grey otherwise.
        const char* row = rows[size - 1 - y];
        for (int x = 0; x < size; ++x) {
            std::uint8_t v = row[x] == '#' ? 0 : 240;
            std::memset(picture.data() + (y * size + x) * 3, v, 3);
        }
    }
    return picture;
}

namespace {

QImage ToImage(const PixelBuffer& picture) {
    // This QImage only borrows the picture's bytes, with rows packed at three bytes per pixel. The
    // mirrored copy has its own data, so the result may outlive the picture.
    QImage upsideDown(picture.data(), picture.width(), picture.height(),
                      static_cast<qsizetype>(picture.width()) * 3, QImage::Format_BGR888);
    return upsideDown.mirrored(false, true);
}

// Trackbar actions as scroll codes; a drag of the thumb is reported separately.
unsigned ScrollCode(int action) {
    // Steps that add map to the DOWN codes, because a trackbar's position grows in that direction.
    // A thumb drag arrives as SliderMove and takes the default branch.
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            return TB_LINEDOWN;
        case QAbstractSlider::SliderSingleStepSub:
            return TB_LINEUP;
        case QAbstractSlider::SliderPageStepAdd:
            return TB_PAGEDOWN;
        case QAbstractSlider::SliderPageStepSub:
            return TB_PAGEUP;
        case QAbstractSlider::SliderToMinimum:
            return TB_TOP;
        case QAbstractSlider::SliderToMaximum:
            return TB_BOTTOM;
        default:
            return TB_THUMBTRACK;
    }
}

}  // namespace

// The dialog's window: Escape and the close box become IDCANCEL for the dialog to decide.
class Dialog::Form final : public QDialog {
  public:
    Form(Dialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    // QDialog calls this for Escape and for the close box. The base version is not called, so the
    // dialog stays open unless the IDCANCEL command leads to EndDialog.
    void reject() override {
        SendMessage(owner_.handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }

  private:
    Dialog& owner_;
};

Dialog::Dialog(int templateId) : template_(resources::FindDialogTemplate(templateId)) {}

// Only the address is kept, so the template must outlive this object.
Dialog::Dialog(const resources::DialogTemplate& dialogTemplate) : template_(&dialogTemplate) {}

Dialog::~Dialog() {
    if (dialog_ != nullptr) {
        Teardown();
    }
}

void Dialog::SetOpenedHook(std::function<void(Dialog&)> hook) {
    OpenedHook() = std::move(hook);
}

INT_PTR Dialog::DoModal(HWND owner) {
    if (template_ == nullptr || dialog_ != nullptr) {
        return IDCANCEL;
    }
    Window* ownerWindow = FindWindow(owner);
    // The QPointer turns null if the owner's widget is destroyed while the dialog runs; the test
    // after Teardown relies on that.
    QPointer<QWidget> ownerWidget = ownerWindow != nullptr ? ownerWindow->widget() : nullptr;
    Build(ownerWidget != nullptr ? ownerWidget->window() : nullptr);
    Attach(dialog_, owner);
    // Reset before WM_INITDIALOG, since OnInitDialog may already call EndDialog; the event loop
    // and the hook are then skipped. IDCANCEL stands as the result unless EndDialog sets another.
    ended_ = false;
    result_ = IDCANCEL;
    SendMessage(handle(), WM_INITDIALOG, 0, 0);
    if (!ended_) {
        bool hookPending = false;
        if (OpenedHook()) {
            hookPending = true;
            // Also when the dialog has just ended itself and its loop is about to return.
            QTimer::singleShot(0, dialog_, [this, &hookPending] {
                // Cleared before the hook runs, so that the check after exec does not run it again
                // when the hook itself ends the dialog.
                hookPending = false;
                if (OpenedHook()) {
                    OpenedHook()(*this);
                }
            });
        }
        dialog_->exec();
        // A dialog that ended on its own before the hook's turn (a small picture done at once)
        // still meets it, so that a test's script for it is not left to the next dialog.
        if (hookPending && OpenedHook()) {
            OpenedHook()(*this);
        }
    }
    Teardown();
    // The keyboard goes back to the owner, also where no window manager hands it back.
    if (ownerWidget != nullptr) {
        ownerWidget->window()->activateWindow();
    }
    return result_;
}

void Dialog::EndDialog(INT_PTR result) {
    // The first call wins: a later one cannot change the result, and calls before Build or after
    // Teardown do nothing.
    if (dialog_ == nullptr || ended_) {
        return;
    }
    result_ = result;
    ended_ = true;
    // Hides the window and lets exec return. The widgets stay until DoModal reaches Teardown, so a
    // handler can still read its controls after this call.
    dialog_->done(0);
}

void Dialog::Destroy() {
    EndDialog(IDCANCEL);
}

void Dialog::Build(QWidget* owner) {
    dialog_ = new Form(*this, owner);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (!(template_->styles & resources::kNoCloseBox)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    dialog_->setWindowFlags(flags);
    dialog_->setWindowTitle(QString::fromUtf8(template_->caption));
    dialog_->setFont(DialogFont(dialog_->font()));
    dialog_->setFixedSize(DialogUnitsToPixelsX(template_->width),
                          DialogUnitsToPixelsY(template_->height));

    std::vector<QWidget*> frames;
    for (const ControlTemplate& c : template_->controls) {
        const int id = c.id;
        const QString text = QString::fromUtf8(c.text);
        int height = c.height;
        QWidget* w = nullptr;
        switch (c.kind) {
            case ControlKind::Edit: {
                auto* edit = new EditBox(dialog_, c.styles);
                edit->setReadOnly(c.styles & resources::kReadOnly);
                edit->setText(text);
                edit->setCursorPosition(0);
                // textEdited fires for the user's edits and not for setText, which is why
                // SetItemText sends its own EN_CHANGE.
                QObject::connect(edit, &QLineEdit::textEdited,
                                 [this, id] { Notify(id, EN_CHANGE); });
                w = edit;
                break;
            }
            case ControlKind::Button:
            case ControlKind::DefaultButton: {
                auto* button = new QPushButton(text, dialog_);
                button->setDefault(c.kind == ControlKind::DefaultButton);
                QObject::connect(button, &QPushButton::clicked,
                                 [this, id] { Notify(id, BN_CLICKED); });
                w = button;
                break;
            }
            case ControlKind::CheckBox: {
                auto* box = new QCheckBox(text, dialog_);
                QObject::connect(box, &QCheckBox::clicked, [this, id] { Notify(id, BN_CLICKED); });
                w = box;
                break;
            }
            case ControlKind::DropDownCombo:
            case ControlKind::DropDownList: {
                auto* combo = new QComboBox(dialog_);
                combo->setEditable(c.kind == ControlKind::DropDownCombo);
                combo->setInsertPolicy(QComboBox::NoInsert);
                // activated is emitted for a choice by the user, not for setCurrentIndex, so
                // SetComboSelection sends no command.
                QObject::connect(combo, &QComboBox::activated,
                                 [this, id] { Notify(id, CBN_SELCHANGE); });
                // A template height of 100 becomes 14 units, that is (14 * 13 + 4) / 8 = 23
                // pixels; Qt sizes the opened list itself.
                height = std::min(height, 14);  // the closed box; the rest is the list
                w = combo;
                break;
            }
            case ControlKind::ProgressBar: {
                auto* bar = new QProgressBar(dialog_);
                bar->setTextVisible(false);
                bar->setRange(0, 100);
                bar->setValue(0);
                w = bar;
                break;
            }
            case ControlKind::Trackbar: {
                auto* slider = new QSlider(Qt::Horizontal, dialog_);
                slider->setRange(0, 100);
                if (c.styles & resources::kAutoTicks) {
                    slider->setTickPosition(QSlider::TicksBelow);
                    slider->setTickInterval(1);
                }
                QObject::connect(slider, &QSlider::actionTriggered, [this, id, slider](int action) {
                    unsigned code = ScrollCode(action);
                    // Qt emits actionTriggered before the slider's value changes, so the new
                    // position has to be read from sliderPosition.
                    Scroll(id, code, slider->sliderPosition());
                    // A line or page step is complete at once and closes with TB_ENDTRACK. A drag
                    // stays open until sliderReleased sends TB_THUMBPOSITION and then the end.
                    if (code != TB_THUMBTRACK) {
                        Scroll(id, TB_ENDTRACK, 0);
                    }
                });
                QObject::connect(slider, &QSlider::sliderReleased, [this, id, slider] {
                    Scroll(id, TB_THUMBPOSITION, slider->sliderPosition());
                    Scroll(id, TB_ENDTRACK, 0);
                });
                w = slider;
                break;
            }
            case ControlKind::Static:
                w = new QLabel(text, dialog_);
                break;
            case ControlKind::GroupBox:
                w = new QGroupBox(text, dialog_);
                frames.push_back(w);
                break;
        }
        w->setGeometry(DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y),
                       DialogUnitsToPixelsX(c.width), DialogUnitsToPixelsY(height));
        w->setEnabled(!(c.styles & resources::kDisabled));
        // Controls with kStaticId cannot be addressed later. If any other number repeats within a
        // template, emplace keeps the first control.
        if (id != resources::kStaticId) {
            items_.emplace(id, w);
        }
    }
    // Frames go beneath their siblings, whatever the template's order, so that they neither cover
    // the controls inside them nor take their clicks.
    for (QWidget* frame : frames) {
        frame->lower();
    }
}

void Dialog::Teardown() {
    // WM_DESTROY is sent first, so that a handler can still read the controls. By the time
    // WM_NCDESTROY arrives items_ is empty and GetItem returns null.
    SendMessage(handle(), WM_DESTROY, 0, 0);
    // The controls' windows go before the dialog hears WM_NCDESTROY.
    qDeleteAll(dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    items_.clear();
    buttonImages_.clear();
    SendMessage(handle(), WM_NCDESTROY, 0, 0);
    Detach();
    delete dialog_;
    dialog_ = nullptr;
}

void Dialog::Notify(int id, unsigned code) {
    SendMessage(handle(), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), code), 0);
}

void Dialog::Scroll(int id, unsigned code, int position) {
    // Unlike in Win32, lParam carries the control's number and not a window handle. The position
    // travels in the high word, so only its low 16 bits arrive.
    SendMessage(handle(), WM_HSCROLL, MAKEWPARAM(code, static_cast<unsigned>(position)), id);
}

LRESULT Dialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return 1;
        case WM_COMMAND:
            OnCommand(static_cast<int>(LOWORD(wParam)), HIWORD(wParam));
            return 0;
        default:
            return OnMessage(message, wParam, lParam);
    }
}

void Dialog::OnCommand(int id, unsigned) {
    // This is what closes the dialog on Escape and the close box, which Form::reject turns into
    // IDCANCEL. Other commands are ignored here.
    if (id == IDCANCEL) {
        EndDialog(IDCANCEL);
    }
}

LRESULT Dialog::OnMessage(UINT, WPARAM, LPARAM) {
    return 0;
}

QWidget* Dialog::GetItem(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

std::string Dialog::GetItemText(int id) const {
    QWidget* w = GetItem(id);
    QString text;
    // qobject_cast gives null for null, so an unknown number falls through all the tests and
    // yields an empty string. The QAbstractButton test covers check boxes as well as push buttons.
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        text = edit->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        text = combo->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        text = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        text = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        text = group->title();
    }
    return text.toStdString();
}

void Dialog::SetItemText(int id, std::string_view text) {
    QWidget* w = GetItem(id);
    // A box the program fills shows its text from the first character, as the caret goes to
    // the start (typing still leaves it at the end).
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(FromUtf8(text));
        edit->setCursorPosition(0);
        // A nonzero quiet_ withholds the notification. Otherwise OnCommand runs before this call
        // returns, so a handler that sets the same box again without a stop condition would
        // recurse.
        if (quiet_ == 0) {
            Notify(id, EN_CHANGE);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(FromUtf8(text));
            combo->lineEdit()->setCursorPosition(0);
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(FromUtf8(text));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(FromUtf8(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(FromUtf8(text));
    }
}

void Dialog::SetItemInt(int id, unsigned value) {
    SetItemText(id, std::to_string(value));
}

void Dialog::EnableItem(int id, bool enable) {
    if (QWidget* w = GetItem(id)) {
        w->setEnabled(enable);
    }
}

void Dialog::ShowItem(int id, bool show) {
    if (QWidget* w = GetItem(id)) {
        w->setVisible(show);
    }
}

bool Dialog::IsItemEnabled(int id) const {
    QWidget* w = GetItem(id);
    return w != nullptr && w->isEnabled();
}

bool Dialog::IsItemVisible(int id) const {
    QWidget* w = GetItem(id);
    // isHidden is used and not isVisible, because before the dialog is shown, as in OnInitDialog,
    // isVisible is false for every control.
    return w != nullptr && !w->isHidden();
}

bool Dialog::IsChecked(int id) const {
    auto* box = qobject_cast<QCheckBox*>(GetItem(id));
    return box != nullptr && box->isChecked();
}

void Dialog::SetChecked(int id, bool checked) {
    if (auto* box = qobject_cast<QCheckBox*>(GetItem(id))) {
        box->setChecked(checked);
    }
}

void Dialog::AddComboItem(int id, std::string_view text) {
    if (auto* combo = qobject_cast<QComboBox*>(GetItem(id))) {
        // Qt selects the first item added to an empty combo box; the index read beforehand tells
        // whether there was a selection to keep.
        int index = combo->currentIndex();
        combo->addItem(FromUtf8(text));
        // A list gets no selection of its own accord.
        if (index < 0) {
            combo->setCurrentIndex(-1);
        }
    }
}

void Dialog::ResetCombo(int id) {
    if (auto* combo = qobject_cast<QComboBox*>(GetItem(id))) {
        combo->clear();
    }
}

int Dialog::GetComboCount(int id) const {
    auto* combo = qobject_cast<QComboBox*>(GetItem(id));
    return combo != nullptr ? combo->count() : 0;
}

void Dialog::SetComboSelection(int id, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(GetItem(id))) {
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
}

int Dialog::GetComboSelection(int id) const {
    auto* combo = qobject_cast<QComboBox*>(GetItem(id));
    if (combo == nullptr) {
        return -1;
    }
    int index = combo->currentIndex();
    // Typing into an editable box need not move currentIndex. With items "A" and "B" and "A"
    // selected, a typed "B" is found at index 1, and a typed "C" gives -1.
    if (combo->isEditable() && (index < 0 || combo->currentText() != combo->itemText(index))) {
        return combo->findText(combo->currentText(), Qt::MatchExactly);
    }
    return index;
}

void Dialog::SetProgressRange(int id, int minimum, int maximum) {
    if (auto* bar = qobject_cast<QProgressBar*>(GetItem(id))) {
        // Read before setRange, which resets a bar whose value falls outside the new range. A
        // value of 80 under a new range of 0 to 50 becomes 50.
        int position = bar->value();
        bar->setRange(minimum, maximum);
        bar->setValue(std::clamp(position, minimum, std::max(minimum, maximum)));
    }
}

void Dialog::SetProgressPos(int id, int position) {
    if (auto* bar = qobject_cast<QProgressBar*>(GetItem(id))) {
        // QProgressBar ignores a value outside its range; clamping moves the bar to the nearer end
        // instead.
        bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    }
}

int Dialog::GetProgressPos(int id) const {
    auto* bar = qobject_cast<QProgressBar*>(GetItem(id));
    return bar != nullptr ? bar->value() : 0;
}

void Dialog::SetTrackbarRange(int id, int minimum, int maximum) {
    if (auto* slider = qobject_cast<QSlider*>(GetItem(id))) {
        slider->setRange(minimum, maximum);
    }
}

void Dialog::SetTrackbarPos(int id, int position) {
    if (auto* slider = qobject_cast<QSlider*>(GetItem(id))) {
        slider->setValue(position);
    }
}

int Dialog::GetTrackbarPos(int id) const {
    auto* slider = qobject_cast<QSlider*>(GetItem(id));
    return slider != nullptr ? slider->sliderPosition() : 0;
}

int Dialog::GetTrackbarMax(int id) const {
    auto* slider = qobject_cast<QSlider*>(GetItem(id));
    return slider != nullptr ? slider->maximum() : 0;
}

void Dialog::SetButtonImage(int id, int bitmapId) {
    auto* button = qobject_cast<QPushButton*>(GetItem(id));
    PixelBuffer picture = LoadBitmapResource(bitmapId);
    if (button == nullptr || !picture) {
        return;
    }
    button->setIcon(QIcon(QPixmap::fromImage(ToImage(picture))));
    button->setIconSize(QSize(picture.width(), picture.height()));
    // The number is remembered because it cannot be read back from the icon. GetButtonImage
    // returns it, or 0 when no image has been set.
    buttonImages_[id] = bitmapId;
}

int Dialog::GetButtonImage(int id) const {
    auto it = buttonImages_.find(id);
    return it == buttonImages_.end() ? 0 : it->second;
}

}  // namespace winsys
