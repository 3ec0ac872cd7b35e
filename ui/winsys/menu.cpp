/*
 * Builds a Qt menu bar from a flat list of resource entries and keeps its actions and original
 * texts by command number. Load fills both maps, and the state methods then look items up through
 * Action. A chosen item posts WM_COMMAND to the owner set at that moment, so one menu can be shown
 * by different windows in turn. On destruction the owner lets go of the bar before it is deleted.
 */
#include "ui/winsys/menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <set>
#include <vector>

#include "ui/resources/menus.h"
#include "ui/winsys/messages.h"

namespace winsys {
namespace {

// The text with '&' before the first letter not yet taken in its menu (literal '&' doubled).
QString WithMnemonic(const char* text, std::set<QChar>& taken) {
    QString plain = QString::fromUtf8(text);
    QString label = plain;
    label.replace('&', "&&");
    // Text after a tab is not searched for a mnemonic.
    qsizetype tab = plain.indexOf('\t');
    qsizetype end = tab < 0 ? plain.size() : tab;
    // i walks the plain text and at the label, which is one longer for each doubled ampersand.
    // With r taken, "R&D" has the label "R&&D"; D is at i = 2 and at = 3, giving "R&&&D".
    for (qsizetype i = 0, at = 0; i < end; ++i, ++at) {
        if (plain[i] == '&') {
            ++at;  // the doubled ampersand
            continue;
        }
        QChar key = plain[i].toLower();
        // insert fails for a letter already taken, in either case; when none is free the label
        // stays without a mnemonic.
        if (key.isLetterOrNumber() && taken.insert(key).second) {
            label.insert(at, '&');
            break;
        }
    }
    return label;
}

}  // namespace

std::unique_ptr<Menu> Menu::Load(int resourceId) {
    std::vector<resources::MenuEntry> entries = resources::LoadMenuResource(resourceId);
    if (entries.empty()) {
        return nullptr;
    }
    std::unique_ptr<Menu> menu(new Menu());
    menu->bar_ = new QMenuBar();
    std::vector<QMenu*> open;  // the submenus being filled, innermost last
    // Holds one set more than open: the first is for the titles on the bar, so back() belongs to
    // the menu being filled at every depth.
    std::vector<std::set<QChar>> taken(1);
    for (const resources::MenuEntry& e : entries) {
        switch (e.kind) {
            case resources::MenuEntry::Popup: {
                QString title = WithMnemonic(e.text, taken.back());
                QMenu* sub =
                    open.empty() ? menu->bar_->addMenu(title) : open.back()->addMenu(title);
                open.push_back(sub);
                taken.emplace_back();
                break;
            }
            case resources::MenuEntry::End:
                if (!open.empty()) {
                    open.pop_back();
                    taken.pop_back();
                }
                break;
            case resources::MenuEntry::Separator:
                if (!open.empty()) {
                    open.back()->addSeparator();
                }
                break;
            case resources::MenuEntry::Item: {
                // An item outside a submenu is skipped and gets no entry in the maps.
                if (open.empty()) {
                    break;
                }
                QAction* action = open.back()->addAction(WithMnemonic(e.text, taken.back()));
                unsigned command = e.command;
                Menu* self = menu.get();
                QObject::connect(action, &QAction::triggered, [self, action, command] {
                    // A click must not toggle the mark: only CheckItem sets it.
                    if (action->isCheckable() && !action->isChecked()) {
                        // Qt has already flipped the mark when triggered arrives, so a checked
                        // item is set back here.
                        action->setChecked(true);
                    }
                    PostMessage(self->owner_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
                });
                if (e.shortcut != nullptr) {
                    action->setShortcut(QKeySequence(QString::fromUtf8(e.shortcut)));
                }
                // When a command number occurs twice the later item takes the entry; the earlier
                // one still posts the command, but CheckItem and EnableItem no longer reach it.
                menu->actions_[command] = action;
                menu->texts_[command] = e.text;
                // Needs the action in the map already, as CheckItem finds it by number.
                menu->CheckItem(command, e.checked);
                menu->EnableItem(command, !e.grayed);
                break;
            }
        }
    }
    return menu;
}

Menu::~Menu() {
    // A window still showing the menu must not keep it.
    if (release_) {
        release_(this);
    }
    // The pointer is null if Qt deleted the bar first, and the delete then does nothing.
    delete bar_.data();
}

QAction* Menu::Action(unsigned command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

bool Menu::CheckItem(unsigned command, bool checked) {
    QAction* action = Action(command);
    if (action == nullptr) {
        return false;
    }
    // Only a checked item is checkable, so an unchecked one shows no empty box.
    action->setCheckable(checked);
    // Comes after setCheckable because a mark can only be set on a checkable action.
    action->setChecked(checked);
    return true;
}

bool Menu::EnableItem(unsigned command, bool enabled) {
    QAction* action = Action(command);
    if (action == nullptr) {
        return false;
    }
    // A disabled action does not trigger, by click or by shortcut, so it posts no command.
    action->setEnabled(enabled);
    return true;
}

bool Menu::HasItem(unsigned command) const {
    return Action(command) != nullptr;
}

// Also false for a command the menu lacks; HasItem tells the two apart.
bool Menu::IsItemChecked(unsigned command) const {
    QAction* action = Action(command);
    return action != nullptr && action->isChecked();
}

bool Menu::IsItemEnabled(unsigned command) const {
    QAction* action = Action(command);
    return action != nullptr && action->isEnabled();
}

// Read from the map because the action's own text carries the added ampersands.
std::string Menu::ItemText(unsigned command) const {
    auto it = texts_.find(command);
    return it == texts_.end() ? std::string() : it->second;
}

}  // namespace winsys
