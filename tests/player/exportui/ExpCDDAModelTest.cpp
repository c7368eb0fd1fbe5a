// The "Export to Audio CD" rules on a recording the test sets up: the track lengths, the
// target and its kind, the file names, replacing earlier tracks, the drive check and the free
// space; and the dialog offscreen.
#include "ExpCDDADlg.h"
#include "ExpCDDAModel.h"
#include "ErrTexts.h"
#include "ExpUiBox.h"
#include "ExportUiTestApp.h"
#include "FakeExpSource.h"
#include "MainOpt.h"
#include "MessError.h"
#include "player/settings/OptStoreEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives the model a fake recording, real options and a real temporary folder. Questions are
// answered by the yes flag and recorded, so a test can check both the decision and whether the
// user was asked at all.
class ExpCDDAModelTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        opts = std::make_unique<CMainOpt>();
        char tmpl[] = "/tmp/hvk-cdda-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        opts.reset();
        OptStoreEnv::TearDown();
    }
    // Options are set before this call, because the model takes its starting kind, target and
    // sizes from them.
    std::unique_ptr<CExpCDDAModel> Make()
    {
        auto m = std::make_unique<CExpCDDAModel>(src, *opts, &err);
        // 2 to the power of 40 bytes, so the space check passes unless a test sets its own figure.
        m->SetFreeSpace([](const std::string&) { return int64_t(1) << 40; });
        return m;
    }
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }
    // Export answering every question with yes (and counting them).
    bool Export(CExpCDDAModel& m, CExpCDDAModel::Box* box, const CExpCDDAModel::DriveCheck& check = {})
    {
        // The flag is read when the question comes, so a test can change the answer between two
        // exports.
        return m.OnExport([this](const CExpCDDAModel::Box& q) { return questions.push_back(q.text), yes; }, check, box);
    }

    FakeExpSource src;
    std::unique_ptr<CMainOpt> opts;
    CMessError err;
    fs::path dir;
    std::vector<std::string> questions;
    bool yes = true;
};

} // namespace

TEST_F(ExpCDDAModelTest, TrackLengthRanges)
{
    auto m = Make();
    EXPECT_EQ(m->MinMinutes(), 1);
    EXPECT_EQ(m->MaxMinutes(), 5);
    // The minimum may be 0 but the maximum may not, and 70 is the top for both. When both are
    // wrong, the minimum is the field that gets the focus.
    const struct {
        int minimum, maximum;
        bool ok;
        CExpCDDAModel::Box::Field focus;
    } cases[] = {
        {0, 5, true, CExpCDDAModel::Box::kNoField},
        {70, 70, true, CExpCDDAModel::Box::kNoField},
        {71, 71, false, CExpCDDAModel::Box::kMinimum},
        {1, 71, false, CExpCDDAModel::Box::kMaximum},
        {1, 0, false, CExpCDDAModel::Box::kMaximum},
    };
    for (const auto& c : cases) {
        m->SetMinutes(c.minimum, c.maximum);
        // A new box for each case, so the focus of an earlier refusal cannot pass for this one.
        CExpCDDAModel::Box box;
        EXPECT_EQ(m->CheckRanges(&box), c.ok) << c.minimum << " " << c.maximum;
        EXPECT_EQ(box.focus, c.focus);
    }
    m->SetMinutes(1, 71);
    CExpCDDAModel::Box box;
    m->CheckRanges(&box);
    // The maximum's range starts at 1, unlike the minimum's.
    EXPECT_EQ(box.text, "Enter an integer between 1 and 70.");
}

TEST_F(ExpCDDAModelTest, TargetKindsKeepTheirOwnTarget)
{
    opts->SetOptStr("ExpCDDABurnDrive", "/dev/sr0");
    opts->SetOptStr("ExpCDDAFold", dir.string());
    auto m = Make();
    EXPECT_EQ(m->Kind(), CExpCDDAModel::kBurn);
    EXPECT_EQ(m->Target(), "/dev/sr0");
    EXPECT_EQ(m->TargetLabel(), "Target drive:");
    m->SetKind(CExpCDDAModel::kFiles);
    EXPECT_EQ(m->Target(), dir.string());
    EXPECT_EQ(m->TargetLabel(), "Target folder:");
    // An edited target lasts only until the kind changes: each switch loads the target from the
    // options again, and switching does not save the edit.
    m->SetTarget("/typed/but/not/saved");
    m->SetKind(CExpCDDAModel::kBurn);
    m->SetKind(CExpCDDAModel::kFiles);
    EXPECT_EQ(m->Target(), dir.string()) << "the stored folder comes back, not the edit";

    // Without a stored folder the recording's own folder is proposed.
    opts->SetOptStr("ExpCDDAFold", "");
    opts->SetOptBool("ExpCDDABurnUse", false);
    // A new model is needed for the changed options to count from the start.
    EXPECT_EQ(Make()->Target(), "/rec");
}

