// The dialog offscreen over a recording written by the project's writer and opened as the
// player opens it: the two forms, the target, a whole find-and-replace pass, the histories.
#include "FindDlg.h"
#include "FindFixture.h"

#include "ComboBoxExt.h"
#include "HvkBase.h"
#include "HvkDockVal.h"
#include "MainOpt.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Drives the real find dialog offscreen over a recording that the fixture writes to a temporary
// folder and opens as a work file. Open hands the dialog the work file's models and three
// callbacks with the fixture as their context. Questions about caret and visibility go on to
// FakeNoteView, while replacements are made in the work file's models, where a test can check
// them. Message boxes are collected instead of shown. A table at the end tests the geometry that
// keeps the dialog off a rectangle. The application is created once and kept, because Qt allows
// one per process and goes on using argc and argv.
QApplication& TestApp()
{
    static int argc = 1;
    static char name[] = "FindDlgTests";
    static char* argv[] = {name, nullptr};
    // Qt picks its platform when the application is created, so this has to come first; a value
    // set from outside is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop while it waits, so that the dialog's timers can fire, and gives up after
// five seconds. The condition is asked once more at the end, and that answer is the result.
template<class Cond> bool WaitFor(Cond cond)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return cond();
}

CHvkBookMark Mark(uint32_t kind, uint32_t num, int64_t pos, const std::string& note)
{
    CHvkBookMark m;
    m.nId = int32_t(MakeBookId(kind, num));
    m.nPos = pos;
    m.strPublNote = note;
    return m;
}

struct DlgFixture : ::testing::Test {
    fs::path root;
    std::string path;
    CMainOpt opts;
    std::unique_ptr<CWorkFile> wf;
    FakeNoteView view;
    std::vector<std::string> boxes;
    CFindDlg* dlg = nullptr;

    void SetUp() override
    {
        TestApp();
        char tmpl[] = "/tmp/hvk-finddlg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        path = (root / "rec.hvk").string();
        setenv("HVK_CONFIG_ROOT", root.c_str(), 1);
        WriteRecording();
        wf = std::make_unique<CWorkFile>(nullptr);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false));
        // With no delay, the search that follows a replacement goes on as soon as events are
        // processed.
        opts.SetOptInt("ReplaceDelay", 0);
    }
    void TearDown() override
    {
        // The dialog goes first because it was given pointers to the work file's book and notes.
        // Where a test has closed it, dlg is null and the delete does nothing.
        delete dlg;
        wf.reset();
        unsetenv("HVK_CONFIG_ROOT");
        fs::remove_all(root);
    }

    // A bookmark note, a docket's first field and the file notes each hold "alpha".
    void WriteRecording()
    {
        CHvkBase b;
        CHvkDock dock;
        dock.Reset();
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, 2100, hvktest::PcmMeta(), dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        // Must agree with the 64000 bytes appended below; the marks at 16000 and 32000 lie inside
        // them.
        t.nAudioLen = 4 * 16000;
        t.nPosStep = 1;
        hvktest::SetTabl(b, t);
        CHvkDockVal v(0);
        // The capital letter is deliberate input: a search for "alpha" without matching case has
        // to find this one too.
        v.SetText(0, "Alpha case");
        CHvkBook book;
        book.marks
            = {Mark(BK_BOOKMARK, 1, 16000, "the alpha word"), Mark(BK_DOCKET, 2, 32000, v.FormatText(nullptr, true))};
        b.SetBook(book);
        structHvkFNote notes;
        notes.strNote = "alpha in the notes";
        b.SetFNote(notes);
        const std::vector<uint8_t> data(4 * 16000, 0);
        ASSERT_TRUE(b.AppendAudio(data.data(), data.size(), &err)) << err.GetText();
        b.Close();
    }

    CFindDlg* Open(int form)
    {
        // The fake view gets no models, because Show below makes the replacement itself and never
        // calls FakeNoteView::Show, which would need them.
        view.models = nullptr;
        FindDlgOpenPrm prm;
        prm.callbacks = {&ReplacingView::GetPos, &ReplacingView::IsShown, &ReplacingView::Show, this};
        prm.opts = &opts;
        prm.book = &wf->book;
        prm.notes = &wf->info;
        prm.messageBox = [this](const std::string& text, unsigned, const std::string&, QWidget*) {
            boxes.push_back(text);
            // The button id of No, as in FakeFindUi, so a question from the dialog is declined.
            return 7;
        };
        return OpenFindDlg(dlg, form, prm);
    }

    // The fake view over the work file's models.
    struct ReplacingView {
        static DlgFixture& F(void* ctx) { return *static_cast<DlgFixture*>(ctx); }
        static void GetPos(CFindPos* out, void* ctx) { FakeNoteView::GetPos(out, &F(ctx).view); }
        static int IsShown(int part, int* wnd, void* ctx) { return FakeNoteView::IsShown(part, wnd, &F(ctx).view); }
        static void Show(const FindShowPrm* prm, void* ctx)
        {
            DlgFixture& f = F(ctx);
            // The replacement comes before the entry in shown, so a test that sees the list grow
            // finds the text already changed.
            if (prm->bReplace)
                ReplaceAtFindPos(f.wf->book, &f.wf->info, prm->pos, prm->strText);
            f.view.shown.push_back(*prm);
            // The same caret rule as in FakeNoteView::Show; the two have to stay alike for the
            // next search to start from the same place.
            f.view.caret = CFindPos(prm->pos.idbm, prm->pos.field, prm->pos.pos1 + 1, -1);
        }
    };
};

