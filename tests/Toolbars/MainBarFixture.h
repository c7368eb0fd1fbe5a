// The main frame's toolbars registered on a manager that keeps its options in memory, the
// main toolbar and its companion created on a frame.
#pragma once
#include "CommandIds.h"
#include "MainFrameBars.h"
#include "MemoryToolBarStore.h"
#include "TempConfigRoot.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"
#include "ToolBarResources.h"
#include "ToolBarsTestApp.h"

#include <QMainWindow>
#include <gtest/gtest.h>
#include <vector>

// The main toolbar's commands by default, in their order (0 a separator).
inline const std::vector<int> kMainBarDefault = {Cmd::kOpen, Cmd::kExport, 0, Cmd::kAPauseUse, Cmd::kJump, 0,
    Cmd::kOptions, Cmd::kNotesPane, Cmd::kBookPane, 0, Cmd::kVideo, 0, Cmd::kThinView, Cmd::kFindFiles};

struct MainBarFixture : ::testing::Test {
    static constexpr const char* kNames[] = {"Main", "Bookmarks"};
    // which: 0 the main toolbar, 1 the bookmark toolbar.
    static void Register(CToolBarMgr& m, IToolBarStore& s, int which)
    {
        m.SetTables(MainFrameCmdCodes(), MainFrameDefaultLayouts(), MainFrameExcludedCmds());
        m.SetStore(&s);
        const BarRegistration& r = MainFrameBarRegistrations()[which];
        ASSERT_TRUE(m.AddBar(r.resourceId, r.barId, kNames[which], r.profile, nullptr, true, 0, 0, r.menuBarIndex,
            "Menu Bar", r.companionProfile, r.companionBarId, r.companionResourceId, 0));
    }
    void SetUpBars(bool withBookmarks)
    {
        Register(mgr, store, 0);
        if (withBookmarks)
            Register(mgr, store, 1);
        frame.addToolBar(bar);
        frame.addToolBar(companion);
        ASSERT_TRUE(mgr.CreateBar(IDR_MAINFRAME_BAR, &frame, bar, companion));
    }
    CToolBarItem* Bar() const { return mgr.GetBar(IDR_MAINFRAME_BAR); }
    // The main toolbar's commands as its window shows them.
    std::vector<int> Built() const
    {
        std::vector<int> cmds;
        for (QAction* a : bar->actions())
            cmds.push_back(a->isSeparator() ? 0 : a->data().toInt());
        return cmds;
    }
    QApplication& app = ToolBarsTestApp();
    TempConfigRoot config;
    MemoryToolBarStore store;
    CToolBarMgr mgr;
    QMainWindow frame;
    CToolBarEx2* bar = new CToolBarEx2;
    CToolBarEx2* companion = new CToolBarEx2;
};
