/*
 * Exercises CMainOpt's profiles and options against the private registry store that the fixture
 * sets up for each test. Most tests put a tree into the store, by hand or through a first
 * CMainOpt, load it with ReadRegOpt, change or query options, and save with WriteRegOpt. The
 * result is then checked through a second CMainOpt, which has to take its values from the store,
 * or by reading the raw keys. ParseCmdLine comes before ReadRegOpt wherever both are used, since
 * the load picks the active profile. Two tests start other processes to hold or compete for the
 * mutex that guards the stored options.
 */
#include "MainOpt.h"
#include "MutexHolder.h"
#include "NamedMutex.h"
#include "OptStoreEnv.h"
#include "RegNode.h"
#include "RegValue.h"

#include <chrono>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kProfiles = std::string(OptStoreEnv::kProduct) + "\\Profiles";
// Read under the current user's root. It receives the history options when the machine store
// cannot be written.
const std::string kProfileU = std::string(OptStoreEnv::kProduct) + "\\ProfileU";

// The value is looked up again after Add because ownership has moved into the tree. The returned
// node is the one held by the tree, so whatever the caller adds to it becomes part of what
// WriteReg stores.
CRegNode* SubKey(CRegNode& node, const char* name)
{
    node.Add(std::make_unique<CRegValue>(name, CRegNode()));
    return node.Find(name)->GetNode(0);
}

// A profile key "id" with a name and one integer option.
void AddProfile(CRegNode& profiles, int id, const char* name, const char* opt = nullptr, int value = 0)
{
    CRegNode* p = SubKey(profiles, std::to_string(id).c_str());
    p->Add(std::make_unique<CRegValue>("NameProf", name));
    // The Options key is made even without an option, so the profile has the same shape in both
    // cases.
    CRegNode* o = SubKey(*p, "Options");
    if (opt)
        o->Add(std::make_unique<CRegValue>(opt, value));
}

// Reads the store directly, past any CMainOpt, to show what was really saved. Without rc a failed
// read looks the same as a missing value, so pass it where the difference matters.
CRegNode ReadKey(hvk::platform::RegKey root, const std::string& path, uint32_t* rc = nullptr)
{
    CRegNode n;
    const uint32_t r = n.ReadReg(root, path.c_str());
    if (rc)
        *rc = r;
    return n;
}

// Walks a path with backslashes between the key names, such as "0\\NameProf", and yields null if a
// part is missing. The result points into the tree, which must outlive it.
CRegValue* At(CRegNode& tree, const char* path)
{
    return tree.FindPath(path, 0);
}

using OptProfTest = OptStoreEnv;

TEST_F(OptProfTest, FirstStartCreatesDefaultAndGeneralProfiles)
{
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    EXPECT_EQ(opt.GetActiveProfId(), 0);
    EXPECT_EQ(opt.GetActiveProfName(), "DefaultProfile");
    EXPECT_EQ(opt.GetOptInt("PlayLevel"), 40960); // a lookup creates the profiles' option keys
    ASSERT_TRUE(opt.WriteRegOpt());

    // Starts as a nonzero value, so the check for 0 proves that the read itself reported success.
    uint32_t rc = 1;
    CRegNode stored = ReadKey(Hkcu(), kProfiles, &rc);
    ASSERT_EQ(rc, 0u);
    ASSERT_NE(At(stored, "ActiveProf"), nullptr);
    EXPECT_EQ(At(stored, "ActiveProf")->GetInt(0), 0);
    ASSERT_NE(At(stored, "0\\NameProf"), nullptr);
    EXPECT_STREQ(At(stored, "0\\NameProf")->GetStr(0), "DefaultProfile");
    // The general profile is stored beside the ordinary ones, under the id 999999.
    ASSERT_NE(At(stored, "999999\\NameProf"), nullptr);
    EXPECT_STREQ(At(stored, "999999\\NameProf")->GetStr(0), "General profile (999999)");
}

