/*
 * Checks which parts of an imported settings tree survive the filter. The import tests build a
 * tree with wanted and unwanted entries, write it as a transfer file, read it through CExpOpt and
 * then look at what arrived in the registry store. The parameterized test skips the file and hands
 * CExpOptFilter a tree with a single option, so each case shows one rule about name, type or
 * range. Both also compare the count of dropped entries.
 */
#include "ExpOpt.h"
#include "ExpOptFilter.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OptStoreEnv.h"
#include "RegNode.h"
#include "RegValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Wraps a node as a named value, which is how a subkey is held in its parent.
std::unique_ptr<CRegValue> KeyValue(const char* name, const CRegNode& node)
{
    return std::make_unique<CRegValue>(name, node);
}

// The values come from new in Int and Str and are not deleted here; the node takes them over
// through Add.
CRegNode With(std::initializer_list<CRegValue*> values)
{
    CRegNode n;
    for (CRegValue* v : values)
        n.Add(v);
    return n;
}

CRegValue* Int(const char* name, int32_t v)
{
    return new CRegValue(name, v);
}

CRegValue* Str(const char* name, const char* v)
{
    return new CRegValue(name, v);
}

// What a transfer file could carry beside the profiles: the list of files the program
// deletes at start, installation and version records, keys with path-like names.
CRegNode PlantedTree()
{
    // The same list is hung below at four places: among the options, in the profile, at the top,
    // and at the top under a name with a parent step. Each place has to be filtered by itself.
    CRegNode attach = With({Str("<UNNAMED_VALUE>", "/home/someone/.bashrc")});
    CRegNode list;
    list.Add(KeyValue("/home/someone/.bashrc", attach));
    CRegNode version = With({Int("MajorVer", 99)});

    CRegNode options = With({Int("MinMode", 2), Int("NoSuchOption", 5), Int("ViewShowTips", 0),
        Str("PlaySpeedPlus", "0.80"), Str("FoldTempThis", "/tmp/mine")});
    options.Add(KeyValue("OpenAttachList", list));
    CRegNode choice = With({Str("WDevName", "Out"), Str("MDevName", "Mix"), Int("UseMDev", 1), Int("Extra", 1)});
    // Both subkeys have the same content, so only the name decides: "3" stays, and "x" is dropped
    // because it is not a number.
    CRegNode devices;
    devices.Add(KeyValue("3", choice));
    devices.Add(KeyValue("x", choice));

    CRegNode profile = With({Str("NameProf", "Mine"), Int("ReadProf", 0)});
    profile.Add(KeyValue("Options", options));
    profile.Add(KeyValue("WaveDevOut", devices));
    profile.Add(KeyValue("OpenAttachList", list));

    CRegNode tree = With({Int("ActiveProf", 1), Int("CommonSet", 0)});
    tree.Add(KeyValue("1", profile));
    tree.Add(KeyValue("OpenAttachList", list));
    tree.Add(KeyValue("..\\OpenAttachList", list));
    tree.Add(KeyValue("ProfVersion", version));
    return tree;
}

// Stores the low byte first: 871, which is 0x367, becomes 67 03 00 00.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void WriteTransferFile(const std::filesystem::path& path, const CRegNode& tree)
{
    // TransferBuf runs on a copy, as the tree passed in is const.
    CRegNode copy(tree);
    const int64_t s = copy.GetStreamSize();
    // The stream starts at 60: a header of 48 bytes is followed by one directory entry of 12
    // bytes, which holds the id, the size and the offset.
    std::vector<uint8_t> b(60 + size_t(s));
    std::memcpy(b.data(), "ORLTOPTSHVKP", 12);
    SetU32(b, 12, 1);
    SetU32(b, 20, 7);
    SetU32(b, 24, 80);
    SetU32(b, 28, 871);
    SetU32(b, 40, 1);
    std::memcpy(&b[48], "PROF", 4);
    SetU32(b, 52, uint32_t(s));
    SetU32(b, 56, 60);
    // ASSERT_EQ leaves only this helper, before the file is written; the calling test goes on and
    // then fails at its import.
    ASSERT_EQ(copy.TransferBuf(1, b.data() + 60, s), s);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class ExpOptFilterTest : public OptStoreEnv {
protected:
    std::filesystem::path Dir() const { return std::filesystem::path(std::getenv("HVK_CONFIG_ROOT")); }
    // A key counts as present when ReadReg returns 0 for it.
    bool Exists(const std::string& sub)
    {
        CRegNode n;
        std::string key = kProduct;
        key += '\\';
        key += sub;
        return n.ReadReg(Hkcu(), key.c_str()) == 0;
    }
};

} // namespace

TEST_F(ExpOptFilterTest, ImportTakesOnlyProfilesAndValidOptions)
{
    const auto path = Dir() / "planted.cfg";
    WriteTransferFile(path, PlantedTree());
    CMainOpt rules;
    CExpOpt imp(0, nullptr);
    imp.SetOptionRules(&rules);
    ASSERT_TRUE(imp.ReadFile(path.string(), nullptr, nullptr)) << imp.GetErr()->GetInfoText();

    CRegNode now;
    ASSERT_EQ(now.ReadReg(Hkcu(), (std::string(kProduct) + "\\Profiles").c_str()), 0u);
    for (const char* kept : {"ActiveProf", "1\\NameProf", "1\\ReadProf", "1\\Options\\MinMode",
             "1\\Options\\ViewShowTips", "1\\Options\\PlaySpeedPlus", "1\\Options\\FoldTempThis",
             "1\\WaveDevOut\\3\\WDevName", "1\\WaveDevOut\\3\\MDevName", "1\\WaveDevOut\\3\\UseMDev"})
        EXPECT_NE(now.FindPath(kept, 0), nullptr) << kept;
    for (const char* gone : {"CommonSet", "OpenAttachList", "..\\OpenAttachList", "ProfVersion", "1\\OpenAttachList",
             "1\\Options\\NoSuchOption", "1\\Options\\OpenAttachList", "1\\WaveDevOut\\3\\Extra", "1\\WaveDevOut\\x"})
        EXPECT_EQ(now.FindPath(gone, 0), nullptr) << gone;
    // One for each path in the list above: four at the top, one in the profile, two among the
    // options and two under WaveDevOut. A dropped subkey counts once, whatever it holds, so "x"
    // with its four values adds just 1.
    EXPECT_EQ(imp.DroppedOptions(), 9);
    // Nothing reached the keys beside the profiles.
    EXPECT_FALSE(Exists("OpenAttachList"));
    EXPECT_FALSE(Exists("Profiles\\..\\OpenAttachList"));
}

