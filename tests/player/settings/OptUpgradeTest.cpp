/*
 * Checks the conversion of stored settings from older versions to the current layout. A test
 * builds a settings tree in memory, then runs either Upgrade, which applies the steps later than
 * the stored version, or ApplyStep, which applies a single one, and looks at which options were
 * renamed, converted or dropped. The edition string chooses between two chains of steps with their
 * own version numbers. The registry fixture is needed for the install folder and for the user key,
 * which are read from or removed in the store.
 */
#include "AppInfo.h"
#include "MessError.h"
#include "OptStoreEnv.h"
#include "OptUpgrade.h"
#include "RegAccess.h"
#include "RegNode.h"
#include "RegValue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A settings tree with one ordinary profile and the general one, both holding the options.
struct Tree {
    CRegNode root;
    // Calls fill once for each profile with a fresh node, so both start with equal options. The
    // tree is put together from the inside out: options, profile, then the Profiles key.
    Tree(const std::function<void(CRegNode&)>& fill)
    {
        CRegNode profiles;
        for (const char* name : {"1", "999999"}) {
            CRegNode opts;
            fill(opts);
            CRegNode prof;
            prof.Add(std::make_unique<CRegValue>("Options", opts));
            profiles.Add(std::make_unique<CRegValue>(name, prof));
        }
        root.Add(std::make_unique<CRegValue>("Profiles", profiles));
    }
    // Looks the path up anew on each call and expects it to exist; "1" and "999999" are the
    // profiles built above.
    CRegNode& Opts(const char* prof = "1")
    {
        return *root.FindPath((std::string("Profiles\\") + prof + "\\Options").c_str(), 0)->GetNode(0);
    }
};

// Gives an empty list for a missing option and for one of another kind, so a single comparison
// checks presence, kind and values.
std::vector<int32_t> Ints(CRegNode& o, const char* name)
{
    std::vector<int32_t> out;
    if (CRegValue* v = o.Find(name); v && v->GetKind() == kRegKindInt)
        for (int i = 0; i < v->GetCount(); ++i)
            out.push_back(v->GetInt(i));
    return out;
}

void Num(CRegNode& o, const char* n, int32_t v)
{
    o.Add(std::make_unique<CRegValue>(n, v));
}
void Txt(CRegNode& o, const char* n, const char* v)
{
    o.Add(std::make_unique<CRegValue>(n, v));
}

// Options that show which steps ran: each is changed by one step only.
void Markers(CRegNode& o)
{
    // The numbers at the line ends are the steps that touch the option: 630 and higher belong to
    // the main chain, 200 to 310 to the second.
    Txt(o, "FoldTemp", "/tmp/old"); // 640
    Num(o, "ExpCDDAFileType", 0);   // 650, 260
    Num(o, "BookCustomClr", 7);     // 700, 280
    Num(o, "VideoDecodeDelay", 1);  // 730, 280
    Num(o, "ChnlNameUse", 1);       // 740, 300
    Num(o, "PlayStereoKoef", 1);    // 780
    Num(o, "ViewShowVideo", 1);     // 630, 210
    Num(o, "ExpPdfWmaCodecInd", 1); // 200
    Num(o, "ExpDVDBurnDrive", 1);   // 220
}

class OptUpgradeTest : public OptStoreEnv { };

TEST_F(OptUpgradeTest, MainChainFrom640RunsTheLaterStepsOnly)
{
    Tree t(Markers);
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    // 640 is the version the settings were stored with. Steps run only above it, so step 640
    // itself is left out and 650 is the first of the marked ones to run.
    EXPECT_EQ(up.Upgrade(t.root, std::string(kProduct) + "\\", 0, 640), 1);
    CRegNode& o = t.Opts();
    EXPECT_NE(o.Find("FoldTemp"), nullptr); // 640 not run
    EXPECT_EQ(Ints(o, "ExpCDDAFileType"), std::vector<int32_t> {1});
    // The value 7 moves from BookCustomClr to its new name.
    EXPECT_EQ(Ints(o, "ViewCustomClr"), std::vector<int32_t> {7});
    EXPECT_EQ(o.Find("BookCustomClr"), nullptr);
    EXPECT_EQ(o.Find("VideoDecodeDelay"), nullptr);
    EXPECT_EQ(o.Find("ChnlNameUse"), nullptr);
    EXPECT_EQ(o.Find("PlayStereoKoef"), nullptr);
    EXPECT_NE(o.Find("ViewShowVideo"), nullptr);                               // 630 not run
    EXPECT_EQ(Ints(o, "FCPedalFunc"), (std::vector<int32_t> {0, 1, 3, 4, 0})); // 780
    // Step 780 fills in the pedal functions for the ordinary profile but not for the general one.
    EXPECT_TRUE(Ints(t.Opts("999999"), "FCPedalFunc").empty());
}

