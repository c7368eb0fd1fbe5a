// The box layer: box headers and their faults, containers and leaves, finding by path, the
// depth-first walk, track ids, and writing boxes whose sizes grow past 4 GiB.
#include "FileBuf.h"
#include "FileMuPltf.h"
#include "MP4BStack.h"
#include "MemFileMuPltf.h"
#include "Mp4Fixtures.h"
#include "MuError.h"

#include <gtest/gtest.h>

#include <cstring>

using mp4fx::Be32s;
using mp4fx::Box;
using mp4fx::Box64;
using mp4fx::Bytes;
using mp4fx::Cat;

namespace {

// A memory file holding bytes, with a buffer over it.
struct MemBoxes {
    // The buffer is given the address of this object's own file, so the object must stay where it
    // was made. The file is declared first and therefore outlives the buffer.
    explicit MemBoxes(const Bytes& bytes) : file("mem.mp4")
    {
        file.Write(bytes.data(), int32_t(bytes.size()), nullptr);
        buf.Attach(&file, 256);
    }
    CMemFileMuPltf file;
    CFileBuf buf;
};

struct HeaderCase {
    const char* what;
    Bytes second;       // follows an 8-byte "aaaa" box
    const char* reason; // null: well formed
    const char* type;   // of the second box
    uint64_t size;      // of the second box
    uint32_t header;    // of the second box
};

class Headers : public ::testing::TestWithParam<HeaderCase> { };

TEST_P(Headers, ReasonAndOffsetOrTheBox)
{
    const HeaderCase& c = GetParam();
    // The sound box in front takes bytes 0 to 7. A fault reported at offset 8 thus names the
    // second box and not its parent, which starts at 0.
    MemBoxes m(Cat({Box("aaaa"), c.second}));
    CMP4::CBox root;
    ASSERT_TRUE(CMP4::CBox::SetRoot(&m.buf, root, nullptr));
    uint32_t count = 99;
    bool allWell = false;
    CMP4::CBoxReason reason;
    // With the flag, counting stops at the fault and keeps the sound boxes before it, here one.
    // The call itself succeeds: a malformed box is a finding, not a read error.
    ASSERT_TRUE(root.CountChildren(count, &allWell, &reason, nullptr));
    if (c.reason) {
        EXPECT_FALSE(allWell) << c.what;
        EXPECT_EQ(count, 1u) << c.what;
        EXPECT_STREQ(reason.reason, c.reason) << c.what;
        EXPECT_EQ(reason.offset, 8u) << c.what;
        // Without the flag the box counts as a leaf.
        ASSERT_TRUE(root.CountChildren(count, nullptr, nullptr, nullptr));
        EXPECT_EQ(count, 0u) << c.what;
        return;
    }
    EXPECT_TRUE(allWell) << c.what;
    EXPECT_EQ(count, 2u) << c.what;
    CMP4::CBox child;
    // An empty child yields the first box, and passing the same object again moves on to the one
    // behind it.
    ASSERT_TRUE(CMP4::GetNextCheckedBox(root, child, nullptr));
    ASSERT_TRUE(CMP4::GetNextCheckedBox(root, child, nullptr));
    EXPECT_TRUE(child.IsType(c.type)) << c.what;
    EXPECT_EQ(child.start, 8u);
    EXPECT_EQ(child.size, c.size) << c.what;
    EXPECT_EQ(child.headerSize, c.header) << c.what;
}

const Bytes kExt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The limits are 8 bytes for a plain header, 16 with a 64-bit size, and 16 more for a uuid's
// extended type. A uuid box of 20 is therefore below its 24, and one with a 64-bit size and
// nothing else comes to 32. Size 0 takes what is left: 8 bytes of header and three words make 20.
INSTANTIATE_TEST_SUITE_P(Mp4, Headers,
    ::testing::Values(HeaderCase {"five bytes left", {0, 0, 0, 9, 'x'}, "TooSmallRestSize1", "", 0, 0},
        HeaderCase {"64-bit size without room", Cat({Be32s({1}), {'b', 'b', 'b', 'b', 0, 0, 0, 0}}),
            "TooSmallRestSize2", "", 0, 0},
        HeaderCase {
            "past the parent", Cat({Be32s({100}), {'b', 'b', 'b', 'b'}, Be32s({0, 0})}), "TooSmallRestSize3", "", 0, 0},
        HeaderCase {"smaller than its header", Cat({Be32s({4}), {'b', 'b', 'b', 'b'}}), "TooSmallBoxSize1", "", 0, 0},
        HeaderCase {"64-bit size below 16", Cat({Be32s({1}), {'b', 'b', 'b', 'b'}, Be32s({0, 12})}), "TooSmallBoxSize1",
            "", 0, 0},
        HeaderCase {"uuid without its extended type", Cat({Be32s({20}), {'u', 'u', 'i', 'd'}, Be32s({0, 0, 0})}),
            "TooSmallBoxSize2", "", 0, 0},
        HeaderCase {"upper-case type", Box("bbBb"), "TypeSeemsInvalid", "", 0, 0},
        HeaderCase {"control byte in the type", Box("bb\x01b"), "TypeSeemsInvalid", "", 0, 0},
        HeaderCase {"size 0 runs to the end", Cat({Be32s({0}), {'m', 'd', 'a', 't'}, Be32s({1, 2, 3})}), nullptr,
            "mdat", 20, 8},
        HeaderCase {"64-bit size", Box64("mdat", Be32s({7, 7})), nullptr, "mdat", 24, 16},
        HeaderCase {"uuid", Box("uuid", Cat({kExt, Be32s({5})})), nullptr, "uuid", 28, 24},
        HeaderCase {"uuid with 64-bit size", Box64("uuid", kExt), nullptr, "uuid", 32, 32},
        HeaderCase {"blank and digits", Box("a 1 "), nullptr, "a 1 ", 8, 8}));

TEST(Mp4Box, VersionFlagsExtendedTypeAndDescription)
{
    // The word behind the extended type splits into version 0x01 and flags 0xABCDEF. The second
    // type is written as two literals because c and d are hex digits and would otherwise become
    // part of the \x7f escape.
    MemBoxes m(Cat({Box("uuid", Cat({kExt, Be32s({0x01ABCDEF})})),
        Box("a\x7f"
            "cd")}));
    CMP4::CBox root;
    ASSERT_TRUE(CMP4::CBox::SetRoot(&m.buf, root, nullptr));
    CMP4::CBox b;
    // The previous box and the result are the same object here, so the function must have finished
    // with the one before it fills in the other.
    ASSERT_EQ(CMP4::CBox::ReadNextChild(root, b, b, nullptr, nullptr), 1);
    EXPECT_EQ(std::memcmp(b.extType, kExt.data(), 16), 0);
    EXPECT_EQ(b.version, 1);
    EXPECT_EQ(b.flags, 0xABCDEFu);
    char text[256];
    EXPECT_STREQ(b.Describe(text), "[uuid] offs 0 size 28 file [mem.mp4]");
    ASSERT_EQ(CMP4::CBox::ReadNextChild(root, b, b, nullptr, nullptr), 1);
    EXPECT_EQ(b.version, 0); // shorter than header + 4
    // The byte 0x7F cannot be printed: it appears as a dot, and the type is added in hex so that
    // nothing is lost.
    EXPECT_STREQ(b.Describe(text), "[a.cd (617F6364)] offs 28 size 8 file [mem.mp4]");
    CMP4::CBox after;
    // Running out of children is a success with an empty box. GetNextCheckedBox, below, turns the
    // same situation into an error.
    ASSERT_EQ(CMP4::CBox::ReadNextChild(root, b, after, nullptr, nullptr), 1);
    EXPECT_EQ(after.state, CMP4::CBox::kEmpty);
    ErPr_ERR_DESCR d;
    EXPECT_FALSE(CMP4::GetNextCheckedBox(root, b, &d));
    EXPECT_STREQ(d.function, "CMP4::GetNextCheckedBox");
    EXPECT_EQ(d.code, MU_E_FAIL);
    EXPECT_STREQ(d.argument, "mem.mp4");
}

TEST(Mp4Box, ReadDataZeroFillsAShortRead)
{
    MemBoxes m(Box("abcd", {1, 2, 3, 4, 5, 6}));
    CMP4::CBox root, b;
    ASSERT_TRUE(CMP4::CBox::SetRoot(&m.buf, root, nullptr));
    ASSERT_TRUE(CMP4::GetNextCheckedBox(root, b, nullptr));
    uint8_t out[8];
    // Filling with 0xFF first makes sure that the zeros found later were written by ReadData.
    std::memset(out, 0xFF, sizeof out);
    // The content has six bytes, so from offset 2 only four are there and the other four become
    // zero. The result is -1 for a short read, and the cursor stops at the end of the box, 8 + 6 =
    // 14.
    EXPECT_EQ(b.ReadData(CMP4::CBox::kFromContent, 2, 8, out, nullptr), -1);
    EXPECT_EQ(Bytes(out, out + 8), Bytes({3, 4, 5, 6, 0, 0, 0, 0}));
    EXPECT_EQ(b.cursor, 14u);
    // Without kFromContent the offset counts from the header. Bytes 0 to 7 lie inside the 14-byte
    // box, while offset 20 lies behind it.
    EXPECT_EQ(b.ReadData(0, 0, 8, out, nullptr), 1);
    EXPECT_EQ(b.ReadData(0, 20, 2, out, nullptr), -1);
    MuBlock content = b.ReadContent(nullptr);
    ASSERT_TRUE(content);
    EXPECT_EQ(Bytes(content.get(), content.get() + 6), Bytes({1, 2, 3, 4, 5, 6}));
}

TEST(Mp4Box, ContentOfOneGiBIsRefused)
{
    TempDir dir;
    CFileMuPltf f;
    ASSERT_TRUE(f.Open(dir.Path("big"), 2, nullptr));
    // The header's own 8 bytes are added, so the content is exactly 2^30 bytes, the size that has
    // to be refused.
    const Bytes head = Cat({Be32s({(1u << 30) + 8}), {'m', 'd', 'a', 't'}});
    ASSERT_EQ(f.Write(head.data(), 8, nullptr), 8u);
    // The file must really have this length, or the box would be rejected for reaching past its
    // parent before its content is ever asked for.
    ASSERT_TRUE(f.SetLength((1u << 30) + 8, nullptr)); // sparse
    CFileBuf buf;
    buf.Attach(&f, 256);
    CMP4::CBox root, b;
    ASSERT_TRUE(CMP4::CBox::SetRoot(&buf, root, nullptr));
    ASSERT_TRUE(CMP4::GetNextCheckedBox(root, b, nullptr));
    ErPr_ERR_DESCR d;
    EXPECT_FALSE(b.ReadContent(&d));
    EXPECT_EQ(d.code, 14u);
    EXPECT_STREQ(d.function, "malloc");
    // Only the beginning is compared, because the path of the temporary directory follows.
    EXPECT_EQ(std::string(d.argument).rfind("[mdat] offs 0 size 1073741832 file [", 0), 0u) << d.argument;
}

// The track id follows the version word and two times. These take 4 bytes each in version 0 and 8
// each in version 1, which puts the id at 4 + 8 = 12 or 4 + 16 = 20. It is stored with the highest
// byte first, and length must reach past it.
Bytes Tkhd(uint8_t version, uint32_t id, size_t length)
{
    Bytes c(length, 0);
    c[0] = version;
    const size_t at = version == 0 ? 12 : 20;
    for (int i = 0; i < 4; ++i)
        c[at + size_t(i)] = uint8_t(id >> (24 - 8 * i));
    return Box("tkhd", c);
}

// The ids 7, 9 and 3 are out of order and udta stands before the last track, so an id, a track's
// number and its place among the children cannot be mistaken for each other.
Bytes ThreeTracks()
{
    return Cat({Box("ftyp", {'i', 's', 'o', 'm'}),
        Box("moov",
            Cat({Box("mvhd", Bytes(100, 0)), Box("trak", Tkhd(0, 7, 84)), Box("trak", Tkhd(1, 9, 96)),
                Box("udta", Box("xyz1")), Box("trak", Tkhd(0, 3, 84))})),
        Box("mdat", {1, 2, 3})});
}

TEST(Mp4BStack, FindBoxContinuesWithLaterOccurrencesAndStopsWhereThePathEnds)
{
    MemBoxes m(ThreeTracks());
    CMP4::CBStack st;
    // The number in a step counts boxes of that type only, starting at 1. FindBox also returns
    // true when the path is not found; level tells how many steps matched, so a caller has to
    // compare it with the length of the path.
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"trak", 1}}));
    EXPECT_EQ(st.level, 2);
    const uint64_t first = st.entries[2].box.start;
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"trak", 3}}));
    EXPECT_EQ(st.level, 2);
    EXPECT_EQ(st.entries[2].ordinal, 5u); // mvhd, trak, trak, udta, trak
    // The same stack goes back from the third track to the second, so a search must not depend on
    // where the last one ended.
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"trak", 2}}));
    EXPECT_EQ(st.level, 2);
    EXPECT_GT(st.entries[2].box.start, first);
    EXPECT_EQ(st.entries[2].ordinal, 3u);
    // There are only three tracks: the search stays at moov, level 1.
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"trak", 5}}));
    EXPECT_EQ(st.level, 1);
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"udta", 1}, {"xyz1", 1}}));
    EXPECT_EQ(st.level, 3);
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"trak", 1}, {"mdia", 1}}));
    EXPECT_EQ(st.level, 2);
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"free", 1}}));
    EXPECT_EQ(st.level, 0);
}