TEST_F(DlgFixture, BothFormsAndTheOtherFormReplacesTheFirst)
{
    // A QPointer turns null when its dialog is destroyed, which is how the test sees below that
    // opening the other form removed this one.
    QPointer<CFindDlg> find = Open(CFindDlg::kFindForm);
    ASSERT_TRUE(find);
    EXPECT_EQ(find->windowTitle(), "Find in Notes");
    EXPECT_TRUE(find->PreviousButton() && find->ExactBox() && find->PhoneticBox());
    EXPECT_FALSE(find->ReplaceCombo() || find->ReplaceButton() || find->MatchCaseBox());
    EXPECT_TRUE(find->PhoneticBox()->isChecked()); // the option's default
    EXPECT_EQ(Open(CFindDlg::kFindForm), find.data());

    QPointer<CFindDlg> replace = Open(CFindDlg::kReplaceForm);
    EXPECT_FALSE(find);
    ASSERT_TRUE(replace);
    EXPECT_EQ(dlg, replace.data());
    EXPECT_EQ(replace->windowTitle(), "Replace in Notes");
    EXPECT_TRUE(replace->ReplaceCombo() && replace->ReplaceButton() && replace->MatchCaseBox());
    EXPECT_FALSE(replace->PreviousButton() || replace->ExactBox());
}

TEST_F(DlgFixture, TargetAndTextEnableTheButtons)
{
    Open(CFindDlg::kReplaceForm);
    EXPECT_FALSE(dlg->FindNextButton()->isEnabled()); // no text yet
    dlg->FindCombo()->setEditText("alpha");
    EXPECT_TRUE(dlg->FindNextButton()->isEnabled());
    EXPECT_TRUE(dlg->ReplaceButton()->isEnabled());
    dlg->SetTarget(nullptr, nullptr);
    EXPECT_FALSE(dlg->FindNextButton()->isEnabled());
    EXPECT_FALSE(dlg->ReplaceButton()->isEnabled());
    dlg->SetTarget(&wf->book, &wf->info);
    EXPECT_TRUE(dlg->FindNextButton()->isEnabled());
}

TEST_F(DlgFixture, OnePassFindsAndReplacesInNotesBookmarkAndDocket)
{
    Open(CFindDlg::kReplaceForm);
    dlg->FindCombo()->setEditText("alpha");
    dlg->ReplaceCombo()->setEditText("omega");
    dlg->FindNextButton()->click();
    ASSERT_EQ(view.shown.size(), 1u);
    // The file notes belong to no book item, hence -1, and they come first in the pass; 0 to 5 is
    // the word "alpha".
    EXPECT_EQ(view.LastShown(), CFindPos(-1, FP_FILENOTES, 0, 5));
    // Each press shows two places, the replaced one and the next hit, so the one place shown so
    // far becomes three and then five. The third press replaces the docket's text and finds
    // nothing more, so there the message box ends the wait.
    for (size_t n = 2; n <= 6; n += 2) {
        dlg->ReplaceButton()->click(); // replaces what is shown, then finds on after the pause
        ASSERT_TRUE(WaitFor([&] { return view.shown.size() == n + 1 || !boxes.empty(); })) << n;
    }
    EXPECT_EQ(wf->info.GetNotesText(), "omega in the notes");
    const std::vector<CBookItem> items = wf->book.GetItemsCopy();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].PublNote, "the omega word");
    CHvkDockVal v(0);
    v.ParseText(items[1].PublNote, 0);
    EXPECT_EQ(v.m_str[0], "omega case");
    // The pass ended after the docket: every hit was shown once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("All unique text entries", 0), 0u);
    EXPECT_EQ(dlg->ReplaceCombo()->itemText(0), "omega");
    EXPECT_EQ(dlg->FindCombo()->itemText(0), "alpha");
}

