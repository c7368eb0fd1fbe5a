#include "CryptData.h"
#include "MessError.h"
#include "WorkAttach.h"
#include "WorkSeal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* stored;
    const char* safe;
};

const Case kNames[] = {
    {"report.pdf", "report.pdf"},
    {"C:\\Users\\clerk\\Evidence 12.docx", "Evidence 12.docx"},
    {"../../../.bashrc", "bashrc"},
    {"/etc/passwd", "passwd"},
    {"..", "attachment"},
    {"", "attachment"},
    {"...   ", "attachment"},
    {"a\nb\x01"
     "c.txt",
        "a_b_c.txt"},
    {"what?<>|*\":.exe", "what_______.exe"},
    {"trailing. . ", "trailing"},
    {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    {"bad\xff\xfe.txt", "bad__.txt"},
    {"half\xc3", "half_"},
};

TEST(WorkAttach, HostileNamesAreMadeSafe)
{
    for (const Case& c : kNames)
        EXPECT_EQ(SanitizeAttachName(c.stored), c.safe) << c.stored;
    std::string longName(300, 'x');
    std::string safe = SanitizeAttachName(longName + ".wav");
    EXPECT_LE(safe.size(), 120u);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".wav");
    // A cut never splits a character.
    std::string wide;
    for (int i = 0; i < 100; ++i)
        wide += "\xc3\xa9";
    safe = SanitizeAttachName(wide);
    EXPECT_LE(safe.size(), 120u);
    EXPECT_EQ(safe.size() % 2, 0u);
}

struct MemStore : ISealStore {
    std::vector<uint8_t> b;
    bool ReadAt(uint64_t pos, uint8_t* p, size_t n) override
    {
        if (pos + n > b.size())
            return false;
        std::memcpy(p, b.data() + pos, n);
        return true;
    }
    bool WriteAt(uint64_t, const uint8_t*, size_t) override { return false; }
};

void Put(std::vector<uint8_t>& v, const void* p, size_t n)
{
    auto* c = static_cast<const uint8_t*>(p);
    v.insert(v.end(), c, c + n);
}
void PutN(std::vector<uint8_t>& v, uint64_t x, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

std::vector<uint8_t> Record(const std::string& path, std::vector<uint8_t> data, uint32_t flags, const std::string& key)
{
    std::vector<uint8_t> info;
    PutN(info, flags, 4);
    PutN(info, data.size(), 8);
    PutN(info, 0, 8); // creation time
    Put(info, path.data(), path.size());
    info.push_back(0);
    // Sealed data: each piece of at most 65535 bytes on its own, counted from the start.
    for (size_t at = 0; (flags & 2) && at < data.size(); at += 65535)
        CryptData_CryptOnceInPlace(key, data.data() + at, int32_t(std::min<size_t>(65535, data.size() - at)));
    uint64_t T = info.size() + 36 + data.size();
    std::vector<uint8_t> r;
    Put(r, "attx#bgn", 8);
    PutN(r, T, 8);
    PutN(r, info.size(), 4);
    Put(r, info.data(), info.size());
    Put(r, data.data(), data.size());
    PutN(r, T, 8);
    Put(r, "attx#end", 8);
    return r;
}

class AttachFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/hvk-attach-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_base = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(m_base, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_base, ec);
    }
    fs::path m_base;
};

TEST_F(AttachFolder, ExtractedCopiesArePrivateReadOnlyAndNeverExecutable)
{
    CMessError err;
    std::string folder = AttachPrivateFolder(&err, m_base.string());
    ASSERT_FALSE(folder.empty()) << err.GetText();
    struct stat st { };
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string key = "K";
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 31);
    MemStore m;
    m.b = Record("..\\..\\evil script.sh", data, 0, key);
    std::string a, b;
    ASSERT_TRUE(ExtractAttachRecord(m, 0, {}, folder, a, &err)) << err.GetText();
    ASSERT_TRUE(ExtractAttachRecord(m, 0, {}, folder, b, &err));
    EXPECT_EQ(fs::path(a).filename(), "~evil script1.sh");
    EXPECT_EQ(fs::path(b).filename(), "~evil script2.sh");
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(folder));
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    std::ifstream in(a, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(back, data);
}

TEST_F(AttachFolder, SealedDataNeedsTheKeyAndIsDeciphered)
{
    CMessError err;
    std::string folder = AttachPrivateFolder(&err, m_base.string());
    const std::string key = "CONTENT-KEY";
    std::vector<uint8_t> data(70000, 0x5A);
    MemStore m;
    m.b = Record("minutes.txt", data, 2, key);
    std::string out;
    EXPECT_FALSE(ExtractAttachRecord(m, 0, {}, folder, out, &err));
    EXPECT_TRUE(fs::is_empty(folder));
    ASSERT_TRUE(ExtractAttachRecord(m, 0, key, folder, out, &err));
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(back, data);
}

TEST_F(AttachFolder, LinksAndForeignFoldersAreRefused)
{
    fs::create_directories(m_base / "elsewhere");
    fs::create_directory_symlink(m_base / "elsewhere", m_base / "hvplayer-attach");
    CMessError err;
    EXPECT_TRUE(AttachPrivateFolder(&err, m_base.string()).empty());
    EXPECT_TRUE(err.IsError());
}

TEST(WorkAttach, DamagedRecordsAreRefused)
{
    MemStore m;
    m.b = Record("x.txt", {1, 2, 3}, 0, "");
    AttachInfo a;
    CMessError err;
    ASSERT_TRUE(GetAttachRecord(m, 0, a, &err));
    EXPECT_EQ(a.size, 3u);
    EXPECT_EQ(a.path, "x.txt");
    for (size_t at : {size_t(0), size_t(8), size_t(24)}) {
        MemStore bad = m;
        bad.b[at] ^= 0x40;
        CMessError e;
        EXPECT_FALSE(GetAttachRecord(bad, 0, a, &e)) << at;
        EXPECT_EQ(e.GetCode(), 13u) << at;
    }
    // A record claiming a 4 GB description is refused before anything is allocated for it.
    MemStore huge = m;
    for (int i = 0; i < 4; ++i)
        huge.b[16 + size_t(i)] = 0xFF;
    CMessError e;
    EXPECT_FALSE(GetAttachRecord(huge, 0, a, &e));
    EXPECT_EQ(e.GetCode(), 13u);
}

} // namespace
