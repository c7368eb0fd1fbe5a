// The server find window and its temporary link and connection settings dialogs, offscreen,
// against the fake web access server on loopback.
#include "FWebFrame.h"
#include "FWebGLinkDlg.h"
#include "FWebSettDlg.h"
#include "FWebView.h"

#include "ComboBoxExt.h"
#include "CredStore.h"
#include "DateTimeCtrlExt.h"
#include "EdWbWaitDlg.h"
#include "FFindResultModel.h"
#include "player/net/FakeVqsServer.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OffscreenApp.h"
#include "TempConfigRoot.h"
#include "WaitUntil.h"
#include "player/net/NetTestUtil.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Exercises a search window and two dialogs end to end: user actions go in through their widgets
// and handlers, and the checks look at widget texts, stored options, recorded callbacks and the
// commands that reached the server. Answers arrive asynchronously, so a test sets the server's
// answers first, acts, and then lets WaitUntil turn the event loop until a condition holds.
// Holding an answer freezes a request midway, which makes cancelling, closing and destroying
// testable at a known point. FWebViewTest supplies the window with recording callbacks, while
// GLinkTest adds a separate session without a window for the dialogs.
std::string Fields(const std::vector<std::pair<std::string, int>>& defs)
{
    // Names go in unescaped, so they must hold no quote or backslash. {{"Judge", 0}} gives the
    // single entry {"N":"Judge","T":0}, and an empty list still gives a well-formed empty array.
    std::string s = "var g_SrvParms = {\"sSessGUID\":\"" + kSess + "\",\"sCaseFlds\":{\"CaseFlds\":[";
    for (size_t i = 0; i < defs.size(); ++i)
        s += std::string(i ? "," : "") + "{\"N\":\"" + defs[i].first + "\",\"T\":" + std::to_string(defs[i].second)
            + "}";
    return s + "]}}\r\n";
}

// The host callbacks made in MakeView capture this fixture and write into its vectors, so a view
// must not outlive it. The tests keep their views as locals, which go before the fixture does.
class FWebViewTest : public ::testing::Test, public NetFixtureBase {
protected:
    FWebViewTest() : vqs(server)
    {
        // Qt allows one application object per process, and this constructor runs again for each
        // test, so the application is made only when none exists yet.
        if (!QCoreApplication::instance())
            hvktest::OffscreenApp("NetUiTests");
        // These options must be in place before MakeView or ReadWebSessPrm, which take the
        // connection parameters from them.
        opts.SetOptStr("FWebSearchPage", vqs.SearchPage());
        opts.SetOptBool("FWebUseWinAccount", true);
        vqs.SetStatusAnswer("", false);
    }

