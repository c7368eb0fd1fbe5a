// The program's export dialogs behind the view's Export command, on a recording of the writer:
// the dialog the user closes with a name hands path, range, channels, streams, security and
// format to the engine, and Cancel hands nothing.
#include "AppExportDialogs.h"
#include "AppExportEngine.h"
#include "AppTestApp.h"
#include "ComboBoxExt.h"
#include "CommandIds.h"
#include "ExpCDDADlg.h"
#include "ExpMp4Dlg.h"
#include "ExpPdfDlg.h"
#include "ExpUiBox.h"
#include "ExpWavDlg.h"
#include "ImDiscMaster.h"
#include "ExportEngine.h"
#include "MainOpt.h"
#include "MainView.h"
#include "ViewFakes.h"
#include "WaitUntil.h"
#include "player/settings/OptStoreEnv.h"
#include "player/exportui/FakeDiscDrives.h"
#include "player/workfile/WorkTestRecording.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Stands for the writer: Run copies the operation and the job into runs and answers 1, the value
// for a finished export, so the view goes on as if a file had been written. Read runs after
// Finished has returned true, when no export is left that could append to it.
struct JobEngine : IExportEngine {
    std::vector<std::pair<ExportOp, ExportJob>> runs;
    int Run(ExportOp op, CWorkFile&, const ExportJob& job, const ExportProgress&, std::vector<std::string>*) override
    {
        runs.emplace_back(op, job);
        return 1;
    }
    bool BurnTracks(CWorkFile&, std::vector<std::string>) override { return false; }
    bool HasPdfWriter() const override { return pdfWriter; }
    bool pdfWriter = false;
};

// SetUp opens a silent recording in a view whose export services are the job-recording engine and
// the program's real dialogs; a test then plays the user through SetModalRun. The view is built on
// opts, host, player and longOp, so it is declared after them and destroyed first.
class AppExportDialogsTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        AppTestApp();
        dir = fs::temp_directory_path() / ("appexpdlg-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        view = std::make_unique<CMainView>(opts, host, player, longOp);
        view->OnInitialUpdate();
        view->SetExportServices({&engine, &dialogs, nullptr});
        rec = (dir / "court7.hvk").string();
        structHvkTabl t;
        // 160000 bytes are 10 seconds of silence at 8000 samples a second and two bytes a sample.
        t.nAudioLen = 160000, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> data(160000, 0);
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(rec, hvktest::PcmMeta(1), t, data.data(), data.size(), nullptr, &err));
        ASSERT_EQ(view->OpenLocalFile(rec, false), 1);
    }
    void TearDown() override
    {
        // The view goes first, while the folder with its open recording and the option store still
        // exist.
        view.reset();
        fs::remove_all(dir);
        OptStoreEnv::TearDown();
    }
    bool Finished()
    {
        // An export counts as over when the view reports none running and the long-operation slot
        // is back at 0. Wait for this before reading results or letting an engine local to the
        // test go out of scope.
        return WaitUntil([&] { return !view->IsExportRunning() && longOp.nKind.load() == 0; });
    }

    fs::path dir;
    std::string rec;
    CMainOpt opts;
    FakeViewHost host;
    FakeViewPlayer player;
    CWorkFile::LongOp longOp;
    CAppExportDialogs dialogs {opts, nullptr};
    JobEngine engine;
    std::unique_ptr<CMainView> view;
};

} // namespace

