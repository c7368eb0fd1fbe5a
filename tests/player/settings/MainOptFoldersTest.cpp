/*
 * Drives the free functions that read and write folders, last play positions, the saved password,
 * the note font and certificate blobs through a CMainOpt. Each test builds its own option object,
 * calls a helper and then looks at the raw option beneath it, so both the returned value and what
 * was stored are checked. One test alone goes through the store: it reads, sets, writes and then
 * loads into a second object.
 */
#include "CertCtx.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "OptStoreEnv.h"
#include "RegValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class FoldersTest : public OptStoreEnv { };

TEST_F(FoldersTest, LastPositionsNewestFirstOnePerFile)
{
    CMainOpt o;
    EXPECT_EQ(GetLastPos(o, "C:\\A.hvk"), 0);
    SetLastPos(o, 1500, "C:\\A.hvk");
    EXPECT_EQ(o.GetOptStrList("PlayLastPosLst"), std::vector<std::string> {"1500,C:\\A.hvk"});
    // The path is matched without regard to case, so this finds the entry stored as C:\A.hvk.
    EXPECT_EQ(GetLastPos(o, "c:\\a.HVK"), 1500);

    // Setting a position rewrites the whole list: the old entry for A goes, the entry without a
    // comma is dropped, and B moves behind the new front entry.
    o.SetOptStrList("PlayLastPosLst", std::vector<std::string> {"10,C:\\B.hvk", "nocomma", "20,C:\\A.hvk"});
    SetLastPos(o, 30, "C:\\A.hvk");
    EXPECT_EQ(o.GetOptStrList("PlayLastPosLst"), (std::vector<std::string> {"30,C:\\A.hvk", "10,C:\\B.hvk"}));

    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(std::to_string(i) + ",/r/f" + std::to_string(i) + ".hvk");
    o.SetOptStrList("PlayLastPosLst", ten);
    SetLastPos(o, 7, "/r/new,with comma.hvk");
    const auto list = o.GetOptStrList("PlayLastPosLst");
    // Ten entries plus a new one would be eleven, so the oldest, "9,/r/f9.hvk", falls off the end.
    // An entry is split at its first comma, which lets the path hold one.
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "7,/r/new,with comma.hvk");
    EXPECT_EQ(list.back(), "8,/r/f8.hvk");
    EXPECT_EQ(GetLastPos(o, "/r/new,with comma.hvk"), 7);
    o.SetOptStrList("PlayLastPosLst", std::vector<std::string> {"x,/r/a.hvk"});
    EXPECT_EQ(GetLastPos(o, "/r/a.hvk"), 0);
}

TEST_F(FoldersTest, TempFolderFallsBackForGood)
{
    CMainOpt o;
    const std::string gone = (std::filesystem::temp_directory_path() / "hvk-no-such-folder").string();
    o.SetOptStr("FoldTempThis", gone.c_str());
    o.SetOptInt("FoldTempType", 1);
    const std::string t = GetTempFolder(o);
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.back(), '/');
    // The fallback is written back to the options, which is why the type must be set to 1 again
    // below before a custom folder is used.
    EXPECT_EQ(o.GetOptInt("FoldTempType"), 0);
    const std::string here = std::getenv("HVK_CONFIG_ROOT");
    o.SetOptStr("FoldTempThis", here.c_str());
    o.SetOptInt("FoldTempType", 1);
    EXPECT_EQ(GetTempFolder(o), here + "/");
    o.SetOptStr("FoldDefThis", "/data/rec");
    o.SetOptInt("FoldDefType", 1);
    EXPECT_EQ(GetDefaultFolder(o), "/data/rec/");
    // With its slash this path has 301 characters; it is refused as a whole and not cut short.
    o.SetOptStr("FoldDefThis", ("/" + std::string(300, 'a')).c_str());
    EXPECT_EQ(GetDefaultFolder(o), "");
}

TEST_F(FoldersTest, SavedPasswordIsEncipheredAndFollowsTheSwitch)
{
    CMainOpt o;
    SetSecurPass(o, true, "s3cret");
    const std::vector<uint8_t> stored = o.GetOptBin("SecurPassRec");
    // The stored form has one byte for each of the six characters, so its length matches the text
    // while its content differs.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_NE(std::string(stored.begin(), stored.end()), "s3cret");
    EXPECT_EQ(ReadSecurPass(o), "s3cret");
    o.SetOptBool("SecurEnab", 0);
    EXPECT_EQ(ReadSecurPass(o), "");
    EXPECT_EQ(o.GetOptBin("SecurPassRec").size(), 6u); // left in the options
    // An empty password removes the stored bytes but still turns the switch on.
    SetSecurPass(o, true, "");
    EXPECT_TRUE(o.GetOptBin("SecurPassRec").empty());
    EXPECT_TRUE(o.GetOptBool("SecurEnab"));
    // The secret never shows in the option dump.
    SetSecurPass(o, true, "s3cret");
    std::string dump;
    CMainOpt::DumpOptions(o, dump);
    EXPECT_EQ(dump.find("s3cret"), std::string::npos);
    EXPECT_EQ(GetSecurPassKeyText(), "UP6XQT2ZWR8MKV4");
}

TEST_F(FoldersTest, PasswordTextFollowsEverySetAndLoad)
{
    {
        CMainOpt o;
        ASSERT_TRUE(o.ReadRegOpt(kProduct, hvk::platform::RegCurrentUser()));
        EXPECT_EQ(o.GetSecurPass(), "");
        o.SetSecurPass(true, "s3cret");
        EXPECT_EQ(o.GetSecurPass(), "s3cret");
        // The write must come before the scope ends, since the next object gets the password from
        // the store alone.
        ASSERT_TRUE(o.WriteRegOpt());
    }
    CMainOpt loaded;
    ASSERT_TRUE(loaded.ReadRegOpt(kProduct, hvk::platform::RegCurrentUser()));
    EXPECT_EQ(loaded.GetSecurPass(), "s3cret");
    CMainOpt copy;
    copy.CopyFrom(loaded);
    EXPECT_EQ(copy.GetSecurPass(), "s3cret");
    loaded.SetSecurPass(false, "s3cret");
    EXPECT_EQ(loaded.GetSecurPass(), "");
}

TEST_F(FoldersTest, NoteFontDefaultsToTheGuiFont)
{
    CMainOpt o;
    LOGFONT f {};
    EXPECT_TRUE(GetNoteFont(o, f));
    const LOGFONT gui = CMainOpt::GetDefaultGuiFont();
    uint8_t a[60], b[60];
    CMainOpt::LogFontToBytes(f, a);
    CMainOpt::LogFontToBytes(gui, b);
    // Both fonts are compared in their 60-byte stored form.
    EXPECT_EQ(0, std::memcmp(a, b, 60));
    o.SetOptBool("ViewFontNoteUse", 0);
    EXPECT_FALSE(GetNoteFont(o, f));
}

TEST_F(FoldersTest, EmptyCertificateRemovesTheBlob)
{
    CMainOpt o;
    const uint8_t junk[] = {1, 2, 3};
    o.SetOptBin("SignCertManual", junk, 3);
    CCertCtx cert;
    GetOptBlob(o, "SignCertManual", cert); // not a certificate: the holder stays empty
    EXPECT_TRUE(cert.IsEmpty());
    // Writing an empty holder deletes the option, so the three junk bytes do not survive a read
    // followed by a write.
    SetOptBlob(o, "SignCertManual", cert);
    EXPECT_TRUE(o.GetOptBin("SignCertManual").empty());
    // This object is global and outlives the test, so it is emptied for the tests that follow.
    g_MessErr.Clear();
}

} // namespace