    // Builds a view that never blocks on a real message box and never opens a real file; the tests
    // read what it would have shown or opened from the vectors.
    std::unique_ptr<CFWebView> MakeView()
    {
        FWebHost host;
        host.base.opts = &opts;
        // Recorded instead of shown, because a modal box would stop the test with nobody there to
        // close it.
        host.base.messageBox = [this](const std::string& text, uint32_t, const std::string&, QWidget*) {
            boxes.push_back(text);
            return 1;
        };
        host.base.errorBox = [this](CMessError* e, QWidget*) { errors.push_back(e->GetText()); };
        // The callback takes over both strings and empties the caller's pointers. The copy has to
        // come first, since reset frees the text.
        host.openUrl = [this](std::unique_ptr<std::string>& url, std::unique_ptr<std::string>& context) {
            opened.emplace_back(*url, *context);
            url.reset();
            context.reset();
            return 1;
        };
        host.net = &net;
        auto v = std::make_unique<CFWebView>(std::move(host));
        // Shortened before OnInitialUpdate, so that a test with session restarts need not sit
        // through the normal delay.
        v->restartDelayMs = 10;
        v->resize(700, 500);
        v->OnInitialUpdate();
        return v;
    }
    // Gives false when the wait runs out, so callers assert on it; otherwise a test would go on
    // with a session that is not ready.
    bool Ready(CFWebView& v)
    {
        return WaitUntil([&] { return v.IsReady(); });
    }
    // ClearAndSelect drops any earlier selection, so exactly one row is selected afterwards. The
    // row counts in the model's sorted order, not in the order of the server's answer.
    void SelectRow(CFWebView& v, int row)
    {
        v.List()->selectionModel()->select(
            v.Model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
    // whatever the list holds.
    void Search(CFWebView& v, const std::string& text)
    {
        v.TextCombo()->SetEditText(QString::fromStdString(text));
        v.StartFind();
        ASSERT_TRUE(WaitUntil([&] { return !v.IsSearching(); }));
    }

    // Declared before opts, so it is set up before the options are constructed and goes away after
    // them.
    TempConfigRoot root;
    CMainOpt opts;
    CFakeVqsServer vqs;
    std::vector<std::string> boxes, errors;
    // The link comes first in each pair and the context handed over with it second.
    std::vector<std::pair<std::string, std::string>> opened;
};

// Slot 4 stays empty with seven fields: fields 0 to 3 take slots 0 to 3, and fields 4 to 6 take
// slots 5 to 7. A rename alone must keep this layout.
TEST_F(FWebViewTest, SevenFieldsFillFourAndThreeRowsAndARenameMovesNothing)
{
    std::vector<std::pair<std::string, int>> defs;
    // The last field gets type 3 and the others type 0; the type decides below whether a slot
    // shows a date picker or a combo box.
    for (int i = 0; i < 7; ++i)
        defs.push_back({"Field" + std::to_string(i + 1), i == 6 ? 3 : 0});
    vqs.SetSrvParms(Fields(defs));
    auto v = MakeView();
    // No wait is needed, as the field definitions have been read by the time OnInitialUpdate
    // returns.
    ASSERT_EQ(v->FieldCount(), 7);
    const int expected[] = {0, 1, 2, 3, 5, 6, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(v->SlotOfField(i), expected[i]) << i;
    // Slot 5 holds the field with index 4, whose name is "Field5" because the names count from 1.
    EXPECT_EQ(v->FieldLabel(5)->text(), "Field5:");
    // isHidden reports explicit hiding. isVisible would be false here for both widgets, since the
    // view itself is never shown.
    EXPECT_FALSE(v->FieldDate(7)->isHidden()); // the date field has its picker
    EXPECT_TRUE(v->FieldCombo(7)->isHidden());
    // Seven field columns plus the title column at 0.
    EXPECT_EQ(v->Model()->columnCount(), 8);

    defs[4].first = "Renamed";
    vqs.SetSrvParms(Fields(defs));
    // The new session is opened on the view's own session object, so the changed definitions are
    // fetched from the server; CheckSession then brings the view's labels and columns into line
    // with them.
    WebSessPrm prm;
    CWebSess::ReadWebSessPrm(opts, prm);
    ASSERT_TRUE(v->Session().NewSession(prm));
    v->CheckSession();
    EXPECT_EQ(v->FieldLabel(5)->text(), "Renamed:");
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(v->SlotOfField(i), expected[i]) << i;
    // Column 5 is again the field with index 4, but for another reason than slot 5: the title
    // column shifts the fields by one, while the slots skip number 4.
    EXPECT_EQ(v->Model()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Renamed");
}

TEST_F(FWebViewTest, TheTextFieldsTakeTheInsertSymbolKeys)
{
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    v->show();
    for (CComboBoxExt* c : {v->TextCombo(), v->FieldCombo(0)}) {
        ASSERT_TRUE(c && c->lineEdit());
        // Ctrl and the apostrophe type nothing themselves but put an accent on the next letter, so
        // the two key strokes leave the single character U+00C1 in the field.
        QTest::keyClick(c->lineEdit(), '\'', Qt::ControlModifier);
        QTest::keyClick(c->lineEdit(), 'A', Qt::ShiftModifier);
        EXPECT_EQ(c->lineEdit()->text(), QString::fromUtf8("\u00C1"));
    }
}

// Both refusals come straight from StartFind as a message box, so the box counts can be checked
// without waiting.
TEST_F(FWebViewTest, RequestsTheFormRefuses)
{
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    v->StartFind();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "You must type a search request!");
    // With the dates switched on the form is no longer empty, so the second StartFind gets past
    // the first check and fails on the order of the dates instead.
    v->FromCheck()->setChecked(true);
    v->ToCheck()->setChecked(true);
    v->FromDate()->setDate(QDate(2024, 3, 6));
    v->ToDate()->setDate(QDate(2024, 3, 5));
    v->StartFind();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "The date range is invalid.");
    // The refused range must not have reached the server; the one body counted at the end then
    // belongs to the valid search.
    EXPECT_TRUE(vqs.CommandBodies("Srch.D.Fr").empty());
    // The same day twice is a range.
    v->ToDate()->setDate(QDate(2024, 3, 6));
    v->StartFind();
    ASSERT_TRUE(WaitUntil([&] { return !v->IsSearching(); }));
    EXPECT_EQ(vqs.CommandBodies("Srch.D.Fr").size(), 1u);
}

// The hits are sent with "b 2024" before "A 2023", so finding "A 2023" in row 0 shows that the
// list sorts them itself, ascending by title at first.
TEST_F(FWebViewTest, ResultsRowsSortingAndTheEmptyPath)
{
    vqs.SetAnswer("Srch.T",
        R"({"FoundFiles":[{"N":"ref-b","T":"b 2024","Fs":["Smith"]},)"
        R"({"N":"","T":"hidden","Fs":["x"]},{"N":"ref-a","T":"A 2023","Fs":["jones"]}]})");
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    Search(*v, "objection");
    ASSERT_EQ(v->Model()->rowCount(), 2); // the result without a path has no row
    EXPECT_EQ(v->StatusLine()->text(), "Search is complete. 2 object(s) found.");
    EXPECT_EQ(v->Model()->index(0, 0).data().toString(), "A 2023");
    // A click on the column already sorted by reverses the direction, while a click on another
    // column starts ascending again.
    v->OnColumnClick(0);
    EXPECT_EQ(v->SortDirection(), -1);
    EXPECT_EQ(v->Model()->index(0, 0).data().toString(), "b 2024");
    v->OnColumnClick(1);
    EXPECT_EQ(v->SortColumn(), 1);
    EXPECT_EQ(v->SortDirection(), 1);
    // This order needs a comparison that ignores case: by character code "Smith" would come before
    // "jones", because capitals sort before small letters.
    EXPECT_EQ(v->Model()->index(0, 1).data().toString(), "jones");
    // Two rows selected: the menu's items are grayed.
    v->List()->selectAll();
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(v->BuildListMenu());
    ASSERT_TRUE(menu);
    for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    }
    // In a Qt menu the text after the tab is shown in the shortcut column.
    EXPECT_TRUE(menu->actions().back()->text().endsWith("\t" + v->detailsKeyText));
}

// Opening takes two requests: ReqFileOps tells whether the file is still stored, and PlPlyFile
// then supplies the GUID that becomes a part of the link's path.
TEST_F(FWebViewTest, OpeningAHitAndAFileNoLongerStored)
{
    vqs.SetAnswer("Srch.T", R"({"FoundFiles":[{"N":"ref-1","T":"t1","Fs":["a"]}]})");
    vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"ref-1","Cloud":1})");
    vqs.SetAnswer("PlPlyFile", R"({"PlPlyFile":"ref-1","GUID":"G7"})");
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    Search(*v, "x");
    SelectRow(*v, 0);
    v->OnDBLClickList();
    ASSERT_TRUE(WaitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].first, "hvk" + server.BaseUrl() + "/vqs/Vqs_Files/G7/ref-1");
    EXPECT_EQ(opened[0].second, "ref-1");
    // Cloud 0 ends the open after the first request with a message, so the count of opened links
    // stays at 1.
    vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"ref-1","Cloud":0})");
    v->OnDBLClickList();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes.back(), "This file is no longer stored on the system.");
    EXPECT_EQ(opened.size(), 1u);

    // The check the open waits for is held: the wait window's Cancel ends it, nothing opens.
    vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"ref-1","Cloud":1})");
    vqs.SetHold("ReqFileOps", true);
    v->OnDBLClickList();
    ASSERT_TRUE(v->IsWaitingForServer());
    // Waits until the request has really arrived, so that Cancel meets one under way and not one
    // still unsent.
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 1; }));
    auto* wait = v->findChild<CEdWbWaitDlg*>();
    ASSERT_TRUE(wait && wait->isVisible());
    QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(v->IsWaitingForServer());
    EXPECT_TRUE(v->isEnabled());
    // No SetHold with false follows before the next open, so the test relies on ReleaseHeld to end
    // the holding as well as to send the held answers.
    server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 0; }));
    // The next open goes through: the cancelled answer never reached the window.
    v->OnDBLClickList();
    ASSERT_TRUE(WaitUntil([&] { return opened.size() == 2; }));
    // The one box is still the message about the file no longer stored; the cancel itself raised
    // neither a box nor an error.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(errors.empty());
}

