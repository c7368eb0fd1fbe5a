/*
 * Drives the stream selection dialog without a user: each test builds it from a selection among
 * three streams, flips check marks or picks a combo entry, and reads back the rows, the combo and
 * the resulting selection. Row 0 of the list stands for all streams, so stream n is in row n + 1.
 * The fixture creates the application before any dialog, as widgets need one, and collects message
 * texts in a vector in place of showing boxes.
 */
#include "Mp4VSelDlg.h"

#include "ExpUiBox.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QApplication& TestApp()
{
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "Mp4UiTests";
    static char* argv[] = {name, nullptr};
    // The platform is read when the application is constructed, so it has to be set before; a
    // value already in the environment is respected.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class Mp4VSelDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        SetExpBoxFn([this](QWidget*, ExpBoxKind, const std::string& text, CMessError*) {
            boxes.push_back(text);
            return true;
        });
    }
    // The installed function captures this fixture, so it must be removed before the fixture is
    // gone.
    void TearDown() override { SetExpBoxFn(nullptr); }

    static CVStrmSelPrm Selection(uint32_t mask, int mainIndex, bool reversible = false)
    {
        CVStrmSelPrm s;
        s.count = 3;
        s.mask = mask;
        s.mainIndex = mainIndex;
        s.reversible = reversible;
        return s;
    }
    // Flips the mark through the item itself, which also works while the list is disabled.
    static void Click(CMp4VSelDlg& dlg, int item)
    {
        QListWidgetItem* it = dlg.List()->item(item);
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    static std::vector<bool> Checks(const CMp4VSelDlg& dlg)
    {
        std::vector<bool> c;
        for (int k = 0; k < dlg.List()->count(); ++k)
            c.push_back(dlg.List()->item(k)->checkState() == Qt::Checked);
        return c;
    }
    static QStringList ComboItems(const CMp4VSelDlg& dlg)
    {
        QStringList items;
        for (int k = 0; k < dlg.Combo()->count(); ++k)
            items << dlg.Combo()->itemText(k);
        return items;
    }

    const std::vector<std::string> names {"Judge", "Witness", "Room"};
    std::vector<std::string> boxes;
};

TEST_F(Mp4VSelDlgTest, TheMainStreamFollowsTheChecks)
{
    CMp4VSelDlg dlg(Selection(0b101, 1), names);
    EXPECT_EQ(dlg.windowTitle(), "Select Video Streams");
    EXPECT_EQ(Checks(dlg), (std::vector<bool> {false, true, false, true}));
    EXPECT_EQ(dlg.List()->item(3)->text(), "Room (main)"); // mainIndex 1 among streams 0 and 2
    EXPECT_EQ(ComboItems(dlg), (QStringList {"Judge", "Room"}));
    EXPECT_EQ(dlg.Combo()->currentText(), "Room");

    Click(dlg, 3); // the main stream unchecked: the mark moves to the first checked stream
    EXPECT_EQ(dlg.List()->item(3)->text(), "Room");
    EXPECT_EQ(dlg.List()->item(1)->text(), "Judge (main)");
    EXPECT_EQ(ComboItems(dlg), (QStringList {"Judge"}));

    Click(dlg, 2);
    Click(dlg, 3); // every stream checked: "All streams" too
    EXPECT_EQ(Checks(dlg), (std::vector<bool> {true, true, true, true}));
    // A full choice is returned as kAllStreams, not as the three bits 0b111.
    EXPECT_EQ(dlg.GetSelection().mask, CVStrmSelPrm::kAllStreams);

    dlg.Combo()->setCurrentIndex(1);
    // Setting the index in code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it.
    emit dlg.Combo()->activated(1); // the user picks the second stream
    EXPECT_EQ(dlg.List()->item(2)->text(), "Witness (main)");
    EXPECT_EQ(dlg.List()->item(1)->text(), "Judge");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetSelection().mainIndex, 1);
}

TEST_F(Mp4VSelDlgTest, ClearingAllStreamsLeavesNothingAndOkRefuses)
{
    CMp4VSelDlg dlg(Selection(CVStrmSelPrm::kAllStreams, 0), names);
    EXPECT_EQ(Checks(dlg), (std::vector<bool> {true, true, true, true}));
    Click(dlg, 0);
    EXPECT_EQ(Checks(dlg), (std::vector<bool> {false, false, false, false}));
    EXPECT_EQ(dlg.Combo()->count(), 0);
    EXPECT_EQ(dlg.GetMainBit(), 0u);
    dlg.accept();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "You have not selected any streams.");
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST_F(Mp4VSelDlgTest, AReversibleExportKeepsEveryStream)
{
    // The selection asks for stream 0 alone, but the reversible flag overrides the mask: all rows
    // are checked, and a flipped mark must come back.
    CMp4VSelDlg dlg(Selection(0b001, 0, true), names);
    EXPECT_FALSE(dlg.List()->isEnabled());
    EXPECT_EQ(Checks(dlg), (std::vector<bool> {true, true, true, true}));
    Click(dlg, 2);
    EXPECT_EQ(Checks(dlg), (std::vector<bool> {true, true, true, true}));
    EXPECT_EQ(dlg.GetSelection().mask, CVStrmSelPrm::kAllStreams);
}

} // namespace
