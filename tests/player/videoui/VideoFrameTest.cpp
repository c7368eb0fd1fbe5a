/*
 * Checks the window of a video stream without any picture in it: title, menus, stored options and
 * placement. The tests build CVideoFrame objects on the fixture's CMainOpt, send them menu
 * commands or Qt events and then read back the widgets and the option values. Frames on the same
 * CMainOpt share one menu bar setting, while the status bar and stretch settings hold one bit per
 * stream. SetUp makes the QApplication, which must exist before the first frame.
 */
#include "CommandIds.h"
#include "MainOpt.h"
#include "StringTable.h"
#include "VideoFrame.h"
#include "VideoUiTestApp.h"
#include "VideoView.h"
#include "WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

class VideoFrameTest : public ::testing::Test {
protected:
    void SetUp() override { VideoUiTestApp(); }
    // gtest builds a new fixture for each test, so a frame sees the option changes made in its own
    // test through this object.
    CMainOpt opts;
};

TEST_F(VideoFrameTest, SectionAndTitle)
{
    // Stream 0 has no number in its section name and stream 5 uses its index as it is, whereas the
    // title counts from one.
    EXPECT_EQ(CVideoFrame::SectionName(0), "ListWnd\\Video");
    EXPECT_EQ(CVideoFrame::SectionName(5), "ListWnd\\Video5");
    EXPECT_EQ(CVideoFrame::TitleText(0, ""), "Video Stream 1");
    EXPECT_EQ(CVideoFrame::TitleText(2, "Player"), "Video Stream 3 - Player");
}

// The mnemonic letters of a menu's items, failing on one that two items share.
void ExpectOwnMnemonics(const QList<QAction*>& items, const char* where)
{
    std::set<QChar> keys;
    for (const QAction* a : items) {
        const qsizetype amp = a->text().indexOf('&');
        // Separators and items without an ampersand have no mnemonic and cannot clash.
        if (a->isSeparator() || amp < 0)
            continue;
        // insert reports false for a letter already in the set. Lower case makes F and f one key,
        // as they are on the keyboard. The check is not fatal, so every clash in the list is
        // reported.
        EXPECT_TRUE(keys.insert(a->text()[amp + 1].toLower()).second)
            << a->text().toStdString() << " shares its mnemonic in " << where;
    }
}

// The title and the menus follow the program's language; no two items of a menu, nor of the
// picture's popup (the items of both), share a mnemonic.
TEST_F(VideoFrameTest, TextsFollowTheProgramsLanguage)
{
    // The language is global to the program, so it is put back at the end for the tests that run
    // afterwards.
    const StrLanguage before = GetStrLanguage();
    for (StrLanguage lang : {StrLanguage::French, StrLanguage::English}) {
        SetStrLanguage(lang);
        const bool fr = lang == StrLanguage::French;
        EXPECT_EQ(CVideoFrame::TitleText(1, "Player"), fr ? "Flux vid\u00e9o 2 - Player" : "Video Stream 2 - Player");
        // Built inside the loop, after the language is set, so that its texts are made in that
        // language.
        CVideoFrame f(0, opts, nullptr, nullptr);
        const QList<QAction*> menus = f.menuBar()->actions();
        // Fatal, because both menus are indexed below.
        ASSERT_EQ(menus.size(), 2);
        EXPECT_EQ(menus[0]->text(), fr ? "&Affichage" : "&View");
        EXPECT_EQ(menus[1]->text(), "&Zoom");
        ExpectOwnMnemonics(menus, "the menu bar");
        EXPECT_EQ(f.Action(Cmd::kVideoMenuBar)->text(), fr ? "Barre de men&us" : "Men&u bar");
        EXPECT_EQ(f.Action(Cmd::kVideoStatusBar)->text(), fr ? "Barre d'\u00e9&tat" : "&Status bar");
        EXPECT_EQ(f.Action(Cmd::kVideoStretch)->text(), fr ? "&Ajuster \u00e0 la fen\u00eatre" : "&Fit in Window");
        EXPECT_EQ(f.Action(Cmd::kVideoCloseWnd)->text(), fr ? "&Fermer la fen\u00eatre" : "Close &Window");
        const QList<QAction*> view = menus[0]->menu()->actions(), zoom = menus[1]->menu()->actions();
        ExpectOwnMnemonics(view, "View");
        ExpectOwnMnemonics(zoom, "Zoom");
        // The popup shows the items of both menus together, so letters that are unique within View
        // and within Zoom may still clash here. The menu bar is a separate list: &Affichage and
        // &Ajuster can share their letter.
        ExpectOwnMnemonics(view + zoom, "the picture's popup");
    }
    SetStrLanguage(before);
}

