/*
 * Checks message boxes and save prompts with scripted answers in place of a person. A test queues
 * the answers in the order the boxes and prompts will need them, calls the function, then compares
 * its result with what the driver recorded as shown. One call to the save prompt may go through
 * several rounds, since a refused name or a declined replacement makes it ask again.
 */
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "tests/ui/winsys/ui_test.h"
#include "ui/dialogs/save_prompts.h"
#include "ui/winsys/message_box.h"
#include "ui/winsys/save_prompt.h"

using namespace winsys;
namespace drive = winsys::test;

namespace {

// The default extension is given without its dot; the prompt adds the dot when it completes a
// name.
const SavePrompt kPictures{"Save File", {{"BitMap Files", "*.bmp"}}, "bmp"};

using PromptsTest = UiTest;

TEST_F(PromptsTest, MessageBoxShowsCaptionTextIconAndButtons) {
    // Answers are used in the order they were queued: Cancel for the first box, OK for the second.
    drive::AnswerNextMessageBox(IDCANCEL);
    drive::AnswerNextMessageBox(IDOK);
    EXPECT_EQ(
        MessageBox(nullptr, "Continue?", "Animation already exists", MB_OKCANCEL | MB_ICONWARNING),
        IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "Window Creation Failed!", "Error!", MB_ICONEXCLAMATION), IDOK);
    const auto& shown = drive::MessageBoxesShown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Animation already exists");
    EXPECT_EQ(shown[0].text, "Continue?");
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"OK"}));
}

TEST_F(PromptsTest, EscapeAnswersCancelOrOkWhenThereIsNoCancel) {
    // The box is built but not run, so its buttons can be examined without a scripted answer.
    auto withCancel = BuildMessageBox({nullptr, "t", "c", MB_OKCANCEL});
    QAbstractButton* cancel = withCancel->button(QMessageBox::Cancel);
    QAbstractButton* ok = withCancel->button(QMessageBox::Ok);
    EXPECT_EQ(withCancel->escapeButton(), cancel);
    EXPECT_EQ(static_cast<QAbstractButton*>(withCancel->defaultButton()), ok);
    auto okOnly = BuildMessageBox({nullptr, "t", "c", MB_OK | MB_ICONERROR});
    EXPECT_EQ(okOnly->escapeButton(), okOnly->button(QMessageBox::Ok));
    EXPECT_EQ(okOnly->icon(), QMessageBox::Critical);
}

TEST_F(PromptsTest, SavePromptAppendsTheDefaultExtensionOnlyWhenThereIsNone) {
    QTemporaryDir dir;
    std::string base = dir.path().toStdString();
    // The last case has a dot in the folder but none in the file name, so looking for a dot in the
    // whole path would wrongly leave the name without an extension.
    struct Case {
        std::string typed;
        std::string path;
    } cases[] = {
        {base + "/picture", base + "/picture.bmp"},
        {base + "/picture.bmp", base + "/picture.bmp"},
        {base + "/picture.png", base + "/picture.png"},
        {base + "/my.folder/picture", base + "/my.folder/picture.bmp"},
    };
    for (const Case& c : cases) {
        drive::AnswerNextSavePrompt(c.typed);
        EXPECT_EQ(PromptSaveFileName(nullptr, kPictures), c.path) << c.typed;
    }
    // An empty optional plays the cancelled prompt, and the caller gets an empty optional back.
    drive::AnswerNextSavePrompt(std::nullopt);
    EXPECT_EQ(PromptSaveFileName(nullptr, kPictures), std::nullopt);
    EXPECT_EQ(drive::SavePromptsShown().back().title, "Save File");
    EXPECT_EQ(drive::SavePromptsShown().back().filters[0].pattern, "*.bmp");
}

