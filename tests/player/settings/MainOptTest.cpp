/*
 * Checks the rules CMainOpt applies when an option is read: range checks, defaults, links between
 * options and the shape of arrays, fonts and paths. Most tests put raw values straight into the
 * active profile and then call a getter, so a bad value meets the reading rules without passing a
 * setter first. Later tests cover typed access, recent lists, use from several threads, and
 * command line values, which sit in a tree of their own and show through the same getters. The
 * device list is shared by the whole process, so the test that replaces it also resets it.
 */
#include "MainOpt.h"
#include "RegNode.h"
#include "RegValue.h"
#include "WaveDevList.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>
#include <optional>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// An option set that is never loaded: values are put straight into its active profile, the
// way a load would leave them.
class Opts : public CMainOpt {
public:
    void PutInt(const char* n, int32_t v) { Put(std::make_unique<CRegValue>(n, v)); }
    void PutText(const char* n, const char* t) { Put(std::make_unique<CRegValue>(n, t)); }
    void PutInts(const char* n, std::vector<int32_t> v)
    {
        Put(std::make_unique<CRegValue>(n, v.data(), static_cast<int32_t>(v.size())));
    }
    // Going around the setters lets a test store a value of the wrong kind, size or range. The
    // lock covers both the key lookup and the add, because the key belongs to the shared option
    // tree. Putting a name again makes the later value the one that is read.
    void Put(std::unique_ptr<CRegValue> v)
    {
        std::lock_guard<std::recursive_mutex> g(Lock());
        GetProfKey("Options")->Add(std::move(v));
    }
};

struct IntCase {
    const char* name;
    // An empty optional and a stored 0 are different cases: PlayChnls stored as 0 reads as -1,
    // while Debug1HideProtLen stored as 0 stays 0.
    std::optional<int32_t> stored; // nothing: the option is missing
    int32_t expected;
};

class IntRules : public ::testing::TestWithParam<IntCase> { };

// A fresh option set for each row keeps one stored value from touching the next, since some
// options change how others are read.
TEST_P(IntRules, StoredValueOrDefault)
{
    const IntCase& c = GetParam();
    Opts o;
    if (c.stored)
        o.PutInt(c.name, *c.stored);
    EXPECT_EQ(o.GetOptInt(c.name), c.expected);
}

// Rows mostly come in pairs around a limit. A value outside its range gives the default and is not
// clamped: LmtrCTreshGate accepts -96, but -97 reads as -42. Some ranges have a gap:
// Strm2ReadInterval takes 0 and refuses 999. ExpPdfBM reads 7 when missing but 5 when 1 is stored,
// so those two cases must stay apart. A name without a rule, such as NoSuchOption, returns what is
// stored, or 0.
INSTANTIATE_TEST_SUITE_P(Table, IntRules,
    ::testing::Values(IntCase {"PlayLevel", 70000, 40960}, IntCase {"PlayLevel", 65535, 65535},
        IntCase {"PlayLevel", std::nullopt, 40960}, IntCase {"PlayChnls", 0, -1}, IntCase {"PlayChnls", 5, 5},
        IntCase {"LmtrCTreshGate", -97, -42}, IntCase {"LmtrCTreshGate", -96, -96}, IntCase {"FCNumbPedal", 4, 3},
        IntCase {"FCNumbPedal", 2, 2}, IntCase {"ViewRecentFilesLen", 9, 60}, IntCase {"ToneLevel", -13, 0},
        IntCase {"ToneLevel", -12, -12}, IntCase {"ExpWavFType", 2, 1}, IntCase {"ExpWavFType", 64, 64},
        IntCase {"Debug1HideProtLen", 50, 10000}, IntCase {"Debug1HideProtLen", 0, 0},
        IntCase {"Debug1HideProtLen", 30001, 10000}, IntCase {"Strm2ReadInterval", 999, 6000},
        IntCase {"Strm2ReadInterval", 0, 0}, IntCase {"Strm2ReadInterval", 300000, 300000},
        IntCase {"EjectLockTimeout", 99, 10000}, IntCase {"PrintDefColWidth", 4, 30}, IntCase {"FCTimeScan", 9, 50},
        IntCase {"FCTimeScan", 2000000, 2000000}, IntCase {"ExpCDDAMax", 5000, 300}, IntCase {"ExpCDDAMax", 59, 300},
        IntCase {"ExpPdfBM", std::nullopt, 7}, IntCase {"ExpPdfBM", 1, 5},
        IntCase {"BookCurrClr", std::nullopt, 0xD8FFD8}, IntCase {"NoSuchOption", 17, 17},
        IntCase {"NoSuchOption", std::nullopt, 0}, IntCase {"FAnalyzFpsPart", 0, 30},
        IntCase {"FAnalyzFpsPart", 1, 1}));