TEST_F(OptUpgradeTest, TheProgramsOwnEditionChoosesTheMainChain)
{
    // The identity spells the edition in mixed case; start-up passes it as it stands.
    const std::string edition = CAppInfo().GetEditionId();
    // The chain must be found whatever the letter case, or the program's own settings would not be
    // upgraded.
    EXPECT_EQ(COptUpgrade::ChainOf(edition), 1) << edition;
    EXPECT_EQ(COptUpgrade::DebugTag(edition), "hvp");
    Tree t(Markers);
    COptUpgrade up(nullptr, edition);
    EXPECT_EQ(up.Upgrade(t.root, std::string(kProduct) + "\\", 0, 770), 1);
    EXPECT_EQ(Ints(t.Opts(), "FCPedalFunc"), (std::vector<int32_t> {0, 1, 3, 4, 0})); // 780
}

TEST_F(OptUpgradeTest, CurrentSettingsAndOtherEditionsAreLeftAlone)
{
    // 780 and 310 are past the last step of their chains, and the third edition has no chain, so
    // its low version 100 starts nothing.
    for (auto [edition, version] : {std::pair {"EDITION_HV1PE", 780}, {"EDITION_HV2PE", 310}, {"EDITION_OTHER", 100}}) {
        Tree t(Markers);
        // Upgrade changes the tree in place, so a second tree from the same options serves for
        // comparison.
        Tree same(Markers);
        COptUpgrade up(nullptr, edition);
        EXPECT_EQ(up.Upgrade(t.root, kProduct, 0, version), 1);
        EXPECT_EQ(CRegNode::Equals(&t.root, &same.root, 1), 1) << edition;
    }
}

TEST_F(OptUpgradeTest, SecondChainFrom205)
{
    Tree t(Markers);
    COptUpgrade up(nullptr, "EDITION_HV2PE");
    EXPECT_EQ(up.Upgrade(t.root, kProduct, 0, 205), 1);
    CRegNode& o = t.Opts();
    EXPECT_NE(o.Find("ExpPdfWmaCodecInd"), nullptr); // 200 not run
    EXPECT_EQ(o.Find("ViewShowVideo"), nullptr);     // 210
    EXPECT_EQ(o.Find("ExpDVDBurnDrive"), nullptr);   // 220
    EXPECT_EQ(o.Find("FoldTemp"), nullptr);          // 250
    // The old folder text is gone, and a type of 1 stands in its place.
    EXPECT_EQ(Ints(o, "FoldTempType"), std::vector<int32_t> {1});
    EXPECT_EQ(Ints(o, "ExpCDDAFileType"), std::vector<int32_t> {1}); // 260
    EXPECT_EQ(Ints(o, "ViewCustomClr"), std::vector<int32_t> {7});   // 280
    EXPECT_EQ(o.Find("ChnlNameUse"), nullptr);                       // 300
    EXPECT_NE(o.Find("PlayStereoKoef"), nullptr);                    // 310 keeps it
    EXPECT_EQ(Ints(o, "FCStopStep"), std::vector<int32_t> {2});
}

TEST_F(OptUpgradeTest, EditionVersionsMapOntoTheMainLine)
{
    // Versions of these editions are translated to the numbering of the main line before steps are
    // chosen.
    EXPECT_EQ(MapEditionVersion(300, "EDITION_MDR_QX_PE"), 450);
    // INT32_MAX lies above every step, so nothing is left to run for such settings.
    EXPECT_EQ(MapEditionVersion(451, "EDITION_MDR_QX_PE"), INT32_MAX);
    EXPECT_EQ(MapEditionVersion(100, "edition_mdr_varnel_pe"), 430);
    EXPECT_EQ(MapEditionVersion(405, "EDITION_MDR_QX_BM_PE"), 650);
    // The main edition's version passes through unchanged.
    EXPECT_EQ(MapEditionVersion(300, "EDITION_HV1PE"), 300);
}