TEST_F(OptProfTest, DeletedActiveProfileFallsBackToTheFirstInTreeOrder)
{
    CRegNode profiles;
    AddProfile(profiles, 3, "Court A");
    AddProfile(profiles, 5, "Court B");
    // No profile 7 exists, so the load has to choose another. Of 3 and 5 it takes 3, the one added
    // first.
    profiles.Add(std::make_unique<CRegValue>("ActiveProf", 7));
    ASSERT_EQ(profiles.WriteReg(Hkcu(), kProfiles.c_str()), 0u);

    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    EXPECT_EQ(opt.GetActiveProfId(), 3);
    EXPECT_EQ(opt.GetProfCount(), 2);
    // Profile names are matched without regard to case, and an unknown name gives -1.
    EXPECT_EQ(opt.GetProfIdByName("court b"), 5);
    EXPECT_EQ(opt.GetProfIdByName("Court C"), -1);
}

// Every row runs against the same profiles 3, 5 and 8 with 3 stored as last active. An
// expectedActive of 3 therefore means that neither the stored start profile nor the command line
// took effect.
struct StartCase {
    const char* title;
    int startupProf;           // the stored "StartupProf"
    bool choiceOn;             // the start-choice option is true
    const char* profileSwitch; // -profile argument, or null
    int expectedActive;
};

// Each row is a test of its own and so gets its own store from the fixture.
class StartChoice : public OptStoreEnv, public ::testing::WithParamInterface<StartCase> { };

TEST_P(StartChoice, PicksTheStartProfile)
{
    const StartCase& c = GetParam();
    CRegNode profiles;
    AddProfile(profiles, 3, "Court A");
    AddProfile(profiles, 5, "Court B");
    AddProfile(profiles, 8, "Court C");
    profiles.Add(std::make_unique<CRegValue>("ActiveProf", 3));
    profiles.Add(std::make_unique<CRegValue>("StartupProf", c.startupProf));
    // The start-choice option is put into the general profile, not into one of the three that can
    // become active.
    CRegNode* gen = SubKey(profiles, "999999");
    SubKey(*gen, "Options")->Add(std::make_unique<CRegValue>("ChooseStart", c.choiceOn ? 1 : 0));
    ASSERT_EQ(profiles.WriteReg(Hkcu(), kProfiles.c_str()), 0u);

    CMainOpt opt;
    // Must come before ReadRegOpt, which is where the start profile is chosen.
    if (c.profileSwitch) {
        const char* argv[] = {"hvplayer", "-profile", c.profileSwitch};
        opt.ParseCmdLine(3, argv);
    }
    // The third argument names the option that turns the start choice on.
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu(), "ChooseStart"));
    EXPECT_EQ(opt.GetActiveProfId(), c.expectedActive);
}

// The command line comes first: "court c" gives 8 although StartupProf is 5. A name that cannot be
// used, be it unknown or the general profile's, falls back to StartupProf, hence 5. StartupProf in
// turn gives way to the last active 3 when it is -2, names the missing profile 9, or the choice is
// off.
INSTANTIATE_TEST_SUITE_P(Cases, StartChoice,
    ::testing::Values(StartCase {"StartupProfile", 5, true, nullptr, 5},
        StartCase {"KeepLastActive", -2, true, nullptr, 3}, StartCase {"MissingStartupProfile", 9, true, nullptr, 3},
        StartCase {"ChoiceOff", 5, false, nullptr, 3}, StartCase {"NamedOnCommandLine", 5, true, "court c", 8},
        StartCase {"UnknownNameFallsBack", 5, true, "Nowhere", 5},
        StartCase {"GeneralProfileNeverActive", 5, true, "General profile (999999)", 5}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.title); });

// Overrides the hook whose result decides whether ReadRegOpt succeeds, even when the store itself
// can be read.
class FailingAfterRead : public CMainOpt {
public:
    bool AfterRead() override { return false; }
};

