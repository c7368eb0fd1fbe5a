#include "ExpOpt.h"
#include "MessError.h"
#include "OptStoreEnv.h"
#include "RegAccess.h"
#include "RegNode.h"
#include "RegValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace {

std::string kExpProfiles = std::string(OptStoreEnv::kProduct) + "\\Profiles";

// The folder value contains the profile name, for example "/home/1", so two sets with different
// names also differ in content and not just in their keys.
std::unique_ptr<CRegNode> Profiles(std::initializer_list<const char*> names, bool secret)
{
    auto top = std::make_unique<CRegNode>();
    for (const char* n : names) {
        CRegNode opts;
        opts.Add(std::make_unique<CRegValue>("MinMode", 2));
        opts.Add(std::make_unique<CRegValue>("FoldDefThis", (std::string("/home/") + n).c_str()));
        if (secret) {
            const uint8_t pw[] = {1, 2, 3};
            opts.Add(std::make_unique<CRegValue>("SecurPassRec", pw, 3, 0));
        }
        CRegNode prof;
        prof.Add(std::make_unique<CRegValue>("Options", opts));
        top->Add(std::make_unique<CRegValue>(n, prof));
    }
    return top;
}

// A file that cannot be opened gives an empty vector, so the tests check the size before they read
// fields from the result.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before an import opens it. Existing content is replaced.
void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Reads the low byte first, the reverse of SetLeU32: 67 03 00 00 gives 871. The caller must make
// sure that four bytes are there, as the access is unchecked.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void SetLeU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A transfer file of the tree as the player writes it, secrets included when asked.
std::vector<uint8_t> MakeFile(const CRegNode& tree, int major = 7, int minor = 80, int build = 871)
{
    const int64_t s = tree.GetStreamSize();
    // Layout of the result: the 12 letters of the mark, the format at 12, the version at 20, 24
    // and 28, the number of directory entries at 40, and from 48 one entry with id, size and
    // offset. The stream follows at 48 + 12 = 60.
    std::vector<uint8_t> b(60 + size_t(s));
    std::memcpy(b.data(), "ORLTOPTSHVKP", 12);
    SetLeU32(b, 12, 1);
    SetLeU32(b, 20, uint32_t(major));
    SetLeU32(b, 24, uint32_t(minor));
    SetLeU32(b, 28, uint32_t(build));
    SetLeU32(b, 40, 1);
    std::memcpy(&b[48], "PROF", 4);
    SetLeU32(b, 52, uint32_t(s));
    SetLeU32(b, 56, 60);
    CRegNode copy(tree);
    // EXPECT_EQ is used because ASSERT_EQ cannot leave a function that returns a value.
    EXPECT_EQ(copy.TransferBuf(1, b.data() + 60, s), s);
    return b;
}

class ExpOptTest : public OptStoreEnv {
protected:
    std::filesystem::path File(const char* name) const { return Dir() / name; }
    std::filesystem::path Dir() const { return std::filesystem::path(std::getenv("HVK_CONFIG_ROOT")); }
    // Writes from a copy because the tree is const. The names in the tree become subkeys of the
    // Profiles key.
    void StoreProfiles(const CRegNode& tree)
    {
        CRegNode copy(tree);
        ASSERT_EQ(copy.WriteReg(Hkcu(), kExpProfiles.c_str()), 0u);
    }
    // The text form lets tests compare the whole stored state at once. The marker for a failed
    // read keeps missing profiles apart from an empty text.
    std::string Stored()
    {
        CRegNode now;
        if (now.ReadReg(Hkcu(), kExpProfiles.c_str()) != 0)
            return "<none>";
        return now.GetText(1, 1);
    }
};