TEST_F(AppExportDialogsTest, ExportHandsTheDialogsChoiceToTheEngine)
{
    std::string proposed;
    // The callback takes the place of the dialog's modal loop and plays the user. The cast relies
    // on ExpWav opening this dialog class. The proposed name is read before setText overwrites it,
    // and the returned result tells the caller how the dialog was closed.
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpWavDlg&>(d);
        dlg.show();
        proposed = dlg.NameBox()->text().toStdString();
        dlg.NameBox()->setText(QString::fromStdString((dir / "out").string()));
        dlg.accept();
        return dlg.result();
    });
    view->ExpWav();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(proposed, "court7__all-chs.wav");
    ASSERT_EQ(engine.runs.size(), 1u);
    const auto& [op, job] = engine.runs[0];
    EXPECT_EQ(op, ExportOp::WavBook);
    // The name was typed without an extension and arrives with .wav added.
    EXPECT_EQ(job.path, (dir / "out.wav").string());
    // Minus one at both ends leaves the range open, which means the whole recording, and as a
    // channel mask it has every bit set.
    EXPECT_EQ(job.startSec, -1);
    EXPECT_EQ(job.endSec, -1);
    EXPECT_EQ(job.channelMask, -1);
    EXPECT_EQ(job.streamMask, 0);
    EXPECT_EQ(job.sealed, 4); // not protected
    EXPECT_EQ(job.waveFmt, hvktest::Pcm8k());
    EXPECT_EQ(opts.GetOptStr("FoldLastExp"), dir.string() + "/");
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(AppExportDialogsTest, CancelHandsNothing)
{
    // The answer alone decides: the dialog is neither shown nor filled in, and nothing may reach
    // the engine.
    dialogs.SetModalRun([](QDialog&) { return int(QDialog::Rejected); });
    view->ExpWav();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(engine.runs.empty());
    EXPECT_TRUE(host.errors.empty());
    // Every kind's Cancel answers 0 and leaves the choice alone.
    for (const ExportDlg kind : {ExportDlg::Pdf, ExportDlg::Mp4}) {
        ExportChoice c;
        c.path = "untouched";
        EXPECT_EQ(dialogs.Run(kind, nullptr, *view->WorkFile(), &c), 0);
        EXPECT_EQ(c.path, "untouched");
    }
}

// The dialog's choice reaches the program's own engine, which writes the WAV file: one channel in
// its own format comes out sample for sample.
TEST_F(AppExportDialogsTest, TheProgramsEngineWritesTheChosenWavFile)
{
    const std::string ramp = (dir / "ramp.hvk").string();
    std::vector<uint8_t> data(32000);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        // The samples climb from -1000 to 999 and start over after 2000 samples: i = 0 gives
        // -1000, i = 3998 gives 999 and i = 4000 gives -1000 again. Neighbours differ, so a lost
        // or shifted sample shows in the comparison.
        const int16_t v = int16_t(int(i / 2 % 2000) - 1000);
        std::memcpy(&data[i], &v, 2);
    }
    structHvkTabl t;
    t.nAudioLen = uint32_t(data.size()), t.nPosStep = 1, t.items = {{0, 0}};
    COneErrInfo err;
    ASSERT_TRUE(hvktest::WriteRecording(ramp, hvktest::PcmMeta(1), t, data.data(), data.size(), nullptr, &err));
    ASSERT_EQ(view->OpenLocalFile(ramp, false), 1);
    CAppExportEngine realEngine;
    view->SetExportServices({&realEngine, &dialogs, nullptr});
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpWavDlg&>(d);
        dlg.show();
        dlg.NameBox()->setText(QString::fromStdString((dir / "ramp-out").string()));
        dlg.accept();
        return dlg.result();
    });
    view->ExpWav();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(host.errors.empty());
    std::ifstream in(dir / "ramp-out.wav", std::ios::binary);
    ASSERT_TRUE(in) << "no WAV file written";
    const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(wav.compare(0, 4, "RIFF"), 0);
    // The search starts behind the 12 bytes of RIFF, size and WAVE. A chunk is a four-byte tag, a
    // four-byte length and then its content, so the samples begin at tag + 8.
    const size_t tag = wav.find("data", 12);
    ASSERT_NE(tag, std::string::npos);
    uint32_t len = 0;
    std::memcpy(&len, wav.data() + tag + 4, 4);
    ASSERT_EQ(len, data.size());
    // Guards the comparison below against a file shorter than its header claims.
    ASSERT_GE(wav.size(), tag + 8 + len);
    EXPECT_EQ(std::memcmp(wav.data() + tag + 8, data.data(), len), 0);
}

