// The writer against the reader: new files, tail rewrites across the version gates, the
// journal that keeps an interrupted rewrite readable, and refusals.
#include "CryptData.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkErr.h"
#include "HvkTestFile.h"
#include "MemFile.h"
#include "OneErrInfo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The wave format has one channel while the default mask 7 sets bits 0, 1 and 2. A caller that
// needs a meta chunk that cannot be built clears m_audio.wfmt afterwards, as
// NewFileAppearsOnlyWhenComplete does.
CHvkMeta MakeMeta(uint32_t mask = 7)
{
    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = hvktest::PcmFormat(1, 8000);
    meta.m_audio.strFmtName = "PCM";
    meta.m_audio.dwChnlMask = mask;
    meta.m_audio.FixChannels();
    meta.m_props.strNameApp = "tester";
    return meta;
}

CHvkBookMark Mark(int32_t id, int64_t pos, const std::string& pub, const std::string& priv = {})
{
    CHvkBookMark m;
    m.nId = id;
    m.nPos = pos;
    m.strPublNote = pub;
    m.strPrivNote = priv;
    // A fixed creation time keeps the bookmarks the same from run to run.
    m.ftCrUtc = 0x01D0000012345678ull;
    return m;
}

// Owns a fresh directory for one test, so recordings, journals and temporary files of different
// tests never meet. Declare it before the objects that hold files in it: they are then destroyed
// before the directory is removed.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal. The directory it makes is open to its owner alone (mode 0700).
        char tmpl[] = "/tmp/hvkwriteXXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes a file of version v with 16000 bytes of audio, two bookmarks, notes and a table.
bool MakeFile(const std::string& path, uint32_t v, COneErrInfo& err)
{
    // WriteFile creates the recording and leaves b ready for more. The table, bookmarks and notes
    // are set on the object before AppendAudio, and no RewriteTail is called here, yet the tests
    // count on finding them when they open the file again.
    CHvkBase b;
    CHvkDock dock;
    if (!b.WriteFile(path, v, MakeMeta(), dock, nullptr, &err))
        return false;
    structHvkTabl t;
    // Integer division gives 5333.
    t.nAudioLen = 16000 / 3;
    t.nPosStep = 1;
    // The second position works out left to right as 48000 / 3 / 2 = 8000, halfway into the 16000
    // audio bytes.
    t.items = {{0, 0}, {1000, 3 * 16000 / 3 / 2}};
    CHvkTabl tabl;
    tabl.Set(t);
    b.SetTabl(tabl);
    CHvkBook book;
    book.marks = {Mark(1, 320, "judge enters", "private one"), Mark(2, 640, "objection")};
    b.SetBook(book);
    structHvkFNote notes;
    notes.strNote = "file note";
    notes.items = {{"Case", "42"}};
    b.SetFNote(notes);
    std::vector<uint8_t> audio(16000, 0x11);
    return b.AppendAudio(audio.data(), audio.size(), &err);
}

// The format version as major * 100 + minor, with the chunks a file of that version must hold
// after a rewrite has been given all of them. csum tells whether the file ends in a checksum of
// its tail.
struct VersionCase {
    uint32_t v;
    bool tabl, rinf, sign, ptci, csum;
};

class HvkWriteVersions : public ::testing::TestWithParam<VersionCase> { };

} // namespace

