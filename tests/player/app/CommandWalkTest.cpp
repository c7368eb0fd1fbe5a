// The program as a user meets it: started as hvplayer starts (the application object's start-up
// with its frame, view and services), the sample recording open, every command of the main menu
// and the toolbars chosen in turn. Each enabled one must leave something to see: a window or a
// dialog, a box, a changed setting, a changed view; what opened is closed again. A command that
// is enabled and does nothing fails.
#include "ProgramTestEnv.h"

#include "AppInfo.h"
#include "CommandTable.h"
#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "RegDefs.h"
#include "STLHelper.h"
#include "ShownTexts.h"
#include "ToolBarEx2.h"
#include "WaitUntil.h"
#include "WorkFile.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>

namespace {

// What a user could tell apart before and after a command.
struct Seen {
    std::set<QWidget*> windows;
    std::string options;
    std::string view;
    size_t boxes = 0;
    bool operator==(const Seen&) const = default;
};

void Collect(QWidget* menu, std::vector<QAction*>& out)
{
    for (QAction* a : menu->actions()) {
        if (a->menu())
            Collect(a->menu(), out);
        else if (!a->isSeparator() && a->data().toInt() > 0)
            out.push_back(a);
    }
}

class CommandWalkTest : public ProgramTestEnv {
protected:
    void SetUp() override
    {
        ::setenv("HVK_WAVE_OUT", "null", 1);
        ProgramTestEnv::SetUp();
        const std::string built = std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample-video.hvk";
        if (!std::filesystem::exists(built))
            GTEST_SKIP() << "no sample recording built";
        // A copy of its own: a recording another test holds open would open read-only here.
        sample = config.Dir() + "/court-sample-video.hvk";
        std::filesystem::copy_file(built, sample, std::filesystem::copy_options::overwrite_existing);
        Start();
        ASSERT_FALSE(HasFatalFailure());
        frame->ShowFrame(true);
        view = app->ViewSetup()->View();
        ASSERT_NE(view, nullptr);
        Reopen();
    }
    void TearDown() override
    {
        if (view)
            view->StopPlay();
        ::unsetenv("HVK_WAVE_OUT");
        ProgramTestEnv::TearDown();
    }
    void Reopen()
    {
        if (!view->WorkFile()) {
            ASSERT_GT(view->OpenLocalFile(sample, false), 0) << g_MessErr.GetText();
        }
    }

    // withPos false: while playing, the position moves by itself.
    Seen Look(bool withPos = true) const
    {
        Seen s;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                s.windows.insert(w);
        CMainOpt::DumpOptions(*opt, s.options);
        const ViewState v = view->GetViewState();
        const CWorkFile* wf = view->WorkFile();
        // The open tick tells a recording opened again from the one before.
        s.view = FormatStr("open=%d/%llu playing=%d paused=%d sec=%.3f speed=%.2f sel=%d %.3f-%.3f menu=%d bar=%d %s",
            int(v.open), wf ? (unsigned long long)wf->dwOpenTick : 0ull, int(v.playing),
            frame->GetCmdCheck(Cmd::kPause, true), withPos ? v.curSec : 0.0, v.speed, int(v.selection),
            wf ? wf->dPlaySelBgn : 0.0, wf ? wf->dPlaySelEnd : 0.0, int(frame->menuBar()->isVisible()),
            int(frame->MainBar() && frame->MainBar()->isVisible()), frame->windowTitle().toStdString().c_str());
        for (const CToolBarEx2* bar : frame->findChildren<CToolBarEx2*>()) {
            s.view += FormatStr(" [%d:", int(bar->isVisible()));
            for (QAction* a : bar->actions())
                s.view += FormatStr(" %d", a->data().toInt());
            s.view += "]";
        }
        s.boxes = ui.messages.size() + ui.errors.size();
        return s;
    }