TEST(Mp4BStack, TrackIdsOfVersionZeroAndOneHeaders)
{
    MemBoxes m(ThreeTracks());
    CMP4::CBStack st;
    // The result is the track's number counted from 1. No such id gives -1, and a failure gives 0
    // with the description filled in.
    EXPECT_EQ(CMP4::FindTrkInFileById(&m.buf, st, 7, nullptr), 1);
    EXPECT_EQ(CMP4::FindTrkInFileById(&m.buf, st, 9, nullptr), 2);
    EXPECT_EQ(CMP4::FindTrkInFileById(&m.buf, st, 3, nullptr), 3);
    EXPECT_EQ(CMP4::FindTrkInFileById(&m.buf, st, 4, nullptr), -1);
    for (uint8_t version : {0, 1}) {
        // One byte below the full content of 84 or 96. The id itself would still be inside, yet
        // the header is refused.
        MemBoxes shortHeader(Box("moov", Box("trak", Tkhd(version, 1, version ? 95 : 83))));
        CMP4::CBStack s2;
        ErPr_ERR_DESCR d;
        EXPECT_EQ(CMP4::FindTrkInFileById(&shortHeader.buf, s2, 1, &d), 0);
        EXPECT_STREQ(d.function,
            version ? "CMP4::FindTrkInFileById-TooShort_tkhd_1" : "CMP4::FindTrkInFileById-TooShort_tkhd_0");
        EXPECT_EQ(d.code, MU_E_FAIL);
    }
}