// Sets the same content for each version and lets the version decide what reaches the disk. The
// inner scope destroys the first object before the file is opened again, so the later checks see
// what was stored and not what was left in memory.
TEST_P(HvkWriteVersions, RoundTripThroughRewrite)
{
    const VersionCase c = GetParam();
    TempDir dir;
    const std::string path = dir.File("r.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, c.v, err)) << err.GetText();
    {
        CHvkBase b;
        ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
        EXPECT_EQ(b.GetDataLength(), 16000u);
        ASSERT_EQ(b.GetBook().marks.size(), 2u);
        EXPECT_EQ(b.GetBook().marks[0].strPublNote, "judge enters");
        EXPECT_EQ(b.GetBook().marks[0].nPos, 320);
        structHvkFNote n;
        b.GetFNote(&n);
        EXPECT_EQ(n.strNote, "file note");
        if (c.tabl) {
            EXPECT_EQ(b.GetTabl().Data().items.size(), 2u);
        }
        // Now everything else, saved in place through the read-only opening.
        structHvkRInf ri;
        ri.strSubFold = "court 3";
        HvkRInfSess s;
        // The highest and the lowest bit are both set: a double on the way would round the value
        // to 0x8000000000000000 and lose the last bit.
        s.ftStart = 0x8000000000000001ull;
        s.audio.push_back({1, 2, "mic", 3, 4, ""});
        ri.sessions.push_back(s);
        b.SetRInf(ri);
        structHvkSign sg;
        sg.data = {1, 2, 3};
        sg.tail = {4, 5};
        b.SetSign(sg);
        HvkPtcItem it;
        it.nType = 1;
        it.strName = "remote";
        // Bit 3 lies outside the recording's own mask 7, so its effect on the combined mask shows
        // after reopening.
        it.nChnlMask = 8;
        it.positions = {{1, 100, 100, true}};
        b.SetPtc({it});
        CHvkBook book;
        // The book is edited as a local copy and takes effect through SetBook. Erasing the first
        // of two marks leaves "objection", which the second opening looks for.
        b.GetBookInto(book);
        book.marks.erase(book.marks.begin());
        b.SetBook(book);
        ASSERT_TRUE(b.RewriteTail(nullptr, nullptr, &err)) << err.GetText();
    }
    CHvkBase b;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    ASSERT_EQ(b.GetBook().marks.size(), 1u);
    EXPECT_EQ(b.GetBook().marks[0].strPublNote, "objection");
    int64_t off = 0, size = 0;
    // A chunk the version does not know is left out without an error: at 1099 the rewrite above
    // still succeeds, though "rinf", "sign" and "ptci" were set and are absent here.
    EXPECT_EQ(b.FindChunk("tabl", 0, &off, &size), c.tabl);
    EXPECT_EQ(b.FindChunk("rinf", 0, &off, &size), c.rinf);
    EXPECT_EQ(b.FindChunk("sign", 0, &off, &size), c.sign);
    EXPECT_EQ(b.FindChunk("ptci", 0, &off, &size), c.ptci);
    if (c.rinf) {
        structHvkRInf ri;
        b.GetRInf(&ri);
        ASSERT_EQ(ri.sessions.size(), 1u);
        EXPECT_EQ(ri.sessions[0].ftStart, 0x8000000000000001ull);
        EXPECT_EQ(ri.sessions[0].audio[0].strName, "mic");
    }
    if (c.sign) {
        EXPECT_EQ(b.GetSign().Data().tail, (std::vector<uint8_t> {4, 5}));
    }
    if (c.ptci) {
        ASSERT_EQ(b.GetPtc().Items().size(), 1u);
        EXPECT_EQ(b.GetPtc().Items()[0].strName, "remote");
        // The channel of the "ptci" item joins the recording's own: 7 + 8 = 15, bits 0 to 3.
        EXPECT_EQ(b.GetChnlMask(), 7u + 8u);
    }
    if (c.csum) {
        // The last 4 bytes are the checksum of every tail byte before them.
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
        // The tail starts after the audio and the 8 bytes of the closing "data#end".
        const uint64_t tail = b.GetDataStart() + b.GetDataLength() + 8;
        // The length stops 4 bytes short of the end, because the stored sum cannot cover itself.
        const uint32_t sum = CalcChecksum(all.data() + tail, uint32_t(all.size() - tail - 4), 0);
        EXPECT_EQ(HvkLe::U32(all.data() + all.size() - 4), sum);
    }
    // A finished rewrite removes its journal; one left behind would make a later opening treat the
    // save as interrupted.
    EXPECT_FALSE(fs::exists(HvkJournalPath(path)));
}

// The pair 1100 and 1099 pins the exact gate of "rinf" and "sign". The other gates are only
// bracketed: "ptci" begins after 1900 and by 2000, the closing checksum after 2000 and by 2100,
// "tabl" after 200 and by 602.
INSTANTIATE_TEST_SUITE_P(Gates, HvkWriteVersions,
    ::testing::Values(VersionCase {2100, true, true, true, true, true},
        VersionCase {2000, true, true, true, true, false}, VersionCase {1900, true, true, true, false, false},
        VersionCase {1100, true, true, true, false, false}, VersionCase {1099, true, false, false, false, false},
        VersionCase {602, true, false, false, false, false}, VersionCase {200, false, false, false, false, false}));

TEST(HvkWrite, TailChecksumInTableFrom602)
{
    TempDir dir;
    const std::string path = dir.File("t.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, 1900, err)) << err.GetText();
    CHvkBase b;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    int64_t off = 0, size = 0;
    ASSERT_TRUE(b.FindChunk("tabl", 0, &off, &size));
    const uint64_t tail = b.GetDataStart() + b.GetDataLength() + 8;
    // With the tail checksum item at 0, the checksum of the whole tail equals that item.
    std::vector<uint8_t> t(all.begin() + int64_t(tail), all.end());
    // Finds the item from the end of the "tabl" chunk: 8 bytes back over "tabl#end", then 8 more.
    // A chunk at tail offset 500 with size 100 ends at 600, its end marker starts at 592 and the
    // item at 584.
    const size_t item = size_t(off - int64_t(tail)) + size_t(size) - 8 - 8;
    const uint32_t stored = HvkLe::U32(t.data() + item);
    // The sum was taken with its own field at 0, so the field must be cleared before summing
    // again. t is a copy, so the file on disk stays as it was.
    HvkLe::PutU32(t.data() + item, 0);
    EXPECT_EQ(CalcChecksum(t.data(), uint32_t(t.size()), 0), stored);
    EXPECT_EQ(b.GetCsumBlock().tail, stored);
}

// An empty book is stored as no "mark" chunk at all, not as a chunk with an empty body. The file
// starts with two bookmarks, so the rewrite has an entry to drop.
TEST(HvkWrite, EmptyBookmarksDropTheMarkEntry)
{
    TempDir dir;
    const std::string path = dir.File("e.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, 2100, err));
    {
        CHvkBase b;
        ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err));
        b.SetBook(CHvkBook());
        ASSERT_TRUE(b.RewriteTail(nullptr, nullptr, &err)) << err.GetText();
    }
    CHvkBase b;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err));
    int64_t off = 0, size = 0;
    EXPECT_FALSE(b.FindChunk("mark", 0, &off, &size));
}

