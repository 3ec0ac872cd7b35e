/*
 * Loads menus by number, attaches them to frame windows and checks what a user and the program
 * would see of them. MainWindow notes chosen messages in its log before the base class handles
 * them, so a test drives input through the test driver or the Qt widget and then compares the log
 * with the expected entries in order. Menu states are read back through the Menu object, which the
 * tests own and the window merely refers to.
 */
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <set>

#include "tests/ui/winsys/ui_test.h"
#include "ui/winsys/frame_window.h"
#include "ui/winsys/menu.h"

using namespace winsys;
namespace drive = winsys::test;

namespace {

// Logs what reaches a main window; WM_CLOSE keeps its default.
class MainWindow : public FrameWindow {
  public:
    // The size is that of the client area; the menu and status bars come on top of it.
    MainWindow() : FrameWindow("Quilvane", 640, 512) {}
    // lParam is not kept, so no test here says anything about it. The defaulted comparison lets
    // whole logs be compared as vectors.
    struct Entry {
        UINT message;
        WPARAM wParam;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> log;

  protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The tests compare the log exactly, so other messages must stay out of it. The entry is
        // made before the base class runs: a WM_DESTROY sent during the default handling of
        // WM_CLOSE then lands after its WM_CLOSE.
        if (message == WM_COMMAND || message == WM_KEYDOWN || message == WM_CLOSE ||
            message == WM_DESTROY) {
            log.push_back({message, wParam});
        }
        return FrameWindow::OnMessage(message, wParam, lParam);
    }
};

using FrameWindowTest = UiTest;

TEST_F(FrameWindowTest, MenusHoldTheirResourceItemsAndStates) {
    auto mandelbrot = Menu::Load(101);
    auto julia = Menu::Load(116);
    ASSERT_TRUE(mandelbrot && julia);
    // A number without a menu gives null, not an empty menu.
    EXPECT_EQ(Menu::Load(102), nullptr);
    // These rows hold for both menus. 40022 and 40032 carry the same text, so an item can be told
    // apart by its number alone.
    struct Case {
        unsigned command;
        const char* text;
        bool checked;
        bool enabled;
    } cases[] = {
        {40001, "Exit", false, true},
        {40003, "Save image to file", false, true},
        {40006, "Mandelbrot", true, true},
        {40012, "Stop recording", false, false},
        {40013, "Compute Animation", false, false},
        {40014, "None", true, true},
        {40018, "Increase Iteration count\t+", false, true},
        {40020, "Classic", true, true},
        {40022, "Custom Palette", false, true},
        {40030, "Palette 1", true, true},
        {40032, "Custom Palette", false, true},
    };
    for (Menu* menu : {mandelbrot.get(), julia.get()}) {
        for (const Case& c : cases) {
            EXPECT_EQ(menu->ItemText(c.command), c.text) << c.command;
            EXPECT_EQ(menu->IsItemChecked(c.command), c.checked) << c.command;
            EXPECT_EQ(menu->IsItemEnabled(c.command), c.enabled) << c.command;
        }
    }
    EXPECT_EQ(mandelbrot->ItemText(40033), "Palette 3");
    EXPECT_FALSE(julia->HasItem(40033));
    // CheckItem returns false for an item the menu does not hold.
    EXPECT_FALSE(julia->CheckItem(40033, false));
    // The tab's right part is shown as the key, the left part as the item.
    EXPECT_EQ(mandelbrot->Action(40018)->text().remove('&'), "Increase Iteration count\t+");
    QStringList titles;
    for (QAction* a : mandelbrot->Bar()->actions()) {
        titles << a->text().remove('&');
    }
    EXPECT_EQ(titles, (QStringList{"File", "Animation", "Fractal", "Coloring"}));
}

TEST_F(FrameWindowTest, EveryMenuHasDistinctMnemonics) {
    auto menu = Menu::Load(101);
    // A worklist of menu levels still to check. Mnemonics need to differ within one level only,
    // hence a fresh set of keys for each.
    std::vector<QList<QAction*>> levels{menu->Bar()->actions()};
    while (!levels.empty()) {
        // The list is copied out because pop_back destroys the element and the push_back below may
        // move the others.
        QList<QAction*> actions = levels.back();
        levels.pop_back();
        std::set<QString> keys;
        for (QAction* a : actions) {
            if (a->isSeparator()) {
                continue;
            }
            // For "&File" this gives Alt+F; a text without a marked letter gives an empty
            // sequence.
            QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty()) << a->text().toStdString();
            EXPECT_TRUE(keys.insert(key.toString()).second) << a->text().toStdString();
            if (a->menu() != nullptr) {
                levels.push_back(a->menu()->actions());
            }
        }
    }
}

TEST_F(FrameWindowTest, ChosenCommandIsPostedAndLeavesTheCheckMarksAlone) {
    MainWindow window;
    auto menu = Menu::Load(101);
    window.SetMenu(menu.get());
    window.Show();
    EXPECT_TRUE(drive::ChooseMenuCommand(window, 40014));   // "None", checked
    EXPECT_TRUE(drive::ChooseMenuCommand(window, 40015));   // "Light blur", unchecked
    EXPECT_FALSE(drive::ChooseMenuCommand(window, 40012));  // grayed
    EXPECT_FALSE(drive::ChooseMenuCommand(window, 49999));
    // The grayed and the unknown command must leave no entry, and the two accepted ones appear
    // once each.
    EXPECT_EQ(window.log,
              (std::vector<MainWindow::Entry>{{WM_COMMAND, 40014}, {WM_COMMAND, 40015}}));
    // A checkable QAction flips its own mark when triggered, which would clear 40014 and set
    // 40015. Here the marks must stay as loaded.
    EXPECT_TRUE(menu->IsItemChecked(40014));
    EXPECT_FALSE(menu->IsItemChecked(40015));
}