TEST_F(OptUpgradeTest, Step440BuildsTheVisibleColumns)
{
    Tree t([](CRegNode& o) { Num(o, "BookShowTime", 0); });
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    // ApplyStep runs the given step without looking at a stored version.
    up.ApplyStep(t.root, kProduct, 0, 440);
    EXPECT_EQ(Ints(t.Opts(), "BookVisibleCol"), (std::vector<int32_t> {1, 2}));
    Tree t2([](CRegNode& o) {
        Num(o, "BookShowTime", 0);
        Num(o, "BookShowPos", 1);
    });
    up.ApplyStep(t2.root, kProduct, 0, 440);
    // Column 3 appears because BookShowPos is 1. The old option is removed once it has been turned
    // into the list.
    EXPECT_EQ(Ints(t2.Opts(), "BookVisibleCol"), (std::vector<int32_t> {1, 2, 3}));
    EXPECT_EQ(t2.Opts().Find("BookShowPos"), nullptr);
}

TEST_F(OptUpgradeTest, Step730BuildsTheDocketDefinition)
{
    // The use flags sit beside the texts they belong to. Here the judge and the defense attorney
    // are in use and the docket number is not.
    Tree t([](CRegNode& o) {
        Num(o, "NotaUseJudge", 1);
        Txt(o, "NotaIDJudge", "Judge");
        Num(o, "NotaUseDefenAtt", 1);
        Txt(o, "NotaIDDefense", "Defense attorney");
        Num(o, "NotaUseDocketNo", 0);
    });
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    up.ApplyStep(t.root, kProduct, 0, 730);
    CRegValue* xml = t.Opts().Find("DocketNota");
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->GetKind(), kRegKindStr);
    EXPECT_NE(std::string(xml->GetStr(0)).find("Defense attorney"), std::string::npos);
    // The separate options go away whether their flag was 1 or 0.
    for (const char* gone : {"NotaUseJudge", "NotaIDJudge", "NotaUseDefenAtt", "NotaUseDocketNo"})
        EXPECT_EQ(t.Opts().Find(gone), nullptr) << gone;

    // With nothing in use no definition is written, yet the old options are still removed.
    Tree none([](CRegNode& o) {
        Num(o, "NotaUseJudge", 0);
        Txt(o, "NotaIDJudge", "J");
    });
    up.ApplyStep(none.root, kProduct, 0, 730);
    EXPECT_EQ(none.Opts().Find("DocketNota"), nullptr);
    EXPECT_EQ(none.Opts().Find("NotaIDJudge"), nullptr);
}

TEST_F(OptUpgradeTest, RenameOntoAnExistingNameKeepsOneValue)
{
    // Both the old and the new name exist; the value already under the new name, 2, wins over the
    // renamed 1.
    Tree t([](CRegNode& o) {
        Num(o, "BookCustomClr", 1);
        Num(o, "ViewCustomClr", 2);
    });
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    up.ApplyStep(t.root, kProduct, 0, 700);
    int count = 0;
    // Walks the list by hand because Find returns a single value and would hide a second one of
    // the same name.
    for (RegValueLink* l = t.Opts().GetFirst(); l; l = l->next)
        count += std::string(l->value->GetName()) == "ViewCustomClr";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Ints(t.Opts(), "ViewCustomClr"), std::vector<int32_t> {2});
    EXPECT_EQ(t.Opts().Find("BookCustomClr"), nullptr);
}

TEST_F(OptUpgradeTest, Step780ConvertsFootControl)
{
    Tree t([](CRegNode& o) {
        // Step texts become whole numbers by dropping the fraction: "2.7" gives 2 and "-1.9" gives
        // -1, not -2.
        Txt(o, "FCBackStep", "2.7");
        Txt(o, "FCForwStep", "-1.9");
        // Only the pedal function 6 changes, to 3. A stored list is converted and not replaced by
        // the default that a profile without one receives.
        const int32_t f[] = {0, 6, 1, 4, 0};
        o.Add(std::make_unique<CRegValue>("FCPedalFunc", f, 5));
    });
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    up.ApplyStep(t.root, kProduct, 0, 780);
    EXPECT_EQ(Ints(t.Opts(), "FCBackStep"), std::vector<int32_t> {2});
    EXPECT_EQ(Ints(t.Opts(), "FCForwStep"), std::vector<int32_t> {-1});
    EXPECT_EQ(Ints(t.Opts(), "FCPedalFunc"), (std::vector<int32_t> {0, 3, 1, 4, 0}));
}