TEST(Mp4BStack, AContainerWithAnInvalidChildTypeIsALeaf)
{
    MemBoxes m(Cat({Box("moov", Box("Trak", Box("tkhd"))), Box("free", Box("skip"))}));
    CMP4::CBStack st;
    // The capital letter makes the child's type invalid, so moov is not taken for a container at
    // all and the path ends there with no children.
    ASSERT_TRUE(st.FindBox(&m.buf, nullptr, {{"moov", 1}, {"Trak", 1}}));
    EXPECT_EQ(st.level, 1);
    EXPECT_EQ(st.entries[1].childCount, 0u);
    // The walk does not enter it either.
    CMP4::CBStack walk;
    std::string seen;
    for (;;) {
        ASSERT_TRUE(walk.GetNextBoxInTree(&m.buf, nullptr));
        // Level 0 means that the walk is back at the file itself and all boxes have been visited.
        if (walk.level == 0)
            break;
        seen += std::to_string(walk.level) + std::string(reinterpret_cast<char*>(walk.entries[walk.level].box.type), 4)
            + " ";
    }
    // Each entry is the level followed by the type. Nothing below moov shows up, while free, whose
    // child has a valid type, is entered.
    EXPECT_EQ(seen, "1moov 1free 2skip ");
}

TEST(Mp4BStack, TheWalkTreatsTheNinthLevelAsLeaves)
{
    // Built from the inside out: zzzz within ten nest boxes makes eleven levels, of which the walk
    // reports nine.
    Bytes nested = Box("zzzz");
    for (int i = 0; i < 10; ++i)
        nested = Box("nest", nested);
    MemBoxes m(nested);
    CMP4::CBStack walk;
    int deepest = 0, boxes = 0;
    for (;;) {
        ASSERT_TRUE(walk.GetNextBoxInTree(&m.buf, nullptr));
        if (walk.level == 0)
            break;
        deepest = std::max(deepest, int(walk.level));
        ++boxes;
    }
    EXPECT_EQ(deepest, 9);
    EXPECT_EQ(boxes, 9);
}