TEST_F(ExpOptTest, ExportWritesHeaderAndStreamWithoutSecrets)
{
    StoreProfiles(*Profiles({"1", "999999"}, true));
    CExpOpt exp(0, nullptr);
    const auto path = File("Options.cfg");
    ASSERT_TRUE(exp.WriteFile(path.string(), nullptr, true, nullptr)) << exp.GetErr()->GetInfoText();
    const std::vector<uint8_t> b = ReadBytes(path);
    ASSERT_GE(b.size(), 60u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "ORLTOPTSHVKP");
    EXPECT_EQ(U32(b, 12), 1u);
    EXPECT_EQ(U32(b, 20), 7u);
    EXPECT_EQ(U32(b, 24), 80u);
    EXPECT_EQ(U32(b, 28), 871u);
    EXPECT_GT(U32(b, 36), 0u); // a time was written
    EXPECT_EQ(U32(b, 40), 1u);
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "PROF");
    // The stream is the last part of the file, so its size plus the 60 bytes before it must give
    // the file size exactly.
    EXPECT_EQ(U32(b, 52) + 60, b.size());
    EXPECT_EQ(U32(b, 56), 60u);
    CRegNode back;
    // Mode 0 reads the tree out of the buffer, where mode 1 fills the buffer. The cast is needed
    // because the parameter is the same non-const pointer for both directions.
    ASSERT_EQ(back.TransferBuf(0, const_cast<uint8_t*>(b.data()) + 60, int64_t(b.size() - 60)), int64_t(b.size() - 60));
    EXPECT_EQ(back.FindPath("1\\Options\\SecurPassRec", 0), nullptr);
    EXPECT_NE(back.FindPath("1\\Options\\MinMode", 0), nullptr);

    // A successful export also remembers where it wrote, split into folder and name. The folder
    // keeps its closing slash, and the dialogs later start from these two values.
    CRegAccess reg;
    ASSERT_TRUE(reg.Open(Hkcu(), (std::string(kProduct) + "\\OptionVersion").c_str(), KEY_READ));
    std::string folder, name;
    reg.GetStr("ExpOptPath", &folder, false);
    reg.GetStr("ExpOptName", &name, false);
    EXPECT_EQ(folder, Dir().string() + "/");
    EXPECT_EQ(name, "Options.cfg");
}

TEST_F(ExpOptTest, RoundTripReplacesProfilesAndRecordsTheVersion)
{
    StoreProfiles(*Profiles({"1"}, false));
    const auto path = File("o.cfg");
    ASSERT_TRUE(CExpOpt(0, nullptr).WriteFile(path.string(), nullptr, false, nullptr));
    const std::string exported = Stored();
    // Adds a second profile after the export, so the import has something to remove. If it merged
    // instead of replacing, profile 2 would still be in the stored text.
    StoreProfiles(*Profiles({"1", "2"}, false));
    CExpOpt imp(0, nullptr);
    ASSERT_TRUE(imp.ReadFile(path.string(), nullptr, nullptr)) << imp.GetErr()->GetInfoText();
    EXPECT_EQ(Stored(), exported); // profile 2 is gone

    // A file from the older version 7.70 is accepted, and the version recorded is that of the
    // file, not the 7.80 that an export writes.
    WriteBytes(path, MakeFile(*Profiles({"3"}, false), 7, 70, 850));
    ASSERT_TRUE(imp.ReadFile(path.string(), nullptr, nullptr));
    CRegAccess reg;
    ASSERT_TRUE(reg.Open(Hkcu(), (std::string(kProduct) + "\\ProfVersion").c_str(), KEY_READ));
    uint32_t major = 0, minor = 0, build = 0;
    reg.GetDword("MajorVer", &major);
    reg.GetDword("MinorVer", &minor);
    reg.GetDword("NumbBuild", &build);
    EXPECT_EQ(major, 7u);
    EXPECT_EQ(minor, 70u);
    EXPECT_EQ(build, 850u);
}

