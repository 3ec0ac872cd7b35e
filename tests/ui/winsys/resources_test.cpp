/*
 * Checks the dialog templates, the player's bitmaps and the dialog font. The first tests read the
 * templates as plain data: ids, captions, sizes, layout and style flags. The later ones open them
 * as real dialogs through the driver and look at the resulting size, controls and texts. The font
 * test links the two, because a layout in dialog units holds only while the font stays within the
 * base units.
 */
#include <QFont>
#include <QFontInfo>
#include <QRect>
#include <set>

#include "tests/ui/winsys/demo_dialog.h"
#include "tests/ui/winsys/ui_test.h"
#include "ui/resources/bitmaps.h"
#include "ui/resources/dialog_templates.h"

using namespace resources;
using winsys::LoadBitmapResource;
namespace drive = winsys::test;

namespace {

// The height of a drop-down in a template includes its opened list, so at most 14 units count as
// the closed box: a height of 80 becomes 14, while 12 stays 12. Other controls count in full.
QRect Area(const ControlTemplate& c) {
    int height = c.kind == ControlKind::DropDownCombo || c.kind == ControlKind::DropDownList
                     ? std::min(c.height, 14)
                     : c.height;
    return QRect(c.x, c.y, c.width, height);
}

TEST(DialogTemplates, TheProgramsTemplatesAreAllThere) {
    struct Case {
        int id;
        const char* caption;
        int width, height;
    } cases[] = {
        {102, "Render image", 212, 114},
        {105, "Fractal settings", 186, 97},
        {106, "Move animation", 0, 0},
        {107, "Animation of exponent change", 0, 0},
        {108, "Julia set", 440, 200},
        {109, "Saving Image to File", 150, 50},
        {110, "Julia animation", 550, 350},
        {111, "Computing animation", 0, 0},
        {112, "Fractal animation player", 222, 180},
        {113, "Fractal animation player", 435, 340},
        {114, "Fractal animation player", 543, 415},
        {115, "Fractal settings", 186, 127},
        {116, "Custom Palette", 440, 302},
        {117, "Saving Video to File", 150, 50},
    };
    // The count catches a template added without a row here; the loop catches one that is missing
    // or has changed.
    EXPECT_EQ(DialogTemplates().size(), std::size(cases));
    for (const Case& c : cases) {
        const DialogTemplate* t = FindDialogTemplate(c.id);
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_STREQ(t->caption, c.caption);
        // A width of 0 in the table means that the size is not compared, only the presence and the
        // caption.
        if (c.width != 0) {
            EXPECT_EQ(t->width, c.width) << c.id;
            EXPECT_EQ(t->height, c.height) << c.id;
        }
    }
    EXPECT_EQ(FindDialogTemplate(103), nullptr);
    EXPECT_TRUE(FindDialogTemplate(109)->styles & kNoCloseBox);
}

// Each control lies inside its dialog, ids are unique, and nothing but a frame overlaps.
TEST(DialogTemplates, ControlsAreLaidOutWithoutOverlap) {
    for (const DialogTemplate& t : DialogTemplates()) {
        // Made anew for each dialog, since an id has to be unique only within its own dialog.
        std::set<int> ids;
        for (std::size_t i = 0; i < t.controls.size(); ++i) {
            const ControlTemplate& a = t.controls[i];
            bool givenOverhang = t.id == 112 && a.id == 1019;  // one unit past, as given
            // QRect's last column is x + width - 1, so a control at x 100 with width 50 still fits
            // a dialog 150 wide.
            EXPECT_TRUE(givenOverhang || QRect(0, 0, t.width, t.height).contains(Area(a)))
                << t.id << ": control " << a.id << " \"" << a.text << "\"";
            // Controls with kStaticId may share that id, so they are left out of the uniqueness
            // check.
            if (a.id != kStaticId) {
                EXPECT_TRUE(ids.insert(a.id).second) << t.id << ": id " << a.id << " twice";
            }
            // Starting at i + 1 compares each pair once and no control with itself.
            for (std::size_t j = i + 1; j < t.controls.size(); ++j) {
                const ControlTemplate& b = t.controls[j];
                // A group box is a frame drawn around other controls, so sharing their area is
                // expected.
                if (a.kind == ControlKind::GroupBox || b.kind == ControlKind::GroupBox) {
                    continue;
                }
                // Controls may touch: one that ends where the next begins has no column in common
                // with it.
                EXPECT_FALSE(Area(a).intersects(Area(b)))
                    << t.id << ": \"" << a.text << "\" " << a.id << " and \"" << b.text << "\" "
                    << b.id;
            }
        }
    }
}

TEST(DialogTemplates, StylesOfTheBoxes) {
    // Looks up the style bits of one control; the dialog id must exist, because the template is
    // used without a null check.
    auto styles = [](int dialog, int control) {
        for (const ControlTemplate& c : FindDialogTemplate(dialog)->controls) {
            if (c.id == control) {
                return c.styles;
            }
        }
        return ~0u;
    };
    // Both fractal settings dialogs use id 1005 for this box, but only 115 limits it to digits;
    // the zoom box test at the end relies on the same difference.
    EXPECT_FALSE(styles(105, 1005) & kDigitsOnly);
    EXPECT_TRUE(styles(115, 1005) & kDigitsOnly);
    EXPECT_TRUE(styles(102, 1011) & kDisabled);
    EXPECT_TRUE(styles(106, 1017) & kDisabled);
    EXPECT_TRUE(styles(110, 1001) & kReadOnly);
    EXPECT_TRUE(styles(116, 1027) & kDigitsOnly);
    EXPECT_FALSE(styles(116, 1040) & kDigitsOnly);
    EXPECT_TRUE(styles(113, 1021) & kBitmap);
}

TEST(Bitmaps, FivePlayerImagesOfElevenByElevenPixels) {
    // A set keeps one copy of equal contents, so five entries at the end mean that no two images
    // are the same.
    std::set<std::vector<std::uint8_t>> distinct;
    for (int id = 200; id <= 204; ++id) {
        PixelBuffer b = LoadBitmapResource(id);
        // The size must hold before the mirror check below, which indexes the pixels as 11 by 11.
        ASSERT_EQ(b.width(), 11) << id;
        ASSERT_EQ(b.height(), 11) << id;
        distinct.insert(std::vector<std::uint8_t>(b.data(), b.data() + b.byteCount()));
    }
    EXPECT_EQ(distinct.size(), 5u);
    // The id after the last image gives a buffer that tests false.
    EXPECT_FALSE(LoadBitmapResource(205));
    // Step back and step forward are mirror images.
    PixelBuffer back = LoadBitmapResource(202), forward = LoadBitmapResource(203);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            // Compares the first of the three bytes of each pixel, in rows without padding. For x
            // = 0 in the top row, byte 0 of one image meets byte 30 of the other.
            EXPECT_EQ(back.data()[(y * 11 + x) * 3], forward.data()[(y * 11 + 10 - x) * 3]);
        }
    }
}