TEST_F(OptProfTest, FailedAfterReadFailsTheLoad)
{
    FailingAfterRead opt;
    EXPECT_FALSE(opt.ReadRegOpt(kProduct, Hkcu()));
    // rfind with position 0 is a prefix test; the error point may carry more text after the colon.
    EXPECT_EQ(g_MessErr.GetPoint().rfind("SCOHYQF4BJ67U91:", 0), 0u) << g_MessErr.GetPoint();
}

TEST_F(OptProfTest, SwitchingProfilesSwitchesTheirOptionsAndTheGeneralProfileWins)
{
    CRegNode profiles;
    AddProfile(profiles, 3, "Court A", "PlayLevel", 1000);
    AddProfile(profiles, 5, "Court B", "PlayLevel", 2000);
    profiles.Add(std::make_unique<CRegValue>("ActiveProf", 3));
    ASSERT_EQ(profiles.WriteReg(Hkcu(), kProfiles.c_str()), 0u);

    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    EXPECT_EQ(opt.GetOptInt("PlayLevel"), 1000);
    opt.SetActiveProf(5);
    EXPECT_EQ(opt.GetOptInt("PlayLevel"), 2000);

    // A setter without the general flag writes the active profile only.
    opt.SetOptInt("CadDelay", 500);
    opt.SetActiveProf(3);
    // The 500 went into profile 5. Profile 3 has no CadDelay of its own, so the default of 1000
    // shows through.
    EXPECT_EQ(opt.GetOptInt("CadDelay"), 1000);

    // The general profile outranks every profile.
    opt.SetOptInt("PlayLevel", 3000, true);
    // The general value 3000 hides the 1000 of profile 3 here and the 2000 of profile 5 after the
    // switch below.
    EXPECT_EQ(opt.GetOptInt("PlayLevel"), 3000);
    opt.SetActiveProf(5);
    EXPECT_EQ(opt.GetOptInt("PlayLevel"), 3000);
    ASSERT_TRUE(opt.WriteRegOpt());

    CMainOpt again;
    ASSERT_TRUE(again.ReadRegOpt(kProduct, Hkcu()));
    // The profile that was active at the save is stored too, so the new object starts with 5
    // rather than the 3 written at the beginning.
    EXPECT_EQ(again.GetActiveProfId(), 5);
    EXPECT_EQ(again.GetOptInt("CadDelay"), 500);
    EXPECT_EQ(again.GetOptInt("PlayLevel"), 3000);
}

TEST_F(OptProfTest, CommandLineOutranksEveryProfileInAnyLetterCase)
{
    CMainOpt opt;
    const char* argv[] = {"hvplayer", "-play"};
    opt.ParseCmdLine(2, argv);
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    // Writes false to the general profile and then to the active one, so a true result below can
    // come only from the command line.
    opt.SetOptBool("SUPlay", 0, true);
    opt.SetOptBool("SUPlay", 0, false);
    EXPECT_TRUE(opt.GetOptBool("suplay"));
    ASSERT_TRUE(opt.WriteRegOpt());

    // Nothing of the command line is saved.
    CMainOpt again;
    ASSERT_TRUE(again.ReadRegOpt(kProduct, Hkcu()));
    // The false values set above were saved, while the true from the command line stayed with the
    // first object.
    EXPECT_FALSE(again.GetOptBool("SUPlay"));
}