TEST_F(FrameWindowTest, SwappedMenusKeepTheirOwnStates) {
    MainWindow window;
    auto mandelbrot = Menu::Load(101);
    auto julia = Menu::Load(116);
    window.SetMenu(mandelbrot.get());
    mandelbrot->CheckItem(40030, false);
    mandelbrot->CheckItem(40033, true);
    window.SetMenu(julia.get());
    EXPECT_EQ(window.GetMenu(), julia.get());
    // Both menus use the same item numbers, so these changes would show up in the other menu if
    // state were kept by number or in the window.
    julia->CheckItem(40006, false);
    julia->CheckItem(40007, true);
    julia->EnableItem(40011, false);
    window.SetMenu(mandelbrot.get());
    EXPECT_TRUE(mandelbrot->IsItemChecked(40033));
    EXPECT_FALSE(mandelbrot->IsItemChecked(40030));
    EXPECT_TRUE(mandelbrot->IsItemChecked(40006));
    EXPECT_TRUE(mandelbrot->IsItemEnabled(40011));
    EXPECT_TRUE(julia->IsItemChecked(40007));
    EXPECT_FALSE(julia->IsItemEnabled(40011));
    // Only the shown menu's commands reach the window.
    EXPECT_TRUE(drive::ChooseMenuCommand(window, 40033));
    // 40033 is an item of menu 101 but not of 116, so its arrival also proves which menu is
    // attached.
    EXPECT_EQ(window.log, (std::vector<MainWindow::Entry>{{WM_COMMAND, 40033}}));
}

// A menu that goes while shown leaves the window without one; a window that goes first leaves
// the menu nothing to tell.
TEST_F(FrameWindowTest, AMenuAndItsWindowMayGoInEitherOrder) {
    auto window = std::make_unique<MainWindow>();
    auto menu = Menu::Load(101);
    auto other = Menu::Load(116);
    window->SetMenu(menu.get());
    // The menu is destroyed while attached, and the window must forget it rather than keep a
    // dangling pointer.
    menu.reset();
    EXPECT_EQ(window->GetMenu(), nullptr);
    window->SetMenu(other.get());
    // The reverse order: the menu's destructor runs after its window has gone. There is nothing to
    // expect afterwards; the test passes if this does not crash.
    window.reset();
    other.reset();
}

TEST_F(FrameWindowTest, KeysArriveAsVirtualKeyCodes) {
    MainWindow window;
    window.Show();
    // The keypad modifier decides the code: plus is 107 on the keypad and 187 on the main keys,
    // and keypad 5 is 96 + 5 = 101.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        WPARAM code;
    } cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, 8},   {Qt::Key_Plus, Qt::KeypadModifier, 107},
        {Qt::Key_Minus, Qt::KeypadModifier, 109}, {Qt::Key_Plus, Qt::NoModifier, 187},
        {Qt::Key_A, Qt::NoModifier, 'A'},         {Qt::Key_5, Qt::KeypadModifier, 101},
    };
    std::vector<MainWindow::Entry> expected;
    for (const Case& c : cases) {
        drive::PressKey(window.handle(), c.key, c.modifiers);
        expected.push_back({WM_KEYDOWN, c.code});
    }
    EXPECT_EQ(window.log, expected);
}

TEST_F(FrameWindowTest, CloseBoxDestroysTheWindowByDefault) {
    MainWindow window;
    window.CreateStatusBar(" Done");
    EXPECT_EQ(window.StatusText(), " Done");
    window.Show();
    // Taken before closing, to ask afterwards about a window that no longer exists.
    HWND handle = window.handle();
    window.widget()->close();
    // The C++ object outlives the window it stood for, so its log can still be read.
    EXPECT_EQ(window.log, (std::vector<MainWindow::Entry>{{WM_CLOSE, 0}, {WM_DESTROY, 0}}));
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(SendMessage(handle, WM_COMMAND, 40001, 0), 0);
    // Events still queued by the close are handled while the object is alive.
    drive::ProcessEvents();
}

TEST_F(FrameWindowTest, ClientAreaIsTheRequestedSizeBelowTheMenu) {
    MainWindow window;
    auto menu = Menu::Load(101);
    window.SetMenu(menu.get());
    window.CreateStatusBar(" Done");
    window.Show();
    drive::ProcessEvents();
    RECT client = GetClientRect(window.handle());
    EXPECT_EQ(client.width(), 640);
    EXPECT_EQ(client.height(), 512);
    QRect area = window.clientGeometry();
    EXPECT_GT(area.top(), 0);                                 // the menu bar is above it
    // QRect::bottom() is the last row inside: with top 20 and height 512 it is 531, so 532 is the
    // first row below the client area.
    EXPECT_GT(window.widget()->height(), area.bottom() + 1);  // the status bar below
}

}  // namespace
