// The dialogs of opening by URL and of waiting for data, offscreen, against the loopback
// server where an open runs.
#include "IFile.h"
#include "IFileLogonDlg.h"
#include "IFileOpenDlg.h"
#include "IFileWaitDlg.h"
#include "OnlineWaitDlg.h"

#include "ComboBoxExt.h"
#include "MainOpt.h"
#include "MessError.h"
#include "StringTable.h"
#include "TempConfigRoot.h"
#include "WorkFile.h"
#include "player/net/RangeServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// Runs the logon, open and wait dialogs without a screen and checks their results, texts and
// stored histories. A test calls TestApp before it makes a widget, directly or through
// OpenDlgFixture, which also routes network opens to CIFile and starts a local server for them.
// Where a call blocks in a modal loop, WhenReady is armed beforehand to act from inside that loop.
QApplication& TestApp()
{
    // QApplication keeps references to argc and argv for as long as it lives, so they must be
    // static and not locals.
    static int argc = 1;
    static char name[] = "NetUiTests";
    static char* argv[] = {name, nullptr};
    // A platform already chosen in the environment wins. The variable has to be set before the
    // application is constructed, which is when Qt reads it.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs f on the UI thread as soon as cond holds (polled by a timer while a modal loop runs).
void WhenReady(std::function<bool()> cond, std::function<void()> f)
{
    auto* t = new QTimer;
    t->setInterval(5);
    // cond and f are captured by value because the timer outlives this call; whatever they refer
    // to must still exist when it fires.
    QObject::connect(t, &QTimer::timeout, [t, cond, f] {
        if (!cond())
            return;
        // Stopped before f runs, since f may turn the event loop again and a running timer would
        // then call it twice. deleteLater is needed because the timer is still inside its own
        // signal.
        t->stop();
        t->deleteLater();
        f();
    });
    t->start();
}

TEST(OnlineWaitDlg, StopPlaybackStopsAndCloses)
{
    TestApp();
    int stops = 0;
    std::vector<std::string> lines;
    COnlineWaitDlg* owner = nullptr;
    // Created with new because the dialog deletes itself. It gets the address of owner in order to
    // clear that pointer when it goes, which the null check below relies on.
    auto* dlg = new COnlineWaitDlg(
        &owner, nullptr, [&] { ++stops; }, [&](const std::string& l) { lines.push_back(l); });
    owner = dlg;
    dlg->SetText(COnlineWaitDlg::WaitText(true));
    // rfind with position 0 tests only the start of the text.
    EXPECT_EQ(dlg->Text().toStdString().rfind("End of file reached.\n", 0), 0u);
    dlg->show();
    QApplication::processEvents();
    dlg->findChild<QPushButton*>("ctrl1")->click();
    // Deferred deletion is not carried out by plain event processing outside a running event loop,
    // so it is forced here; otherwise the dialog would still exist at the checks.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string> {"ONLINE_WAIT:dlg show", "ONLINE_WAIT:dlg hide"}));
}

TEST(IFileLogonDlg, OkNeedsBothAndRemembersTheName)
{
    TestApp();
    TempConfigRoot root;
    CMainOpt opts;
    // Of these four entries only "clerk" and "judge" are usable, hence the count of 2.
    opts.SetOptStrList("IFileLogonUser", std::vector<std::string> {"", "clerk", "", "judge"});
    CIFileLogonDlg dlg("court.example", opts, nullptr);
    // An empty first entry is dropped; the next one is taken.
    EXPECT_EQ(dlg.UserField()->count(), 2);
    EXPECT_EQ(dlg.GetUser(), "clerk");
    // The name is already filled in from the history, so only the missing password keeps the
    // button disabled.
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    dlg.PasswordField()->setText("seal");
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.UserField()->setEditText("judge");
    dlg.RememberBox()->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetPassword(), "seal");
    EXPECT_TRUE(dlg.GetRemember());
    // The accepted name moves to the front without a second copy, and the empty entries are gone
    // from the stored list.
    EXPECT_EQ(opts.GetOptStrList("IFileLogonUser"), (std::vector<std::string> {"judge", "clerk"}));
}