TEST(Mp4BStack, BeyondTenEntriesIsAnErrorNotAnOverrun)
{
    MemBoxes m({});
    CFileBuf& buf = m.buf;
    CMP4::CBStack st;
    ASSERT_TRUE(st.InitFromFile(&buf, nullptr));
    // Entry 0 stands for the file, so ten entries leave room for nine open boxes.
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(st.BeginWriteBox("nest", nullptr, 0, nullptr)) << i;
    ErPr_ERR_DESCR d;
    EXPECT_FALSE(st.BeginWriteBox("nest", nullptr, 0, &d));
    EXPECT_STREQ(d.function, "CMP4::CBStack");
    EXPECT_EQ(d.code, MU_E_FAIL);
    // The refused call leaves the stack as it was, so the nine open boxes can still be ended in
    // order.
    EXPECT_EQ(st.level, 9);
    for (int i = 1; i <= 9; ++i)
        ASSERT_TRUE(st.EndWriteBox("nest", nullptr)) << i;
    // Nothing is open any more, and ending a box here must not take the level below 0.
    EXPECT_FALSE(st.EndWriteBox("nest", &d));
    EXPECT_STREQ(d.function, "CMP4::CBStack");
    EXPECT_EQ(st.level, 0);
    // Ten steps would need an eleventh entry, so the path is refused with an error instead of a
    // partial match.
    const std::vector<CMP4::CPathStep> path(10, CMP4::CPathStep {"nest", 1});
    EXPECT_FALSE(st.FindBox(&buf, &d, path));
    EXPECT_STREQ(d.function, "CMP4::CBStack");
    // What was written reads back as nine nested boxes.
    CMP4::CBStack rd;
    ASSERT_TRUE(rd.FindBox(&buf, nullptr, std::vector<CMP4::CPathStep>(9, CMP4::CPathStep {"nest", 1})));
    EXPECT_EQ(rd.level, 9);
}