TEST_F(VideoFrameTest, WithoutOutputZoomAndFitAreOffAndTheSizeIsForThreeTwentyByTwoForty)
{
    CVideoFrame f(1, opts, nullptr, nullptr);
    EXPECT_EQ(f.SlotId(), 4);
    EXPECT_EQ(f.defaultRect.right - f.defaultRect.left, f.CalcFrameRect(320, 240, true).width());
    for (int id = Cmd::kVideoZoomFirst; id <= Cmd::kVideoZoomLast; ++id) {
        EXPECT_FALSE(f.IsCmdEnabled(id));
        EXPECT_EQ(f.GetCmdCheck(id), 0);
    }
    EXPECT_FALSE(f.IsCmdEnabled(Cmd::kVideoStretch));
    EXPECT_TRUE(f.IsCmdEnabled(Cmd::kVideoStatusBar));
    // -1 marks a command without a check state, as opposed to 0 for one that is unchecked.
    EXPECT_EQ(f.GetCmdCheck(Cmd::kVideoCloseWnd), -1);
    EXPECT_EQ(f.Action(Cmd::kVideoPicture), nullptr) << "no Create Picture";
    EXPECT_EQ(f.minimumSize(), QSize(140, 120));
    // Called directly, so the test does not depend on when the frame itself would refresh the
    // pane.
    f.UpdateRatePane();
    EXPECT_TRUE(f.PaneText(1).isEmpty()) << "no graph running";
}

TEST_F(VideoFrameTest, MenuBarIsSharedAndRemembered)
{
    CVideoFrame a(0, opts, nullptr, nullptr), b(1, opts, nullptr, nullptr);
    ASSERT_EQ(a.GetCmdCheck(Cmd::kVideoMenuBar), 1);
    a.OnMenuCommand(Cmd::kVideoMenuBar);
    EXPECT_TRUE(a.menuBar()->isHidden());
    // The command went to the first frame only, yet the second one has to follow at once.
    EXPECT_TRUE(b.menuBar()->isHidden());
    // Masked, so other bits in the same option do not affect the result.
    EXPECT_EQ(opts.GetOptInt("ViewHideLineMenu") & CVideoFrame::kHideMenuBit, CVideoFrame::kHideMenuBit);
    // Created after the change, so it can know of the hidden bar only from the options.
    CVideoFrame later(2, opts, nullptr, nullptr);
    EXPECT_TRUE(later.menuBar()->isHidden());
    b.OnMenuCommand(Cmd::kVideoMenuBar);
    EXPECT_FALSE(a.menuBar()->isHidden());
}

TEST_F(VideoFrameTest, StatusBarAndStretchArePerStreamBits)
{
    CVideoFrame f(4, opts, nullptr, nullptr);
    EXPECT_EQ(f.GetCmdCheck(Cmd::kVideoStatusBar), 0) << "default: streams 0 to 3";
    f.OnMenuCommand(Cmd::kVideoStatusBar);
    // Bit n stands for stream n: the default 15 covers streams 0 to 3, and stream 4 adds 1 << 4 =
    // 16, giving 31.
    EXPECT_EQ(opts.GetOptInt("VideoXWndStatBar"), 15 | 16);
    f.OnMenuCommand(Cmd::kVideoStretch);
    // No stream stretches by default, so the bit of stream 4 stands alone.
    EXPECT_EQ(opts.GetOptInt("VideoXWndStretch"), 16);
}

