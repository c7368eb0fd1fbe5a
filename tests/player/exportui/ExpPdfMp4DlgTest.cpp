// The PDF and MPEG-4 export dialogs offscreen: the controls follow the media and video choices,
// and a refused OK keeps the dialog open.
#include "ComboBoxExt.h"
#include "ExpMp4Dlg.h"
#include "ExpPdfDlg.h"
#include "ExpUiBox.h"
#include "ExportUiTestApp.h"
#include "FakeExpSource.h"
#include "MainOpt.h"
#include "player/settings/OptStoreEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Drives the PDF and MPEG-4 export dialogs through their own widgets, over a fake recording and a
// given list of Windows Media codecs. The fixture prepares the option store, the Qt application
// and a message box function that records each text and answers no. A test fills in the fake
// recording first, then builds the dialog and compares enabled states, texts and file names after
// each choice.
bool PdfMp4WmCodecs(ExpWmCodecLists* out, CMessError*)
{
    ExpWmaCodec wma;
    wma.name = "WMA Test";
    wma.codec.formats = {{16000, 16000, "16 kbps, 16 kHz, mono CBR"}};
    out->wma = {wma};
    out->wmv = {{"WMV Test", {0x32564D57}}};
    return true;
}

class ExpPdfMp4DlgTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        TestApp();
        opts = std::make_unique<CMainOpt>();
        // Answers no to every box. The function captures the fixture, so TearDown has to take it
        // out again before the fixture is destroyed.
        SetExpBoxFn([this](QWidget*, ExpBoxKind, const std::string& text, CMessError*) {
            boxes.push_back(text);
            return false;
        });
    }
    void TearDown() override
    {
        SetExpBoxFn(nullptr);
        opts.reset();
        OptStoreEnv::TearDown();
    }
    FakeExpSource src;
    std::unique_ptr<CMainOpt> opts;
    CMessError err;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(ExpPdfMp4DlgTest, PdfMediaControlsFollowTheChoices)
{
    // Set before the dialog is built, because the entries checked right after show() already count
    // on one video.
    src.videoCount = 1;
    CExpPdfDlg dlg(src, *opts, &err, nullptr, PdfMp4WmCodecs);
    dlg.show();
    ASSERT_EQ(dlg.IncludeList()->count(), 3);
    EXPECT_EQ(dlg.IncludeList()->currentIndex(), 2);
    EXPECT_TRUE(dlg.ChangeFormat()->isEnabled());
    EXPECT_TRUE(dlg.EmbedButton()->isChecked());
    EXPECT_FALSE(dlg.PrefixList()->isEnabled());
    EXPECT_NE(dlg.FormatText()->text().indexOf("WMV Test, 15% CBR quality"), -1);

    dlg.SeparateButton()->setChecked(true);
    EXPECT_TRUE(dlg.PrefixList()->isEnabled());
    // The handler is called directly. The separate button was checked just before, so the prefix
    // list going grey shows that "No Media" overrides that choice.
    dlg.OnSelchangeInclude(0); // "No Media"
    EXPECT_FALSE(dlg.ChangeFormat()->isEnabled());
    EXPECT_FALSE(dlg.PrefixList()->isEnabled());
    EXPECT_FALSE(dlg.SeparateButton()->isEnabled());
    EXPECT_TRUE(dlg.FormatText()->text().isEmpty());
    EXPECT_EQ(dlg.SelectionText()->text(), "Entire file");
    EXPECT_EQ(dlg.SecurityText()->text(), "File is not password protected.");
}

TEST_F(ExpPdfMp4DlgTest, Mp4VideoControlsAndTheVideoSelection)
{
    src.videoCount = 3;
    int runs = 0;
    bool retainAsked = true;
    // The first run picks bits 0 and 2, mask 5, which the dialog shows as videos "(1,3)"; the
    // second picks none. Both return true, so an empty mask counts as an accepted choice.
    const ExpVideoSelFn select = [&](QWidget*, bool retain, CVStrmSelPrm* sel, const std::vector<std::string>& names) {
        ++runs;
        retainAsked = retain;
        EXPECT_EQ(names.size(), 3u);
        sel->mask = runs == 1 ? (1 | 4) : 0;
        return true;
    };
    CExpMp4Dlg dlg(src, *opts, &err, select);
    dlg.show();
    EXPECT_TRUE(dlg.IncludeVideoBox()->isChecked());
    EXPECT_EQ(dlg.IncludeVideoBox()->text(), "Include video  (all)");
    EXPECT_TRUE(dlg.SelectVideoButton()->isVisible());
    EXPECT_EQ(dlg.FileNameBox()->text(), "court7.mp4");

    dlg.OnSelectVideo();
    EXPECT_FALSE(retainAsked); // the combined picture
    EXPECT_EQ(dlg.IncludeVideoBox()->text(), "Include video  (1,3)");
    dlg.OnSelectVideo(); // nothing selected: no video
    EXPECT_FALSE(dlg.IncludeVideoBox()->isChecked());
    EXPECT_FALSE(dlg.SelectVideoButton()->isEnabled());
    // The extension follows the video choice: .mp4 with video, .m4a without.
    EXPECT_EQ(dlg.FileNameBox()->text(), "court7.m4a");
    EXPECT_EQ(dlg.IncludeVideoBox()->text(), "Include video");

    dlg.MetaFileBox()->click();
    EXPECT_EQ(dlg.FileNameBox()->text(), "court7/court7.m4a");

    // A refused OK stays open with the focus in the folder box.
    dlg.FolderBox()->setText("  ");
    // An accepted QDialog hides itself, so a dialog still visible afterwards has not passed the
    // check of the blank folder.
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(boxes.size(), 1u);
}
