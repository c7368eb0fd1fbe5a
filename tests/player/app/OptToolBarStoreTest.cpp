// The toolbar layouts kept in the options: a layout that older versions kept in the
// application profile's "Toolbars" section is taken over into the options, so it is used and
// then travels with the settings; one the options already have wins.
#include "AppProfile.h"
#include "CommandIds.h"
#include "MainOpt.h"
#include "OptToolBarStore.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(OptToolBarStore, AnOlderProfileLayoutIsTakenOverAndTheOptionsWin)
{
    TempConfigRoot root;
    CAppProfile::WriteProfileString("Toolbars", "Toolbar-Tool", "3,0,1,32780");
    CMainOpt opts;
    COptToolBarStore store(opts);

    std::vector<int32_t> layout;
    ASSERT_TRUE(store.ReadArray("Toolbar-Tool", layout));
    EXPECT_EQ(layout, (std::vector<int32_t> {3, 0, 1, Cmd::kPlay}));
    EXPECT_EQ(opts.GetOptIntArray("Toolbar-Tool"), layout) << "taken over into the options";

    store.WriteArray("Toolbar-Tool", {3, 1});
    ASSERT_TRUE(store.ReadArray("Toolbar-Tool", layout));
    EXPECT_EQ(layout, (std::vector<int32_t> {3, 1})) << "the options' own layout wins";

    EXPECT_FALSE(store.ReadArray("Toolbar-Nowhere", layout));
}

} // namespace