// The callback receives the chunk set at a fixed moment: "tabl" already has its bytes and "sign"
// has none yet. A signature can therefore cover the finished chunks but not itself. A callback
// that returns false makes the whole rewrite fail.
TEST(HvkWrite, SigningCallbackRunsBeforeSignAndCanFail)
{
    TempDir dir;
    const std::string path = dir.File("s.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, 2100, err));
    CHvkBase b;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err));
    structHvkSign sg;
    sg.data = {9};
    sg.tail = {8};
    b.SetSign(sg);
    // Starts false, so a callback that is never called also fails the test.
    bool sawTabl = false;
    int dummy = 0;
    HvkSignFn ok = [&](void*, HvkChunkSet& set, COneErrInfo*) {
        sawTabl = !set.Find("tabl")->bytes.empty() && set.Find("sign")->bytes.empty();
        return true;
    };
    EXPECT_TRUE(b.RewriteTail(ok, &dummy, &err)) << err.GetText();
    EXPECT_TRUE(sawTabl);
    HvkSignFn bad = [](void*, HvkChunkSet&, COneErrInfo*) { return false; };
    EXPECT_FALSE(b.RewriteTail(bad, &dummy, &err));
}

// A rewrite of 50 more bookmarks cut short after its step; the journal stays beside the file.
void LeaveJournal(const std::string& path, int step)
{
    CHvkBase b;
    COneErrInfo err;
    // A failed ASSERT returns from this helper alone; the calling test goes on, and its own check
    // for the journal then fails.
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err));
    CHvkBook book;
    b.GetBookInto(book);
    // Fifty notes of 200 characters add 10000 characters, so the new tail differs clearly from the
    // old one in length as well as in content.
    for (int i = 0; i < 50; ++i)
        book.marks.push_back(Mark(100 + i, 1000 + i, std::string(200, 'x')));
    b.SetBook(book);
    // RewriteTail calls the hook with the number of each step it reaches; throwing there stops the
    // save at that point. Unlike a real kill, destructors still run, so the journal must also
    // outlive the unwinding and the destruction of b.
    b.m_testStepHook = [&](int s) {
        if (s == step)
            throw std::runtime_error("crash");
    };
    // This also proves that the step exists: if the hook were never called with that number,
    // nothing would be thrown and the expectation would fail.
    EXPECT_THROW(b.RewriteTail(nullptr, nullptr, &err), std::runtime_error) << step;
}

