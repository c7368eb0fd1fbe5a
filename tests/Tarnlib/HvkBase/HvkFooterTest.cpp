// The footer of a recording in progress: its data record, a footer caught half-written, and
// the container's chunk table while a footer reader runs on a thread of its own.
#include "FooterRead.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkTestFile.h"
#include "MemFile.h"
#include "MPfFile.h"
#include "player/workfile/WorkTestRecording.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

using hvktest::Bytes;

namespace {

constexpr int64_t kBase = 5000; // file offset of body byte 0

// The footer's "data" chunk: the record at bytes 16, 24 and 32, as the recorder writes it.
Bytes DataRecordChunk(int64_t offset, int64_t size, int64_t third)
{
    Bytes d;
    hvktest::Put32(d, 0);
    hvktest::Put64(d, uint64_t(offset));
    hvktest::Put64(d, uint64_t(size));
    hvktest::Put64(d, uint64_t(third));
    return hvktest::Chunk("data", d);
}

Bytes MarkChunk(int id)
{
    return hvktest::Chunk(
        "mark", "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><bm IDMARK=\"" + std::to_string(id) + "\"/></Root>");
}

// Chunks laid out from body byte 0, then their head block.
Bytes FooterBody(const std::vector<Bytes>& chunks)
{
    Bytes body;
    std::vector<HvkChunkEntry> table;
    for (const auto& c : chunks) {
        HvkChunkEntry e;
        e.SetId(std::string(reinterpret_cast<const char*>(c.data()), 4));
        e.offset = kBase + int64_t(body.size());
        e.size = int64_t(c.size());
        table.push_back(e);
        body.insert(body.end(), c.begin(), c.end());
    }
    std::vector<uint8_t> head;
    CHvkBase::BuildHead(table, head, kBase + int64_t(body.size()));
    body.insert(body.end(), head.begin(), head.end());
    return body;
}

Bytes FooterHeader(int32_t stamp, uint32_t bodyLen)
{
    Bytes h(kHvkFooterHeadSize, 0);
    hvktest::Poke32(h, 0, uint32_t(stamp));
    hvktest::Poke64(h, 5, uint64_t(kBase));
    hvktest::Poke32(h, 13, bodyLen);
    return h;
}

void Save(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A 21.00 recording in progress: head region and 400 bytes of audio, followed by OpenHead.
struct LiveFile {
    std::string dir, path;
    uint64_t dataStart = 0, fileLen = 0;
    CHvkBase hvk;
    LiveFile()
    {
        char tmpl[] = "/tmp/hvkfootrecXXXXXX";
        dir = mkdtemp(tmpl);
        path = dir + "/live.hvk";
        Bytes f;
        hvktest::PutStr(f, "ORLTWQMS");
        hvktest::Put32(f, 21);
        hvktest::Put32(f, 0);
        const Bytes meta = hvktest::Chunk("meta", hvktest::MetaXml());
        f.insert(f.end(), meta.begin(), meta.end());
        hvktest::PutStr(f, "data#bgn");
        hvktest::Put32(f, 0);
        dataStart = f.size();
        f.resize(f.size() + 400, 0);
        fileLen = f.size();
        Save(path, f);
        COneErrInfo err;
        EXPECT_TRUE(hvk.OpenHead(nullptr, path, 64, 1, &err)) << err.GetText();
    }
    ~LiveFile()
    {
        hvk.Close();
        std::filesystem::remove_all(dir);
    }
    void Publish(const Bytes& header, const Bytes& body)
    {
        Bytes all = header;
        all.insert(all.end(), body.begin(), body.end());
        Save(CHvkBase::FooterStreamPath(path), all);
    }
};

using Reader = hvktest::FooterRead;

} // namespace

// The data record read from a footer body, and the data start it gives.
TEST(HvkFooterBody, DataRecord)
{
    struct Case {
        const char* what;
        uint32_t major, minor;
        Bytes data;
        bool ok;
        HvkDataRecord rec;  // expected when ok
        uint64_t dataStart; // expected afterwards; it starts at 1000
    };
    Bytes shortData = hvktest::Chunk("data", Bytes(16, 0)); // 36 bytes: no room for the record
    const Case cases[] = {
        {"record of 21.00", 21, 0, DataRecordChunk(700, 420, 300), true, {700, 420, 300}, 712},
        {"record of 17.00", 17, 0, DataRecordChunk(64, 8, 9), true, {64, 8, 9}, 76},
        {"data chunk too short", 21, 0, shortData, false, {}, 1000},
        // Below 17.00 only the body position of the entry: no file offset to take a data start from.
        {"16.00 body position", 16, 0, DataRecordChunk(700, 420, 300), true, {0, -1, 55}, 1000},
    };
    for (const auto& c : cases) {
        CHvkBase b;
        b.SetPresetVersion(c.major, c.minor);
        b.m_nDataStart = 1000;
        const Bytes body = FooterBody({c.data, MarkChunk(3)});
        const Bytes hdr = FooterHeader(1, uint32_t(body.size()));
        HvkFooterChunks raw;
        COneErrInfo log;
        HvkDataRecord rec {0, -1, 55}; // the caller's third value stays below 17.00
        EXPECT_EQ(b.ReadStrm2Foot_Online(body.data(), hdr.data(), raw, &log, &rec), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(rec.offset, c.rec.offset) << c.what;
            EXPECT_EQ(rec.size, c.rec.size) << c.what;
            EXPECT_EQ(rec.third, c.rec.third) << c.what;
            EXPECT_FALSE(raw.mark.empty()) << c.what;
        }
        EXPECT_EQ(b.GetDataStart(), c.dataStart) << c.what;
    }
}

// Footers parsed on one thread while another looks chunks up in the container's own table:
// the lookups never see the footer's table nor an empty one.
TEST(HvkFooterBody, ChunkTableStaysWhileFootersParse)
{
    CHvkBase b;
    b.SetPresetVersion(21, 0);
    std::vector<HvkChunkEntry> own(3);
    own[0].SetId("meta"), own[0].offset = 16, own[0].size = 100;
    own[1].SetId("data"), own[1].offset = 116, own[1].size = 4000;
    own[2].SetId("tabl"), own[2].offset = 4116, own[2].size = 50;
    std::vector<uint8_t> head;
    CHvkBase::BuildHead(own, head, 4166);
    b.ParseChunkTable(head.data(), head.size());
    const Bytes body = FooterBody({DataRecordChunk(116, 4000, 4000), MarkChunk(1), MarkChunk(2)});
    const Bytes hdr = FooterHeader(1, uint32_t(body.size()));
    std::atomic<bool> started {false}, stop {false};
    std::atomic<int> failedParses {0};
    std::thread footers([&] {
        started = true;
        while (!stop) {
            HvkFooterChunks raw;
            HvkDataRecord rec;
            if (!b.ReadStrm2Foot_Online(body.data(), hdr.data(), raw, nullptr, &rec))
                ++failedParses;
        }
    });
    while (!started)
        std::this_thread::yield();
    int missed = 0;
    for (int i = 0; i < 300000; ++i) {
        int64_t off = 0, size = 0;
        if (!b.FindChunk("meta", 0, &off, &size) || off != 16 || size != 100)
            ++missed;
        if (b.FindChunk("mark", 0, &off, &size))
            ++missed;
    }
    stop = true;
    footers.join();
    EXPECT_EQ(failedParses, 0);
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(b.GetChunkTable().size(), 3u);
}

// A footer whose body is not all there yet gives nothing, and is read once it is complete
// under the same stamp.
TEST(HvkFooterOnline, HalfWrittenFooterReadOnceComplete)
{
    LiveFile f;
    const Bytes body = FooterBody({DataRecordChunk(int64_t(f.dataStart) - 12, 400, 400), MarkChunk(7)});
    const Bytes hdr = FooterHeader(9, uint32_t(body.size()));
    Reader r;
    f.Publish(hdr, Bytes(body.begin(), body.begin() + body.size() / 2));
    EXPECT_EQ(r.Read(f.hvk), 0);
    EXPECT_FALSE(r.bk);
    f.Publish(hdr, body);
    EXPECT_EQ(r.Read(f.hvk), 1) << r.log.GetText();
    ASSERT_TRUE(r.bk);
    ASSERT_EQ(r.bk->marks.size(), 1u);
    EXPECT_EQ(r.bk->marks[0].nId, 7);
    // Now it is known: the same stamp again is no news.
    r.bk.reset();
    EXPECT_EQ(r.Read(f.hvk), 2); // the first unchanged pass takes the file length
    EXPECT_EQ(r.Read(f.hvk), 0);
    EXPECT_FALSE(r.bk);
}

// The data length of a new footer: the audio in the file, at most the footer's data end.
TEST(HvkFooterOnline, DataLengthBoundedByDataEnd)
{
    struct Case {
        int64_t third;
        uint64_t dataLen;
    } const cases[] = {
        {300, 300}, // the recorder has described 300 bytes so far
        {0, 400},   // no data end: all that is in the file
        {900, 400}, // more than the file holds
    };
    for (const auto& c : cases) {
        LiveFile f;
        const Bytes body = FooterBody({DataRecordChunk(int64_t(f.dataStart) - 12, 420, c.third), MarkChunk(3)});
        f.Publish(FooterHeader(4, uint32_t(body.size())), body);
        Reader r;
        EXPECT_EQ(r.Read(f.hvk), 1) << c.third << r.log.GetText();
        EXPECT_EQ(f.hvk.GetDataStart(), f.dataStart) << c.third;
        EXPECT_EQ(r.dataLen, c.dataLen) << c.third;
    }
}

// A file whose read starting at one position fails, as a device error there would.
class FailAtFile : public CHvkMemFile {
public:
    FailAtFile(std::vector<uint8_t> bytes, uint64_t failAt) : CHvkMemFile(std::move(bytes)), m_failAt(failAt) { }
    uint32_t Read(void* buffer, uint32_t count) override
    {
        if (GetPosition() == m_failAt)
            FailReads(5);
        return CHvkMemFile::Read(buffer, count);
    }

private:
    uint64_t m_failAt;
};

// A finished recording read through its own tail: a read error at the bookmark chunk keeps the
// position table and the notes read before it.
TEST(HvkFooterOnline, ReadErrorKeepsWhatWasReadBeforeIt)
{
    char tmpl[] = "/tmp/hvkfooterrXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/done.hvk";
    {
        CHvkBase w;
        COneErrInfo err;
        CHvkDock dock;
        ASSERT_TRUE(w.WriteFile(path, 2100, hvktest::PcmMeta(1), dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 16000;
        t.nPosStep = 1;
        t.items = {{0, 0}};
        hvktest::SetTabl(w, t);
        structHvkFNote notes;
        notes.strNote = "court 4";
        w.SetFNote(notes);
        CHvkBook book;
        CHvkBookMark m;
        m.nId = 1, m.nPos = 320, m.strPublNote = "judge enters";
        book.marks = {m};
        w.SetBook(book);
        std::vector<uint8_t> audio(16000, 0x11);
        ASSERT_TRUE(w.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    int64_t markAt = 0, markSize = 0;
    {
        CHvkBase full;
        COneErrInfo err;
        ASSERT_TRUE(full.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
        ASSERT_TRUE(full.FindChunk("mark", 0, &markAt, &markSize));
        ASSERT_TRUE(full.FindChunk("info", 0, nullptr, nullptr));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    CHvkBase b;
    COneErrInfo err;
    ASSERT_TRUE(b.OpenHead(nullptr, path, 64, 1, &err)) << err.GetText();
    FailAtFile work(bytes, uint64_t(markAt));
    Reader f; // no footer stream: the tail is read from the file
    EXPECT_EQ(f.Read(b, false, &work), CHvkBase::FootNew) << f.log.GetText();
    EXPECT_TRUE(f.log.IsError());
    EXPECT_EQ(f.log.GetCode(), 5u);
    ASSERT_TRUE(f.t);
    EXPECT_EQ(f.t->nAudioLen, 16000u);
    ASSERT_TRUE(f.n);
    EXPECT_EQ(f.n->strNote, "court 4");
    EXPECT_FALSE(f.bk) << "the chunk whose read failed";
    EXPECT_EQ(f.dataLen, 16000u);
    b.Close();
    std::filesystem::remove_all(dir);
}

// Offsets and sizes at the ends of their range in a footer (a damaged or hostile file) leave
// the chunk out or refuse the footer; no sum of them may overflow.
TEST(HvkFooterOnline, OffsetsAtTheEndsOfTheRangeAreRefused)
{
    const int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    {
        // The footer stream: a bookmark entry that no body position can reach.
        for (int64_t off : {kMax, kMin, kMin + 1}) {
            Bytes body = FooterBody({MarkChunk(3)});
            hvktest::Poke64(body, MarkChunk(3).size() + 8, uint64_t(off));
            CHvkBase b;
            b.SetPresetVersion(21, 0);
            HvkFooterChunks out;
            COneErrInfo log;
            EXPECT_FALSE(
                b.ReadStrm2Foot_Online(body.data(), FooterHeader(1, uint32_t(body.size())).data(), out, &log, nullptr))
                << off;
        }
    }
    // The file's own tail: the notes chunk and the data chunk placed at the end of the range.
    char tmpl[] = "/tmp/hvkfooterxXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string path = dir + "/done.hvk";
    {
        CHvkBase w;
        COneErrInfo err;
        CHvkDock dock;
        ASSERT_TRUE(w.WriteFile(path, 2100, hvktest::PcmMeta(1), dock, nullptr, &err)) << err.GetText();
        structHvkFNote notes;
        notes.strNote = "court 4";
        w.SetFNote(notes);
        std::vector<uint8_t> audio(1600, 0x11);
        ASSERT_TRUE(w.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CHvkBase full;
    COneErrInfo err;
    ASSERT_TRUE(full.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    const std::vector<HvkChunkEntry> table = full.GetChunkTable();
    full.Close();
    const uint64_t headAt = HvkLe::U64(good.data() + good.size() - kHvkCsumBlockSize - 16);
    for (const char* id : {"info", "data"}) {
        size_t i = 0;
        while (i < table.size() && !table[i].IsId(id))
            ++i;
        ASSERT_LT(i, table.size());
        for (int64_t off : {kMax, kMax - 10}) {
            SCOPED_TRACE(std::string(id) + " " + std::to_string(off));
            Bytes bad = good;
            hvktest::Poke64(bad, size_t(headAt + i * kHvkChunkEntrySize + 8), uint64_t(off));
            CHvkBase b;
            ASSERT_TRUE(b.OpenHead(nullptr, path, 64, 1, &err)) << err.GetText();
            CHvkMemFile work(bad, path);
            Reader r;
            const int got = r.Read(b, false, &work);
            if (std::string(id) == "data")
                EXPECT_EQ(got, CHvkBase::FootNone);
            else
                EXPECT_FALSE(r.n);
            b.Close();
        }
    }
    std::filesystem::remove_all(dir);
}