// StartFind without a session does not fail; it parks the search, restarts the session and sends
// the search once the server is ready.
TEST_F(FWebViewTest, ASearchWhileTheSessionIsDownRestartsItAndRunsWhenReady)
{
    vqs.SetAnswer("Srch.T", R"({"FoundFiles":[{"N":"ref-1","T":"t1","Fs":[]}]})");
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    v->Session().EndSession();
    // The server starts again: its first status answers say it is still initialising.
    vqs.SetStatusAnswer(R"({"CritErr":"Vqs is initializing."})", false);
    v->TextCombo()->SetEditText("x");
    v->StartFind();
    // Pending and searching are separate states: the search is remembered but no search command is
    // under way yet.
    EXPECT_TRUE(v->IsFindPending());
    EXPECT_FALSE(v->IsSearching());
    // Several status requests show that the view keeps asking while the server is initialising,
    // instead of giving up at the first such answer.
    ASSERT_TRUE(WaitUntil([&] { return vqs.StatusCount() >= 3; }));
    vqs.SetStatusAnswer("", false);
    ASSERT_TRUE(WaitUntil([&] { return v->Model()->rowCount() == 1; }));
    EXPECT_FALSE(v->IsFindPending());
    // The repeated status requests must not have sent the parked search more than once.
    EXPECT_EQ(vqs.CommandBodies("Srch.T").size(), 1u);
}