// The dialogs' texts come from the string table in the user's language; a text with Qt's
// argument forms keeps them, so the server's name lands in its place.
TEST(IFileLogonDlg, TextsFollowTheLanguageAndTakeTheirArguments)
{
    TestApp();
    TempConfigRoot root;
    CMainOpt opts;
    for (const auto& [lang, want] : {std::pair {StrLanguage::English, "Connecting to court.example"},
             std::pair {StrLanguage::French, "Connexion \xC3\xA0 court.example"}}) {
        // Set before the dialog is constructed, so that its labels are made in this language.
        SetStrLanguage(lang);
        CIFileLogonDlg dlg("court.example", opts, nullptr);
        const auto labels = dlg.findChildren<QLabel*>();
        // A copy: clang 14 does not let a lambda capture a structured binding.
        const QString text = QString::fromUtf8(want);
        const bool found = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
        EXPECT_TRUE(found) << want;
    }
    // The language is shared by the whole process, so later tests would otherwise see French. The
    // loop uses EXPECT and not ASSERT, so a mismatch does not skip this line.
    SetStrLanguage(StrLanguage::English);
}

// The file factory and g_MessErr are global. The factory is set for each test and taken out again
// in the destructor, and errors left by an earlier test are cleared.
struct OpenDlgFixture : ::testing::Test {
    OpenDlgFixture() : srv("not a recording")
    {
        TestApp();
        SetWorkNetFileFactory(&CIFile::MakeNetFile);
        g_MessErr.Clear();
    }
    ~OpenDlgFixture() override { SetWorkNetFileFactory(nullptr); }
    TempConfigRoot root;
    CMainOpt opts;
    CRangeServer srv;
    std::vector<std::string> boxes;
};

TEST_F(OpenDlgFixture, FailedOpenKeepsTheDialogAndItsUrl)
{
    // The server answers HEAD with 404, so the open fails before there is any content to judge.
    srv.headStatus = 404;
    CWorkFile wf(nullptr, true, {});
    CIFileOpenDlg dlg(wf, opts, false, 5000, false, nullptr, [&](CMessError& e) { boxes.push_back(e.GetText()); });
    dlg.SetUrlText(srv.Url());
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The link may be out of date."), std::string::npos);
    // With the path not hidden the URL field is a combo box, which the cast relies on; with a
    // hidden path it is a plain line edit, as the next test checks.
    EXPECT_EQ(static_cast<CComboBoxExt*>(dlg.UrlField())->currentText().toStdString(), srv.Url());
    EXPECT_TRUE(opts.GetOptStrList("IFileOpenList").empty());
}

TEST_F(OpenDlgFixture, HiddenPathKeepsNoHistory)
{
    opts.SetOptStrList("IFileOpenList", std::vector<std::string> {"https://court.example/a.hvk"});
    CWorkFile wf(nullptr, true, {});
    CIFileOpenDlg dlg(wf, opts, false, 5000, true, nullptr, {});
    EXPECT_NE(dynamic_cast<QLineEdit*>(dlg.UrlField()), nullptr);
    // Constructing the dialog is enough to remove a history stored earlier; nothing has to be
    // opened or accepted.
    EXPECT_FALSE(opts.HasOpt("IFileOpenList"));
}

TEST_F(OpenDlgFixture, InterruptEndsALongConnectWithoutAMessage)
{
    srv.Server().SetHandler([](const CLoopbackHttpServer::Request&) {
        CLoopbackHttpServer::Response a;
        a.hold = true;
        return a;
    });
    CWorkFile wf(nullptr, true, {});
    CIFileOpenDlg dlg(wf, opts, false, 60000, false, nullptr, [&](CMessError& e) { boxes.push_back(e.GetText()); });
    std::chrono::steady_clock::time_point clicked;
    // Armed before DoOpenURL, which does not return until the wait has ended. WaitDlg is tested
    // for null first because the wait window appears only during the open.
    WhenReady([&] { return dlg.WaitDlg() && dlg.WaitDlg()->isVisible() && srv.Server().HeldCount() == 1; },
        [&] {
            clicked = std::chrono::steady_clock::now();
            dlg.WaitDlg()->InterruptButton()->click();
        });
    // An interrupted open returns 2, which sets it apart from a failure that would show a message.
    EXPECT_EQ(dlg.DoOpenURL("hvk" + srv.Url()), 2);
    // Measured from the click and not from the start, so the time taken to connect does not count.
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::milliseconds(500));
    EXPECT_TRUE(boxes.empty());
    srv.Server().ReleaseHeld();
}

} // namespace