TEST_F(ExpOptTest, ImportTakesNoSecretAndKeepsThoseOfThisComputer)
{
    const uint8_t mine[] = {9, 9};
    auto current = Profiles({"1"}, false);
    // GetNode(0) reaches the node inside the Options value, so the secret is added to the tree in
    // place before it is stored.
    current->FindPath("1\\Options", 0)->GetNode(0)->Add(std::make_unique<CRegValue>("SecurPassRec", mine, 2, 0));
    StoreProfiles(*current);
    const auto path = File("s.cfg");
    WriteBytes(path, MakeFile(*Profiles({"1", "2"}, true)));
    CExpOpt imp(0, nullptr);
    ASSERT_TRUE(imp.ReadFile(path.string(), nullptr, nullptr));
    // One secret each for profiles 1 and 2 of the file. Profile 1 then still has the local bytes
    // 9, 9 rather than the 1, 2, 3 of the file, and profile 2, which had no local secret, gets
    // none.
    EXPECT_EQ(imp.DroppedSecrets(), 2);
    CRegNode now;
    ASSERT_EQ(now.ReadReg(Hkcu(), kExpProfiles.c_str()), 0u);
    CRegValue* kept = now.FindPath("1\\Options\\SecurPassRec", 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetBin(0)->bytes, std::vector<uint8_t>({9, 9}));
    EXPECT_EQ(now.FindPath("2\\Options\\SecurPassRec", 0), nullptr);
}

// Each case starts from a valid file, and change damages or alters it in place. The text is
// compared as a beginning only, so an empty one matches any message.
struct Rejection {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool accepted;
    const char* text; // expected start of the error text
};

const char* kGeneric = "The program cannot open the file";

// Takes the parameter through WithParamInterface, because the fixture already derives from the
// test base class and TestWithParam would bring in a second one.
class Import : public ExpOptTest, public ::testing::WithParamInterface<Rejection> { };

TEST_P(Import, ChecksTheFile)
{
    const Rejection& c = GetParam();
    // The stored profile is "5" and the file holds "1", so an import that wrongly went through
    // would change the stored text.
    StoreProfiles(*Profiles({"5"}, false));
    const std::string before = Stored();
    std::vector<uint8_t> b = MakeFile(*Profiles({"1"}, false));
    c.change(b);
    const auto path = File("in.cfg");
    WriteBytes(path, b);
    CMessError err;
    CExpOpt imp(0, &err);
    EXPECT_EQ(imp.ReadFile(path.string(), nullptr, nullptr), c.accepted) << c.what;
    if (c.accepted) {
        EXPECT_FALSE(err.IsError()) << err.GetInfoText();
    } else {
        // rfind with position 0 can match only at the start, which makes this a test for the
        // beginning of the text.
        EXPECT_EQ(err.GetText().rfind(c.text, 0), 0u) << c.what << ": " << err.GetText();
        EXPECT_NE(err.GetTextExt().find("in.cfg"), std::string::npos);
        EXPECT_EQ(Stored(), before) << c.what;
    }
}