TEST_F(FWebViewTest, ClosingDuringASearchCancelsItAndStoresTheHistories)
{
    vqs.SetHold("Srch.T", true);
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    v->TextCombo()->SetEditText("pending words");
    v->StartFind();
    ASSERT_TRUE(v->IsSearching());
    // The search has to be at the server before the window closes, or the cancel would not be
    // tested on a request under way.
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() > 0; }));
    // Called directly to play the closing of the window. The view object itself lives on, so its
    // state can still be checked.
    v->OnDestroy();
    EXPECT_FALSE(v->IsSearching());
    const auto hist = opts.GetOptStrList("FWebHistText");
    ASSERT_FALSE(hist.empty());
    EXPECT_EQ(hist[0], "pending words");
    EXPECT_EQ(opts.GetOptIntArray("FWebDTPickUse").size(), 10u);
    // A search cancelled by closing is not reported as an error.
    EXPECT_TRUE(errors.empty());
    server.ReleaseHeld();
}

// Without stored widths every column of the result list shows its title whole, the long
// "Recording Start-Time" with the sort mark too.
TEST_F(FWebViewTest, ColumnsWithoutStoredWidthsShowTheirTitlesWhole)
{
    vqs.SetSrvParms(Fields({{"Docket", 0}, {"Judge", 0}}));
    auto v = MakeView();
    const QHeaderView* header = v->List()->horizontalHeader();
    // The title column plus the two fields.
    ASSERT_EQ(v->Model()->columnCount(), 3);
    for (int c = 0; c < 3; ++c)
        EXPECT_GE(v->List()->columnWidth(c), header->sectionSizeHint(c))
            << v->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
}

