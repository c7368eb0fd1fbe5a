// The transcriber's windows on a real X server, with a window manager and without: the main
// window, the bookmark window, the notes window, the video window and the sound image window
// open with the sample recording, lie with their window manager's frames inside the work area,
// and none covers the main window or another's caption, menu bar and toolbar; and the main
// menu's keys, pressed on the server's keyboard, work from the focused control of each of them
// (a text field or a list does not keep Ctrl+Left or Ctrl+Home to itself). The keys do not
// depend on the screen's size: they are pressed at one size only.
#include "ProgramTestEnv.h"

#include "BookFrame.h"
#include "BookListPane.h"
#include "BookViewNote.h"
#include "CommandIds.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "NoteFrame.h"
#include "NoteView.h"
#include "STLHelper.h"
#include "SndImgFrame.h"
#include "Tarnlib/Include/UiToolkit/XOtherClient.h"
#include "Tarnlib/Include/UiToolkit/XvfbRerun.h"
#include "VideoFrame.h"
#include "VideoView.h"
#include "WaitUntil.h"
#include "WorkFile.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace {

constexpr const char* kWinLiveVar = "HVK_WINDOWS_LIVE";
constexpr const char* kWinStarted = "WINDOWS-LIVE-X-STARTED";
constexpr const char* kWinWmVar = "HVK_WINDOWS_WM";
constexpr const char* kWinKeysVar = "HVK_WINDOWS_KEYS";

// X key symbols.
namespace xk {
constexpr uint32_t kCtrl = 0xffe3, kAlt = 0xffe9, kHome = 0xff50, kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53;
constexpr uint32_t kDown = 0xff54, kEnd = 0xff57, kF5 = 0xffc2, kF6 = 0xffc3, kF7 = 0xffc4, kReturn = 0xff0d;
} // namespace xk

void SetOrUnset(const char* var, bool set)
{
    if (set)
        ::setenv(var, "1", 1);
    else
        ::unsetenv(var);
}

void RunWindowsLive(const char* screen, bool wm, bool keys)
{
    AppTestApp();
    if (wm && QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "openbox not found (scripts/install-deps installs it)";
    SetOrUnset(kWinWmVar, wm);
    SetOrUnset(kWinKeysVar, keys);
    const XvfbRun run = RerunUnderXvfb(kWinLiveVar, "TranscriberWindowsLive.*", kWinStarted, {"-screen", "0", screen});
    SetOrUnset(kWinWmVar, false);
    SetOrUnset(kWinKeysVar, false);
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    EXPECT_EQ(run.status, QProcess::NormalExit) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("FAILED")) << run.output.toStdString();
}

TEST(TranscriberWindows, UnderOpenboxAt1280x800)
{
    if (IsXvfbLiveRun(kWinLiveVar))
        GTEST_SKIP() << "this is the live run itself";
    RunWindowsLive("1280x800x24", true, true);
}

TEST(TranscriberWindows, UnderOpenboxAt1600x1000)
{
    if (IsXvfbLiveRun(kWinLiveVar))
        GTEST_SKIP() << "this is the live run itself";
    RunWindowsLive("1600x1000x24", true, false);
}

TEST(TranscriberWindows, WithoutWindowManagerAt1280x800)
{
    if (IsXvfbLiveRun(kWinLiveVar))
        GTEST_SKIP() << "this is the live run itself";
    RunWindowsLive("1280x800x24", false, true);
}

// The window manager of the live run: started before the program, running once it has marked
// the root window as managed.
class OpenboxRun {
public:
    bool Start()
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedChannels);
        m_proc.start("openbox", {"--sm-disable"});
        if (!m_proc.waitForStarted(5000))
            return false;
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
        const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(atom);
        const bool up = WaitUntil(
            [&] {
                auto* r
                    = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
                const bool set = r && xcb_get_property_value_length(r) == 4;
                free(r);
                return set;
            },
            10000);
        xcb_disconnect(c);
        return up;
    }
    ~OpenboxRun()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(3000);
    }

private:
    QProcess m_proc;
};