    // Chooses the item as a user would; a dialog, popup or box it opens is seen and closed.
    // True when anything changed.
    bool Choose(QAction* a, bool withPos)
    {
        const Seen before = Look(withPos);
        bool opened = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = true;
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
                else
                    modal->close();
            }
        });
        closer.start();
        a->trigger();
        const bool changed = WaitUntil([&] { return opened || !(Look(withPos) == before); }, 10000);
        closer.stop();
        // Windows left open by the command (tool dialogs, video windows) are closed again.
        for (QWidget* w : Look().windows)
            if (!before.windows.count(w))
                w->close();
        QCoreApplication::processEvents();
        return changed;
    }

    // Every item of the menus and the toolbars the user can reach now, with its command.
    std::vector<QAction*> Items() const
    {
        std::vector<QAction*> all;
        Collect(frame->menuBar(), all);
        for (CToolBarEx2* bar : {frame->MainBar()})
            for (QAction* a : bar->actions())
                if (!a->isSeparator() && a->data().toInt() > 0)
                    all.push_back(a);
        return all;
    }

    // The same starting point for every command: the recording open, the position in its middle
    // inside a selection of its middle half (so that every move and every bound can change).
    void Normalize(bool playing)
    {
        // Thin View hides the main window: every walk starts from the full window.
        if (frame->ThinWindow())
            frame->LeaveThinView();
        Reopen();
        if (!playing) {
            const double len = view->WorkFile()->GetEndSec(true);
            view->SetSelection(len / 4, len * 3 / 4);
            view->GoToPoint(0, len / 2);
        } else if (!view->IsPlaying()) {
            view->DoCommand(Cmd::kPlay, false);
        }
        frame->UpdateCmdUI();
    }

    // Walks every enabled item once; the ids already walked are left out. The items are looked
    // up again each time: a command may rebuild a menu or a toolbar.
    void Walk(std::set<int>& walked, bool playing)
    {
        std::set<int> tried;
        for (;;) {
            Normalize(playing);
            QAction* next = nullptr;
            for (QAction* a : Items()) {
                const int cmd = a->data().toInt();
                // The program's end and the assistive view's restart are walked on their own.
                if (cmd == Cmd::kExit || cmd == Cmd::kAccMode || walked.count(cmd) || tried.count(cmd))
                    continue;
                tried.insert(cmd);
                if (frame->IsCmdEnabled(cmd)) {
                    next = a;
                    break;
                }
            }
            if (!next)
                return;
            const int cmd = next->data().toInt();
            walked.insert(cmd);
            const std::string text = next->text().toStdString();
            EXPECT_TRUE(Choose(next, !playing))
                << "command " << cmd << " (" << text << ") is enabled and nothing follows";
            if (!playing)
                view->StopPlay();
        }
    }

    std::string sample;
    CMainView* view = nullptr;
};

TEST_F(CommandWalkTest, EveryEnabledCommandDoesSomething)
{
    std::set<int> walked;
    Walk(walked, false);
    Walk(walked, true);
    view->StopPlay();
    // The walk reached the commands a user needs most.
    for (int cmd : {Cmd::kOpen, Cmd::kClose, Cmd::kPlay, Cmd::kPause, Cmd::kStop, Cmd::kProperties, Cmd::kJump,
             Cmd::kOptions, Cmd::kAbout, Cmd::kSpeech, Cmd::kAPauseSet, Cmd::kCad, Cmd::kStereoSet, Cmd::kCustomize,
             Cmd::kAlwaysTop, Cmd::kWordWrap, Cmd::kNextActFirst, Cmd::kToolItemFirst, Cmd::kInsertSymbol,
             Cmd::kNotesPane, Cmd::kOpenUrl, Cmd::kExport, Cmd::kValidate, Cmd::kExportCd, Cmd::kExportPdf,
             Cmd::kExportMp4, Cmd::kFindFiles, Cmd::kDebug})
        EXPECT_TRUE(walked.count(cmd)) << "command " << cmd << " was never enabled";
}

// Every item of the menus stands for a command of the table, and no two items of one menu share
// a mnemonic.
// Every control a screen reader reaches in the windows a transcriber works in (the main window,
// the bookmark and notes windows, the video window and the compact player) has a name: picture
// buttons are named by their tips, fields by their labels.
TEST_F(CommandWalkTest, EveryControlOfTheOpenWindowsHasAName)
{
    for (int cmd : {Cmd::kBookPane, Cmd::kNotesPane, Cmd::kVideo})
        if (frame->IsCmdEnabled(cmd) && frame->GetCmdCheck(cmd, true) != 1)
            frame->OnCommand(cmd);
    QCoreApplication::processEvents();
    auto walk = [] {
        std::set<std::string> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || qobject_cast<QMenu*>(w))
                continue;
            windows.insert(w->metaObject()->className());
            EXPECT_EQ(hvktest::NamelessControls(w), std::vector<std::string> {})
                << w->metaObject()->className() << " '" << w->windowTitle().toStdString() << "'";
        }
        return windows;
    };
    // The video window is a dock frame to the meta-object system.
    EXPECT_EQ(walk(), (std::set<std::string> {"CMainFrame", "CAppBookPane", "CNoteFrame", "CDockFrame"}));
    frame->EnterThinView();
    ASSERT_TRUE(WaitUntil([&] { return frame->ThinWindow() && frame->ThinWindow()->isVisible(); }, 5000));
    EXPECT_TRUE(walk().count(frame->ThinWindow()->metaObject()->className()));
    frame->LeaveThinView();
}