// A rewrite cut short after any of its steps leaves a file that opens with the old or the
// new tail, never a mixture.
TEST(HvkWrite, InterruptedRewriteOpensWithOldOrNewTail)
{
    for (int step = 1; step <= 4; ++step) {
        TempDir dir;
        const std::string path = dir.File("c.hvk");
        COneErrInfo err;
        ASSERT_TRUE(MakeFile(path, 2100, err));
        LeaveJournal(path, step);
        EXPECT_TRUE(fs::exists(HvkJournalPath(path))) << step;
        CHvkBase b;
        COneErrInfo e2;
        ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &e2)) << "step " << step << ": " << e2.GetText();
        const size_t n = b.GetBook().marks.size();
        // Two marks are the old tail, 2 + 50 = 52 the new one; a count in between would mean a
        // mixture.
        EXPECT_TRUE(n == 2 || n == 52) << step;
        EXPECT_FALSE(fs::exists(HvkJournalPath(path)));
    }
}

// What an opening that may not write finds: 0 when it read the recording as before the save,
// left the journal and refused to write.
int ReadThroughJournal(const std::string& path)
{
    // Results go back as numbers because this may run in a forked child, where a failed gtest
    // expectation would not reach the parent. The codes tell the failing stage: 1 opening, 2
    // reading, 3 a write that was not refused, 4 a journal lost during the refused write.
    CHvkBase b;
    COneErrInfo err;
    if (!b.Open(nullptr, path, 64, nullptr, &err))
        return 1;
    if (b.GetBook().marks.size() != 2 || !b.IsSaveWaiting() || !fs::exists(HvkJournalPath(path)))
        return 2;
    CHvkBook book;
    b.GetBookInto(book);
    book.marks.push_back(Mark(99, 99, "never"));
    b.SetBook(book);
    if (b.RewriteTail(nullptr, nullptr, &err))
        return 3;
    return fs::exists(HvkJournalPath(path)) ? 0 : 4;
}