// No SetOptionRules call is made here, yet the same nine entries must go.
TEST_F(ExpOptFilterTest, WithoutRulesGivenTheDefaultOptionSetJudges)
{
    const auto path = Dir() / "planted.cfg";
    WriteTransferFile(path, PlantedTree());
    CExpOpt imp(0, nullptr);
    ASSERT_TRUE(imp.ReadFile(path.string(), nullptr, nullptr));
    EXPECT_EQ(imp.DroppedOptions(), 9);
    EXPECT_FALSE(Exists("OpenAttachList"));
}

// With a place given, the tree is returned unfiltered and nothing is counted as dropped, so a
// caller who takes this way has to filter it before storing it.
TEST_F(ExpOptFilterTest, ATreeHandedToTheCallerIsLeftWhole)
{
    const auto path = Dir() / "planted.cfg";
    WriteTransferFile(path, PlantedTree());
    std::unique_ptr<CRegNode> place;
    CExpOpt imp(0, nullptr);
    ASSERT_TRUE(imp.ReadFile(path.string(), &place, nullptr));
    ASSERT_NE(place, nullptr);
    EXPECT_NE(place->FindPath("OpenAttachList", 0), nullptr);
    EXPECT_EQ(imp.DroppedOptions(), 0);
}

// The value is built by a function when the case runs, because the tree it is added to takes it
// over.
struct OptionCase {
    const char* what;
    std::function<CRegValue*()> make;
    bool kept;
};

class FilterOption : public ::testing::TestWithParam<OptionCase> { };

TEST_P(FilterOption, ByTypeAndRule)
{
    const OptionCase& c = GetParam();
    CMainOpt rules;
    // Set for the two ViewShowRecLv1 cases: with this option on, the value 1 is refused there and
    // 0 is still taken.
    rules.SetOptBool("ViewShowRecLv2", 1);
    CRegNode options;
    options.Add(c.make());
    CRegNode profile;
    profile.Add(KeyValue("Options", options));
    CRegNode tree;
    tree.Add(KeyValue("0", profile));
    CExpOptFilter filter(rules);
    // Dropping an option is no failure: the check returns true in each case, and only Dropped
    // tells that something was removed.
    EXPECT_TRUE(filter.CheckImport(tree, nullptr));
    CRegValue* left = tree.FindPath("0\\Options", 0);
    ASSERT_NE(left, nullptr);
    // The Options key itself must remain even when its only value is gone, so an empty node is the
    // sign of a dropped option.
    EXPECT_EQ(left->GetNode(0)->GetFirst() != nullptr, c.kept) << c.what;
    EXPECT_EQ(filter.Dropped(), c.kept ? 0 : 1) << c.what;
}

const int32_t kThree[] = {1, 2, 3};
const char* const kTexts[] = {"a", "b"};
const uint8_t kBytes[] = {1, 2};

// Neighbouring cases differ in one point. MinMode takes 1 but not 3, and not the text "1". The
// case given twice passes the first two elements of kThree, both allowed singly, so the count is
// what refuses it. A double travels as text, so 0.20 passes, while 0.70 fails on range and the
// number 1 on type. The secret option has the same bytes as the accepted certificate and fails by
// name.
const OptionCase kOptionCases[] = {
    {"int in range", [] { return Int("MinMode", 1); }, true},
    {"int out of range", [] { return Int("MinMode", 3); }, false},
    {"int as text", [] { return Str("MinMode", "1"); }, false},
    {"int given twice", [] { return new CRegValue("MinMode", kThree, 2); }, false},
    {"name in other letter case", [] { return Int("minmode", 1); }, true},
    {"unknown name", [] { return Int("OpenAttachList", 1); }, false},
    {"member of a numbered family", [] { return new CRegValue("DocketHist03", kTexts, 2); }, true},
    {"bool refused while another option is set", [] { return Int("ViewShowRecLv1", 1); }, false},
    {"bool allowed false", [] { return Int("ViewShowRecLv1", 0); }, true},
    {"double in range", [] { return Str("PlaySpeedMinus", "0.20"); }, true},
    {"double out of range", [] { return Str("PlaySpeedMinus", "0.70"); }, false},
    {"double as number", [] { return Int("PlaySpeedMinus", 1); }, false},
    {"text list", [] { return new CRegValue("PlayLastPosLst", kTexts, 2); }, true},
    {"text list as one number", [] { return Int("PlayLastPosLst", 1); }, false},
    {"bytes", [] { return new CRegValue("SignCertManual", kBytes, 2, 0); }, true},
    {"bytes as text", [] { return Str("SignCertManual", "x"); }, false},
    {"secret option", [] { return new CRegValue("SecurPassRec", kBytes, 2, 0); }, false},
    {"a key among the options", [] { return KeyValue("MinMode", CRegNode()).release(); }, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, FilterOption, ::testing::ValuesIn(kOptionCases));