// File > Export to Audio CD: the dialog's tracks reach the view's audio-CD launcher.
TEST_F(AppExportDialogsTest, AudioCdChoiceReachesTheLauncher)
{
    // With burning off the tracks are saved to a folder, so ExpCDDAFold becomes the job's path and
    // the file names come from nameTemplate.
    opts.SetOptBool("ExpCDDABurnUse", false);
    opts.SetOptStr("ExpCDDAFold", dir.string());
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpCDDADlg&>(d);
        dlg.show();
        dlg.MinField()->setText("0");
        dlg.accept();
        return dlg.result();
    });
    view->DoCommand(Cmd::kExportCd, false);
    ASSERT_TRUE(Finished());
    ASSERT_EQ(engine.runs.size(), 1u);
    const auto& [op, job] = engine.runs[0];
    EXPECT_EQ(op, ExportOp::Cdda);
    EXPECT_EQ(job.path, dir.string());
    EXPECT_EQ(job.nameTemplate, "court7__cdda");
    EXPECT_FALSE(job.burn);
    EXPECT_EQ(job.minTrackSec, 5) << "a minimum of 0 takes the zero-minimum options";
    EXPECT_EQ(job.minBorderSec, 60);
    EXPECT_EQ(job.maxTrackSec, 300);
    EXPECT_EQ(job.sealed, 4);
}

// Burning without a drive: the dialog shows the burner's own error and stays.
TEST_F(AppExportDialogsTest, AudioCdBurnWithoutADriveShowsTheBurnersError)
{
    CImDiscMaster master(std::make_shared<FakeDrives>());
    ASSERT_TRUE(master.Init());
    dialogs.SetDiscServices(
        [&](const std::string& drive, CMessError* err) {
            std::string id;
            if (master.GetRecorder(drive, &id))
                return true;
            // The burner's own error is handed to the dialog, which is where the second half of
            // the expected text comes from.
            err->SetFrom(master.Err());
            return false;
        },
        {});
    std::vector<std::string> boxes;
    // A real message box would wait for a user; this hook collects the text instead. It refers to
    // the local boxes, so it is taken out again once the export is over.
    SetExpBoxFn([&](QWidget*, ExpBoxKind, const std::string& text, CMessError* err) {
        boxes.push_back(err ? err->GetText() : text);
        return true;
    });
    opts.SetOptStr("ExpCDDABurnDrive", "/dev/sr0");
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpCDDADlg&>(d);
        dlg.show();
        // accept does not close the dialog while the drive check fails, so result stays at 0, the
        // value for Rejected, and the view treats the export as cancelled.
        dlg.accept();
        return dlg.result();
    });
    view->DoCommand(Cmd::kExportCd, false);
    ASSERT_TRUE(Finished());
    SetExpBoxFn(nullptr);
    EXPECT_TRUE(engine.runs.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
        "An error occurred when checking for the presence of the recordable drive.\r\n\r\n"
        "There is no recordable drive on your system.");
    g_MessErr.Clear();
}

// File > Export to PDF: the dialog's path, range, security, media masks and profile reach the
// view's PDF launcher; the notes and the media file choice travel in the options.
TEST_F(AppExportDialogsTest, PdfChoiceReachesTheLauncher)
{
    engine.pdfWriter = true;
    std::string proposed;
    // Whether audio is included is the dialog's own decision, so the test asks the model and
    // derives the list count, channel mask and profile from the answer instead of fixing one case.
    bool audio = false;
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpPdfDlg&>(d);
        dlg.show();
        proposed = dlg.NameBox()->text().toStdString();
        audio = dlg.Model().AudioIncluded();
        EXPECT_EQ(dlg.IncludeList()->count(), audio ? 2 : 1); // no video in the recording
        // A foreign extension is replaced, not extended: minutes.doc arrives as minutes.pdf.
        dlg.NameBox()->setText(QString::fromStdString((dir / "minutes.doc").string()));
        dlg.accept();
        return dlg.result();
    });
    view->DoCommand(Cmd::kExportPdf, false);
    ASSERT_TRUE(Finished());
    EXPECT_EQ(proposed, "court7.pdf");
    ASSERT_EQ(engine.runs.size(), 1u);
    const auto& [op, job] = engine.runs[0];
    EXPECT_EQ(op, ExportOp::Pdf);
    EXPECT_EQ(job.path, (dir / "minutes.pdf").string());
    EXPECT_EQ(job.startSec, -1);
    EXPECT_EQ(job.endSec, -1);
    EXPECT_EQ(job.sealed, 4);
    EXPECT_EQ(job.channelMask, audio ? -1 : 0);
    EXPECT_EQ(job.streamMask, 0);
    EXPECT_EQ(job.profile.empty(), !audio);
    EXPECT_TRUE(job.fileNotes);
    EXPECT_TRUE(host.errors.empty());
}