TEST_F(ExpCDDAModelTest, FileNames)
{
    // The stored type is kept while burning ignores it, and takes effect as mp3 once the kind is
    // files.
    opts->SetOptInt("ExpCDDAFileType", 2);
    auto m = Make();
    EXPECT_EQ(m->FileNamesText(), "court7__cdda__*.wav") << "burning always writes WAV";
    EXPECT_FALSE(m->FileTypeEnabled());
    m->SetKind(CExpCDDAModel::kFiles);
    EXPECT_TRUE(m->FileTypeEnabled());
    EXPECT_EQ(m->FileNamesText(), "court7__cdda__*.mp3");
    structExpSel sel;
    // Seconds, written as minutes and seconds in the name: 65 becomes 1-05 and 130 becomes 2-10.
    // The later stop of 5000 is cut to the recording's 600 seconds, 10-00.
    sel.start = 65, sel.stop = 130;
    m->SetSelection(sel);
    EXPECT_EQ(m->NameTemplate(), "court7__cdda__sel_1-05_to_2-10");
    sel.stop = 5000; // beyond the end: the recording's length
    m->SetSelection(sel);
    EXPECT_EQ(m->NameTemplate(), "court7__cdda__sel_1-05_to_10-00");
}

TEST_F(ExpCDDAModelTest, EmptyTargetAndSizesRefused)
{
    opts->SetOptBool("ExpCDDABurnUse", true);
    auto m = Make();
    // Blanks alone count as an empty target.
    m->SetTarget("   ");
    CExpCDDAModel::Box box;
    EXPECT_FALSE(Export(*m, &box));
    EXPECT_EQ(box.text, SysErrText(87));
    EXPECT_EQ(box.focus, CExpCDDAModel::Box::kTarget);
    m->SetTarget("/dev/sr0");
    // Both values lie within 1 to 70, so each field passes by itself and only their comparison
    // refuses, with the focus on the maximum.
    m->SetMinutes(10, 5);
    EXPECT_FALSE(Export(*m, &box));
    EXPECT_EQ(box.text, "The maximum size is less than the minimum size.");
    EXPECT_EQ(box.focus, CExpCDDAModel::Box::kMaximum);
    // The options hold seconds while the model works in minutes, so 60 is the untouched minimum of
    // one minute.
    EXPECT_EQ(opts->GetOptInt("ExpCDDAMin"), 60) << "nothing is stored on a refusal";
}

TEST_F(ExpCDDAModelTest, BurnChecksTheDrive)
{
    auto m = Make();
    m->SetTarget("/dev/sr0");
    CExpCDDAModel::Box box;
    // The check sets its own error, and the model then puts its sentence in front of that text, so
    // the user reads both.
    const auto noDrive = [](const std::string&, CMessError* e) {
        e->SetError("TESTTESTTEST001", 15, "There is no recordable drive on your system.");
        return false;
    };
    EXPECT_FALSE(Export(*m, &box, noDrive));
    EXPECT_EQ(box.kind, CExpCDDAModel::Box::kErrorBox);
    EXPECT_EQ(err.GetText(),
        "An error occurred when checking for the presence of the recordable drive.\r\n\r\n"
        "There is no recordable drive on your system.");

    err.Clear();
    m->SetMinutes(0, 70);
    // Returning true only for this path also proves that the check is given the target drive.
    ASSERT_TRUE(Export(*m, &box, [](const std::string& d, CMessError*) { return d == "/dev/sr0"; }));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(opts->GetOptInt("ExpCDDAMin"), 0);
    // 70 minutes stored as 4200 seconds.
    EXPECT_EQ(opts->GetOptInt("ExpCDDAMax"), 4200);
    EXPECT_EQ(opts->GetOptStr("ExpCDDABurnDrive"), "/dev/sr0");
    EXPECT_EQ(m->FileTemplate(), "court7__cdda");
}