TEST(Mp4BStack, NestedBoxesGetTheirSizesWhenTheyEnd)
{
    MemBoxes m({});
    CFileBuf& buf = m.buf;
    CMP4::CBStack st;
    ASSERT_TRUE(st.InitFromFile(&buf, nullptr));
    ASSERT_TRUE(st.BeginWriteBox("moov", nullptr, 0, nullptr));
    ASSERT_TRUE(st.BeginWriteBox("uuid", kExt.data(), 0, nullptr));
    // The offset -1 writes at the file's current position, which both BeginWriteBox and
    // EndWriteBox must therefore leave at the end.
    ASSERT_TRUE(buf.Write("abc", -1, 3, nullptr));
    ASSERT_TRUE(st.EndWriteBox("uuid", nullptr));
    // The reserve is an empty free box of 8 bytes in front of mdat, room for the longer header
    // should the box grow too large.
    ASSERT_TRUE(st.BeginWriteBox("mdat", nullptr, CMP4::CBStack::kReserveLarge, nullptr));
    ASSERT_TRUE(st.EndWriteBox("mdat", nullptr));
    ASSERT_TRUE(st.EndWriteBox("moov", nullptr));
    EXPECT_EQ(st.entries[0].childCount, 1u);
    // The sizes filled in at the end are 8 + 16 + 3 = 27 for uuid, 8 for free and 8 for mdat,
    // which makes 51 for moov.
    const Bytes want = Box("moov", Cat({Box("uuid", Cat({kExt, {'a', 'b', 'c'}})), Box("free"), Box("mdat")}));
    EXPECT_EQ(m.file.Data(), want);
}