// The server holds its answer: the window waits behind the wait window while its events go
// on; Cancel ends the wait at once. A normal answer still gives the link, and a window that is
// gone gets nothing of a request still under way.
TEST_F(FWebViewTest, TemporaryLinksAreAskedBehindTheWaitWindowWhoseCancelEndsTheWait)
{
    vqs.SetAnswer("Srch.T", R"({"FoundFiles":[{"N":"ref-1","T":"t1","Fs":["a"]}]})");
    vqs.SetAnswer("ReqFileOps", R"({"ReqFileOps":"ref-1","GlHvk":1,"QLM":1,"Cloud":1})");
    vqs.SetAnswer("GetGlRef", R"({"GetGlRef":"ref-1","GlbURL":"https://cloud.example/t/abc"})");
    auto v = MakeView();
    ASSERT_TRUE(Ready(*v));
    Search(*v, "x");
    SelectRow(*v, 0);
    int ticks = 0;
    // The ticks prove that the event loop keeps running during the wait; with a blocking call the
    // count would stand still.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    // Cancel of a wait window, clicked as the user does (a window a modal one blocks takes no
    // click): the time until the wait has ended and its owner is free again.
    auto cancelMs = [](CEdWbWaitDlg* wait, QWidget* owner) {
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(wait->CancelButton(), Qt::LeftButton);
        // A wait that does not end gives 99999, which fails the callers' limit of 2000 ms, so they
        // need no separate check for a timeout.
        return WaitUntil([&] { return !wait->isVisible() && owner->isEnabled(); }, 5000) ? t.elapsed() : 99999;
    };

    vqs.SetHold("ReqFileOps", true);
    v->GetTempLink();
    ASSERT_TRUE(v->IsWaitingForServer());
    // The held count only grows in this test until the release near its end, because a cancelled
    // request stays held at the server: 1 is this check, 2 the first link request, 3 the check cut
    // off by closing, and 4 the one cut off by destroying the view.
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 1 && ticks >= 3; }));
    auto* wait = v->findChild<CEdWbWaitDlg*>();
    ASSERT_TRUE(wait && wait->isVisible());
    EXPECT_FALSE(v->isEnabled());
    EXPECT_LT(cancelMs(wait, v.get()), 2000);
    EXPECT_FALSE(v->IsWaitingForServer());

    int dialogs = 0;
    // The link dialog runs modally, as it does for the user; the steps run inside its loop.
    auto linkSteps = [&](CFWebGLinkDlg& dlg) {
        EXPECT_TRUE(dlg.FileRadio()->isEnabled());
        EXPECT_TRUE(dlg.PageRadio()->isEnabled());
        vqs.SetHold("GetGlRef", true);
        QTest::mouseClick(dlg.GenerateButton(), Qt::LeftButton);
        ASSERT_TRUE(dlg.IsWaiting());
        ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 2; }));
        auto* linkWait = dlg.findChild<CEdWbWaitDlg*>();
        ASSERT_TRUE(linkWait && linkWait->isVisible());
        EXPECT_FALSE(dlg.isEnabled());
        EXPECT_LT(cancelMs(linkWait, &dlg), 2000);
        // After a cancel the dialog is ready for another try, which the second click on the same
        // button uses.
        EXPECT_EQ(dlg.GetState(), CFWebGLinkDlg::kReady);
        vqs.SetHold("GetGlRef", false);
        QTest::mouseClick(dlg.GenerateButton(), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return dlg.GetState() == CFWebGLinkDlg::kShown; }));
        EXPECT_EQ(dlg.LinkArea()->text(), "https://cloud.example/t/abc");
    };
    v->runLinkDlg = [&](CFWebGLinkDlg& dlg) {
        ++dialogs;
        // Queued before exec, so it first runs inside the dialog's modal loop. With dlg as context
        // the call is dropped if the dialog goes first.
        QTimer::singleShot(0, &dlg, [&] {
            linkSteps(dlg);
            dlg.done(QDialog::Rejected);
        });
        dlg.exec();
    };
    // Only this check is answered, so it is the one that leads to a link dialog.
    vqs.SetHold("ReqFileOps", false);
    v->GetTempLink();
    ASSERT_TRUE(WaitUntil([&] { return dialogs == 1 && !v->IsWaitingForServer(); }));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(boxes.empty());

    // The window closes while the server holds the answer, which then comes to nobody.
    vqs.SetHold("ReqFileOps", true);
    v->GetTempLink();
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 3; }));
    v->OnDestroy();
    EXPECT_FALSE(v->IsWaitingForServer());
    EXPECT_TRUE(v->isEnabled());
    // The view still sends a request after OnDestroy; this one is left under way so that the
    // destructor has something to drop.
    v->GetTempLink();
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 4; }));
    v.reset();
    server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 0; }));
    // Neither of the last two checks opened a dialog with its late answer.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(errors.empty());
}