// A reader without write access meets a journal left by a killed save: it reads the recording
// as it was before that save (not the bookmarks never committed, not a damaged tail), and the
// journal waits for an opening that may write, which restores it.
TEST(HvkWrite, AReaderWhoMayNotWriteReadsThroughALeftJournal)
{
    for (int step : {2, 3, 4}) {
        SCOPED_TRACE(step);
        TempDir dir;
        const std::string path = dir.File("w.hvk");
        COneErrInfo err;
        ASSERT_TRUE(MakeFile(path, 2100, err));
        LeaveJournal(path, step);
        ASSERT_TRUE(fs::exists(HvkJournalPath(path)));
        // Permission bits do not stop root, so the check needs another user. The directory from
        // mkdtemp admits its owner alone and must be opened to 0755 before that user can reach the
        // recording.
        if (geteuid() == 0) {
            // Root may write anything: the reader is an ordinary user in a child.
            fs::permissions(fs::path(path).parent_path(), fs::perms(0755));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            // The group is changed first, since setgid would fail once root is given up; 9 reports
            // that the switch failed. _exit skips destructors, so the child does not delete the
            // directory the parent still uses.
            if (child == 0)
                _exit(setgid(65534) == 0 && setuid(65534) == 0 ? ReadThroughJournal(path) : 9);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS
            // means anything.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        // A recording marked read-only is not written by anyone either.
        fs::permissions(path, fs::perms(0444));
        // The directory is still writable here, so the journal could be deleted; it has to stay
        // all the same. When the test runs as root, the read-only mode itself must be honoured, as
        // the system would allow the write.
        EXPECT_EQ(ReadThroughJournal(path), 0);
        fs::permissions(path, fs::perms(0644));
        CHvkBase b;
        ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
        // Stricter than the interrupted rewrite test, which accepts 2 or 52: after steps 2, 3 and
        // 4 the save counts as not committed and the old tail comes back.
        EXPECT_EQ(b.GetBook().marks.size(), 2u);
        EXPECT_FALSE(b.IsSaveWaiting());
        EXPECT_FALSE(fs::exists(HvkJournalPath(path)));
    }
}

// The journal read back as written; a journal cut or changed anywhere is refused.
TEST(HvkWrite, JournalImageRefusesEveryCutAndChange)
{
    // The image keeps the old tail: 5 bytes from offset 100, which gives the old file length 100 +
    // 5 = 105.
    HvkJournalImage img;
    img.from = 100;
    img.bytes = {1, 2, 3, 4, 5};
    img.oldLen = 105;
    const std::vector<uint8_t> j = img.Build();
    HvkJournalImage back;
    ASSERT_TRUE(back.Parse(j.data(), j.size()));
    EXPECT_EQ(back.from, 100u);
    EXPECT_EQ(back.oldLen, 105u);
    EXPECT_EQ(back.bytes, img.bytes);
    // Runs from an empty journal up to one that lacks its last byte. A new object for each try
    // keeps values of an earlier parse out of the result.
    for (size_t n = 0; n < j.size(); ++n)
        EXPECT_FALSE(HvkJournalImage().Parse(j.data(), n)) << n;
    for (size_t i = 0; i < j.size(); ++i) {
        std::vector<uint8_t> bad = j;
        // Flips one bit in each byte in turn, so identification, lengths, content and check value
        // are all covered.
        bad[i] ^= 0x40;
        EXPECT_FALSE(HvkJournalImage().Parse(bad.data(), bad.size())) << i;
    }
}

// The recording is whole and only the journal is cut short, as when a save stops while still
// writing the journal. There is nothing to restore from it, so the opening must succeed with both
// bookmarks and remove it.
TEST(HvkWrite, TruncatedJournalIsDropped)
{
    TempDir dir;
    const std::string path = dir.File("j.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, 2100, err));
    {
        // The scope closes the stream, which puts the bytes on disk before Open looks for them.
        std::ofstream j(HvkJournalPath(path), std::ios::binary);
        j << "HVKJRNL1 cut";
    }
    CHvkBase b;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    EXPECT_EQ(b.GetBook().marks.size(), 2u);
    EXPECT_FALSE(fs::exists(HvkJournalPath(path)));
}

TEST(HvkWrite, NewFileAppearsOnlyWhenComplete)
{
    TempDir dir;
    const std::string path = dir.File("n.hvk");
    CHvkBase b;
    COneErrInfo err;
    CHvkDock dock;
    CHvkMeta meta = MakeMeta();
    // A meta chunk that cannot be built leaves nothing behind under either name.
    meta.m_audio.wfmt.clear();
    ASSERT_FALSE(b.WriteFile(path, 1900, meta, dock, nullptr, &err)) << "a recording without a wave format";
    EXPECT_TRUE(err.IsError());
    EXPECT_FALSE(fs::exists(path));
    // Lists whatever is in the directory, so a leftover under a temporary name is caught as well
    // as one under the final name.
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        ADD_FAILURE() << e.path();
    err.Clear();
    ASSERT_TRUE(b.WriteFile(path, 2100, MakeMeta(), dock, nullptr, &err)) << err.GetText();
    EXPECT_TRUE(fs::exists(path));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        files += e.is_regular_file();
    // One file means the temporary name is gone after success too. The same object is used again
    // here, so a failed WriteFile must not spoil the next one.
    EXPECT_EQ(files, 1u);
}

TEST(HvkWrite, RecordingInProgressIsNeverWritten)
{
    TempDir dir;
    const std::string path = dir.File("p.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, 2100, err));
    const auto before = fs::file_size(path);
    CHvkBase b;
    // The recording is opened before any recorder appears, so the refusal must come from a check
    // made when saving, not from one made at opening.
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err)) << err.GetText();
    b.SetBook(CHvkBook());
    {
        // A recorder writing the file: its descriptor holds the file for writing.
        CMPfFile rec;
        ASSERT_TRUE(rec.Open(path, FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyNone, &err));
        COneErrInfo e;
        EXPECT_FALSE(b.RewriteTail(nullptr, nullptr, &e));
        // A refused save leaves the recording open, which lets the same object save successfully
        // at the end of the test.
        EXPECT_TRUE(b.GetFile()->IsOpen()) << e.GetText();
        EXPECT_EQ(b.WriteFooter(0, &e), 0u);
        EXPECT_TRUE(b.GetFile()->IsOpen());
    }
    {
        // The recorder's in-progress mark alone: its lock on byte 7.
        CMPfFile rec;
        ASSERT_TRUE(rec.Open(path, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &err));
        ASSERT_TRUE(rec.LockRange(7, 1, IMPfFile::lockFailImmediately));
        COneErrInfo e;
        EXPECT_FALSE(b.RewriteTail(nullptr, nullptr, &e));
        EXPECT_NE(e.GetText().find("in progress"), std::string::npos) << e.GetText() << "/" << e.GetErrText();
        EXPECT_EQ(fs::file_size(path), before);
    }
    COneErrInfo e3;
    EXPECT_TRUE(b.RewriteTail(nullptr, nullptr, &e3)) << e3.GetText() << "/" << e3.GetErrText();
    // The emptied book was still pending after the refusals, so this save changes the file length.
    EXPECT_NE(fs::file_size(path), before);
}

// BuildHead sorts the caller's table by offset in place, and the sort must be stable: offsets 50,
// 10, 50 become "aaaa", "bbbb", "cccc", with the two equal ones in their first order.
TEST(HvkWrite, HeadBlockKeepsOrderOfEqualOffsets)
{
    std::vector<HvkChunkEntry> t(3);
    t[0].SetId("bbbb"), t[0].offset = 50;
    t[1].SetId("aaaa"), t[1].offset = 10;
    t[2].SetId("cccc"), t[2].offset = 50;
    std::vector<uint8_t> out;
    CHvkBase::BuildHead(t, out, 1234);
    // Each entry takes 24 bytes (id 4, instance 4, offset 8, size 8) and the trailer 20 ("head"
    // and two 8-byte numbers), so three entries give 92.
    ASSERT_EQ(out.size(), 3 * 24 + 20u);
    EXPECT_EQ(t[0].Id(), "aaaa");
    EXPECT_EQ(t[1].Id(), "bbbb");
    EXPECT_EQ(t[2].Id(), "cccc");
    // The trailer ends with the position of the table, here at byte 76, and the length of the
    // whole block, 92, at byte 84.
    EXPECT_EQ(HvkLe::I64(out.data() + out.size() - 16), 1234);
    EXPECT_EQ(HvkLe::I64(out.data() + out.size() - 8), int64_t(out.size()));
}

TEST(HvkWrite, OldVideoStreamsInTailBelow600)
{
    TempDir dir;
    const std::string path = dir.File("v.hvk");
    CHvkBase b;
    COneErrInfo err;
    CHvkDock dock;
    CHvkMeta meta = MakeMeta();
    meta.m_video.items.resize(3);
    for (auto& s : meta.m_video.items)
        s.bmi.assign(40, 0);
    ASSERT_TRUE(b.WriteFile(path, 599, meta, dock, nullptr, &err)) << err.GetText();
    int64_t off = 0, size = 0;
    EXPECT_TRUE(b.FindChunk("vdeo", 0, &off, &size));
    // Three streams were written, yet there is no second "vdeo" instance: below 6.00 they do not
    // get a chunk each.
    EXPECT_FALSE(b.FindChunk("vdeo", 1, &off, &size));
    // More than eight streams cannot be described below 21.00.
    meta.m_video.items.resize(9);
    EXPECT_FALSE(b.WriteFile(dir.File("v9.hvk"), 2000, meta, dock, nullptr, &err));
    EXPECT_TRUE(b.WriteFile(dir.File("v9b.hvk"), 2100, meta, dock, nullptr, &err)) << err.GetText();
    // Nor are more than eight read from such a file.
    meta.m_video.items.resize(8);
    ASSERT_TRUE(b.WriteFile(dir.File("v8.hvk"), 2000, meta, dock, nullptr, &err)) << err.GetText();
    CHvkBase r;
    COneErrInfo e2;
    ASSERT_TRUE(r.Open(nullptr, dir.File("v8.hvk"), 64, nullptr, &e2)) << e2.GetText();
    // Eight is the largest count accepted below 21.00, so this checks that the limit itself is
    // still written and read in full.
    EXPECT_EQ(r.GetMeta().m_video.items.size(), 8u);
}

// Another opening during a save leaves the saver's journal alone.
TEST(HvkWrite, RunningSaveKeepsItsJournal)
{
    TempDir dir;
    const std::string path = dir.File("r.hvk");
    COneErrInfo err;
    ASSERT_TRUE(MakeFile(path, 2100, err));
    CHvkBase b;
    ASSERT_TRUE(b.Open(nullptr, path, 64, nullptr, &err));
    CHvkBook book;
    b.GetBookInto(book);
    book.marks.push_back(Mark(9, 10, "added"));
    b.SetBook(book);
    // Stays false if step 2 is never reached, so a missing step cannot pass unnoticed.
    bool journalKept = false;
    b.m_testStepHook = [&](int s) {
        if (s != 2)
            return;
        CHvkBase other;
        COneErrInfo e;
        other.Open(nullptr, path, 64, nullptr, &e); // may fail on the half-set length; must not restore
        // The journal must be looked for while the save is still running, because a successful
        // save removes it.
        journalKept = fs::exists(HvkJournalPath(path));
    };
    ASSERT_TRUE(b.RewriteTail(nullptr, nullptr, &err)) << err.GetText();
    EXPECT_TRUE(journalKept);
    CHvkBase r;
    ASSERT_TRUE(r.Open(nullptr, path, 64, nullptr, &err));
    // 2 + 1 = 3 marks show that the save ran to its end and that the other opening did not put the
    // old tail back.
    EXPECT_EQ(r.GetBook().marks.size(), 3u);
}
