// Modal dialogs built from a dialog template. A dialog class overrides OnInitDialog,
// OnCommand and OnMessage; DoModal runs it and returns what EndDialog was given. Escape and
// the close box arrive as OnCommand(IDCANCEL), which by default ends the dialog with IDCANCEL.
// Controls are addressed by their template ids; notifications come as WM_COMMAND, sent
// synchronously: EN_CHANGE for every change of an edit box's text, also by SetItemText, also
// to the same text (but not while a QuietChanges lives); BN_CLICKED; CBN_SELCHANGE when the person
// picks an item; trackbars send WM_HSCROLL with the scroll code in the low word of wParam and their
// id in lParam.
#pragma once

#include <QDialog>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/common/pixel_buffer.h"
#include "ui/resources/dialog_templates.h"
#include "ui/winsys/window.h"

namespace winsys {

using INT_PTR = std::intptr_t;

// The average letter width and the line height of a font, in pixels, measured as the platform
// the templates come from measures its dialog base units.
struct FontUnits {
    int x;
    int y;
};
FontUnits MeasureBaseUnits(const QFont& font);

// The font of every dialog: the 8-point sans serif of Arial's widths the templates were drawn
// for (Liberation Sans asked for first), made smaller where needed so that its base units stay
// within the fixed ones of the templates. fallback is the family to use when none of those is
// installed.
QFont DialogFont(const QFont& fallback);

// Bitmap resource id as a 24-bit picture, bottom row first; empty when there is none.
PixelBuffer LoadBitmapResource(int id);

class Dialog : public Window {
  public:
    explicit Dialog(int templateId);
    explicit Dialog(const resources::DialogTemplate& dialogTemplate);
    ~Dialog() override;

    // Runs the dialog modally over owner (may be null); sent and posted messages keep being
    // handled meanwhile. Returns IDCANCEL when there is no template of that number.
    INT_PTR DoModal(HWND owner);
    // Closes the dialog once the current message is handled.
    void EndDialog(INT_PTR result);
    bool IsOpen() const { return dialog_ != nullptr && !ended_; }
    const resources::DialogTemplate* Template() const { return template_; }

    // While one lives, the dialog's own changes of its boxes reach none of its handlers: text
    // set by the program sends no EN_CHANGE, so the handlers hear only what the person does.
    // Outside of one every set text is reported, as the dialogs that rely on it expect.
    class QuietChanges {
      public:
        explicit QuietChanges(Dialog& dialog) : dialog_(dialog) { ++dialog_.quiet_; }
        ~QuietChanges() { --dialog_.quiet_; }
        QuietChanges(const QuietChanges&) = delete;
        QuietChanges& operator=(const QuietChanges&) = delete;

      private:
        Dialog& dialog_;
    };

    QWidget* GetItem(int id) const;  // null for an unknown id
    std::string GetItemText(int id) const;
    void SetItemText(int id, std::string_view text);
    void SetItemInt(int id, unsigned value);
    void EnableItem(int id, bool enable);
    void ShowItem(int id, bool show);
    bool IsItemEnabled(int id) const;
    bool IsItemVisible(int id) const;

    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);  // no notification

    void AddComboItem(int id, std::string_view text);
    void ResetCombo(int id);
    int GetComboCount(int id) const;
    void SetComboSelection(int id, int index);  // no notification; -1 clears it
    // -1 when nothing is selected, also when the typed text of a combo names no item.
    int GetComboSelection(int id) const;

    void SetProgressRange(int id, int minimum, int maximum);
    void SetProgressPos(int id, int position);
    int GetProgressPos(int id) const;

    void SetTrackbarRange(int id, int minimum, int maximum);  // the position is kept inside
    void SetTrackbarPos(int id, int position);                // no notification
    int GetTrackbarPos(int id) const;
    int GetTrackbarMax(int id) const;

    // Shows bitmap resource bitmapId on a button; GetButtonImage tells which one, or 0.
    void SetButtonImage(int id, int bitmapId);
    int GetButtonImage(int id) const;

    // A test stands in for the person: hook runs inside the modal loop of every dialog as soon
    // as it has opened (after the loop, with the dialog closed, when the dialog ended itself
    // first). Null to stop.
    static void SetOpenedHook(std::function<void(Dialog&)> hook);

  protected:
    virtual void OnInitDialog() {}
    virtual void OnCommand(int id, unsigned code);
    // Every other message: WM_HSCROLL, WM_DESTROY, WM_NCDESTROY, the private messages.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) final;
    void Destroy() override;

  private:
    class Form;
    void Build(QWidget* owner);
    void Teardown();
    void Notify(int id, unsigned code);
    void Scroll(int id, unsigned code, int position);

    const resources::DialogTemplate* template_ = nullptr;
    Form* dialog_ = nullptr;
    std::map<int, QWidget*> items_;
    std::map<int, int> buttonImages_;
    INT_PTR result_ = IDCANCEL;
    bool ended_ = false;
    int quiet_ = 0;  // QuietChanges alive
};

}  // namespace winsys
