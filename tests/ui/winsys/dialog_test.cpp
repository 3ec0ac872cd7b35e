/*
 * Runs the demo dialog modally and checks which notifications its controls send, in what order,
 * and how the dialog opens and closes. A test sets hooks on the dialog, queues a script with the
 * test driver and enters the modal loop; the script then acts as program or as person and has to
 * end the dialog. Each command and message lands in the dialog's log, which is compared after the
 * loop returns or inside the script. The recurring distinction is between changes made by the
 * program and input typed, clicked or dragged by a person.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "tests/ui/winsys/demo_dialog.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/winsys/frame_window.h"
#include "ui/winsys/test_driver.h"

using namespace winsys;
namespace drive = winsys::test;
using demo::Message;

namespace {

// Builds the log entry expected for a notification, packed just as the demo dialog records it.
Message Command(int id, unsigned code) {
    return {WM_COMMAND, MAKEWPARAM(id, code), 0};
}

// Runs the demo dialog with script inside its modal loop; returns its result.
INT_PTR RunDemo(demo::Dialog& dialog, std::function<void(demo::Dialog&)> script,
                HWND owner = nullptr) {
    // The script must be queued before DoModal, which does not return until the dialog has ended.
    // Capturing by reference works for that reason: the arguments are still alive whenever the
    // script runs.
    drive::OnNextDialog([&](winsys::Dialog&) { script(dialog); });
    return dialog.DoModal(owner);
}

using DialogTest = UiTest;

TEST_F(DialogTest, EveryTextSetByTheProgramReportsOneChangeAlsoWhenUnchanged) {
    demo::Dialog dialog;
    // These six changes happen while the dialog opens, so their notices are already logged when
    // the script starts.
    dialog.onInit = [](demo::Dialog& d) {
        for (int id = 1001; id <= 1006; ++id) {
            d.SetItemText(id, "0");
        }
    };
    RunDemo(dialog, [](demo::Dialog& d) {
        // A failed ASSERT leaves just this lambda. The dialog then stays open, which the driver
        // reports and cancels, so the test still finishes.
        ASSERT_EQ(d.Commands().size(), 6u);
        for (int id = 1001; id <= 1006; ++id) {
            d.SetItemInt(id, 0);  // the same text again
        }
        d.EndDialog(IDOK);
    });
    std::vector<Message> expected;
    // Two rounds of six: one from opening, one from writing the same "0" again. Comparing old and
    // new text to save a notice would break the second round.
    for (int round = 0; round < 2; ++round) {
        for (int id = 1001; id <= 1006; ++id) {
            expected.push_back(Command(id, EN_CHANGE));
        }
    }
    EXPECT_EQ(dialog.Commands(), expected);
}

TEST_F(DialogTest, ChangeNoticeArrivesBeforeSetItemTextReturns) {
    demo::Dialog dialog;
    // Counts the notices that the program expects from its own changes, so the handler can pass
    // over them and react to typing alone.
    int skip = 0;
    std::vector<std::string> seen;
    dialog.onCommand = [&](demo::Dialog& d, int id, unsigned code) {
        if (code == EN_CHANGE) {
            if (skip > 0) {
                --skip;
            } else {
                seen.push_back(d.GetItemText(id));
            }
        }
        return false;
    };
    RunDemo(dialog, [&](demo::Dialog& d) {
        // One for each SetItemText below. The scheme depends on the notice arriving inside the
        // call: if it came later, the count would swallow the person's first keys instead.
        skip = 2;
        d.SetItemText(demo::kPlain, "a");
        d.SetItemText(demo::kPlain, "b");
        EXPECT_EQ(skip, 0);
        // Typing replaces the "b" already in the box and notifies once per key, so the handler
        // sees "x" and then "xy".
        drive::TypeText(d, demo::kPlain, "xy");
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "xy"}));
}

// The program's own changes inside a guard reach no handler, nested guards too; what the
// person types is heard meanwhile, and the program's changes after the guard are again.
TEST_F(DialogTest, QuietChangesHideOnlyTheProgramsChangesWhileTheyLast) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        {
            Dialog::QuietChanges quiet(d);
            d.SetItemText(demo::kPlain, "a");
            {
                // The end of the inner guard must not end the outer one: the change to "b" that
                // follows it still has to be silent.
                Dialog::QuietChanges inner(d);
                d.SetItemInt(demo::kDigits, 5);
            }
            d.SetItemText(demo::kPlain, "b");
            // A quiet change withholds the notice, not the text.
            EXPECT_EQ(d.GetItemText(demo::kPlain), "b");
            drive::TypeText(d, demo::kReal, "1");
        }
        d.SetItemText(demo::kPlain, "c");
        // Of the four program changes and one typed key, two are heard: the key inside the guard,
        // and "c" after it.
        EXPECT_EQ(d.Commands(), (std::vector<Message>{Command(demo::kReal, EN_CHANGE),
                                                      Command(demo::kPlain, EN_CHANGE)}));
        d.EndDialog(IDOK);
    });
}

TEST_F(DialogTest, DigitsOnlyBoxRefusesTypedNonDigitsButTakesPastedAndProgramText) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        // The letter, the point and the minus sign are refused, which leaves "12".
        drive::TypeText(d, demo::kDigits, "1a.2-");
        EXPECT_EQ(d.GetItemText(demo::kDigits), "12");
        EXPECT_EQ(d.Commands().size(), 2u);  // one notice per accepted key
        struct Typed {
            int box;
            const char* keys;
            // Each entry is typed into its box anew and replaces what was there. The real-number
            // box drops x, the comma and i from "x2E5,i" but keeps signs, the point and the
            // exponent letter in either case.
            const char* shown;
        } typed[] = {
            {demo::kReal, "-0.8", "-0.8"},
            {demo::kReal, "+1.5e-3", "+1.5e-3"},
            {demo::kReal, "x2E5,i", "2E5"},
            {demo::kPlain, "a-1", "a-1"},
        };
        for (const Typed& t : typed) {
            drive::TypeText(d, t.box, t.keys);
            EXPECT_EQ(d.GetItemText(t.box), t.shown) << t.keys;
        }
        // The filter works on typed keys, not on content, so code that reads this box must be
        // ready for text that is no whole number.
        drive::PasteText(d, demo::kDigits, "-3.5");
        EXPECT_EQ(d.GetItemText(demo::kDigits), "-3.5");
        d.SetItemText(demo::kDigits, "x");
        EXPECT_EQ(d.GetItemText(demo::kDigits), "x");
        drive::TypeText(d, demo::kPlain, "-1.5e3");
        // The same text gives -1500 when read as a real number and 0 when read as a count.
        EXPECT_EQ(ReadReal(d, demo::kPlain), -1500.0);
        EXPECT_EQ(ReadCount(d, demo::kPlain), 0u);
        // The driver returns false when a box does not accept typing.
        EXPECT_FALSE(drive::TypeText(d, demo::kReadOnly, "1"));
        EXPECT_EQ(d.GetItemText(demo::kReadOnly), "fixed");
        d.EndDialog(IDOK);
    });
}

// A long number the program writes shows from its first character, as its start alone would.
TEST_F(DialogTest, TextSetByTheProgramShowsFromItsFirstCharacter) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        d.SetItemText(1004, "-0.832910121709574");
        d.SetItemText(1005, "-0.8");
        d.SetItemText(demo::kCombo, "-0.832910121709574");
        // Lets the pending layout and painting finish before the two boxes are captured.
        drive::ProcessEvents();
        const QImage whole = d.GetItem(1004)->grab().toImage();
        const QImage start = d.GetItem(1005)->grab().toImage();
        ASSERT_EQ(whole.size(), start.size());
        // The frame and "-0." with its margin; the next character differs.
        const int shared = d.GetItem(1005)->fontMetrics().horizontalAdvance("-0.") + 4;
        EXPECT_EQ(whole.copy(0, 0, shared, whole.height()),
                  start.copy(0, 0, shared, start.height()));
        // A cursor at position 0 keeps the start of the long text in view in the combo's edit
        // part.
        EXPECT_EQ(static_cast<QComboBox*>(d.GetItem(demo::kCombo))->lineEdit()->cursorPosition(),
                  0);
        d.EndDialog(IDOK);
    });
}

TEST_F(DialogTest, ButtonsListsAndCheckBoxesNotifyWithIdInLowWord) {
    demo::Dialog dialog;
    dialog.onInit = [](demo::Dialog& d) {
        for (const char* item : {"320x256", "640x512", "800x640"}) {
            d.AddComboItem(demo::kList, item);
        }
        d.SetComboSelection(demo::kList, 1);  // the program's choice: no notice
    };
    // Ends the dialog and still returns false, so the base class sees the command as well; the
    // result has to remain IDOK.
    dialog.onCommand = [](demo::Dialog& d, int id, unsigned) {
        if (id == IDOK) {
            d.EndDialog(IDOK);
        }
        return false;
    };
    INT_PTR result = RunDemo(dialog, [](demo::Dialog& d) {
        EXPECT_EQ(d.GetComboSelection(demo::kList), 1);
        EXPECT_TRUE(drive::PressButton(d, demo::kPress));
        EXPECT_TRUE(drive::PressButton(d, demo::kCheck));
        EXPECT_TRUE(d.IsChecked(demo::kCheck));
        // Positions count from 0, so 2 is the third item, "800x640".
        EXPECT_TRUE(drive::SelectListItem(d, demo::kList, 2));
        EXPECT_EQ(d.GetComboSelection(demo::kList), 2);
        EXPECT_EQ(d.GetItemText(demo::kList), "800x640");
        // Unchecking by the program sends no notice, so the expected list holds a single command
        // for the check box.
        d.SetChecked(demo::kCheck, false);
        EXPECT_TRUE(drive::PressButton(d, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(
        dialog.Commands(),
        (std::vector<Message>{Command(demo::kPress, BN_CLICKED), Command(demo::kCheck, BN_CLICKED),
                              Command(demo::kList, CBN_SELCHANGE), Command(IDOK, BN_CLICKED)}));
}

TEST_F(DialogTest, EditableComboWithTypedTextOfNoItemHasNoSelection) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        for (const char* item : {"3", "4", "5"}) {
            d.AddComboItem(demo::kCombo, item);
        }
        // Adding items selects none of them.
        EXPECT_EQ(d.GetComboSelection(demo::kCombo), -1);
        d.SetComboSelection(demo::kCombo, 0);
        // The selection follows the text, not the last choice: "x" matches no item and drops the
        // earlier selection, while "5" matches the third item and selects position 2.
        drive::TypeText(d, demo::kCombo, "x");
        EXPECT_EQ(d.GetComboSelection(demo::kCombo), -1);
        drive::TypeText(d, demo::kCombo, "5");
        EXPECT_EQ(d.GetComboSelection(demo::kCombo), 2);
        d.EndDialog(IDOK);
    });
}

TEST_F(DialogTest, TrackbarReportsScrollCodesWithPositionAndId) {
    demo::Dialog dialog;
    dialog.onInit = [](demo::Dialog& d) {
        d.SetTrackbarRange(demo::kSlider, 0, 20);
        d.SetTrackbarPos(demo::kSlider, 3);  // the program's move: no notice
    };
    RunDemo(dialog, [](demo::Dialog& d) {
        EXPECT_EQ(d.GetTrackbarPos(demo::kSlider), 3);
        // A move with the mouse reports tracking at 12, the final position at 12, and then the end
        // of the scroll with position 0.
        drive::MoveTrackbar(d, demo::kSlider, 12);
        EXPECT_EQ(d.GetTrackbarPos(demo::kSlider), 12);
        auto* slider = qobject_cast<QSlider*>(d.GetItem(demo::kSlider));
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        // The key steps from 12 to 13 and reports a line step followed by its own end of scroll.
        // The event can live on the stack because sendEvent delivers it before returning.
        QCoreApplication::sendEvent(slider, &right);
        // Shrinking the range pulls the position from 13 down to 5. This is the program's doing,
        // so no scroll message follows.
        d.SetTrackbarRange(demo::kSlider, 0, 5);
        EXPECT_EQ(d.GetTrackbarPos(demo::kSlider), 5);
        EXPECT_EQ(d.GetTrackbarMax(demo::kSlider), 5);
        d.EndDialog(IDOK);
    });
    auto scroll = [](unsigned code, unsigned position) {
        // The scroll code is in the low word and the position in the high word. The last field
        // carries the control's id, which tells the receiver which trackbar moved.
        return Message{WM_HSCROLL, MAKEWPARAM(code, position), demo::kSlider};
    };
    std::vector<Message> scrolls;
    for (const Message& m : dialog.received) {
        if (m.message == WM_HSCROLL) {
            scrolls.push_back(m);
        }
    }
    EXPECT_EQ(scrolls, (std::vector<Message>{scroll(TB_THUMBTRACK, 12),
                                             scroll(TB_THUMBPOSITION, 12), scroll(TB_ENDTRACK, 0),
                                             scroll(TB_LINEDOWN, 13), scroll(TB_ENDTRACK, 0)}));
}

TEST_F(DialogTest, ProgressBarKeepsItsPositionInsideTheRange) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        EXPECT_EQ(d.GetProgressPos(demo::kProgress), 0);
        d.SetProgressRange(demo::kProgress, 0, 200);
        d.SetProgressPos(demo::kProgress, 180);
        EXPECT_EQ(d.GetProgressPos(demo::kProgress), 180);
        // A position past the end is cut to the upper limit, so 260 reads back as 200.
        d.SetProgressPos(demo::kProgress, 260);
        EXPECT_EQ(d.GetProgressPos(demo::kProgress), 200);
        d.EndDialog(IDOK);
    });
}

TEST_F(DialogTest, DisabledAndHiddenControlsCannotBeUsed) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        d.EnableItem(demo::kPress, false);
        d.ShowItem(demo::kCheck, false);
        EXPECT_FALSE(d.IsItemEnabled(demo::kPress));
        EXPECT_FALSE(d.IsItemVisible(demo::kCheck));
        // Pressing a disabled or hidden button fails and sends no command; the one logged at the
        // end comes from the press after both are restored.
        EXPECT_FALSE(drive::PressButton(d, demo::kPress));
        EXPECT_FALSE(drive::PressButton(d, demo::kCheck));
        d.EnableItem(demo::kPress, true);
        d.ShowItem(demo::kCheck, true);
        EXPECT_TRUE(d.IsItemVisible(demo::kCheck));
        EXPECT_TRUE(drive::PressButton(d, demo::kPress));
        // Unknown ids are ignored.
        d.SetItemText(4242, "x");
        d.EnableItem(4242, false);
        // Reading an id that the dialog does not have gives empty text, so a caller cannot tell a
        // missing control from an empty one.
        EXPECT_EQ(d.GetItemText(4242), "");
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.Commands(), (std::vector<Message>{Command(demo::kPress, BN_CLICKED)}));
}

TEST_F(DialogTest, EscapeAndCloseBoxAreCancelWhichTheDialogMayRefuse) {
    // Both ways of closing must behave alike, so they run through the same steps on a fresh dialog
    // each time.
    struct Case {
        const char* what;
        std::function<void(winsys::Dialog&)> close;
    } cases[] = {
        {"Escape",
         [](winsys::Dialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(d.widget(), &escape);
         }},
        {"close box", [](winsys::Dialog& d) { d.widget()->close(); }},
    };
    for (const Case& c : cases) {
        demo::Dialog dialog;
        bool refuse = true;
        dialog.onCommand = [&](demo::Dialog&, int id, unsigned) {
            // Returning true marks Cancel as handled, which keeps the base class from closing the
            // dialog. Once refuse is false, the default runs and ends it with IDCANCEL.
            return id == IDCANCEL && refuse;
        };
        INT_PTR result = RunDemo(dialog, [&](demo::Dialog& d) {
            c.close(d);
            EXPECT_TRUE(d.IsOpen()) << c.what;
            refuse = false;
            c.close(d);
            EXPECT_FALSE(d.IsOpen()) << c.what;
        });
        EXPECT_EQ(result, IDCANCEL) << c.what;
        // Both attempts are logged, the refused one too, because the dialog records a command
        // before asking the hook.
        EXPECT_EQ(dialog.Commands(), (std::vector<Message>{Command(IDCANCEL, BN_CLICKED),
                                                           Command(IDCANCEL, BN_CLICKED)}))
            << c.what;
    }
}

TEST_F(DialogTest, EnterPressesTheDefaultButton) {
    demo::Dialog dialog;
    dialog.onCommand = [](demo::Dialog& d, int id, unsigned) {
        if (id == IDOK) {
            d.EndDialog(IDOK);
        }
        // The hook has ended the dialog itself, so it claims the command and the base class does
        // not act on it.
        return id == IDOK;
    };
    INT_PTR result = RunDemo(dialog, [](demo::Dialog& d) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(d.widget(), &enter);
    });
    EXPECT_EQ(result, IDOK);
}

// The value given to EndDialog during opening becomes the result, and no script is queued. The
// first logged message is already the destruction, and the handle is dead when DoModal returns.
TEST_F(DialogTest, EndDialogWhileOpeningNeverShowsTheDialog) {
    demo::Dialog dialog;
    dialog.onInit = [](demo::Dialog& d) { d.EndDialog(7); };
    EXPECT_EQ(dialog.DoModal(nullptr), 7);
    EXPECT_EQ(dialog.received.front().message, static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(dialog.received.back().message, static_cast<UINT>(WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(dialog.handle()));
}

TEST_F(DialogTest, ScriptThatLeavesTheDialogOpenIsReportedAndCancelled) {
    std::vector<std::string> failures;
    // Collects the driver's complaints in place of failing the test, since both dialogs below are
    // meant to provoke one.
    drive::InstallDriver([&](const std::string& m) { failures.push_back(m); });
    demo::Dialog left;
    INT_PTR result = RunDemo(left, [](demo::Dialog&) {});
    demo::Dialog unexpected;
    INT_PTR unexpectedResult = unexpected.DoModal(nullptr);
    // Put back before the checks, because the collecting callback refers to a local vector, and a
    // failing ASSERT below would leave the test early with it still installed.
    drive::InstallDriver([](const std::string& m) { ADD_FAILURE() << m; });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(unexpectedResult, IDCANCEL);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("left open"), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find("no script"), std::string::npos) << failures[1];
}

TEST_F(DialogTest, ButtonShowsBitmapResource) {
    demo::Dialog dialog;
    RunDemo(dialog, [](demo::Dialog& d) {
        d.SetButtonImage(demo::kPress, 201);
        EXPECT_EQ(d.GetButtonImage(demo::kPress), 201);
        // A button that was given no image answers 0.
        EXPECT_EQ(d.GetButtonImage(IDOK), 0);
        auto* button = qobject_cast<QPushButton*>(d.GetItem(demo::kPress));
        // Rendered at 11 x 11 so that single pixels of the bars can be tested; what is not black
        // shows the dialog's grey.
        QImage icon = button->icon().pixmap(11, 11).toImage();
        // Bitmap 201, two bars: top row blank, the bars black from the second row down.
        EXPECT_EQ(icon.pixelColor(3, 0), QColor(240, 240, 240));
        EXPECT_EQ(icon.pixelColor(3, 1), QColor(0, 0, 0));
        EXPECT_EQ(icon.pixelColor(5, 5), QColor(240, 240, 240));
        d.EndDialog(IDOK);
    });
}

// With a parent 100 wide the difference is 100 - 151 = -51. Integer division in C++ gives -25,
// where rounding down would give -26, so the dialog starts 25 pixels left of its parent.
TEST_F(DialogTest, CenterOverParentRoundsHalvesTowardZero) {
    FrameWindow parent("parent", 100, 80);  // 151 wide over about 100
    parent.Show();
    MoveWindow(parent.handle(), 300, 200);
    demo::Dialog dialog;
    RunDemo(
        dialog,
        [&](demo::Dialog& d) {
            EXPECT_EQ(GetParent(d.handle()), parent.handle());
            // The size has to be fixed before centring, which works from the window's current
            // rectangle.
            SetWindowPos(d.handle(), 0, 0, 151, 81);
            CenterOverParent(d.handle());
            RECT p = GetWindowRect(parent.handle()), r = GetWindowRect(d.handle());
            ASSERT_EQ(r.width(), 151);
            // The remainder takes the sign of the dividend in C++, so an odd negative difference
            // gives -1. The check makes sure that the case really has a half to round.
            ASSERT_EQ(r.height(), 81);
            // An odd, negative difference: rounding toward zero moves one pixel right of floor.
            ASSERT_EQ((p.width() - 151) % 2, -1);
            EXPECT_EQ(r.left, p.left - (151 - p.width()) / 2);
            EXPECT_EQ(r.top, p.top + (p.height() - 81) / 2);
            d.EndDialog(IDOK);
        },
        parent.handle());
}

}  // namespace
