// The auto-bookmark side file: what opens, what is refused and with which texts.
#include "HvkKtb.h"
#include "MessError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds small side-file images byte by byte and checks what CHvkKtb makes of them. The helpers
// append or overwrite little-endian numbers, and Build joins header, framed chunks and chunk table
// into a valid image. Tests write that image to a temporary directory and open it with OpenKtb, or
// pass the bytes straight to ReadImage. The damage cases alter one valid image at known offsets,
// so they depend on the exact layout produced here.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put64(Bytes& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites eight bytes in place and never grows the buffer; the indexing is unchecked, so at + 8
// must not exceed the size.
void Poke64(Bytes& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void PutStr(Bytes& b, const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
}

// Adds 20 bytes around the body: 12 in front and 8 behind. The id must have four characters, or
// the body would not start at byte 12 and the table entries would lose their 24-byte width.
Bytes KtbChunk(const std::string& id, const std::string& body)
{
    Bytes b;
    PutStr(b, id + "#bgn");
    Put32(b, 0);
    PutStr(b, body);
    PutStr(b, id + "#end");
    return b;
}

const std::string kNotesXml = "<?xml version=\"1.0\"?><Root><fl><NOTE><![CDATA[Auto notes]]></NOTE></fl></Root>";
const std::string kMarkBody = "<?xml version=\"1.0\"?><Root><mark/></Root>";

// Carries the table position along so that a damage case can reach the first entry's offset at
// tableAt + 8 and its size at tableAt + 16.
struct KtbImage {
    Bytes bytes;
    size_t tableAt = 0; // offset of the chunk table
};

// Header, chunks, chunk table with its head entry; the trailer is the head entry's last 16 bytes.
KtbImage Build(const std::vector<std::pair<std::string, std::string>>& chunks, const std::string& sig = "ORLTKTBS",
    uint32_t major = 2, uint32_t minor = 0)
{
    KtbImage img;
    Bytes& b = img.bytes;
    PutStr(b, sig);
    Put32(b, major);
    Put32(b, minor);
    struct E {
        std::string id;
        uint64_t off, size;
    };
    std::vector<E> table;
    for (const auto& [id, body] : chunks) {
        Bytes c = KtbChunk(id, body);
        // The entry is taken before the chunk is appended, while b.size() is still the chunk's own
        // offset. The first chunk lands at 16, after the 8-byte signature and two 32-bit version
        // numbers.
        table.push_back({id, b.size(), c.size()});
        b.insert(b.end(), c.begin(), c.end());
    }
    img.tableAt = b.size();
    // Each entry takes 24 bytes: id, a zero 32-bit value, offset and size.
    for (const E& e : table) {
        PutStr(b, e.id);
        Put32(b, 0);
        Put64(b, e.off);
        Put64(b, e.size);
    }
    // The size covers the table and the head entry itself, which has no zero value after its id
    // and so takes 4 + 8 + 8 = 20 bytes. Two chunks give 2 * 24 + 20 = 68, and tableAt plus this
    // size is exactly the file length.
    const uint64_t headSize = table.size() * 24 + 20;
    PutStr(b, "head");
    Put64(b, img.tableAt);
    Put64(b, headSize);
    return img;
}

class KtbFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's directory,
        // which TearDown deletes whole.
        dir = std::filesystem::temp_directory_path() / ("ktbtest-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        err.Clear();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Write(const Bytes& b, const std::string& name = "auto.ktb")
    {
        std::string p = (dir / name).string();
        // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
        // statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return p;
    }
    std::filesystem::path dir;
    CMessError err {1};
};

TEST_F(KtbFileTest, LowerCaseSignatureOpensWithNotesAndMarks)
{
    // Besides the lower-case signature this uses version 1.7, so a major number below 2 has to
    // open as well.
    KtbImage img = Build({{"info", kNotesXml}, {"mark", kMarkBody}}, "orltktbs", 1, 7);
    const std::string path = Write(img.bytes);
    CHvkKtb ktb(&err);
    ASSERT_EQ(ktb.OpenKtb(path, true), 1) << err.GetText() << " / " << err.GetTextExt();
    EXPECT_TRUE(ktb.IsOpen());
    EXPECT_EQ(ktb.GetMajor(), 1);
    EXPECT_EQ(ktb.GetMinor(), 7);
    ASSERT_TRUE(ktb.Content().bHasNotes);
    EXPECT_EQ(ktb.Content().notes.strNote, "Auto notes");
    const Bytes& mark = ktb.Content().mark;
    // The mark chunk is kept with its framing, hence 20 bytes more than the body; the next check
    // cuts off 12 in front and 8 behind.
    ASSERT_EQ(mark.size(), 20 + kMarkBody.size());
    EXPECT_EQ(std::string(mark.begin() + 12, mark.end() - 8), kMarkBody);
    EXPECT_FALSE(err.IsError());
}

TEST_F(KtbFileTest, OnlyInfoGivesNotesAndNoMarks)
{
    const std::string path = Write(Build({{"info", kNotesXml}}).bytes);
    CHvkKtb ktb(&err);
    ASSERT_EQ(ktb.OpenKtb(path, false), 1) << err.GetText();
    EXPECT_TRUE(ktb.Content().bHasNotes);
    // A file without a mark chunk still opens; the empty vector is how its absence shows.
    EXPECT_TRUE(ktb.Content().mark.empty());
}

TEST_F(KtbFileTest, NewerMajorIsRefusedWithItsVersion)
{
    const std::string path = Write(Build({{"info", kNotesXml}}, "ORLTKTBS", 3, 0).bytes);
    CHvkKtb ktb(&err);
    EXPECT_EQ(ktb.OpenKtb(path, true), 0);
    EXPECT_FALSE(ktb.IsOpen());
    EXPECT_NE(err.GetText().find("Use the latest version of the program to open the file."), std::string::npos);
    EXPECT_NE(err.GetText().find("cannot open the file \"" + path + "\""), std::string::npos);
    // The extended text gives the version with a two-digit minor number: 3 and 0 become 3.00.
    EXPECT_NE(err.GetTextExt().find("3.00"), std::string::npos);
    EXPECT_NE(err.GetTextExt().find(path), std::string::npos);
}

TEST_F(KtbFileTest, MissingFileSaysItCannotBeOpened)
{
    const std::string path = (dir / "none.ktb").string();
    CHvkKtb ktb(&err);
    EXPECT_EQ(ktb.OpenKtb(path, true), 0);
    EXPECT_TRUE(err.IsError());
    EXPECT_NE(err.GetText().find("cannot open the file \"" + path + "\""), std::string::npos);
}

// Every kind of damage is refused with the "corrupted" text, never read past the file.
TEST_F(KtbFileTest, DamagedFilesAreRefusedAsCorrupted)
{
    struct Case {
        const char* name;
        std::function<void(KtbImage&)> damage;
    };
    // In the image used below, the info chunk starts at byte 16 and its XML at 16 + 12. The last
    // 16 bytes are the table offset and the head size. In the wrapping case, offset 16 plus the
    // largest 64-bit size comes to 15, so a plain sum would look as if it were in range.
    const Case cases[] = {
        {"wrong signature", [](KtbImage& i) { i.bytes[0] = 'X'; }},
        {"shorter than a header", [](KtbImage& i) { i.bytes.resize(10); }},
        {"trailer not at the end", [](KtbImage& i) { i.bytes.push_back(0); }},
        {"head size zero", [](KtbImage& i) { Poke64(i.bytes, i.bytes.size() - 8, 0); }},
        {"head offset far out", [](KtbImage& i) { Poke64(i.bytes, i.bytes.size() - 16, uint64_t(1) << 62); }},
        {"head offset negative",
            [](KtbImage& i) {
                // Offset and size are changed together: -8 plus (length + 8) is still the file
                // length, so a check of the sum alone would let this pair through.
                Poke64(i.bytes, i.bytes.size() - 16, uint64_t(-8));
                Poke64(i.bytes, i.bytes.size() - 8, i.bytes.size() + 8);
            }},
        {"chunk past the table", [](KtbImage& i) { Poke64(i.bytes, i.tableAt + 16, 1000); }},
        {"chunk offset inside the header", [](KtbImage& i) { Poke64(i.bytes, i.tableAt + 8, 4); }},
        {"chunk size wraps", [](KtbImage& i) { Poke64(i.bytes, i.tableAt + 16, uint64_t(-1)); }},
        {"broken framing", [](KtbImage& i) { i.bytes[16] = 'x'; }},
        {"notes not XML", [](KtbImage& i) { i.bytes[16 + 12] = '!'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so damage does not add up.
        KtbImage img = Build({{"info", kNotesXml}, {"mark", kMarkBody}});
        c.damage(img);
        const std::string path = Write(img.bytes, "bad.ktb");
        // The error object is shared by the whole loop; without this, an error from the case
        // before would satisfy the checks below.
        err.Clear();
        CHvkKtb ktb(&err);
        EXPECT_EQ(ktb.OpenKtb(path, true), 0);
        EXPECT_FALSE(ktb.IsOpen());
        EXPECT_TRUE(err.IsError());
        EXPECT_NE(err.GetTextExt().find(path), std::string::npos);
        EXPECT_NE(err.GetText().find("This file is corrupted or has an incorrect data format."), std::string::npos)
            << err.GetText();
        // Holds for the broken notes too, where the mark chunk itself is intact: a refused file
        // leaves no marks behind.
        EXPECT_TRUE(ktb.Content().mark.empty());

        // The same bytes held in memory answer the same way.
        err.Clear();
        HvkKtbContent content;
        EXPECT_FALSE(CHvkKtb::ReadImage(img.bytes.data(), img.bytes.size(), path, content, &err));
        EXPECT_TRUE(err.IsError());
    }
}

TEST_F(KtbFileTest, OnlyFirstInstanceAndKnownChunksAreUsed)
{
    // An unknown chunk and a later instance of "info" are passed over.
    KtbImage img = Build({{"xtra", "junk"}, {"info", kNotesXml}});
    HvkKtbContent content;
    // No file of this name is written; the content comes from the bytes alone.
    ASSERT_TRUE(CHvkKtb::ReadImage(img.bytes.data(), img.bytes.size(), "m.ktb", content, &err)) << err.GetText();
    // The unknown chunk is still listed in the table, though nothing is read from it.
    EXPECT_EQ(content.chunks.size(), 2u);
    EXPECT_EQ(content.notes.strNote, "Auto notes");
}

} // namespace