using DialogFontTest = UiTest;

// Whatever fonts the machine has, the dialog font's letters and lines stay within the base
// units the templates are laid out in; the family they were drawn for, when installed, is used
// at its 8 points unchanged.
TEST_F(DialogFontTest, StaysWithinTheBaseUnits) {
    const QFont font = winsys::DialogFont(QFont());
    const winsys::FontUnits units = winsys::MeasureBaseUnits(font);
    EXPECT_LE(units.x, kBaseUnitX);
    EXPECT_LE(units.y, kBaseUnitY);
    // The upper limits alone would accept a tiny font, so the height also has a lower limit.
    EXPECT_GE(units.y, kBaseUnitY - 3) << "made smaller than it needs to be";
    // QFontInfo reports the family really in use, which can differ from the one requested.
    if (QFontInfo(font).family() == "Liberation Sans") {
        EXPECT_EQ(font.pointSize(), 8);
    }
}

using TemplateDialogs = UiTest;

// Every template opens as a dialog with its caption, size and controls.
TEST_F(TemplateDialogs, EveryTemplateOpens) {
    for (const DialogTemplate& t : DialogTemplates()) {
        demo::Dialog dialog(t.id);
        // The script is only stored here; it runs once DoModal below has opened the dialog.
        drive::OnNextDialog([&](winsys::Dialog& d) {
            EXPECT_EQ(d.widget()->windowTitle().toStdString(), t.caption);
            // Templates are measured in dialog units, so they are converted before being compared
            // with the widget's pixels.
            EXPECT_EQ(d.widget()->width(), DialogUnitsToPixelsX(t.width));
            EXPECT_EQ(d.widget()->height(), DialogUnitsToPixelsY(t.height));
            for (const ControlTemplate& c : t.controls) {
                // A shared id cannot single out one control, so these are not looked up.
                if (c.id != kStaticId) {
                    ASSERT_NE(d.GetItem(c.id), nullptr) << t.id << ": " << c.id;
                    EXPECT_EQ(d.IsItemEnabled(c.id), !(c.styles & kDisabled)) << c.id;
                }
            }
            // QUILVANE_GRAB_DIR=folder keeps a picture of each for a look at the layout.
            if (QByteArray dir = qgetenv("QUILVANE_GRAB_DIR"); !dir.isEmpty()) {
                std::string path = dir.toStdString() + "/dialog_" + std::to_string(t.id) + ".png";
                EXPECT_TRUE(drive::GrabToPng(d.handle(), path)) << path;
            }
            d.EndDialog(winsys::IDOK);
        });
        EXPECT_EQ(dialog.DoModal(nullptr), winsys::IDOK) << t.id;
    }
}

// In the dialogs' font every text of every template shows whole. The items the program puts in
// lists are checked as each real dialog opens in its own tests: the driver checks every dialog
// a script meets.
TEST_F(TemplateDialogs, EveryTextFitsItsControl) {
    for (const DialogTemplate& t : DialogTemplates()) {
        demo::Dialog dialog(t.id);
        drive::OnNextDialog([&](winsys::Dialog& d) {
            // Comparing with an empty list makes a failure print the texts that were cut off.
            EXPECT_EQ(drive::TextsCutOff(d), std::vector<std::string>{}) << t.id;
            d.EndDialog(winsys::IDOK);
        });
        dialog.DoModal(nullptr);
    }
}

TEST_F(TemplateDialogs, ZoomBoxTakesAPointOnlyForTheMandelbrotSet) {
    // The same text is typed into both dialogs: 105 keeps the point, while 115 accepts digits
    // alone and turns 1.5 into 15.
    for (auto [id, text] : {std::pair{105, "1.5"}, std::pair{115, "15"}}) {
        demo::Dialog dialog(id);
        drive::OnNextDialog([&, id = id](winsys::Dialog& d) {
            drive::TypeText(d, 1005, "1.5");
            EXPECT_EQ(d.GetItemText(1005), text) << id;
            d.EndDialog(winsys::IDOK);
        });
        dialog.DoModal(nullptr);
    }
}

}  // namespace