TEST_F(OptProfTest, HistoryOptionsGoToTheUserTreeWhileTheCommonStoreIsReadOnly)
{
    // Makes the machine store refuse writes for this test; TearDown resets it.
    hvk::platform::regtest::SetMachineReadOnly(1);
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hklm()));
    EXPECT_FALSE(opt.CanWriteCommon());

    const std::vector<std::string> files = {"/rec/a.hvk", "/rec/b.hvk"};
    opt.SetOptStrList("IFileOpenList", files);
    opt.SetOptStrList("ifileopenlist", {"/other.hvk"}); // not a history name in this case
    opt.SetOptStr("DocketHist00", "Smith v. Jones");
    EXPECT_EQ(opt.GetOptStrList("IFileOpenList"), files);
    // The save succeeds although the common store cannot be written, because the history options
    // have the user tree to go to.
    EXPECT_TRUE(opt.WriteRegOpt());

    CRegNode user = ReadKey(Hkcu(), kProfileU);
    CRegValue* stored = At(user, "0\\Options\\IFileOpenList");
    ASSERT_NE(stored, nullptr);
    // Two entries show that the one-element list set under the lower-case name did not overwrite
    // this one.
    EXPECT_EQ(stored->GetCount(), 2);
    EXPECT_NE(At(user, "0\\Options\\DocketHist00"), nullptr);
    {
        // GetProfKey hands out a pointer into opt's live tree, so the lock is held while it is
        // used. The block releases it before the next load.
        std::lock_guard<std::recursive_mutex> g(opt.Lock());
        CRegValue* inProfile = opt.GetProfKey("Options")->Find("ifileopenlist");
        ASSERT_NE(inProfile, nullptr);
        // The list set under the lower-case name went to the profile tree, since history names
        // must match in case.
        EXPECT_EQ(inProfile->GetCount(), 1);
    }

    // The machine store is still read-only, so this load has to find the history in the user tree.
    CMainOpt again;
    ASSERT_TRUE(again.ReadRegOpt(kProduct, Hklm()));
    EXPECT_EQ(again.GetOptStrList("IFileOpenList"), files);
    EXPECT_EQ(again.GetOptStr("DocketHist00"), "Smith v. Jones");
}

TEST_F(OptProfTest, HistoryOptionsStayInTheProfilesWhenTheCommonStoreIsWritable)
{
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hklm()));
    ASSERT_TRUE(opt.CanWriteCommon());
    opt.SetOptStr("DocketHist00", "Smith v. Jones");
    ASSERT_TRUE(opt.WriteRegOpt());

    CRegNode common = ReadKey(Hklm(), kProfiles);
    EXPECT_NE(At(common, "0\\Options\\DocketHist00"), nullptr);
    CRegNode user = ReadKey(Hkcu(), kProfileU);
    // The user tree is a substitute for a read-only common store, not a second copy.
    EXPECT_EQ(At(user, "0\\Options\\DocketHist00"), nullptr);
}

TEST_F(OptProfTest, FailedCommonWriteKeepsTheStoredProfilesAndFailsTheSave)
{
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    opt.SetOptInt("PlayLevel", 1234);
    ASSERT_TRUE(opt.WriteRegOpt());

    opt.SetOptInt("PlayLevel", 4321);
    // Arms a write failure in the registry layer for the coming save; TearDown disarms it.
    hvk::platform::regtest::FailWriteAfter(1);
    CMessError err;
    EXPECT_FALSE(opt.WriteRegOpt(&err));
    EXPECT_EQ(err.GetPoint(), "7BPMSXEP5EIUGFE");

    CMainOpt again;
    ASSERT_TRUE(again.ReadRegOpt(kProduct, Hkcu()));
    // A failed save leaves the earlier 1234 readable, neither the new 4321 nor a missing value.
    EXPECT_EQ(again.GetOptInt("PlayLevel"), 1234);
}

TEST_F(OptProfTest, MutexNames)
{
    // The name is made of the root's short form and the path in upper case, with backslashes
    // turned into underscores, and a fixed suffix.
    EXPECT_EQ(COptProf::GetMutexName(Hklm(), "Software\\A\\B\\Profiles"), "HKLM_SOFTWARE_A_B_PROFILES_HVKOPT");
    EXPECT_EQ(COptProf::GetMutexName(Hkcu(), "x"), "HKCU_X_HVKOPT");
    const std::string longPath = "a" + std::string(300, 'b');
    const std::string name = COptProf::GetMutexName(Hkcu(), longPath);
    // Long names are cut at the front. "HKCU_", "A" and 300 times "B" make 306 characters, of
    // which the last 251 stay; with the 7 of the suffix that gives 258. The root and the "A" are
    // lost.
    EXPECT_EQ(name.size(), 258u);
    EXPECT_EQ(name, std::string(251, 'B') + "_HVKOPT");
}