// File > Export to MPEG-4: the target in the chosen folder, the range, the layout and the
// reversible form reach the view's MPEG-4 launcher.
TEST_F(AppExportDialogsTest, Mp4ChoiceReachesTheLauncher)
{
    opts.SetOptBool("ExpMP4Meta", true);
    opts.SetOptBool("ExpMP4Reverse", true);
    std::string shown;
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpMp4Dlg&>(d);
        dlg.show();
        shown = dlg.FileNameBox()->text().toStdString();
        EXPECT_FALSE(dlg.IncludeVideoBox()->isEnabled());
        // The two trailing spaces must be dropped, or the job's path would name another folder.
        dlg.FolderBox()->setText(QString::fromStdString(dir.string() + "  "));
        dlg.accept();
        return dlg.result();
    });
    view->DoCommand(Cmd::kExportMp4, false);
    ASSERT_TRUE(Finished());
    // The file goes into a subfolder named after the recording; without video the extension is
    // .m4a.
    EXPECT_EQ(shown, "court7/court7.m4a");
    ASSERT_EQ(engine.runs.size(), 1u);
    const auto& [op, job] = engine.runs[0];
    EXPECT_EQ(op, ExportOp::Mp4);
    EXPECT_EQ(job.path, (dir / "court7" / "court7.m4a").string());
    EXPECT_TRUE(job.webPlayer);
    EXPECT_TRUE(job.videoStreams.empty());
    EXPECT_EQ(job.videoSel.reversible, 1u);
    EXPECT_EQ(job.videoSel.multiStream, 1u);
    EXPECT_EQ(job.sealed, 4);
    EXPECT_EQ(job.pcmRate, 8000);
    EXPECT_TRUE(host.errors.empty());
}

// File > Export with the AVI type: the program's engine runs the media export's launcher, which
// writes the AVI file and copies the content folder beside it.
TEST_F(AppExportDialogsTest, AviChoiceIsWrittenByTheProgramsEngineWithItsContentFolder)
{
    const fs::path content = dir / "content";
    fs::create_directories(content);
    std::ofstream(content / "readme.txt") << "court 7";
    // This option value selects the AVI type, so the name hearing comes out as hearing.avi.
    opts.SetOptInt("ExpWavFType", 64);
    opts.SetOptBool("ExpWavAddCont", true);
    opts.SetOptStr("ExpWavFoldCont", content.string());
    // The output folder is separate from the content folder, so a readme.txt found beside
    // hearing.avi can come from the copying alone.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    CAppExportEngine realEngine;
    view->SetExportServices({&realEngine, &dialogs, nullptr});
    dialogs.SetModalRun([&](QDialog& d) {
        auto& dlg = static_cast<CExpWavDlg&>(d);
        dlg.show();
        dlg.NameBox()->setText(QString::fromStdString((out / "hearing").string()));
        dlg.accept();
        return dlg.result();
    });
    view->ExpWav();
    ASSERT_TRUE(Finished());
    EXPECT_TRUE(host.errors.empty());
    std::ifstream avi(out / "hearing.avi", std::ios::binary);
    ASSERT_TRUE(avi) << "no AVI file written";
    // Bytes 0 to 3 hold RIFF, 4 to 7 the size and 8 to 11 the form type, which for AVI ends in a
    // space.
    char head[12] = {};
    avi.read(head, 12);
    EXPECT_EQ(std::string(head, 4), "RIFF");
    EXPECT_EQ(std::string(head + 8, 4), "AVI ");
    EXPECT_TRUE(fs::exists(out / "readme.txt"));
}