// The option is emptied before MakeView because the fixture's constructor has already filled it
// in.
TEST_F(FWebViewTest, AnUnconfiguredServerSaysSo)
{
    opts.SetOptStr("FWebSearchPage", "");
    auto v = MakeView();
    EXPECT_TRUE(v->IsUnusable());
    EXPECT_FALSE(v->ErrorLabel()->isHidden());
    EXPECT_TRUE(v->ErrorLabel()->text().startsWith("Connection with the Vqs server has not been configured."));
    EXPECT_TRUE(v->DetailButton()->isHidden());
}

// ---- the temporary link ----

class GLinkTest : public FWebViewTest {
protected:
    GLinkTest()
    {
        WebSessPrm prm;
        CWebSess::ReadWebSessPrm(opts, prm);
        sess.NewSession(prm);
        // This path is what the link request names, as GetGlRef=ref-1.
        res.strPath = "ref-1";
        res.strName = "2024.03.05 09:00";
    }
    // The session needs a view to report to; this one drops what it is told.
    struct NoView : IFWebView {
        void PostViewMsg(unsigned, uintptr_t, intptr_t) override { }
        void FindError(const COneErrInfo&) override { }
        void AddResult(const CFFindRes&) override { }
        void OpenFile(const std::string&, const std::string&, const COneErrInfo*) override { }
        void SessionLost() override { }
        void InfoBox(const std::string&, const std::string&) override { }
    } noView;
    CMessError sessErr;
    // Must come after sessErr and noView, whose addresses it takes. Members are destroyed in
    // reverse order, so the session goes before both.
    CFWebSession sess {&sessErr, &noView, &net};
    CFFindRes res;
};