// A process that holds the options mutex makes another's load and save wait their time (5 s,
// shortened here) and fail.
TEST_F(OptProfTest, HeldMutexFailsLoadAndSaveWithTimeout)
{
    // Checks the default before the next line replaces it.
    EXPECT_EQ(COptProf::MutexWaitMs(), 5000u);
    COptProf::SetMutexWaitMs(300);
    const std::string name = COptProf::GetMutexName(Hkcu(), kProfiles);
    const pid_t pid = hvktest::SpawnMutexHolder(name);
    // If the holder could not take the mutex, the rest of the test would prove nothing. A child
    // that did start is ended first so that it does not outlive the test.
    if (HasFailure()) {
        // The guard matters because kill treats 0 and negative ids as groups of processes, not as
        // one child.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        FAIL() << "the holder did not get the mutex";
    }

    CMainOpt opt;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(opt.ReadRegOpt(kProduct, Hkcu()));
    // The limit is 10 ms below the 300 ms wait to allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(290));
    EXPECT_EQ(g_MessErr.GetCode(), 1460u);
    EXPECT_EQ(g_MessErr.GetPoint(), "LWE1B1PIKG5IOG3");

    // This function returns text, so the timeout is reported inside it instead of through a result
    // code.
    const std::string text = COptProf::ReadRegOptText(Hkcu(), kProfiles, true, false);
    EXPECT_EQ(text.rfind("S3YN3SN5B95VQFO err=1460, ", 0), 0u) << text;

    // The holder's death frees the mutex, and waitpid makes sure it is gone before the load that
    // must succeed.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The wait belongs to the class and not to opt, so the 300 ms would otherwise carry over into
    // later tests.
    COptProf::SetMutexWaitMs(0);
    g_MessErr.Clear();
    EXPECT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
}