class TranscriberWindowsLive : public ProgramTestEnv {
public:
    void SetUp() override
    {
        if (!IsXvfbLiveRun(kWinLiveVar))
            GTEST_SKIP() << "runs on an X server started by TranscriberWindows";
        std::cout << kWinStarted << std::endl;
        if (std::getenv(kWinWmVar)) {
            ASSERT_TRUE(wm.Start()) << "openbox did not start";
        }
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ProgramTestEnv::SetUp();
        const std::string built = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample-video.hvk";
        if (!std::filesystem::exists(built))
            GTEST_SKIP() << "no sample recording built";
        sample = config.Dir() + "/court-sample-video.hvk";
        std::filesystem::copy_file(built, sample, std::filesystem::copy_options::overwrite_existing);
        Start();
        ASSERT_FALSE(HasFatalFailure());
        frame->ShowFrame(true);
        view = app->ViewSetup()->View();
        ASSERT_NE(view, nullptr);
        ASSERT_GT(view->OpenLocalFile(sample, false), 0) << g_MessErr.GetText();
        // A dialog a key opens runs modally: it is seen and closed again.
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                sawModal = true;
                d->reject();
            }
        });
        closer.start();
    }
    void TearDown() override
    {
        closer.stop();
        if (view)
            view->StopPlay();
        ::unsetenv("HVK_WAVE_OUT");
        ProgramTestEnv::TearDown();
    }

    void ShowPane(int cmd, const char* option)
    {
        if (!opt->GetOptBool(option))
            frame->OnCommand(cmd);
    }
    // Every window the user works with, shown.
    std::vector<QWidget*> ShowAll()
    {
        ShowPane(Cmd::kBookPane, "ViewShowBook");
        ShowPane(Cmd::kNotesPane, "ViewShowFNote");
        ShowPane(Cmd::kSndImgPane, "ViewShowSoundIm");
        std::vector<QWidget*> out {frame};
        for (int slot : {CBookFrame::kSlot, CNoteFrame::kSlot, CSndImgFrame::kSlot})
            if (CDockFrame* f = CDockFrame::GetDockFrame(slot))
                out.push_back(f);
        if (!Video())
            frame->OnCommand(Cmd::kVideo);
        WaitUntil([] { return Video() != nullptr; }, 5000);
        if (QWidget* v = Video())
            out.push_back(v);
        return out;
    }
    static QWidget* Video()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<CVideoFrame*>(w) && w->isVisible())
                return w;
        return nullptr;
    }
    // The window manager has framed and placed every window, and nothing moves any more.
    static void Settle(const std::vector<QWidget*>& windows)
    {
        WaitUntil(
            [&] { return std::all_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible(); }); },
            5000);
        std::vector<QRect> last;
        QElapsedTimer still;
        still.start();
        WaitUntil(
            [&] {
                std::vector<QRect> now;
                for (QWidget* w : windows)
                    now.push_back(w->frameGeometry());
                if (now != last)
                    still.restart();
                last = now;
                return still.elapsed() >= 400;
            },
            5000);
    }

    static std::string Name(const QWidget* w) { return w->windowTitle().toStdString(); }
    static std::string Text(const QRect& r)
    {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
            + std::to_string(r.height());
    }
    // What no other window may cover: all of the main window; of the others their caption,
    // menu bar and toolbars, above the view.
    QRect Guarded(QWidget* w) const
    {
        QRect r = w->frameGeometry();
        if (w == frame)
            return r;
        if (const auto* m = qobject_cast<QMainWindow*>(w); m && m->centralWidget())
            r.setBottom(m->centralWidget()->mapToGlobal(QPoint(0, 0)).y() - 1);
        return r;
    }

    CMainFrame* Frame() const { return frame; }
    // The user's view of playback.
    double Sec() const { return view->GetViewState().curSec; }
    double Speed() const { return view->GetViewState().speed; }
    double Length() const { return view->WorkFile()->GetEndSec(true); }

    // The window in front with the control's focus, as a click into it gives it.
    // The control has the focus, and its window the server's: a window manager that gives the
    // keyboard back to a window after a dialog closed may do so after the program saw its
    // window active again, and a key pressed in between goes nowhere.
    static bool FocusOn(QWidget* control, OtherClient& keyboard)
    {
        QWidget* w = control->window();
        w->raise();
        w->activateWindow();
        if (!WaitUntil([&] { return QApplication::activeWindow() == w; }, 10000))
            return false;
        control->setFocus(Qt::MouseFocusReason);
        return WaitUntil([&] { return QApplication::focusWidget() == control; }, 10000)
            && WaitUntil([&] { return keyboard.InputFocus() == uint32_t(w->winId()); }, 10000);
    }

    std::string sample;
    CMainView* view = nullptr;
    OpenboxRun wm;
    QTimer closer;
    bool sawModal = false;
};

// A key of the main menu: where playback stands before, the key, and what the user sees after.
struct WindowKeyCase {
    const char* name;
    bool playing;
    std::vector<uint32_t> keys;
    std::function<bool(TranscriberWindowsLive&, double before)> done;
};

