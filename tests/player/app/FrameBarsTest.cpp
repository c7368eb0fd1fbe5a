// The main frame's bars as a user meets them: the menu bar's context menu is the toolbar
// manager's, and what it changes is kept in the options of the active profile.
#include "ProgramTestEnv.h"

#include "MainOpt.h"
#include "MainView.h"
#include "MainViewSetup.h"
#include "ToolBarMgr.h"
#include "WaitUntil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

class FrameBarsTest : public ProgramTestEnv {
protected:
    void SetUp() override
    {
        ProgramTestEnv::SetUp();
        Start();
        ASSERT_FALSE(HasFatalFailure());
        frame->ShowFrame(true);
    }

    // Opens the menu bar's context menu and chooses its item (by the manager's item code);
    // the texts of the items offered come back.
    QStringList ChooseFromMenuBarPopup(int item)
    {
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                if (a->isSeparator())
                    continue;
                offered << a->text();
                if (a->data().toInt() == item)
                    chosen = a;
            }
            // Chosen as a user does, so that the menu reports it.
            menu->setActiveAction(chosen);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
            if (menu->isVisible())
                menu->close();
        });
        QMenuBar* bar = frame->menuBar();
        emit bar->customContextMenuRequested(QPoint(bar->width() - 4, bar->height() / 2));
        return offered;
    }
};

TEST_F(FrameBarsTest, MenuBarPopupIsTheToolbarsAndHidesTheMenuBarInTheOptions)
{
    ASSERT_EQ(frame->menuBar()->contextMenuPolicy(), Qt::CustomContextMenu);
    const QStringList offered = ChooseFromMenuBarPopup(CToolBarMgr::kItemMenuBar);
    ASSERT_EQ(offered.size(), 4) << offered.join(", ").toStdString();
    EXPECT_TRUE(offered.front().contains("Menu bar")) << offered.front().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return !frame->menuBar()->isVisible(); }, 2000));
    EXPECT_EQ(opt->GetOptInt("ViewHideLineMenu") & 1, 1);
}

// At the first start the frame is as large as its bars and its view ask; the user may widen it
// (the view's controls follow) and narrow it down to that size, while its height stays the one
// that shows the whole form.
TEST_F(FrameBarsTest, FrameStartsAtItsContentsSizeAndGrowsInWidthOnly)
{
    QCoreApplication::processEvents();
    CMainView* view = app->ViewSetup()->View();
    ASSERT_NE(view, nullptr);
    EXPECT_GE(frame->width(), frame->minimumSizeHint().width());
    EXPECT_GE(frame->width(), view->minimumSizeHint().width());
    EXPECT_EQ(frame->minimumHeight(), frame->maximumHeight());
    EXPECT_GT(frame->maximumWidth(), frame->minimumWidth());
    EXPECT_EQ(view->height(), view->Layout().ScrollHeight()) << "the whole form shows";
    const int height = frame->height(), narrowest = frame->minimumWidth(), viewWidth = view->width();
    frame->resize(frame->width() + 200, height);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->width(), viewWidth + 200);
    EXPECT_EQ(frame->height(), height);
    frame->resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->width(), narrowest);
    EXPECT_EQ(frame->height(), height);
}

TEST_F(FrameBarsTest, ToolbarLayoutIsKeptInTheOptions)
{
    ChooseFromMenuBarPopup(CToolBarMgr::kItemLock);
    const std::vector<int32_t> layout = opt->GetOptIntArray("Toolbar-Tool");
    ASSERT_GE(layout.size(), 3u);
    EXPECT_EQ(layout[1], 0) << "the unlocked bar is kept unlocked";
}

} // namespace
