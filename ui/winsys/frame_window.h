// A top-level window of fixed client size, with a menu bar from a Menu that can be swapped,
// and an optional status bar below the client area. Menu commands arrive as posted
// WM_COMMAND, keys as WM_KEYDOWN with virtual-key codes, the close box as WM_CLOSE, whose
// default destroys the window (WM_DESTROY). Override OnMessage; call the base for the rest.
#pragma once

#include <string>
#include <string_view>

#include "ui/winsys/window.h"

class QLabel;
class QStatusBar;

namespace winsys {

class Menu;

class FrameWindow : public Window {
  public:
    FrameWindow(std::string_view title, int clientWidth, int clientHeight);
    ~FrameWindow() override;

    void Show();
    // The menu stays owned by the caller and keeps its states while another one is shown.
    void SetMenu(Menu* menu);
    Menu* GetMenu() const { return menu_; }

    void CreateStatusBar(std::string_view text);
    void SetStatusText(std::string_view text);
    std::string StatusText() const;

    QWidget* clientArea() const override { return client_; }

  protected:
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) final;
    void Destroy() override;

  private:
    class Frame;
    void ReleaseMenu();

    Frame* frame_ = nullptr;
    QWidget* client_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusText_ = nullptr;
    Menu* menu_ = nullptr;
};

}  // namespace winsys