struct DoubleCase {
    const char* name;
    // Doubles are stored as text; a null pointer here means that the option is missing.
    const char* stored;
    double expected;
};

class DoubleRules : public ::testing::TestWithParam<DoubleCase> { };

TEST_P(DoubleRules, StoredTextOrDefault)
{
    const DoubleCase& c = GetParam();
    Opts o;
    if (c.stored)
        o.PutText(c.name, c.stored);
    EXPECT_DOUBLE_EQ(o.GetOptDouble(c.name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DoubleRules,
    ::testing::Values(DoubleCase {"PlaySpeedMinus", "0.6", 0.1}, DoubleCase {"PlaySpeedMinus", "0.50", 0.5},
        DoubleCase {"PlaySpeedPlus", "0.001", 0.5}, DoubleCase {"FCBackSpeed", "3.5", 1.5},
        DoubleCase {"FCBackSpeed", "3.00", 3.0}, DoubleCase {"PlayAPausePlay", nullptr, 15.0},
        DoubleCase {"PlayAPausePlay", "0.99", 15.0}, DoubleCase {"ViewStepValue", "1e6", 1e6},
        DoubleCase {"PlayStepBackSize", " 7.25", 7.25}));

TEST(MainOptRules, BoolDefaultsAndStoredNumbers)
{
    Opts o;
    EXPECT_TRUE(o.GetOptBool("SecurEnab"));
    EXPECT_TRUE(o.GetOptBool("LowCutUse"));
    EXPECT_FALSE(o.GetOptBool("FCEnable"));
    // Any stored number other than 0 counts as true, not just 1.
    o.PutInt("FCEnable", 7);
    EXPECT_TRUE(o.GetOptBool("FCEnable"));
    o.PutText("LowCutUse", "0"); // a text is not a number: the default
    EXPECT_TRUE(o.GetOptBool("LowCutUse"));
    // An integer option read as a boolean follows its default.
    EXPECT_TRUE(o.GetOptBool("SignTimeOutside"));
}

TEST(MainOptRules, ExclusivePairsReadAtMostOneTrue)
{
    Opts o;
    o.PutInt("SULoadThis", 1);
    o.PutInt("SULoadLast", 1);
    // Both are stored as 1, and SULoadLast wins. The loser is masked when it is read and not
    // overwritten, so its stored 1 shows again once SULoadLast is 0.
    EXPECT_FALSE(o.GetOptBool("SULoadThis"));
    EXPECT_TRUE(o.GetOptBool("SULoadLast"));
    o.PutInt("SULoadLast", 0);
    EXPECT_TRUE(o.GetOptBool("SULoadThis"));

    o.PutInt("ViewShowRecLv1", 1); // "ViewShowRecLv2" defaults to true
    // A default masks the partner just as a stored value does: nothing is stored for
    // ViewShowRecLv2 at this point.
    EXPECT_FALSE(o.GetOptBool("ViewShowRecLv1"));
    o.PutInt("ViewShowRecLv2", 0);
    EXPECT_TRUE(o.GetOptBool("ViewShowRecLv1"));
}

TEST(MainOptRules, CdLimitFollowsItsMaximum)
{
    Opts o;
    o.PutInt("ExpCDDAMax", 5000);
    EXPECT_EQ(o.GetOptInt("ExpCDDAMax"), 300);
    o.PutInt("ExpCDDALimitMax", 6000);
    // The 5000 stored earlier was never changed. It is checked against the limit at each read, so
    // raising ExpCDDALimitMax to 6000 makes the same stored value valid.
    EXPECT_EQ(o.GetOptInt("ExpCDDAMax"), 5000);
}

TEST(MainOptRules, ExportBookmarkBitsFollowTheNotesSwitch)
{
    Opts o;
    o.PutInt("ExpWavBM", 3);
    o.PutInt("ExpWavNotesEnab", 0);
    // The two low bits follow the notes switch and bits 4 and 8 are set in both results. A stored
    // 3 thus reads as 12 with notes off, and as 3 + 12 = 15 with notes on.
    EXPECT_EQ(o.GetOptInt("ExpWavBM"), 12);
    // ExpWavFNote is not stored anywhere in this test; its answer comes from the same switch.
    EXPECT_FALSE(o.GetOptBool("ExpWavFNote"));
    o.PutInt("ExpWavNotesEnab", 1);
    EXPECT_EQ(o.GetOptInt("ExpWavBM"), 15);
    EXPECT_TRUE(o.GetOptBool("ExpWavFNote"));
}

TEST(MainOptRules, BookmarkTextMaskIsComputedFromTheBookmarkWindow)
{
    Opts o;
    EXPECT_EQ(o.GetOptInt("CopyTxtBM"), 1 | 4 | 8 | 64); // columns 0, 1, 2 and auto bookmarks
    o.PutInt("BookShowPriv", 1);
    o.PutInt("ViewShowAuto", 0);
    o.PutInts("BookVisibleCol", {0, 3});
    o.PutInt("BookShowDate", 1);
    // 27 is 1 + 2 + 8 + 16. Compared with the 77 above, bits 4 and 64 have gone and bits 2 and 16
    // have come, purely from the four window options just set.
    EXPECT_EQ(o.GetOptInt("CopyTxtBM"), 27);
    EXPECT_EQ(o.GetOptInt("PrintTxtBM"), 27);
    o.PutInt("PrintTxtBM", 128); // out of range: the computed default
    EXPECT_EQ(o.GetOptInt("PrintTxtBM"), 27);
    // 127 is the largest mask accepted, as 128 was refused above. A valid stored mask is returned
    // as it is, without mixing in the computed one.
    o.PutInt("PrintTxtBM", 127);
    EXPECT_EQ(o.GetOptInt("PrintTxtBM"), 127);
}

TEST(MainOptRules, IntegerArraysNeedTheirShape)
{
    Opts o;
    std::vector<int32_t> levels = o.GetOptIntArray("PlayChLevPlaying");
    EXPECT_EQ(levels, std::vector<int32_t>(32, 100));
    // One entry short of 32 makes the whole array invalid; the 31 good values are not padded out.
    o.PutInts("PlayChLevPlaying", std::vector<int32_t>(31, 200));
    EXPECT_EQ(o.GetOptIntArray("PlayChLevPlaying"), std::vector<int32_t>(32, 100));
    std::vector<int32_t> stored(32, 200);
    o.PutInts("PlayChLevPlaying", stored);
    EXPECT_EQ(o.GetOptIntArray("PlayChLevPlaying"), stored);
    // A single bad entry also discards the array. The other 31 channels fall back to 100 as well,
    // so a caller gets either the stored set or the default set.
    stored[7] = 5;
    o.PutInts("PlayChLevPlaying", stored);
    EXPECT_EQ(o.GetOptIntArray("PlayChLevPlaying"), std::vector<int32_t>(32, 100));

    // A bad column list is replaced and not repaired: {4, 5} is not cut down to {4}, it gives the
    // default three columns.
    o.PutInts("BookVisibleCol", {0, 1, 2, 3, 4, 0});
    EXPECT_EQ(o.GetOptIntArray("BookVisibleCol"), (std::vector<int32_t> {0, 1, 2}));
    o.PutInts("BookVisibleCol", {4, 5});
    EXPECT_EQ(o.GetOptIntArray("BookVisibleCol"), (std::vector<int32_t> {0, 1, 2}));
    o.PutInts("ToneBandsVal", {100, 200});
    EXPECT_EQ(o.GetOptIntArray("ToneBandsVal"), (std::vector<int32_t> {750, 1500, 3000}));
    EXPECT_EQ(o.GetOptIntArray("ViewCustomClr").size(), 16u);
}

TEST(MainOptRules, PedalFunctionDefaultHasFiveEntries)
{
    Opts o;
    int32_t buf[8];
    // The fill pattern marks untouched slots. The buffer has room for eight, yet just five are
    // written, so the sixth must still hold the pattern.
    std::fill(std::begin(buf), std::end(buf), 0x5A5A5A5A);
    // A null buffer with size 0 asks for the count alone, which lets a caller size its buffer
    // first.
    EXPECT_EQ(o.GetOptIntArray("FCPedalFunc", nullptr, 0), 5);
    EXPECT_EQ(o.GetOptIntArray("FCPedalFunc", buf, 8), 5);
    EXPECT_EQ(std::vector<int32_t>(buf, buf + 6), (std::vector<int32_t> {0, 1, 6, 4, 0, 0x5A5A5A5A}));
}

TEST(MainOptRules, SizeQueriesAndFixedCounts)
{
    Opts o;
    o.PutInts("JumpTimeItemData", std::vector<int32_t>(32, 3));
    EXPECT_EQ(o.GetOptIntArray("JumpTimeItemData", nullptr, 0), 32);
    int32_t ten[10] = {};
    // A buffer that is too small gets the first ten of the 32 entries, and the return value is the
    // number copied, not the number stored.
    EXPECT_EQ(o.GetOptIntArray("JumpTimeItemData", ten, 10), 10);
    EXPECT_EQ(ten[9], 3);

    int32_t cols[3] = {7, 7, 7};
    o.PutInts("BookListCol", {10, 20, 30, 40});
    // Unlike the plain getter, this one wants an exact count and does not hand out the first three
    // of four.
    o.GetOptIntArrayFix("BookListCol", cols, 3); // four stored, three asked: the default
    EXPECT_EQ(std::vector<int32_t>(cols, cols + 3), (std::vector<int32_t> {-1, -1, -1}));
    int32_t four[4] = {};
    o.GetOptIntArrayFix("BookListCol", four, 4);
    EXPECT_EQ(four[3], 40);
    int32_t web[2] = {5, 5};
    o.GetOptIntArrayFix("FWebListColFile", web, 2);
    // Nothing is stored and the plain getter reports a length of 0, yet the fixed getter still
    // overwrites both slots with -1, so the caller's 5s do not survive.
    EXPECT_EQ(web[1], -1);
    EXPECT_EQ(o.GetOptIntArray("FWebListColFile", nullptr, 0), 0);
}

TEST(MainOptRules, FontsAndDateBlocks)
{
    Opts o;
    uint8_t small[59];
    std::memset(small, 0xEE, sizeof small);
    // A font block is copied whole or not at all: 59 bytes is one short, so 0 comes back and the
    // buffer keeps its 0xEE.
    EXPECT_EQ(o.GetOptBin("PrintLogFont", small, 59), 0);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_EQ(o.GetOptBin("PrintLogFont", nullptr, 0), 60);
    const std::vector<uint8_t> bytes = o.GetOptBin("PrintLogFont");
    ASSERT_EQ(bytes.size(), 60u);
    const LOGFONT f = CMainOpt::LogFontFromBytes(bytes.data());
    EXPECT_EQ(f.lfHeight, -13);
    EXPECT_EQ(f.lfWeight, 400);
    EXPECT_EQ(f.lfCharSet, 1);
    EXPECT_STREQ(f.lfFaceName, "Courier New");

    // A face name that fills its field without an end is no font.
    std::vector<uint8_t> bad = bytes;
    // The face name takes the last 32 of the 60 bytes, from offset 28. Filling all of them with
    // 'A' leaves no terminating zero, and the default font is returned in place of the block.
    std::fill(bad.begin() + 28, bad.end(), 'A');
    o.Put(std::make_unique<CRegValue>("PrintLogFont", bad.data(), 60, 0));
    EXPECT_EQ(o.GetOptBin("PrintLogFont"), bytes);

    const uint8_t date8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A date block must have exactly eight bytes. There is no default to fall back on, so seven
    // bytes read as empty.
    o.Put(std::make_unique<CRegValue>("JumpTimeLastDate", date8, 7, 0));
    EXPECT_TRUE(o.GetOptBin("JumpTimeLastDate").empty());
    o.Put(std::make_unique<CRegValue>("JumpTimeLastDate", date8, 8, 0));
    EXPECT_EQ(o.GetOptBin("JumpTimeLastDate").size(), 8u);
}

TEST(MainOptRules, FolderTextsEndWithASeparator)
{
    Opts o;
    o.PutText("FoldLastExp", "/home/clerk/exports");
    EXPECT_EQ(o.GetOptStr("FoldLastExp"), "/home/clerk/exports/");
    o.PutText("FoldLastExp", "/home/clerk/exports/");
    EXPECT_EQ(o.GetOptStr("FoldLastExp"), "/home/clerk/exports/");
    o.PutText("FoldLastExp", "C:\\A"); // imported from a Windows installation
    EXPECT_EQ(o.GetOptStr("FoldLastExp"), "C:\\A\\");
    // This text has PATH_MAX - 1 characters. The separator would bring it to PATH_MAX and leave no
    // room for the terminating zero, so the result is empty and not a path without its separator.
    o.PutText("FoldLastExp", std::string(PATH_MAX - 1, 'a').c_str());
    EXPECT_EQ(o.GetOptStr("FoldLastExp"), "");
    o.PutText("FoldTempThis", "/tmp/x"); // not a folder that gets a separator
    EXPECT_EQ(o.GetOptStr("FoldTempThis"), "/tmp/x");
    // Spaces and tabs are trimmed at both ends for this option.
    o.PutText("ExpPdfWmvPrefix", "  pre \t");
    EXPECT_EQ(o.GetOptStr("ExpPdfWmvPrefix"), "pre");
}

TEST(MainOptRules, ComputedTextDefaults)
{
    Opts o;
    const std::string debug = o.GetOptStr("DebugFile1");
    const std::string tail = "/Debug/debug_gen_";
    // The front of the path depends on the machine, so the test looks just for the folder, the
    // start of the file name and its ending.
    EXPECT_NE(debug.find(tail), std::string::npos) << debug;
    EXPECT_EQ(debug.substr(debug.size() - 4), ".txt");
    EXPECT_NE(o.GetOptStr("DebugFile0").find("/Debug/debug_sys_"), std::string::npos);
    const std::string docs = o.DefOptStr("FoldLastUse");
    // DefOptStr gives the bare default, while GetOptStr adds the separator. An empty default stays
    // empty, as a lone "/" would mean the root folder.
    EXPECT_EQ(o.GetOptStr("FoldLastUse"), docs.empty() ? "" : docs + "/");
    EXPECT_EQ(o.GetOptStr("ViewCustToolbar"), "Tool");
    EXPECT_EQ(o.GetOptStr("DocketNota"), "");
}

// A fixed pair of devices makes the result independent of the sound hardware on the machine that
// runs the tests.
class FixedDevices : public IWaveDevList {
public:
    std::vector<WaveDevInfo> OutputDevices() const override
    {
        return {{"alsa:hw:0,0", "Built-in Audio"}, {"alsa:hw:1,0", "USB Headset"}};
    }
};

TEST(MainOptRules, PlaybackDeviceMustBePresent)
{
    SetWaveDevList(std::make_shared<FixedDevices>());
    Opts o;
    EXPECT_EQ(o.GetOptStr("PlayDev"), "(system default)");
    o.PutText("PlayDev", "ALSA:hw:1");
    // The stored text may be a shortened id in another case: "ALSA:hw:1" fits the start of
    // "alsa:hw:1,0" and not "alsa:hw:0,0". The full id of the device found is returned.
    EXPECT_EQ(o.GetOptStr("PlayDev"), "alsa:hw:1,0");
    o.PutText("PlayDev", "USB Headset (2)");
    // A device name works too, even with a " (2)" after it, and is turned into the id.
    EXPECT_EQ(o.GetOptStr("PlayDev"), "alsa:hw:1,0");
    // A device that is gone is refused; the system's default device plays.
    o.PutText("PlayDev", "alsa:hw:5,0");
    EXPECT_EQ(o.GetOptStr("PlayDev"), "(system default)");
    // The list outlives this test, so the fake must be taken out. Without a list, the id that was
    // found before now gives the default too.
    SetWaveDevList(nullptr);
    o.PutText("PlayDev", "alsa:hw:1,0");
    EXPECT_EQ(o.GetOptStr("PlayDev"), "(system default)");
}

TEST(MainOptRules, ValueTextsOfBitSets)
{
    Opts o;
    EXPECT_EQ(o.GetOptValueText("PlayChnls", -1), "all");
    EXPECT_EQ(o.GetOptValueText("PlayChnls", 0), "0b0");
    // The option name is matched without regard to case. 6 is 4 + 2, so it is written as 0b110,
    // without leading zeros.
    EXPECT_EQ(o.GetOptValueText("playchnls", 6), "0b110");
    EXPECT_EQ(o.GetOptValueText("MinMode", 1), "");
}

TEST(MainOptRules, AnnotationOfDumpLines)
{
    Opts o;
    std::string dump = "  \"MinMode\" = 2\r\n  \"VideoRenderer\" = 3\r\n  \"ExpWavFType\" = 32 (0x20)\r\n"
                       "  \"MinModeX\" = 1\r\n  \"MinMode\" str = \"x\"\r\n";
    o.AnnotateDump(dump);
    // The text goes before the line end, after any hex form already there. A listed option whose
    // value has no text gets empty brackets, as VideoRenderer = 3 does. The whole name must match,
    // so MinModeX stays as it was, and so does the line that holds a string.
    EXPECT_EQ(dump,
        "  \"MinMode\" = 2 (thin)\r\n  \"VideoRenderer\" = 3 ()\r\n"
        "  \"ExpWavFType\" = 32 (0x20) (hvk)\r\n  \"MinModeX\" = 1\r\n  \"MinMode\" str = \"x\"\r\n");
}

// Typed access of the plain store, names and doubles.

TEST(OptAccess, KindsMustMatchTheGetter)
{
    Opts o;
    o.PutText("PlayLevel", "5");
    // A text is not converted, even when it looks like a number: "5" gives the default 40960 and
    // not 5.
    EXPECT_EQ(o.GetOptInt("PlayLevel"), 40960);
    o.PutInt("ViewCustToolbar", 5);
    EXPECT_EQ(o.GetOptStr("ViewCustToolbar"), "Tool");
}

TEST(OptAccess, DoublesKeepTwoDecimals)
{
    Opts o;
    o.SetOptDouble("ViewStepValue", 1.006);
    // Rounding happens when the value is set: 1.006 is stored as the text "1.01", so the third
    // decimal is lost for later reads.
    EXPECT_DOUBLE_EQ(o.GetOptDouble("ViewStepValue"), 1.01);
    {
        // FindOpt returns a pointer into the option tree, so the lock is held for as long as that
        // pointer is used.
        std::lock_guard<std::recursive_mutex> g(o.Lock());
        CRegValue* v = o.FindOpt("ViewStepValue");
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v->GetStr(0), "1.01");
    }
    EXPECT_EQ(COptProf::FormatDouble(-0.5), "-0.50");
    // Parsing takes a leading plus and stops at the first character that does not belong to the
    // number; a text with no number at all gives 0.
    EXPECT_DOUBLE_EQ(COptProf::ParseDouble("+2.5x"), 2.5);
    EXPECT_DOUBLE_EQ(COptProf::ParseDouble("abc"), 0.0);
}

// A locale whose decimal separator is a comma must write and read what others wrote.
TEST(OptAccess, DoublesIgnoreTheLocale)
{
    CDecimalCommaLocale french;
    if (!french.IsSet())
        GTEST_SKIP() << "no French locale on this machine";
    // This proves that the comma is in force; without it the checks below could pass and show
    // nothing.
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    Opts o;
    o.SetOptDouble("PlayAPausePlay", 12.5);
    EXPECT_DOUBLE_EQ(o.GetOptDouble("PlayAPausePlay"), 12.5);
    o.PutText("PlayAPauseSize", "7.25"); // written by another instance
    EXPECT_DOUBLE_EQ(o.GetOptDouble("PlayAPauseSize"), 7.25);
    EXPECT_EQ(COptProf::FormatDouble(12.5), "12.50");
}

TEST(OptAccess, EmptyNamesAndRemoval)
{
    Opts o;
    // Setting under an empty or null name does nothing, so the reads that follow still find no
    // value.
    o.SetOptInt("", 5);
    o.SetOptInt(nullptr, 5);
    EXPECT_EQ(o.GetOptInt(""), 0);
    EXPECT_FALSE(o.HasOpt(""));
    // The unnamed value of the general profile's options is found under the empty name.
    {
        std::lock_guard<std::recursive_mutex> g(o.Lock());
        o.GetGenOptions(o.CommonTree())->Add(std::make_unique<CRegValue>("", 42));
    }
    EXPECT_EQ(o.GetOptInt(""), 42);

    o.SetOptStrList("FindItems", {"a", "b"});
    EXPECT_EQ(o.GetOptStrList("FindItems").size(), 2u);
    // An empty list removes the option itself and does not leave an empty value behind.
    o.SetOptStrList("FindItems", nullptr, 0);
    EXPECT_FALSE(o.HasOpt("FindItems"));
    EXPECT_TRUE(o.GetOptStrList("FindItems").empty());
}

TEST(OptAccess, RecentListKeepsTheTextOnceAtTheFront)
{
    Opts o;
    o.SetOptStrList("FindItems", {"a", "B", "c"});
    o.AddOptStrMru("FindItems", "b", 3, true);
    // With true, case counts: "b" is not "B", so both stay and the limit of three pushes out "c".
    // With false, "B" is the same text and is removed, which leaves room for "c".
    EXPECT_EQ(o.GetOptStrList("FindItems"), (std::vector<std::string> {"b", "a", "B"}));
    o.SetOptStrList("FindItems", {"a", "B", "c"});
    o.AddOptStrMru("FindItems", "b", 3, false);
    EXPECT_EQ(o.GetOptStrList("FindItems"), (std::vector<std::string> {"b", "a", "c"}));
    o.SetOptStrList("FindItems", {"", "x"});
    o.AddOptStrMru("FindItems", "y", 1, true);
    EXPECT_EQ(o.GetOptStrList("FindItems"), (std::vector<std::string> {"y"}));
    // A limit of 0 leaves the list alone; it neither clears it nor adds "z".
    o.AddOptStrMru("FindItems", "z", 0, true);
    EXPECT_EQ(o.GetOptStrList("FindItems"), (std::vector<std::string> {"y"}));
}

// Playback, video and export threads read options while the user interface changes them.
TEST(OptAccess, ReadersAndAWriterAtOnce)
{
    Opts o;
    // Four threads may set this flag, so it is atomic. It is checked after the joins, when no
    // reader can change it any more.
    std::atomic<bool> bad {false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 3000; ++i) {
                const int32_t level = o.GetOptInt("PlayLevel");
                // The writer stores 1000 to 1099. It also switches the active profile, and one
                // without a stored level gives the default 40960, so that value is right as well.
                // Any other number would be a torn or foreign read.
                if (level != 40960 && (level < 1000 || level > 1100))
                    bad = true;
                if (o.GetOptIntArray("PlayChLevPlaying").size() != 32)
                    bad = true;
                (void)o.GetOptStr("FoldLastUse");
            }
        });
    for (int i = 0; i < 1000; ++i) {
        o.SetOptInt("PlayLevel", 1000 + i % 100);
        // Switching profiles during the reads is the hard part: a getter must finish on a
        // consistent tree while the active one changes under it.
        o.SetActiveProf(i % 3);
        if (i % 100 == 0) {
            std::string dump;
            CMainOpt::DumpOptions(o, dump);
        }
    }
    for (std::thread& r : readers)
        r.join();
    EXPECT_FALSE(bad);
}