// Two instances saving at the same time: every save succeeds and the stored profiles are the
// complete tree of one of them, never a mixture.
TEST_F(OptProfTest, TwoProcessesSavingAtOnce)
{
    constexpr int kRounds = 15;
    constexpr int kOptions = 30;
    pid_t kids[2];
    for (int w = 0; w < 2; ++w) {
        // The parent has made no CMainOpt yet, so each child builds and loads its own.
        kids[w] = fork();
        if (kids[w] == 0) {
            CMainOpt opt;
            if (!opt.ReadRegOpt(kProduct, Hkcu()))
                _exit(2);
            for (int r = 0; r < kRounds; ++r) {
                // All options of one round get the same number, for example 1003 from the first
                // child in round 3, so a mixture of two saves would show as unequal values.
                for (int i = 0; i < kOptions; ++i)
                    opt.SetOptInt(("Test" + std::to_string(i)).c_str(), (w + 1) * 1000 + r);
                if (!opt.WriteRegOpt())
                    _exit(3);
            }
            // _exit skips the test framework's cleanup in the child, which shares the store folder
            // with the parent. The codes 2 and 3 tell a failed load from a failed save.
            _exit(0);
        }
    }
    // Both children must have ended before the store is read, or the result could still change.
    for (pid_t k : kids) {
        int status = -1;
        ASSERT_EQ(waitpid(k, &status, 0), k);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    const int first = opt.GetOptInt("Test0");
    // The last round is 14, so whichever child saved last leaves 1014 or 2014 in every option.
    EXPECT_TRUE(first == 1000 + kRounds - 1 || first == 2000 + kRounds - 1) << first;
    for (int i = 1; i < kOptions; ++i)
        EXPECT_EQ(opt.GetOptInt(("Test" + std::to_string(i)).c_str()), first) << i;
}

TEST_F(OptProfTest, CopyHasTheTreesButWritesNothing)
{
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    opt.SetOptInt("PlayLevel", 777);
    CMainOpt copy;
    copy.CopyFrom(opt);
    EXPECT_EQ(copy.GetOptInt("PlayLevel"), 777);
    // Changing the copy must not reach opt, so the trees are duplicated and not shared.
    copy.SetOptInt("PlayLevel", 888);
    EXPECT_EQ(opt.GetOptInt("PlayLevel"), 777);
    // Saving a copy reports success but stores nothing. opt itself is not saved in this test, so
    // PlayLevel must be missing from the store.
    EXPECT_TRUE(copy.WriteRegOpt());
    EXPECT_FALSE(ReadKey(Hkcu(), kProfiles).FindPath("0\\Options\\PlayLevel", 0));
}

TEST_F(OptProfTest, OptionDumpAnnotatesValuesAndHidesSecrets)
{
    CMainOpt opt;
    ASSERT_TRUE(opt.ReadRegOpt(kProduct, Hkcu()));
    opt.SetOptInt("MinMode", 2);
    opt.SetOptInt("VideoRenderer", 3);
    opt.SetOptInt("PlayChnls", 6);
    // The bytes spell "secrt", so the checks below can look for the secret both as text and as the
    // hex digits 73 65 63.
    const uint8_t pass[] = {'s', 'e', 'c', 'r', 't'};
    opt.SetOptBin("SecurPassRec", pass, 5);
    opt.SetOptInt("LmtrCAttack", 2, true);
    // Writing the default font back makes it a stored value, which the dump then lists.
    const std::vector<uint8_t> font = opt.GetOptBin("PrintLogFont");
    opt.SetOptBin("PrintLogFont", font.data(), static_cast<int>(font.size()));

    std::string dump;
    CMainOpt::DumpOptions(opt, dump);
    EXPECT_NE(dump.find("Common items: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("ID=0 [DefaultProfile] profile (1 of 1): "), std::string::npos) << dump;
    EXPECT_NE(dump.find("ID=999999 [General profile (999999)] profile: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"MinMode\" = 2 (thin)\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"VideoRenderer\" = 3 ()\r\n"), std::string::npos) << dump;
    // 6 is 110 in binary, which the dump adds as a note.
    EXPECT_NE(dump.find("\"PlayChnls\" = 6 (0b110)\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("secret, 5 bytes"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("secrt"), std::string::npos) << dump;
    const size_t fontLine = dump.find("\"PrintLogFont\"");
    ASSERT_NE(fontLine, std::string::npos) << dump;
    // Cuts out the font's line up to its line end, so the font name is looked for only there, and
    // only after the "] (" that opens the note.
    const std::string line = dump.substr(fontLine, dump.find("\r\n", fontLine) - fontLine);
    EXPECT_NE(line.find("] ("), std::string::npos) << line;
    EXPECT_NE(line.find("Courier New", line.find("] (")), std::string::npos) << line;
    EXPECT_EQ(dump.find("73 65 63"), std::string::npos) << dump;
    // The listing leaves the active profile as it was.
    EXPECT_EQ(opt.GetActiveProfId(), 0);

    // ReadRegOptText reads the store and not opt, so the values have to be saved first.
    ASSERT_TRUE(opt.WriteRegOpt());
    const std::string logged = COptProf::ReadRegOptText(Hkcu(), kProduct, true, false);
    EXPECT_EQ(logged.rfind("ReadRegOpt[HKCU_SOFTWARE_VARNEL_HALVERNPLAYER_HVKOPT]\r\n", 0), 0u) << logged;
    EXPECT_NE(logged.find("secret, 5 bytes"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("secrt"), std::string::npos) << logged;
    // With the last argument true the option values are left out of the text.
    const std::string skipped = COptProf::ReadRegOptText(Hkcu(), kProduct, true, true);
    EXPECT_EQ(skipped.find("MinMode"), std::string::npos) << skipped;
}

} // namespace