TEST_F(DlgFixture, HistoryKeepsTwentyAndMovesATextEnteredAgain)
{
    Open(CFindDlg::kFindForm);
    QComboBox* combo = dlg->FindCombo();
    // Five more than the limit of 20: entries 0 to 4 drop off the end, which leaves 24 first and 5
    // last.
    for (int i = 0; i < 25; ++i)
        CFindDlg::AddHistory(combo, QString("entry %1").arg(i));
    ASSERT_EQ(combo->count(), CFindDlg::kMaxHistory);
    EXPECT_EQ(combo->itemText(0), "entry 24");
    EXPECT_EQ(combo->itemText(19), "entry 5");
    // Differs from an entry only in case, so it replaces that one and moves to the top in the new
    // spelling; the count stays the same.
    CFindDlg::AddHistory(combo, "ENTRY 10");
    EXPECT_EQ(combo->count(), CFindDlg::kMaxHistory);
    EXPECT_EQ(combo->itemText(0), "ENTRY 10");
    EXPECT_EQ(combo->findText("entry 10", Qt::MatchFixedString | Qt::MatchCaseSensitive), -1);

    // Closing keeps the entries and the check boxes in the options; the next dialog reads them.
    dlg->ExactBox()->setChecked(true);
    dlg->close();
    // OpenFindDlg took dlg by reference, and it is reset only when the closed dialog is gone,
    // which needs the event loop. The options are read after that.
    EXPECT_TRUE(WaitFor([&] { return dlg == nullptr; }));
    const std::vector<std::string> saved = opts.GetOptStrList("FindItems");
    ASSERT_EQ(saved.size(), 20u);
    EXPECT_EQ(saved[0], "ENTRY 10");
    EXPECT_TRUE(opts.GetOptBool("FindExactly"));
    Open(CFindDlg::kFindForm);
    EXPECT_EQ(dlg->FindCombo()->currentText(), "ENTRY 10");
    EXPECT_TRUE(dlg->ExactBox()->isChecked());
}

struct KeepOutCase {
    const char* name;
    QRect dlg, rect;
    int top; // the dialog's top afterwards
};

class KeepOut : public ::testing::TestWithParam<KeepOutCase> { };

TEST_P(KeepOut, MovesTheShorterWayInsideTheWorkArea)
{
    const KeepOutCase& c = GetParam();
    const QRect work(0, 0, 1000, 800);
    const QRect out = CFindDlg::KeptOutOf(c.dlg, c.rect, work);
    EXPECT_EQ(out.top(), c.top);
    // The dialog moves only up or down and keeps its size.
    EXPECT_EQ(out.left(), c.dlg.left());
    EXPECT_EQ(out.size(), c.dlg.size());
}

// The expected tops leave a gap of 7 to the rectangle. DownIsShorter: the rectangle ends at 80 +
// 40 = 120, so the top becomes 127. UpIsShorter: 380 - 7 - 100 = 273. UpWouldLeaveTheTop: moving
// up is shorter but would give 100 - 7 - 100 = -7, outside the work area, so it goes down to 147.
// An empty rectangle moves nothing, even inside the dialog.
INSTANTIATE_TEST_SUITE_P(Rects, KeepOut,
    ::testing::Values(KeepOutCase {"Apart", {100, 100, 300, 100}, {100, 400, 300, 50}, 100},
        KeepOutCase {"Empty", {100, 100, 300, 100}, {150, 150, 0, 0}, 100},
        KeepOutCase {"DownIsShorter", {100, 100, 300, 100}, {100, 80, 300, 40}, 127},
        KeepOutCase {"UpIsShorter", {100, 300, 300, 100}, {100, 380, 300, 40}, 273},
        KeepOutCase {"UpWouldLeaveTheTop", {100, 30, 300, 100}, {100, 100, 300, 40}, 147},
        KeepOutCase {"DownWouldReachTheBottom", {100, 500, 300, 100}, {100, 450, 300, 250}, 343}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