// Command line.

struct CmdCase {
    // The title becomes the name of the test, so it must be unique and made of letters, digits or
    // underscores.
    const char* title;
    std::vector<const char*> args;
    // Null and "" differ: an empty argument counts as a file, so its row expects an empty
    // SULoadFile value.
    const char* loadFile; // null: no file given
    bool play, minimize, automation;
    const char* profile;
    const char* debugFile; // null: no debug file
};

class CmdLine : public ::testing::TestWithParam<CmdCase> { };

TEST_P(CmdLine, Overrides)
{
    const CmdCase& c = GetParam();
    Opts o;
    // The first argument is the program name, so the switches of a row start at the second place.
    std::vector<const char*> argv = {"hvplayer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    o.ParseCmdLine(static_cast<int>(argv.size()), argv.data());
    // The tree pointer and the links walked below are valid only while the options stay unchanged.
    // The mutex is recursive, so this thread can hold it and still call getters that lock it
    // again.
    std::lock_guard<std::recursive_mutex> g(o.Lock());
    CRegNode* tree = o.CmdLineTree();
    if (c.loadFile) {
        EXPECT_EQ(o.GetOptStr("SULoadFile"), c.loadFile);
        // A file on the command line also settles the startup pair, so that the named file is
        // loaded and not the last one.
        EXPECT_TRUE(o.GetOptBool("SULoadThis"));
        EXPECT_FALSE(o.GetOptBool("SULoadLast"));
    } else {
        EXPECT_EQ(tree->Find("SULoadFile"), nullptr);
    }
    EXPECT_EQ(tree->Find("SUPlay") != nullptr, c.play);
    EXPECT_EQ(o.GetOptBool("SUPlay"), c.play);
    EXPECT_EQ(tree->Find("SUMin") != nullptr, c.minimize);
    // Start by automation is kept outside the tree, as is the profile name, so neither adds to the
    // count below.
    EXPECT_EQ(o.GetAutomationStart(), c.automation ? 1 : 0);
    EXPECT_EQ(o.GetStartProfName(), c.profile);
    if (c.debugFile) {
        EXPECT_TRUE(o.GetOptBool("DebugUse1"));
        EXPECT_EQ(o.GetOptStr("DebugFile1"), c.debugFile);
    } else {
        EXPECT_EQ(tree->Find("DebugUse1"), nullptr);
    }
    // Each value exists once, however often its switch was given.
    int count = 0;
    // Walking the links and comparing with the tree's own counter shows that the two agree.
    for (RegValueLink* l = tree->GetFirst(); l; l = l->next)
        ++count;
    EXPECT_EQ(count, tree->GetCount());
    // A file brings three values (SULoadFile, SULoadThis, SULoadLast), a debug file two, and play
    // and minimize one each. PlaySwitchAnyCase therefore expects 3 + 1 = 4, and RepeatedSwitch
    // expects 1 although minimize is given twice.
    EXPECT_EQ(count, (c.loadFile ? 3 : 0) + c.play + c.minimize + (c.debugFile ? 2 : 0));
}

// The order of arguments decides several rows. "-pf" takes the next argument whatever it looks
// like, so "-play" becomes the profile name and playback stays off. In the last row "-x" is
// skipped, the first "--" ends the switches, the second "--" is then the file, and "b" comes too
// late because the first file wins. A switch that needs a value but stands last has no effect.
INSTANTIATE_TEST_SUITE_P(Cases, CmdLine,
    ::testing::Values(CmdCase {"FirstFileWins", {"a.hvk", "b.hvk"}, "a.hvk", false, false, false, "", nullptr},
        CmdCase {"PlaySwitchAnyCase", {"-P", "a.hvk"}, "a.hvk", true, false, false, "", nullptr},
        CmdCase {"DoubleDash", {"--play", "--minimize"}, nullptr, true, true, false, "", nullptr},
        CmdCase {
            "LeadingSlashIsAPath", {"/rec/court 1.hvk", "-p"}, "/rec/court 1.hvk", true, false, false, "", nullptr},
        CmdCase {"ProfileConsumesTheNext", {"-pf", "-play"}, nullptr, false, false, false, "-play", nullptr},
        CmdCase {"ProfileLast", {"-profile"}, nullptr, false, false, false, "", nullptr},
        CmdCase {"DebugFile", {"-debugfile1", "/tmp/log.txt"}, nullptr, false, false, false, "", "/tmp/log.txt"},
        CmdCase {"DebugFileLast", {"-DebugFile1"}, nullptr, false, false, false, "", nullptr},
        CmdCase {"LoneDashIgnored", {"-", "a.hvk"}, "a.hvk", false, false, false, "", nullptr},
        CmdCase {"RepeatedSwitch", {"-minimize", "-m"}, nullptr, false, true, false, "", nullptr},
        CmdCase {"Embedding", {"-Embedding"}, nullptr, false, false, true, "", nullptr},
        CmdCase {"EverythingAfterDoubleDashIsAFile", {"--", "-play"}, "-play", false, false, false, "", nullptr},
        CmdCase {"EmptyArgumentIsAFile", {"", "a.hvk"}, "", false, false, false, "", nullptr},
        CmdCase {"UnknownSwitchIgnored", {"-x", "--", "--", "b"}, "--", false, false, false, "", nullptr}),
    [](const ::testing::TestParamInfo<CmdCase>& i) { return std::string(i.param.title); });

TEST(CmdLineFlags, RegistrationAndLongDebugSwitch)
{
    Opts o;
    const char* argv[] = {"hvplayer", "-RegServer", "-UNREGSERVER", "-DebugFile1x", "/tmp/l.txt", "-Automation"};
    // The count must match the six entries of the array above, including the program name.
    o.ParseCmdLine(6, argv);
    EXPECT_EQ(o.GetRegServer(), 1);
    EXPECT_EQ(o.GetUnregServer(), 1);
    EXPECT_EQ(o.GetAutomationStart(), 1);
    // A longer switch is not the debug switch: it is ignored, the log stays off and the path
    // after it is the file to open.
    EXPECT_FALSE(o.GetOptBool("DebugUse1"));
    EXPECT_NE(o.GetOptStr("DebugFile1"), "/tmp/l.txt");
    EXPECT_FALSE(o.HasOpt("DebugFile1x"));
    EXPECT_EQ(o.GetOptStr("SULoadFile"), "/tmp/l.txt");
}

} // namespace
