// The docket fields' histories in the real option store, as New Docket saves them and the
// docket dialog reads them.
#include "DockHistOpt.h"
#include "MainOpt.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

namespace {

using DockHistOptTest = OptStoreEnv;

TEST_F(DockHistOptTest, FieldHistoriesKeepTwelveDistinctEntries)
{
    CMainOpt opts;
    ASSERT_TRUE(opts.ReadRegOpt(kProduct, Hkcu()));
    CDockHistOpt store(opts);
    CHvkDockDef def(0); // slots 0, 1, 2 and 4 keep a history, 3 and 5 do not
    CHvkDockVal v(0);
    for (int i = 0; i < 14; ++i) {
        v.m_str[0] = "CR-" + std::to_string(i);
        v.m_str[1] = i % 2 ? "Smith" : "Jones";
        v.m_str[3] = "Plaintiff " + std::to_string(i);
        def.SaveHistory(&v, &store);
    }
    ASSERT_TRUE(opts.WriteRegOpt(&g_MessErr, true));
    CMainOpt again;
    ASSERT_TRUE(again.ReadRegOpt(kProduct, Hkcu()));
    CDockHistOpt reread(again);

    CHvkDockFldPrm prms[kHvkDockSlots];
    const int n = def.GetFields(prms, nullptr, nullptr, true);
    std::vector<std::string> lists[kHvkDockSlots];
    CHvkDockDef::LoadHistory(prms, n, lists, &reread);
    ASSERT_EQ(lists[0].size(), 12u);
    EXPECT_EQ(lists[0].front(), "CR-13");
    EXPECT_EQ(lists[0].back(), "CR-2");
    EXPECT_EQ(lists[1], (std::vector<std::string> {"Smith", "Jones"})) << "equal entries are removed";
    EXPECT_TRUE(lists[3].empty());
    EXPECT_TRUE(again.GetOptStrList("DocketHist03").empty()) << "a field without history keeps no list";

    // A field that stops keeping a history drops its list.
    def.m_slots[0].nHist = 0;
    def.SaveHistory(&v, &reread);
    EXPECT_TRUE(again.GetOptStrList("DocketHist00").empty());
}

} // namespace