TEST_F(OptUpgradeTest, DebugFilesOnlyTheOldDefaultsGo)
{
    // The folder lies inside the test's own store folder, so TearDown removes it as well.
    const std::filesystem::path inst = std::filesystem::path(std::getenv("HVK_CONFIG_ROOT")) / "inst";
    std::filesystem::create_directories(inst / "Debug");
    std::ofstream(inst / "Debug/debug_sys_hvp.txt") << "x";
    std::ofstream(inst / "Debug/debug_gen_hvp.txt") << "x";
    const auto mine = std::filesystem::path(std::getenv("HVK_CONFIG_ROOT")) / "my-log.txt";
    // Stands for a log file the user chose, outside the install folder.
    std::ofstream(mine) << "keep";
    {
        // Upgrade finds the install folder through this Path value. The block ends the use of the
        // key before the upgrade starts.
        CRegAccess reg;
        ASSERT_TRUE(reg.Open(Hklm(), kProduct, KEY_WRITE));
        reg.SetStr("Path", inst.c_str());
    }
    const std::string user = mine.string();
    Tree t([&](CRegNode& o) {
        Txt(o, "DebugFile1", user.c_str());
        Num(o, "DebugStartOn2", 1);
    });
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    up.Upgrade(t.root, std::string(kProduct) + "\\", 0, 690);
    CRegNode& g = t.Opts("999999");
    EXPECT_EQ(g.Find("DebugStartOn2"), nullptr);
    EXPECT_EQ(t.Opts().Find("DebugStartOn2"), nullptr);
    // The user's file name stays in the settings and the file on disk, while the start switch is
    // dropped from both profiles.
    EXPECT_NE(g.Find("DebugFile1"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_FALSE(std::filesystem::exists(inst / "Debug/debug_sys_hvp.txt"));
    // Of the two files in the Debug folder only the debug_sys one is deleted.
    EXPECT_TRUE(std::filesystem::exists(inst / "Debug/debug_gen_hvp.txt"));
}

TEST_F(OptUpgradeTest, UnreadableInstallFolderIsNotReported)
{
    {
        CRegAccess reg;
        ASSERT_TRUE(reg.Open(Hklm(), kProduct, KEY_WRITE));
        reg.SetDword("Path", 7); // not a text: reading the folder fails
    }
    Tree t([&](CRegNode& o) { Num(o, "DebugStartOn2", 1); });
    // Cleared so that the checks at the end see only errors raised by the upgrade.
    g_MessErr.Clear();
    CMessError err;
    COptUpgrade up(&err, "EDITION_HV1PE");
    EXPECT_EQ(up.Upgrade(t.root, std::string(kProduct) + "\\", 0, 690), 1);
    // The rest of the step is still carried out when the folder cannot be read.
    EXPECT_EQ(t.Opts("999999").Find("DebugStartOn2"), nullptr);
    EXPECT_FALSE(err.IsError()) << err.GetText();
    EXPECT_FALSE(g_MessErr.IsError()) << g_MessErr.GetText();
}

TEST_F(OptUpgradeTest, UserKeyLosesTheOldFindListLayout)
{
    const std::string key = std::string(kProduct) + "\\ListWnd\\FFind";
    {
        CRegAccess reg;
        ASSERT_TRUE(reg.Open(Hkcu(), key.c_str(), KEY_WRITE));
        // Gives the key some content, so the removal is tested on a key that is not empty.
        reg.SetDword("Width", 5);
    }
    COptUpgrade up(nullptr, "EDITION_HV1PE");
    // Tests the boundary: settings at version 500 keep the key, and those at 499 lose it.
    EXPECT_EQ(up.UpgradeUserKey(std::string(kProduct) + "\\", 500), 1);
    EXPECT_EQ(CRegAccess::KeyExists(Hkcu(), key.c_str(), nullptr), 1);
    EXPECT_EQ(up.UpgradeUserKey(std::string(kProduct) + "\\", 499), 1);
    EXPECT_EQ(CRegAccess::KeyExists(Hkcu(), key.c_str(), nullptr), 0);
}

} // namespace