// The two flags after the hit allow the file kind and the page kind, in that order. The stored
// kind does not override them: the only allowed kind is the one checked.
TEST_F(GLinkTest, OnlyTheAllowedKindsAndValidityLimits)
{
    opts.SetOptInt("FWebGLinkType", 0);
    CFWebGLinkDlg pageOnly(&sess, res, false, true, opts);
    EXPECT_TRUE(pageOnly.PageRadio()->isChecked());
    EXPECT_FALSE(pageOnly.FileRadio()->isEnabled());
    opts.SetOptInt("FWebGLinkType", 1);
    CFWebGLinkDlg fileOnly(&sess, res, true, false, opts);
    EXPECT_TRUE(fileOnly.FileRadio()->isChecked());
    EXPECT_FALSE(fileOnly.PageRadio()->isEnabled());

    // The validity runs from 1 to 168 hours, that is up to seven days. A step of -1 raises the
    // value and +1 lowers it, so both calls push against a limit, where the value stays instead of
    // wrapping round.
    fileOnly.ValidityEdit()->setValue(168);
    fileOnly.OnValiditySpin(-1);
    EXPECT_EQ(fileOnly.Validity(), 168);
    fileOnly.ValidityEdit()->setValue(1);
    fileOnly.OnValiditySpin(1);
    EXPECT_EQ(fileOnly.Validity(), 1);
}

TEST_F(GLinkTest, GeneratesTheLinkCopiesItAndShowsAnEmptyAnswerAsAnError)
{
    vqs.SetAnswer("GetGlRef", R"({"GetGlRef":"ref-1","GlbURL":"https://cloud.example/t/abc"})");
    CFWebGLinkDlg dlg(&sess, res, true, true, opts);
    dlg.FileRadio()->setChecked(true);
    dlg.ValidityEdit()->setValue(6);
    dlg.OnGenerate();
    EXPECT_EQ(dlg.LinkArea()->text(), "A link is being generated. This may take a few seconds...");
    // Waits for the end of generating, whether good or bad, so that a failure shows at once in the
    // next check and not as a timeout.
    ASSERT_TRUE(WaitUntil([&] { return dlg.GetState() != CFWebGLinkDlg::kGenerating; }));
    ASSERT_EQ(dlg.GetState(), CFWebGLinkDlg::kShown);
    EXPECT_EQ(dlg.LinkArea()->text(), "https://cloud.example/t/abc");
    EXPECT_FALSE(dlg.GenerateButton()->isEnabled());
    EXPECT_EQ(dlg.CloseButton()->text(), "Close");
    // The file kind is sent as HVK, and the validity goes out in seconds: 6 hours times 3600 is
    // 21600.
    EXPECT_EQ(vqs.CommandBodies("GetGlRef").back(),
        "Sess=" + kSess + kSep + "GetGlRef=ref-1" + kSep + "Type=HVK" + kSep + "ValDurSec=21600");
    dlg.OnCopyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://cloud.example/t/abc");
    // The validity is remembered in hours, as typed.
    EXPECT_EQ(opts.GetOptInt("FWebGLinkValid"), 6);

    // An answer without GlbURL counts as a failure: one message, the placeholder text again, and
    // the state back at kReady so that the user can retry.
    vqs.SetAnswer("GetGlRef", R"({"GetGlRef":"ref-1"})");
    CFWebGLinkDlg empty(&sess, res, true, true, opts);
    std::vector<std::string> shown;
    empty.errorBox = [&](const std::string& t) { shown.push_back(t); };
    empty.PageRadio()->setChecked(true);
    empty.OnGenerate();
    ASSERT_TRUE(WaitUntil([&] { return empty.GetState() != CFWebGLinkDlg::kGenerating; }));
    EXPECT_EQ(empty.GetState(), CFWebGLinkDlg::kReady);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(empty.LinkArea()->text(), "(Area for the link)");
    EXPECT_NE(vqs.CommandBodies("GetGlRef").back().find("Type=HTM"), std::string::npos);
}

// The dialog goes while the link is made: the server's late answer reaches nothing, and the
// session gives the next dialog its link.
TEST_F(GLinkTest, ADialogClosedWhileTheLinkIsMadeGetsNothingAfterwards)
{
    vqs.SetHold("GetGlRef", true);
    auto dlg = std::make_unique<CFWebGLinkDlg>(&sess, res, true, true, opts);
    dlg->OnGenerate();
    ASSERT_TRUE(dlg->IsWaiting());
    // The request must be at the server before the dialog goes, or there would be no late answer
    // to test.
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 1; }));
    dlg.reset();
    server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return server.HeldCount() == 0; }));
    // A link found nowhere else in this test, so the next dialog can only have it from this
    // answer.
    vqs.SetAnswer("GetGlRef", R"({"GetGlRef":"ref-1","GlbURL":"https://cloud.example/t/next"})");
    CFWebGLinkDlg next(&sess, res, true, true, opts);
    next.OnGenerate();
    ASSERT_TRUE(WaitUntil([&] { return next.GetState() == CFWebGLinkDlg::kShown; }));
    EXPECT_EQ(next.LinkArea()->text(), "https://cloud.example/t/next");
}