TEST_F(TranscriberWindowsLive, KeysWorkFromEveryWindowAndWindowsDoNotCoverEachOther)
{
    const std::vector<QWidget*> windows = ShowAll();
    Settle(windows);
    for (QWidget* w : windows)
        std::cout << Name(w) << ": " << Text(w->frameGeometry()) << std::endl;
    // A picture of the screen for a person to look at.
    if (const char* shot = std::getenv("HVK_WINDOWS_SHOT"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    ASSERT_EQ(windows.size(), 5u) << "main, bookmarks, notes, sound image and video windows";

    // ---- placement: with the window manager's frames, every window inside the work area,
    // nothing over the main window (its menus, toolbar, controls and meters fill it), and no
    // window over another's caption, menu bar and toolbar.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (QWidget* w : windows) {
        const QRect f = w->frameGeometry();
        EXPECT_TRUE(area.contains(f)) << Name(w) << " at " << Text(f) << " leaves the work area " << Text(area);
    }
    for (QWidget* a : windows)
        for (QWidget* b : windows) {
            const QRect both = a == b ? QRect() : a->frameGeometry() & Guarded(b);
            EXPECT_TRUE(both.isEmpty()) << Name(a) << " at " << Text(a->frameGeometry()) << " covers " << Text(both)
                                        << " of the head of " << Name(b) << " at " << Text(b->frameGeometry());
        }
    // The video window at 200 % (it opens at 100 %) shows the picture at that size and still
    // lies, frame and all, inside the work area.
    auto* video = static_cast<CVideoFrame*>(windows[4]);
    const QSize picture = video->View()->size();
    ASSERT_TRUE(video->IsCmdEnabled(Cmd::kVideoZoomLast));
    video->OnMenuCommand(Cmd::kVideoZoomLast);
    Settle({video});
    EXPECT_EQ(video->View()->width(), 2 * picture.width());
    EXPECT_EQ(video->View()->height(), 2 * picture.height());
    EXPECT_TRUE(area.contains(video->frameGeometry()))
        << "zoomed, " << Name(video) << " at " << Text(video->frameGeometry()) << " leaves the work area";
    if (!std::getenv(kWinKeysVar))
        return;

    // ---- keys from the focused control of every window
    auto* book = static_cast<CBookFrame*>(CDockFrame::GetDockFrame(CBookFrame::kSlot));
    auto* notes = static_cast<CNoteFrame*>(CDockFrame::GetDockFrame(CNoteFrame::kSlot));
    ASSERT_TRUE(book && notes);
    // The new bookmark gives the note pane a text to type into.
    book->OnBookCommand(Cmd::kNewBookmark);
    QComboBox* step = view->findChild<QComboBox*>("ctrl1011");
    ASSERT_NE(step, nullptr);
    const std::vector<std::pair<const char*, QWidget*>> controls
        = {{"main window", frame->focusWidget()}, {"step list", step}, {"bookmark list", book->List()},
            {"bookmark note", book->Note()->findChild<QPlainTextEdit*>()}, {"file notes", notes->View()->Edit()},
            {"sound image", windows[3]->focusWidget() ? windows[3]->focusWidget() : windows[3]},
            {"video window", windows[4]->focusWidget() ? windows[4]->focusWidget() : windows[4]}};

    using T = TranscriberWindowsLive;
    using namespace xk;
    const std::vector<WindowKeyCase> cases = {
        {"F5", false, {kF5}, [](T& t, double) { return t.view->IsPlaying(); }},
        {"Ctrl+Right", false, {kCtrl, kRight}, [](T& t, double b) { return t.Sec() > b + 0.5; }},
        {"Ctrl+Left", false, {kCtrl, kLeft}, [](T& t, double b) { return t.Sec() < b - 0.5; }},
        {"Ctrl+Home", false, {kCtrl, kHome}, [](T& t, double) { return t.Sec() < 0.01; }},
        {"Ctrl+End", false, {kCtrl, kEnd}, [](T& t, double) { return t.Sec() > t.Length() - 0.6; }},
        {"Ctrl+Up", true, {kCtrl, kUp}, [](T& t, double) { return t.Speed() > 1.001; }},
        {"Ctrl+Down", true, {kCtrl, kDown}, [](T& t, double) { return t.Speed() < 0.999; }},
        {"F6", true, {kF6}, [](T& t, double) { return t.Frame()->GetCmdCheck(Cmd::kPause, true) == 1; }},
        {"F7", true, {kF7}, [](T& t, double) { return !t.view->IsPlaying(); }},
        {"Ctrl+O", false, {kCtrl, 'o'}, [](T& t, double) { return t.sawModal; }},
        {"Alt+Enter", false, {kAlt, kReturn}, [](T& t, double) { return t.sawModal; }},
    };
    OtherClient keyboard;
    for (const auto& [where, control] : controls) {
        ASSERT_NE(control, nullptr) << where;
        for (const WindowKeyCase& c : cases) {
            view->StopPlay();
            view->GoToPoint(0, Length() / 2);
            if (c.playing) {
                view->DoCommand(Cmd::kPlay, false);
                ASSERT_TRUE(WaitUntil([&] { return view->IsPlaying(); }, 10000));
            }
            frame->UpdateCmdUI();
            ASSERT_TRUE(FocusOn(control, keyboard)) << where << ": the window did not take the focus";
            const double before = Sec();
            sawModal = false;
            keyboard.Press(c.keys);
            EXPECT_TRUE(WaitUntil([&] { return c.done(*this, before); }, 10000)) << c.name << " from the " << where;
        }
    }
    view->StopPlay();
}

} // namespace
