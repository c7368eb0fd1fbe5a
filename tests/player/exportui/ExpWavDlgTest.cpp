// The audio and video file export dialog offscreen, on recordings made by the project's writer:
// what a recording in progress and an old recording offer, the type change and closing.
#include "ExpUiBox.h"
#include "ExpWavDlg.h"
#include "MainOpt.h"
#include "WorkExpSource.h"
#include "WorkFile.h"
#include "player/settings/OptStoreEnv.h"
#include "player/workfile/LiveRecorder.h"
#include "player/workfile/WorkTestRecording.h"

#include "ComboBoxExt.h"

#include "ExportUiTestApp.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs the export dialog on recordings written to a temporary folder and opened through CWorkFile.
// A test opens a finished recording with Open, or a live one through LiveRecorder, then builds the
// dialog over the source made from it and reads its widgets and its model. Message boxes go into a
// list, and answerYes decides what a question gets. The dialog has to be gone before the recording
// is closed.
bool OneWmCodec(ExpWmCodecLists* out, CMessError*)
{
    ExpWmaCodec wma;
    wma.name = "WMA Test";
    wma.codec.formats = {{16000, 16000, "16 kbps, 16 kHz, mono CBR"}};
    out->wma = {wma};
    return true;
}

// The tests hold their dialogs in local variables, so these are destroyed before TearDown closes
// the recording and deletes the folder.
class ExpWavDlgTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        TestApp();
        opts = std::make_unique<CMainOpt>();
        // The process id keeps test programs running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("expwavdlg-" + std::to_string(getpid()));
        fs::create_directories(dir);
        SetExpBoxFn([this](QWidget*, ExpBoxKind kind, const std::string& text, CMessError*) {
            boxes.push_back(text);
            // Only a question takes its answer from answerYes; any other box returns true.
            return kind != ExpBoxKind::Question || answerYes;
        });
    }
    void TearDown() override
    {
        SetExpBoxFn(nullptr);
        // The recording is closed before its folder is removed, and the options go before the base
        // class takes down its own setup.
        wf.reset();
        opts.reset();
        fs::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    // A finished recording of 10 s by the project's writer, in the given version.
    void Open(uint32_t version)
    {
        const std::string path = (dir / "court7.hvk").string();
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, version, hvktest::PcmMeta(1), dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        // 8000 samples a second of 2 bytes make 16000 bytes a second, so 160000 bytes are the 10
        // s. The table's length has to agree with the data appended below.
        t.nAudioLen = 160000, t.nPosStep = 1, t.items = {{0, 0}};
        hvktest::SetTabl(b, t);
        const std::vector<uint8_t> data(160000, 0);
        ASSERT_TRUE(b.AppendAudio(data.data(), data.size(), &err)) << err.GetText();
        b.Close();
        // The finished file is closed by the writer first and then opened again as the program
        // would open it; the source is made only once that has worked.
        wf = std::make_unique<CWorkFile>(nullptr);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        src = std::make_unique<CWorkExpSource>(*wf);
    }
    // The dialog has no parent, so the returned pointer is its only owner. The default codec list
    // has one audio codec and no video codec.
    std::unique_ptr<CExpWavDlg> Dialog(CExpWmProfile::CodecSource codecs = OneWmCodec)
    {
        return std::make_unique<CExpWavDlg>(*src, *opts, &err, nullptr, codecs);
    }

    std::unique_ptr<CMainOpt> opts;
    fs::path dir;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CWorkExpSource> src;
    CMessError err;
    std::vector<std::string> boxes;
    bool answerYes = false;
};

} // namespace

// The Windows Media entry shows the folder's files of both its kinds, and only those.
TEST_F(ExpWavDlgTest, TheWindowsMediaEntryListsWmaAndWmvFiles)
{
    Open(2100);
    for (const char* name : {"hearing.wma", "hearing.wmv", "hearing.wav"})
        std::ofstream(dir / name) << "x";
    auto dlg = Dialog();
    dlg->setDirectory(QString::fromStdString(dir.string()));
    ASSERT_EQ(dlg->nameFilters().size(), 4);
    // Filters count from 0, so 3 is the last of the four.
    dlg->selectNameFilter(dlg->nameFilters().value(3));
    // "listView" is the object name Qt gives the file list inside its own file dialog.
    auto* view = dlg->findChild<QListView*>("listView");
    ASSERT_NE(view, nullptr);
    // Reads the view afresh on every call, because Qt's file model fills in the background and a
    // list taken once could be incomplete.
    auto listed = [&] {
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            names << view->model()->index(r, 0, root).data().toString();
        return names;
    };
    // Both wanted names have to appear first. Checking for the .wav file earlier could pass just
    // because the folder was not read yet.
    EXPECT_TRUE(WaitUntil([&] { return listed().contains("hearing.wma") && listed().contains("hearing.wmv"); }))
        << listed().join(", ").toStdString();
    EXPECT_FALSE(listed().contains("hearing.wav"));
    dlg.reset();
    wf.reset();
}

