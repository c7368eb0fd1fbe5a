/*
 * Runs the folder chooser with no user at hand. A test passes an Answer through the chooser's
 * untyped data pointer, the callback records the dialog's read-only option in it and queues the
 * choice or the cancel, and the test then compares the returned text with what it passed in.
 */
#include "BrowseFolder.h"
#include "WidgetsTestMain.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct Answer {
    QString choose; // empty: cancel
    bool readOnly = false;
};

// Stands in for the user: notes where the dialog opened, then chooses or cancels.
int AnswerDialog(QFileDialog* dialog, unsigned msg, void* data)
{
    auto* answer = static_cast<Answer*>(data);
    if (msg != BFFM_INITIALIZED)
        return 0;
    answer->readOnly = dialog->testOption(QFileDialog::ReadOnly);
    // Queued so that the callback returns before the dialog is closed. With dialog as the context
    // object, the call is dropped should the dialog be gone by then.
    QTimer::singleShot(0, dialog, [dialog, answer] {
        if (answer->choose.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(answer->choose);
            dialog->selectFile(answer->choose);
            // accept is protected in QFileDialog but public and virtual in QDialog, hence the
            // cast.
            static_cast<QDialog*>(dialog)->accept(); // runs the file dialog's own accept
        }
    });
    return 0;
}
} // namespace

TEST(BrowseFolder, WithoutFolderTextShowsNothing)
{
    TestApp();
    std::string folder;
    EXPECT_FALSE(BrowseFolder(nullptr, "Folder", folder, true));
    EXPECT_TRUE(folder.empty());
}

TEST(BrowseFolder, ChosenFolderIsReturnedAndCancelKeepsText)
{
    TestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("exports"));
    const QString target = dir.path() + "/exports";

    Answer choose;
    choose.choose = target;
    std::string folder = dir.path().toStdString();
    ASSERT_TRUE(BrowseFolder(nullptr, "Export folder", folder, false, AnswerDialog, &choose));
    // Canonical paths on both sides, so a temporary folder reached through a symbolic link still
    // compares equal.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).canonicalPath(), QDir(target).canonicalPath());
    EXPECT_TRUE(choose.readOnly); // no new-folder button

    Answer cancel;
    std::string kept = "/some/folder";
    EXPECT_FALSE(BrowseFolder(nullptr, "Export folder", kept, true, AnswerDialog, &cancel));
    EXPECT_EQ(kept, "/some/folder");
    EXPECT_FALSE(cancel.readOnly);
}