// ---- the connection settings ----

TEST_F(GLinkTest, SettingsAreTriedBeforeTheyAreSaved)
{
    // Unchanged settings with an open session: nothing is asked of the server.
    const size_t before = server.RequestCount();
    {
        // In a block of its own, so this dialog is gone before the server starts asking for a
        // password.
        CFWebSettDlg dlg(&sess, opts);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_LE(server.RequestCount(), before + 1); // at most a status poll

    // The server wants the account "clerk" with its password.
    const std::string good = "Basic Y2xlcms6cmlnaHQ="; // clerk:right
    // This handler answers the requests from here on. Only GET checks the account, so logging on
    // happens when the page is fetched.
    server.SetHandler([&](const Req& r) {
        if (r.method == "GET" && r.Header("Authorization") != good)
            return Resp {401, "Unauthorized", {{"WWW-Authenticate", "Basic realm=\"vqs\""}}, ""};
        if (r.method == "GET")
            return Resp {200, "OK", {}, "<html><script>\r\n" + Fields({{"Judge", 0}}) + "</script></html>"};
        return Resp {200, "OK", {}, ""};
    });
    CFWebSettDlg dlg(&sess, opts);
    std::vector<std::string> shown;
    dlg.errorBox = [&](const std::string& t) { shown.push_back(t); };
    dlg.OwnAccountRadio()->setChecked(true);
    dlg.NameEdit()->setText("clerk");
    dlg.PasswordEdit()->setText("wrong");
    // accept tries the settings before it returns, so the result and the message can be checked
    // right away.
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The user name or password is incorrect (error 401).");
    // The option still says true although the dialog has the other account type selected, as a
    // failed try must leave the stored settings alone.
    EXPECT_TRUE(opts.GetOptBool("FWebUseWinAccount")); // nothing saved
    dlg.PasswordEdit()->setText("right");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(opts.GetOptStr("FWebAccountName"), "clerk");
    std::string stored;
    // The password goes to the credential store under the account name and must not show up among
    // the options.
    EXPECT_TRUE(CWebSess::PasswordStore().Lookup(CWebSess::kPassService, "clerk", &stored));
    EXPECT_EQ(stored, "right");
    EXPECT_FALSE(opts.HasOpt("FWebPassword"));

    // The user's own logon keeps the typed account; an empty password removes the stored one.
    server.SetHandler([&](const Req& r) {
        // This server lets anyone in, so the try succeeds without the clerk's password.
        if (r.method == "GET")
            return Resp {200, "OK", {}, "<html><script>\r\n" + Fields({{"Judge", 0}}) + "</script></html>"};
        return Resp {200, "OK", {}, ""};
    });
    CFWebSettDlg own(&sess, opts);
    own.WinAccountRadio()->setChecked(true);
    EXPECT_FALSE(own.NameEdit()->isEnabled());
    // The name cannot be edited under the user's own logon, yet it stays visible, so switching
    // back does not mean typing it again.
    EXPECT_EQ(own.NameEdit()->text(), "clerk");
    own.PasswordEdit()->setText("");
    own.accept();
    EXPECT_EQ(own.result(), QDialog::Accepted);
    EXPECT_FALSE(CWebSess::PasswordStore().Lookup(CWebSess::kPassService, "clerk", &stored));
}

} // namespace