TEST_F(CommandWalkTest, MenusComeFromTheTableWithTheirOwnMnemonics)
{
    for (QAction* top : frame->menuBar()->actions()) {
        std::set<QChar> keys;
        std::vector<QMenu*> menus {top->menu()};
        for (QAction* a : top->menu()->actions()) {
            if (a->isSeparator())
                continue;
            const int cmd = a->data().toInt();
            if (!a->menu()) {
                EXPECT_NE(CCommandTable::Find(cmd), nullptr) << a->text().toStdString();
            }
            const QString text = a->text().section('\t', 0, 0);
            const qsizetype amp = text.indexOf('&');
            if (amp < 0 || amp + 1 >= text.size())
                continue;
            EXPECT_TRUE(keys.insert(text[amp + 1].toLower()).second)
                << top->text().toStdString() << ": " << text.toStdString() << " shares its mnemonic";
        }
    }
}

// The toolbar's buttons grey out and show their checks from the frame's rule pass, as the menu
// items do: with the recording open and after it closed.
TEST_F(CommandWalkTest, ToolbarButtonsTakeTheirStatesFromTheRulePass)
{
    CToolBarEx2* bar = frame->MainBar();
    ASSERT_NE(bar, nullptr);
    std::string differs;
    auto agree = [&] {
        differs.clear();
        for (QAction* a : bar->actions()) {
            const int cmd = a->isSeparator() ? 0 : a->data().toInt();
            if (cmd <= 0)
                continue;
            const int check = frame->GetCmdCheck(cmd, false);
            if (a->isEnabled() != frame->IsCmdEnabled(cmd) || (check >= 0 && a->isChecked() != (check == 1)))
                differs += FormatStr(" %d", cmd);
        }
        return differs.empty();
    };
    EXPECT_TRUE(WaitUntil(agree, 3000)) << "buttons unlike their rules:" << differs;
    QAction* exportButton = bar->ActionOf(Cmd::kExport);
    ASSERT_NE(exportButton, nullptr);
    EXPECT_TRUE(exportButton->isEnabled());
    app->ViewSetup()->CloseFile(0, 0, 1);
    EXPECT_TRUE(WaitUntil([&] { return !exportButton->isEnabled(); }, 3000)) << "no recording, no export";
    EXPECT_TRUE(WaitUntil(agree, 3000)) << "buttons unlike their rules:" << differs;
}

// SIGTERM ends the program as a close does: an edit the periodic save has not reached yet is
// saved with the recording, and the settings are written.
TEST_F(CommandWalkTest, AnEndSignalSavesTheRecordingAndTheSettings)
{
    const uint32_t id = view->WorkFile()->book.AddBookmark(8000, 0, false, "before the signal", 0);
    const bool onTop = !opt->GetOptBool("ViewAlwaysTop");
    frame->OnCommand(Cmd::kAlwaysTop);
    ASSERT_EQ(opt->GetOptBool("ViewAlwaysTop"), onTop);
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(WaitUntil([&] { return !frame->isVisible(); }, 5000));
    EXPECT_EQ(view->WorkFile(), nullptr);

    CMainOpt stored;
    ASSERT_TRUE(stored.ReadRegOpt(CAppInfo().GetRegistryRoot(), HKEY_CURRENT_USER));
    EXPECT_EQ(stored.GetOptBool("ViewAlwaysTop"), onTop);
    CWorkFile wf(nullptr);
    wf.SetOptions(opt);
    ASSERT_TRUE(wf.OpenWFile(sample, false, 0, false)) << g_MessErr.GetText();
    EXPECT_TRUE(wf.book.FindItem(id).has_value());
}

// Exit ends the program as a close does: the recording closes with the frame.
TEST_F(CommandWalkTest, ExitClosesTheRecordingAndTheFrame)
{
    QAction* exit = nullptr;
    for (QAction* a : Items())
        if (a->data().toInt() == Cmd::kExit)
            exit = a;
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    EXPECT_TRUE(WaitUntil([&] { return !frame->isVisible(); }, 3000));
    EXPECT_EQ(view->WorkFile(), nullptr);
}

} // namespace