// Sends Alt down and up with no other key in between, which is what sets a tap on Alt apart from a
// shortcut such as Alt+F.
void PressAlt(QWidget& w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
}

// A hidden menu bar can be brought back: Alt alone shows it for a moment, as in the main
// frame, and the picture's right-click menu holds its items.
TEST_F(VideoFrameTest, HiddenMenuBarComesBackWithAltAndFromThePicture)
{
    CVideoFrame f(0, opts, nullptr, nullptr);
    f.show();
    f.OnMenuCommand(Cmd::kVideoMenuBar);
    ASSERT_TRUE(f.menuBar()->isHidden());
    PressAlt(f);
    EXPECT_FALSE(f.menuBar()->isHidden()) << "Alt shows the hidden menu bar";
    PressAlt(f);
    EXPECT_TRUE(f.menuBar()->isHidden()) << "a second Alt hides it again";

    QStringList offered;
    // Queued before the click, because the popup runs its own event loop: sendEvent below returns
    // once the menu has closed, and this callback runs inside that loop.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            offered << a->text();
            // Compares pointers, as the popup holds the frame's own actions and not copies with
            // the same text.
            if (a == f.Action(Cmd::kVideoMenuBar))
                a->trigger();
        }
        // trigger() does not close the menu, and while it stays open the click below would not
        // return.
        menu->close();
    });
    const QPointF at = f.View()->rect().center();
    QMouseEvent release(QEvent::MouseButtonRelease, at, f.View()->mapToGlobal(at), Qt::RightButton, Qt::NoButton, {});
    QApplication::sendEvent(f.View(), &release);
    EXPECT_TRUE(offered.contains(f.Action(Cmd::kVideoMenuBar)->text())) << offered.join(", ").toStdString();
    EXPECT_TRUE(offered.contains(f.Action(Cmd::kVideoCloseWnd)->text()));
    EXPECT_FALSE(f.menuBar()->isHidden()) << "chosen from the picture, the menu bar is back";
    EXPECT_EQ(opts.GetOptInt("ViewHideLineMenu") & CVideoFrame::kHideMenuBit, 0);
}

// The first frame shows the picture at exactly its size, beside the main window (the screen
// has room for it there).
TEST_F(VideoFrameTest, FirstFrameShowsThePictureAtItsSizeBesideTheMainWindow)
{
    QWidget mainWnd;
    mainWnd.setGeometry(50, 100, 400, 300);
    mainWnd.show();
    // Streams no other test opens: each has no stored placement yet.
    for (const auto& [index, menuShown] : {std::pair {5, true}, std::pair {6, false}}) {
        // One stream is tried with the menu bar and one without, so the frame's height has to
        // allow for the bar in just one case. The call is made only when the setting differs.
        if (CVideoFrame::IsVideoMenuBarShown(opts) != menuShown)
            CVideoFrame::ShowVideoMenuBar(opts, menuShown);
        CVideoFrame f(index, opts, nullptr, &mainWnd);
        f.show();
        // The layout settles after show(), so the size is polled. The long message lists the
        // heights that add up to the frame.
        ASSERT_TRUE(WaitUntil([&] { return f.View()->size() == QSize(320, 240); }, 2000))
            << f.View()->width() << "x" << f.View()->height() << " menu " << menuShown << " bar "
            << f.menuBar()->height() << "/" << f.menuBar()->sizeHint().height() << " status " << f.statusBar()->height()
            << "/" << f.statusBar()->sizeHint().height() << " frame " << f.height() << " view at " << f.View()->y()
            << " status at " << f.statusBar()->y();
        // right() is the last column inside the window: at x = 50 and 400 wide without a border
        // that is 449, so the frame starts at 450 or later.
        EXPECT_GT(f.geometry().left(), mainWnd.frameGeometry().right()) << "not over the main window";
    }
}
