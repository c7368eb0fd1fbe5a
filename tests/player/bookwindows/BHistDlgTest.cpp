// The bookmark history dialog on a recording saved twice by the program: the saved states
// newest first after the placeholder, and the text of a chosen state.
#include "BHistDlg.h"
#include "BookFrameTestHost.h"
#include "WorkBook.h"
#include "WorkInfo.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

class BHistDlgTest : public BookRecordingTest { };

TEST_F(BHistDlgTest, SavedStatesNewestFirst)
{
    Write({});
    Open();
    wf->book.AddBookmark(5 * 16000, 0, true, "clerk", 0);
    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    // Each opening that saves a change makes one saved state.
    wf.reset();
    Open();
    const uint32_t second = wf->book.AddBookmark(9 * 16000, 0, true, "judge", 0);
    wf->book.SetItemNote(second, "objection", false);
    wf->info.SetText("room 4");
    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    wf.reset();
    Open();

    std::vector<std::string> errors;
    CBHistDlg dlg(*wf, [&errors](const char* site) { errors.push_back(site); });
    QComboBox* states = dlg.States();
    ASSERT_GE(states->count(), 3);
    EXPECT_EQ(states->itemText(0), "<Select date and time>");
    EXPECT_EQ(states->itemData(0).toInt(), -1);
    // Newest first: the entries' numbers fall.
    for (int i = 2; i < states->count(); ++i)
        EXPECT_GT(states->itemData(i - 1).toInt(), states->itemData(i).toInt());
    EXPECT_TRUE(dlg.Text()->toPlainText().isEmpty());

    std::string newest, oldest;
    ASSERT_TRUE(dlg.StateText(uint32_t(states->itemData(1).toInt()), &newest));
    ASSERT_TRUE(dlg.StateText(uint32_t(states->itemData(states->count() - 1).toInt()), &oldest));
    EXPECT_NE(newest.find("room 4"), std::string::npos) << newest;
    EXPECT_NE(newest.find("objection"), std::string::npos) << newest;
    EXPECT_EQ(oldest.find("objection"), std::string::npos) << oldest;

    // Choosing a state shows it and takes the placeholder away for good.
    states->setCurrentIndex(1);
    emit states->activated(1);
    EXPECT_NE(states->itemData(0).toInt(), -1);
    EXPECT_NE(dlg.Text()->toPlainText().indexOf("objection"), -1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BHistDlgTest, NoHistoryNoStates)
{
    Write({});
    Open();
    CBHistDlg dlg(*wf, nullptr);
    EXPECT_EQ(dlg.States()->count(), 0);
}

} // namespace
