// Menu bars from menu resources. Items are found by command number; each menu keeps its own
// check marks and grayed states, also while another menu is shown. Choosing an item posts
// WM_COMMAND with the command number to the window showing the menu. The titles get keyboard
// mnemonics (Alt and a letter opens a menu); the texts shown stay those of the resource.
#pragma once

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/messages/message_core.h"

class QAction;
class QMenuBar;

namespace winsys {

class Menu {
  public:
    // Null when there is no menu resource of that number.
    static std::unique_ptr<Menu> Load(int resourceId);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Each returns false when the menu has no such item.
    bool CheckItem(unsigned command, bool checked);
    bool EnableItem(unsigned command, bool enabled);
    bool HasItem(unsigned command) const;
    bool IsItemChecked(unsigned command) const;
    bool IsItemEnabled(unsigned command) const;
    std::string ItemText(unsigned command) const;  // as in the resource, "" when missing

    QAction* Action(unsigned command) const;
    QMenuBar* Bar() const { return bar_; }
    // Where WM_COMMAND goes, and what the owner does should the menu go first (let go of it);
    // set by FrameWindow::SetMenu.
    void SetOwner(HWND owner, std::function<void(Menu*)> release = {}) {
        owner_ = owner;
        release_ = std::move(release);
    }

  private:
    Menu() = default;

    QPointer<QMenuBar> bar_;
    std::map<unsigned, QAction*> actions_;
    std::map<unsigned, std::string> texts_;
    HWND owner_ = nullptr;
    std::function<void(Menu*)> release_;
};

}  // namespace winsys