// A name the writers cannot take is said, not dropped as if the person had cancelled.
TEST_F(PromptsTest, ANameTooLongIsRefusedWithAMessageAndThePromptAsksAgain) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString() + "/";
    // Leaves four characters for ".bmp", so the finished path is exactly at the limit. With the
    // limit of 259 named in the message below, a base of 20 characters gets 235 letters.
    const std::string longest = base + std::string(kMaxPathLength - base.size() - 4, 'x');
    drive::AnswerNextSavePrompt(longest + "y");  // one past the limit with ".bmp"
    drive::AnswerNextMessageBox(IDOK);
    drive::AnswerNextSavePrompt(longest);
    EXPECT_EQ(PromptSaveFileName(nullptr, kPictures), longest + ".bmp");
    ASSERT_EQ(drive::MessageBoxesShown().size(), 1u);
    EXPECT_EQ(drive::MessageBoxesShown()[0].caption, "Save File");
    EXPECT_EQ(drive::MessageBoxesShown()[0].text,
              "The file name is too long (260 characters, at most 259). Choose a shorter name or "
              "folder.");
    // Both prompts came from the one call: the refusal led back to the prompt instead of ending
    // it.
    EXPECT_EQ(drive::SavePromptsShown().size(), 2u);
    // These 300 letters pass the limit whatever the folder is. Cancelling after the refusal must
    // end the call without a path.
    drive::AnswerNextSavePrompt(base + std::string(300, 'x'));
    drive::AnswerNextMessageBox(IDOK);
    drive::AnswerNextSavePrompt(std::nullopt);
    EXPECT_EQ(PromptSaveFileName(nullptr, kPictures), std::nullopt);
}

TEST_F(PromptsTest, ExistingFileIsReplacedOnlyAfterTheQuestion) {
    QTemporaryDir dir;
    std::string existing = dir.path().toStdString() + "/old.avi";
    // Opening for writing creates the file; it can stay empty because the prompt only has to find
    // that it exists.
    QFile file(QString::fromStdString(existing));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const SavePrompt videos{"Save File", {{"Avi Files", "*.avi"}}, "avi"};
    // Typed without an extension, so the prompt must complete the name to old.avi before it looks
    // for an existing file.
    drive::AnswerNextSavePrompt(dir.path().toStdString() + "/old");
    drive::AnswerNextMessageBox(IDCANCEL);  // not this one: the prompt asks again
    drive::AnswerNextSavePrompt(existing);
    drive::AnswerNextMessageBox(IDOK);
    EXPECT_EQ(PromptSaveFileName(nullptr, videos), existing);
    ASSERT_EQ(drive::MessageBoxesShown().size(), 2u);
    // The question names the file without its folder.
    EXPECT_EQ(drive::MessageBoxesShown()[0].text,
              "old.avi already exists.\nDo you want to replace it?");
    EXPECT_EQ(drive::SavePromptsShown().size(), 2u);
}

}  // namespace

TEST_F(PromptsTest, TheVideoPromptOffersAviFirstThenMp4AndLosslessVideo) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    drive::AnswerNextSavePrompt(base + "/clip");
    EXPECT_EQ(PromptSaveVideoPath(nullptr), base + "/clip.avi");
    // A typed extension wins over the default, so this stays .mp4 although the default is avi.
    drive::AnswerNextSavePrompt(base + "/clip.mp4");
    EXPECT_EQ(PromptSaveVideoPath(nullptr), base + "/clip.mp4");
    const SavePrompt& shown = drive::SavePromptsShown().back();
    EXPECT_EQ(shown.title, "Save File");
    EXPECT_EQ(shown.defaultExtension, "avi");
    std::vector<std::pair<std::string, std::string>> filters;
    // Copied into pairs so that one comparison covers names, patterns and their order.
    for (const FileFilter& f : shown.filters) {
        filters.emplace_back(f.name, f.pattern);
    }
    EXPECT_EQ(filters,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Avi Files", "*.avi"}, {"MP4 video", "*.mp4"}, {"Lossless video", "*.mkv"}}));
}