// The size 47 is one byte short of the 48-byte header. Letters 0, 5, 9 and 11 of the mark fall
// into its parts ORLT, OPTS and HVKP, and the part that is wrong selects the message. A higher
// build number alone is accepted, unlike a higher minor or major version. A count of 1000 entries
// would need 48 + 12 * 1000 = 12048 bytes, and the offset and size cases are each off by a single
// byte.
const Rejection kRejections[] = {
    {"as written", [](auto&) {}, true, ""},
    {"shorter than the header", [](auto& b) { b.resize(47); }, false, kGeneric},
    {"other maker", [](auto& b) { b[0] = 'X'; }, false, kGeneric},
    {"not a settings file", [](auto& b) { b[5] = 'X'; }, false, "The configuration file has the wrong type of data."},
    {"other program", [](auto& b) { b[9] = 'X'; }, false, "The configuration file is for another program."},
    {"other edition letter", [](auto& b) { b[11] = 'Q'; }, false, "The configuration file is for another program."},
    {"format 0", [](auto& b) { SetLeU32(b, 12, 0); }, true, ""},
    {"format 2", [](auto& b) { SetLeU32(b, 12, 2); }, false, "Use the latest version of the program to open the file."},
    {"version 7.81", [](auto& b) { SetLeU32(b, 24, 81); }, false,
        "The configuration file was created for a higher version of the program."},
    {"version 8.0",
        [](auto& b) {
            SetLeU32(b, 20, 8);
            // With a minor version of 0 the file is refused only if the major version is compared
            // first; the minor number alone would look older than 80.
            SetLeU32(b, 24, 0);
        },
        false, "The configuration file was created for a higher version of the program."},
    {"build 900 of 7.80", [](auto& b) { SetLeU32(b, 28, 900); }, true, ""},
    {"other section id", [](auto& b) { std::memcpy(&b[48], "XXXX", 4); }, true, ""},
    {"directory beyond the file", [](auto& b) { SetLeU32(b, 40, 1000); }, false, kGeneric},
    {"offset beyond the directory", [](auto& b) { SetLeU32(b, 56, 61); }, false, kGeneric},
    {"section beyond the file", [](auto& b) { SetLeU32(b, 52, U32(b, 52) + 1); }, false, kGeneric},
    {"stream damaged",
        [](auto& b) {
            // These are the first bytes of the stream. The header and directory remain valid, so
            // the refusal has to come from reading the tree itself.
            b[60] = 0xEE;
            b[61] = 0xEE;
        },
        false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Import, ::testing::ValuesIn(kRejections));

TEST_F(ExpOptTest, EmptyDirectoryImportsNothing)
{
    StoreProfiles(*Profiles({"5"}, false));
    const std::string before = Stored();
    std::vector<uint8_t> b = MakeFile(*Profiles({"1"}, false));
    // The profile stream is still in the file, but with a count of 0 no entry points to it. The
    // import succeeds and leaves the stored profiles alone instead of emptying them.
    SetLeU32(b, 40, 0);
    WriteBytes(File("e.cfg"), b);
    EXPECT_TRUE(CExpOpt(0, nullptr).ReadFile(File("e.cfg").string(), nullptr, nullptr));
    EXPECT_EQ(Stored(), before);
}

TEST_F(ExpOptTest, FailedImportWriteKeepsPreviousProfiles)
{
    StoreProfiles(*Profiles({"5", "6"}, false));
    const std::string before = Stored();
    WriteBytes(File("f.cfg"), MakeFile(*Profiles({"1", "2", "3"}, false)));
    // Makes a store write fail during the import, after the profiles were set up, so that the
    // previous state has to be brought back.
    hvk::platform::regtest::FailWriteAfter(2);
    CMessError err;
    EXPECT_FALSE(CExpOpt(0, &err).ReadFile(File("f.cfg").string(), nullptr, nullptr));
    // Must be switched off again whatever the import returned, or later writes would fail too. The
    // check above is an EXPECT for this reason, since an ASSERT would skip this line.
    hvk::platform::regtest::FailWriteAfter(0);
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(Stored(), before);
}

// Refuses both directions with a known text. It uses err without a null test, so CExpOpt has to
// pass an error object even when it was built with nullptr, as one of the tests below does.
class Refuse : public IExpOptCheck {
public:
    bool CheckExport(CRegNode&, CMessError* err) override
    {
        err->SetError("TESTCHKEXP00001", 5, "refused");
        return false;
    }
    bool CheckImport(CRegNode&, CMessError* err) override
    {
        err->SetError("TESTCHKIMP00001", 5, "refused");
        return false;
    }
};

TEST_F(ExpOptTest, FailedExportLeavesAnExistingFile)
{
    StoreProfiles(*Profiles({"1"}, false));
    const auto path = File("keep.cfg");
    WriteBytes(path, {'o', 'l', 'd'});
    Refuse refuse;
    CMessError err;
    EXPECT_FALSE(CExpOpt(0, &err).WriteFile(path.string(), nullptr, true, &refuse));
    EXPECT_EQ(err.GetText(), "refused");
    EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>({'o', 'l', 'd'}));
    // The missing parent folder makes this export fail without any check being involved.
    EXPECT_FALSE(CExpOpt(0, nullptr).WriteFile((Dir() / "no/such/dir/x.cfg").string(), nullptr, true, nullptr));
    // No temporary is left beside the target.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(Dir()))
        files += e.is_regular_file();
    // The one file is keep.cfg. The iterator does not descend, so files in subfolders do not
    // count.
    EXPECT_EQ(files, 1);
    // A successful export replaces it.
    EXPECT_TRUE(CExpOpt(0, nullptr).WriteFile(path.string(), nullptr, true, nullptr));
    const std::vector<uint8_t> now = ReadBytes(path);
    ASSERT_GE(now.size(), 4u);
    EXPECT_EQ(std::string(now.begin(), now.begin() + 4), "ORLT");
}