TEST_F(ExpWavDlgTest, ARecordingInProgressOffersOnlyTheContainer)
{
    hvktest::LiveRecorder rec((dir / "live.hvk").string());
    rec.AppendSeconds(1);
    rec.Publish(rec.Points());
    wf = std::make_unique<CWorkFile>(nullptr);
    ASSERT_TRUE(wf->OpenWFile(rec.Path(), true, 2, false)) << g_MessErr.GetText();
    // Makes sure the recording really counts as in progress; without that the checks below would
    // prove nothing.
    ASSERT_TRUE(wf->bOnline);
    src = std::make_unique<CWorkExpSource>(*wf);
    // A stored choice of WAV must not win here: the dialog still starts on the container, the only
    // type offered.
    opts->SetOptInt("ExpWavFType", 1);
    auto dlg = Dialog();
    EXPECT_EQ(dlg->nameFilters(), QStringList {"HVK file (*.hvk)"});
    EXPECT_EQ(dlg->Model().Type(), CExpWavModel::kTypeHvk);
    EXPECT_TRUE(dlg->NameBox()->text().endsWith("__all-chs.hvk")) << dlg->NameBox()->text().toStdString();
    // Any other type is refused when closing.
    std::string name;
    CExpWavModel::Box box;
    // The model counts types from 1, so 1 is WAV here, while the dialog's own OnTypeChange counts
    // from 0. Going to the model directly gets past the filter list, which has no WAV entry.
    dlg->Model().OnTypeChange(1, &name, &box);
    std::string path = (dir / "copy.wav").string();
    // True means the dialog stays open. The callback agrees to everything, so the refusal comes
    // from the model's own rule.
    EXPECT_TRUE(dlg->Model().OnFileNameOK(
        path, [](const CExpWavModel::Box&) { return true; }, &box));
    EXPECT_EQ(
        box.text, "This type of export is not available because the recording file was opened in listen-only mode.");
    dlg.reset();
    wf.reset();
}

TEST_F(ExpWavDlgTest, AnOldRecordingStartsOnWavAndRefusesMediaTypes)
{
    Open(300);
    // Neither stored type can be used with a recording of version 300, so both fall back to WAV.
    for (int stored : {64, 128}) {
        opts->SetOptInt("ExpWavFType", stored);
        auto dlg = Dialog();
        EXPECT_EQ(dlg->Model().Type(), CExpWavModel::kTypeWav) << stored;
        EXPECT_EQ(dlg->selectedNameFilter(), "Wave file (*.wav)");
    }
    auto dlg = Dialog();
    const std::string file = wf->GetWFileName();
    // Cleared so that the counts below cover only the type changes.
    boxes.clear();
    // Counted from 0: 2 is AVI, 3 is WMV and 0 is WAV.
    dlg->OnTypeChange(2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
        "Unable to export file \"" + file
            + "\" to an AVI file. This file is recorded using an older version of the program.");
    // The refused type stays selected: the name already ends in .avi, and only the OK button is
    // blocked until another type is chosen.
    EXPECT_FALSE(dlg->OkButton()->isEnabled());
    EXPECT_TRUE(dlg->NameBox()->text().endsWith(".avi"));
    dlg->OnTypeChange(3);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1],
        "Unable to export file \"" + file
            + "\" to a WMV file. This file is recorded using an older version of the program.");
    // Back to WAV: allowed again, and the name follows.
    dlg->OnTypeChange(0);
    EXPECT_TRUE(dlg->OkButton()->isEnabled());
    EXPECT_TRUE(dlg->NameBox()->text().endsWith("court7__all-chs.wav")) << dlg->NameBox()->text().toStdString();
}

TEST_F(ExpWavDlgTest, OptionsAreWrittenOnlyWhenTheNameIsAccepted)
{
    Open(2100);
    auto dlg = Dialog();
    EXPECT_EQ(dlg->SelectionText()->text(), "Entire file");
    EXPECT_EQ(dlg->SecurityText()->text(), "File is not password protected.");
    EXPECT_EQ(dlg->IncludeList()->itemText(0), "Audio with file notes, bookmark notes and private notes");
    // Entry 1 is the container, which can also carry attachments, so the text of the same entry
    // grows.
    dlg->OnTypeChange(1);
    EXPECT_TRUE(dlg->NameBox()->text().endsWith("court7__all-chs.hvk"));
    EXPECT_EQ(dlg->IncludeList()->itemText(0), "Audio with file notes, bookmark notes, private notes and attachments");
    EXPECT_EQ(dlg->FormatText()->text(), "PCM, 8000 Hz, 16 Bit, Mono");

    const std::string existing = (dir / "taken.hvk").string();
    std::ofstream(existing) << "x";
    dlg->show();
    dlg->NameBox()->setText(QString::fromStdString(existing));
    answerYes = false;
    dlg->accept();
    EXPECT_TRUE(dlg->isVisible()); // replacing was declined
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), existing + " already exists.\r\nDo you want to replace it?");
    // The type was changed to the container above, yet the stored option is still 1, because a
    // declined replacement writes nothing.
    EXPECT_EQ(opts->GetOptInt("ExpWavFType"), 1);

    // Typed without an extension; the model adds the one of the current type, giving copy.hvk.
    dlg->NameBox()->setText(QString::fromStdString((dir / "copy").string()));
    boxes.clear();
    dlg->accept();
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front() << " at " << dlg->GetFilePath();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->Model().Path(), (dir / "copy.hvk").string());
    // 32 is the stored value of the container type, not its place in the filter list.
    EXPECT_EQ(opts->GetOptInt("ExpWavFType"), 32);
    EXPECT_EQ(opts->GetOptStr("FoldLastExp"), dir.string() + "/");
    std::vector<uint8_t> wfmt;
    std::string profile;
    ASSERT_TRUE(dlg->Model().GetExpFormat(&wfmt, &profile));
    // A container copy keeps the recording's own wave format.
    EXPECT_EQ(wfmt, wf->pWaveFmt);
}