// A box on a sparse file grown to the size in question before it ends.
struct LargeCase {
    // Counted from the start of the 8-byte header, without the reserve.
    uint64_t size;
    bool reserve;
    bool ok;
    uint32_t header; // of the ended box
};

class LargeBoxes : public ::testing::TestWithParam<LargeCase> { };

TEST_P(LargeBoxes, SizeFormAtFourGiB)
{
    const LargeCase& c = GetParam();
    TempDir dir;
    CFileMuPltf f;
    ASSERT_TRUE(f.Open(dir.Path("large.mp4"), 10, nullptr));
    CFileBuf buf;
    buf.Attach(&f, 256);
    CMP4::CBStack st;
    ASSERT_TRUE(st.InitFromFile(&buf, nullptr));
    ASSERT_TRUE(st.BeginWriteBox("ftyp", nullptr, 0, nullptr));
    ASSERT_TRUE(st.EndWriteBox("ftyp", nullptr));
    ASSERT_TRUE(st.BeginWriteBox("mdat", nullptr, c.reserve ? uint32_t(CMP4::CBStack::kReserveLarge) : 0u, nullptr));
    const uint64_t start = st.entries[1].box.start;
    // ftyp takes bytes 0 to 7; with a reserve, free takes 8 to 15 and moves mdat to 16.
    EXPECT_EQ(start, c.reserve ? 16u : 8u);
    // The file is lengthened instead of written, so gigabytes of content cost hardly any disk
    // space.
    ASSERT_TRUE(f.SetLength(start + c.size, nullptr));
    ErPr_ERR_DESCR d;
    ASSERT_EQ(st.EndWriteBox("mdat", &d), c.ok) << d.function;
    if (!c.ok) {
        EXPECT_EQ(d.code, 14u);
        EXPECT_STREQ(d.function, "CMP4::CBStack::EndWriteBox");
        // After the failure the box is still open on the stack; its level has not been given back.
        EXPECT_EQ(st.level, 1);
        return;
    }
    EXPECT_EQ(f.GetPosition(nullptr), int64_t(start + c.size)); // at the end again
    // Read back from the file.
    CMP4::CBStack rd;
    ASSERT_TRUE(rd.FindBox(&buf, nullptr, {{"mdat", 1}}));
    ASSERT_EQ(rd.level, 1);
    const CMP4::CBox& b = rd.entries[1].box;
    EXPECT_EQ(b.headerSize, c.header);
    // The end of the box is the same in both forms; only its start can move.
    EXPECT_EQ(b.start + b.size, start + c.size);
    // The long header takes over the reserve: the box then starts at 8 instead of 16, and its size
    // grows by those 8 bytes.
    EXPECT_EQ(b.start, c.header == 16 ? 8u : start);
    ASSERT_TRUE(rd.FindBox(&buf, nullptr, {{"free", 1}}));
    // The free box remains only if it was reserved and not needed.
    EXPECT_EQ(rd.level, c.reserve && c.header == 8 ? 1 : 0);
}

// 0xFFFFFFFF is the largest size that fits into 32 bits, so both forms of it keep the short
// header. One byte more needs 64 bits, which works with the reserve and fails without it.
INSTANTIATE_TEST_SUITE_P(Mp4, LargeBoxes,
    ::testing::Values(LargeCase {0xFFFFFFFFull, false, true, 8}, LargeCase {0xFFFFFFFFull, true, true, 8},
        LargeCase {0x100000000ull, true, true, 16}, LargeCase {0x100000000ull, false, false, 0},
        LargeCase {0x140000000ull, true, true, 16}));

} // namespace