TEST_F(ExpOptTest, ImportIntoAPlaceOrRefusedByTheCheck)
{
    StoreProfiles(*Profiles({"5"}, false));
    const std::string before = Stored();
    WriteBytes(File("p.cfg"), MakeFile(*Profiles({"1"}, false)));
    std::unique_ptr<CRegNode> place;
    EXPECT_TRUE(CExpOpt(0, nullptr).ReadFile(File("p.cfg").string(), &place, nullptr));
    ASSERT_NE(place, nullptr);
    EXPECT_NE(place->FindPath("1\\Options\\MinMode", 0), nullptr);
    Refuse refuse;
    EXPECT_FALSE(CExpOpt(0, nullptr).ReadFile(File("p.cfg").string(), nullptr, &refuse));
    // Covers both calls above: neither reading into a place nor a refused import may touch the
    // stored profiles.
    EXPECT_EQ(Stored(), before);
}

// Keeps the last request for the test to inspect and returns a prepared answer. An empty answer
// stands for a cancelled dialog.
class FakeDialogs : public IExpOptDialogs {
public:
    std::string AskPath(const ExpOptDialogSpec& req, void*) override
    {
        last = req;
        return answer;
    }
    ExpOptDialogSpec last;
    std::string answer;
};

TEST_F(ExpOptTest, DialogsStartFromTheRememberedFile)
{
    CExpOpt exp(0, nullptr);
    EXPECT_EQ(exp.AskExportPath(nullptr), ""); // no dialogs installed: as cancelled
    FakeDialogs d;
    // The dialogs are shared by all CExpOpt objects and point to a local variable here, so they
    // are taken out again at the end of the test.
    CExpOpt::SetDialogs(&d);
    d.answer = (Dir() / "chosen.cfg").string();
    EXPECT_EQ(exp.AskExportPath(nullptr), d.answer);
    // Nothing has been exported yet, so the default name is offered.
    EXPECT_EQ(d.last.fileName, "Options_HalvernPlayer.cfg");
    EXPECT_EQ(d.last.title, "Export");
    EXPECT_EQ(d.last.filter, "Configuration file (*.cfg)|*.cfg|");
    StoreProfiles(*Profiles({"1"}, false));
    // Only this successful export makes chosen.cfg the remembered file; choosing the path in the
    // dialog does not write anything.
    ASSERT_TRUE(exp.WriteFile(d.answer, nullptr, true, nullptr));
    // Cancels the next dialog, but the request is still recorded, so the suggested name and folder
    // can be checked.
    d.answer.clear();
    EXPECT_EQ(exp.AskImportPath(nullptr), "");
    EXPECT_EQ(d.last.fileName, "chosen.cfg");
    EXPECT_EQ(d.last.initialFolder, Dir().string() + "/");
    EXPECT_EQ(d.last.title, "Import");
    EXPECT_EQ(d.last.filter, "Configuration files (*.cfg)|*.cfg|All files (*.*)|*.*|");
    CExpOpt::SetDialogs(nullptr);
}

} // namespace