TEST_F(ExpCDDAModelTest, ReplacesOnlyTheTracksTheExportMakes)
{
    opts->SetOptBool("ExpCDDABurnUse", false);
    opts->SetOptStr("ExpCDDAFold", dir.string());
    // Only the first two are tracks of this export; a leading zero still counts as a number. The
    // others differ in one respect each: no number, another type, or the name of a selection.
    for (const char* n : {"court7__cdda__1.wav", "court7__cdda__02.wav", "court7__cdda__notes.wav",
             "court7__cdda__3.mp3", "court7__cdda__sel_1-00_to_2-00__1.wav"})
        Touch(n);
    auto m = Make();
    CExpCDDAModel::Box box;
    yes = false;
    EXPECT_FALSE(Export(*m, &box));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("\"court7__cdda__*.wav\" files already exist."), std::string::npos);
    EXPECT_NE(questions[0].find("court7__cdda__02.wav"), std::string::npos) << "the question names the files";
    EXPECT_TRUE(fs::exists(dir / "court7__cdda__1.wav")) << "No deletes nothing";

    yes = true;
    questions.clear();
    ASSERT_TRUE(Export(*m, &box)) << box.text;
    EXPECT_FALSE(fs::exists(dir / "court7__cdda__1.wav"));
    EXPECT_FALSE(fs::exists(dir / "court7__cdda__02.wav"));
    for (const char* kept : {"court7__cdda__notes.wav", "court7__cdda__3.mp3", "court7__cdda__sel_1-00_to_2-00__1.wav"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;

    // The model only clears the way and writes no tracks, so the folder holds no numbered WAV of
    // this template for the second export.
    questions.clear();
    ASSERT_TRUE(Export(*m, &box));
    EXPECT_TRUE(questions.empty()) << "no track of the template left: nothing asked";
}

TEST_F(ExpCDDAModelTest, MissingFolderAndFreeSpace)
{
    opts->SetOptBool("ExpCDDABurnUse", false);
    // Two levels are missing. Answering no creates neither of them and sends the user back to the
    // target field.
    opts->SetOptStr("ExpCDDAFold", (dir / "new" / "deeper").string());
    auto m = Make();
    CExpCDDAModel::Box box;
    yes = false;
    EXPECT_FALSE(Export(*m, &box));
    EXPECT_EQ(box.focus, CExpCDDAModel::Box::kTarget);
    EXPECT_FALSE(fs::exists(dir / "new"));
    yes = true;
    // Far too little for the tracks. The folder is made before the space is checked, so it remains
    // after this refusal.
    m->SetFreeSpace([](const std::string&) { return int64_t(1000); });
    EXPECT_FALSE(Export(*m, &box));
    EXPECT_TRUE(fs::is_directory(dir / "new" / "deeper")) << "created with every missing level";
    EXPECT_NE(box.text.find("There is not enough disk space available in the \"" + (dir / "new" / "deeper").string()),
        std::string::npos)
        << box.text;
}

TEST_F(ExpCDDAModelTest, SealedSegments)
{
    // A protected recording without sealed parts has nothing to decide, so the choice is locked
    // and the text says why.
    src.isProtected = true;
    auto m = Make();
    EXPECT_EQ(m->SecurityText(), "Sealed bookmarks do not exist.");
    EXPECT_FALSE(m->CanChangeSecurity());
    src.cutsMs = {{1000, 2000}};
    m->UpdateSecurityMode();
    // With a sealed part present and no password given, the mode falls to deleting it.
    EXPECT_EQ(m->SecurMode(), ExpSecurDelete);
    EXPECT_FALSE(m->CanChangeSecurity()) << "the password is not given";
    src.unlocked = true;
    // Unsealing is chosen after the unlock, and the update that follows must leave this choice
    // alone.
    m->SetSecurMode(ExpSecurUnseal);
    m->UpdateSecurityMode();
    EXPECT_EQ(m->SecurMode(), ExpSecurUnseal);
    EXPECT_TRUE(m->CanChangeSecurity());
}

TEST_F(ExpCDDAModelTest, DialogFollowsTheModel)
{
    TestApp();
    std::vector<std::string> boxes;
    // The function captures a local list, so it is taken out again at the end of the test.
    SetExpBoxFn([&](QWidget*, ExpBoxKind, const std::string& text, CMessError* e) {
        boxes.push_back(e ? e->GetText() : text);
        return true;
    });
    opts->SetOptStr("ExpCDDAFold", dir.string());
    // The drive check always agrees, so the refusal further down can come only from the empty
    // target.
    CExpCDDADlg dlg(nullptr, src, *opts, &err, [](const std::string&, CMessError*) { return true; });
    EXPECT_TRUE(dlg.BurnButton()->isChecked());
    EXPECT_FALSE(dlg.WavButton()->isEnabled());
    EXPECT_EQ(dlg.TargetLabel()->text(), "Target drive:");
    // The click has to pass through the dialog into the model and back: label, type buttons and
    // target field all follow the new kind.
    dlg.FilesButton()->click();
    EXPECT_EQ(dlg.TargetLabel()->text(), "Target folder:");
    EXPECT_TRUE(dlg.Mp3Button()->isEnabled());
    EXPECT_EQ(dlg.TargetField()->text().toStdString(), dir.string());
    dlg.BurnButton()->click();
    // Emptied after the switch back to burning, because the switch itself fills the field again.
    dlg.TargetField()->setText("");
    dlg.accept();
    EXPECT_EQ(dlg.result(), 0) << "the dialog stays";
    // Offscreen the real keyboard focus is not dependable, so the dialog is asked which field the
    // refusal chose.
    EXPECT_EQ(dlg.FocusedByRefusal(), dlg.TargetField());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], SysErrText(87));
    SetExpBoxFn(nullptr);
}
