/*
 * Exercises the saving, signing, sealing and attaching of a work file against real recordings in a
 * temporary folder, and judges the outcome by the bytes on disk. A test writes a recording with
 * WriteRec, opens it through CWorkFile, changes its models, runs the operation and reads the
 * result back with ReadDisk or a fresh opening. Failures come from m_testStepHook, called with a
 * step number during writes: a thrown COneErrInfo pointer stands for a write error, a thrown Crash
 * or an _exit for a killed program. Messages to the view are gathered by Inbox and read after
 * processEvents.
 */
#include "AppInfo.h"
#include "CryptData.h"
#include "HvkBase.h"
#include "HvkPtc.h"
#include "HvkWrite.h"
#include "MessError.h"
#include "MPfFile.h"
#include "OneErrInfo.h"
#include "RegAccess.h"
#include "SignTestCerts.h"
#include "SysInfo.h"
#include "WorkAttach.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkSeal.h"
#include "WorkStrings.h"
#include "WorkTestLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeNetFile.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <QCoreApplication>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The key the recordings' audio is enciphered with. WriteRec puts it into the key block, and tests
// encipher expected bytes with the same constant, so the two uses have to stay the same.
const std::string kSaveContent = "CONTENTKEY0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGH";
// Has to stay even, as a frame here is 2 bytes, and above 16000, because marks less than a second
// apart count as one place. 40000 / 16000 bytes a second gives the 2.5 s.
constexpr uint32_t kStretch = 40000; // 2.5 s of mono 16-bit audio at 8 kHz

// Builds the wave format by hand, low byte first: bytes 4 and 5 give 0x1F40 = 8000 samples a
// second, bytes 8 and 9 give 0x3E80 = 16000 bytes a second, which is 8000 times the 2-byte frame
// at index 12. The byte positions used throughout the tests rest on these 16000 bytes a second.
std::vector<uint8_t> Pcm8k()
{
    std::vector<uint8_t> b(18, 0);
    b[0] = 1, b[2] = 1, b[4] = 0x40, b[5] = 0x1F, b[8] = 0x80, b[9] = 0x3E, b[12] = 2, b[14] = 16;
    return b;
}

// A file that can't be opened comes back as an empty vector and not as an error, so a test that
// needs the file to be there has to check that by itself.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Audio of n bytes that differs from place to place, so a transformed byte shows.
void AddAudio(std::vector<uint8_t>& d, size_t n)
{
    // The value depends on the place in the whole stream, not on i: offset 0 gives 7, offset 1
    // gives 38, offset 2 gives 69. As 31 is odd, the values repeat after 256 bytes, so a run moved
    // by a few bytes also shows.
    for (size_t i = 0; i < n; ++i)
        d.push_back(uint8_t(d.size() * 31 + 7));
}
// Appends two 8-byte markers back to back. A pair is 16 bytes, a number that the offset sums in
// MarkArea and PtcStream count on.
void AddPair(std::vector<uint8_t>& d)
{
    const char* m = "audi#mrkaudi#mrk";
    // Copies exactly 16 bytes, so the terminating zero of the literal stays out of the stream.
    d.insert(d.end(), m, m + 16);
}

// The data stream of the sealing tests: audio with two stretches, each bounded by a pair of
// clear markers before it and one after it.
struct SealStream {
    std::vector<uint8_t> d;
    // Offsets into d, with end one past the last byte of a stretch. The first stretch is [40016,
    // 80016) and the second [120048, 160048); the whole stream is 200064 bytes.
    uint64_t begin[2] = {}, end[2] = {};
    SealStream()
    {
        AddAudio(d, kStretch);
        for (int k = 0; k < 2; ++k) {
            AddPair(d);
            // Taken after the pair is added, so the marker that touches the stretch starts at
            // begin - 8. The marker touching its far side starts at end, which is why end is taken
            // before the closing pair.
            begin[k] = d.size();
            AddAudio(d, kStretch);
            end[k] = d.size();
            AddPair(d);
            AddAudio(d, kStretch);
        }
    }
};

// Describes the recording WriteRec is to make. The defaults give a 21.00 recording without key
// block, session or table, with 2 s of constant audio (32000 bytes at 16000 a second).
struct RecSpec {
    uint32_t version = 2100;
    bool protect = false; // key block with "secret" / "override"
    bool session = false; // one recording session over the data, with its check value
    bool table = false;   // a position table (below 21.00 it carries the checksums)
    std::vector<uint8_t> data = std::vector<uint8_t>(32000, 0x11);
    HvkPtcList ptc; // part-time channel descriptions (from 20.00)
};

// Makes a recording from scratch at path, replacing what an earlier round left there. The file is
// created first, then the optional records are set on the same open object, and the audio is
// appended last. Returns false with the reason in err when creating or appending fails.
bool WriteRec(const std::string& path, const RecSpec& s, COneErrInfo& err)
{
    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = Pcm8k();
    meta.m_audio.strFmtName = "PCM";
    meta.m_audio.dwChnlMask = 1;
    meta.m_audio.FixChannels();
    meta.m_props.strNameApp = "recorder";
    meta.m_props.nCntExp = 0;
    if (s.protect) {
        HvkCryptInfo info;
        // Stores the content key under two passwords, so a test that unlocks with either gets
        // kSaveContent back. Without this block there is no key to seal with.
        CWorkKey::MakeBlock(kSaveContent, "secret", "override", info);
        meta.SetCrypt(info);
    }
    CHvkBase b;
    CHvkDock dock;
    if (!b.WriteFile(path, s.version, meta, dock, nullptr, &err))
        return false;
    if (s.session) {
        structHvkRInf r;
        HvkRInfSess sess;
        sess.nPosBgn = 0;
        // The session spans the whole data stream, so its check value can be compared later with
        // CalcChecksum over all of OnDisk::data. With a shorter session those comparisons would no
        // longer hold.
        sess.nPosEnd = int64_t(s.data.size());
        // Computed from s.data before it is written, starting from 0. The field is signed, so
        // tests cast the value back to uint32_t before they compare it.
        sess.nCtrlSum = int32_t(CalcChecksum(s.data.data(), uint32_t(s.data.size()), 0));
        r.sessions = {sess};
        b.SetRInf(r);
    }
    if (s.table) {
        structHvkTabl t;
        t.nAudioLen = s.data.size();
        t.nPosStep = 1;
        // One entry, the start of the audio, is enough to make the table exist.
        t.items = {{0, 0}};
        CHvkTabl rec;
        rec.Set(t);
        b.SetTabl(rec);
    }
    if (!s.ptc.empty())
        b.SetPtc(s.ptc);
    return b.AppendAudio(s.data.data(), s.data.size(), &err);
}

// The data stream and the data checksum as they stand in the file.
struct OnDisk {
    // dataSum is worked out from the bytes in the file, storedSum is what the file claims. Equal
    // values show that data and checksum were written in step.
    std::vector<uint8_t> data;
    uint32_t dataSum = 0, storedSum = 0;
};
// Reads the recording through CHvkBase and not through a work file, so none of the work file's
// models can hide what is really stored. The raw bytes come from FileBytes; the opened object
// supplies just the offsets and the stored sum.
OnDisk ReadDisk(const std::string& path)
{
    CHvkBase b;
    COneErrInfo err;
    OnDisk o;
    EXPECT_TRUE(b.Open(nullptr, path, 32, nullptr, &err)) << err.GetText();
    const std::vector<uint8_t> f = FileBytes(path);
    const size_t start = size_t(b.GetDataStart()), len = size_t(b.GetDataLength());
    o.data.assign(f.begin() + long(start), f.begin() + long(start + len));
    // The checksum takes in 12 bytes ahead of the data and 8 behind it, hence start - 12 and len +
    // 20. For 32000 bytes of audio it runs over 32020 bytes. The footers begin behind those 8
    // bytes, as the tail offsets in the journal tests show.
    o.dataSum = CalcChecksum(f.data() + start - 12, uint32_t(len + 20), 0);
    o.storedSum = b.GetCsumBlock().data;
    return o;
}

// Thrown from the step hook to cut an operation short. It has a type of its own so that it passes
// out of SaveWFile and CryptAllData, where a COneErrInfo pointer is turned into a failed result.
// Destructors still run while it unwinds; a test that must avoid that uses fork and _exit.
struct Crash { };

// Gives a test its own temporary folder with the recording path in it. The configuration root
// points at the same folder, so settings stored there vanish with it in TearDown. The global error
// object is cleared at the start, because an error left by an earlier test would satisfy checks on
// g_MessErr.
class WorkSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/hvk-wsave-XXXXXX";
        // A fatal failure here makes the test framework skip the test body, so no test runs with
        // an empty m_root. TearDown still runs.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_path = (m_root / "rec.hvk").string();
        setenv("HVK_CONFIG_ROOT", m_root.c_str(), 1);
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        unsetenv("HVK_CONFIG_ROOT");
        fs::remove_all(m_root);
    }

    void Write(const RecSpec& s)
    {
        // ASSERT inside a helper ends the helper, not the calling test; the failure is recorded
        // all the same.
        COneErrInfo err;
        ASSERT_TRUE(WriteRec(m_path, s, err)) << err.GetText();
    }
    // Makes a new work file each time, so what its models hold was read from disk. Opening may
    // also write: it takes back a save or a sealing pass that was cut short, which the crash tests
    // rely on. A failed opening marks the test as failed but still returns the object, since
    // ASSERT can't be used in a function with a result.
    std::unique_ptr<CWorkFile> Open()
    {
        auto wf = std::make_unique<CWorkFile>(nullptr);
        EXPECT_TRUE(wf->OpenWFile(m_path, false, 0, false)) << g_MessErr.GetText();
        return wf;
    }
    // Writes a file of n bytes to attach and returns its path. The bytes run 1, 14, 27 and so on,
    // and n = 0 gives an empty file. The stream is closed when the function returns, so the caller
    // can read the file at once.
    std::string Source(const std::string& name, size_t n)
    {
        const std::string p = (m_root / name).string();
        std::ofstream out(p, std::ios::binary);
        for (size_t i = 0; i < n; ++i)
            out.put(char(i * 13 + 1));
        return p;
    }

    fs::path m_root;
    std::string m_path;
};

// ---- saving -------------------------------------------------------------------------------

TEST_F(WorkSaveTest, SavingNothingChangedLeavesTheFileUntouched)
{
    Write({});
    const std::vector<uint8_t> before = FileBytes(m_path);
    auto wf = Open();
    EXPECT_FALSE(wf->IsModified());
    // With nothing changed, saving counts as a success but must not rewrite the footers. A rewrite
    // would show in the byte comparison, for instance through a new history entry.
    EXPECT_TRUE(wf->SaveWFile(false));
    EXPECT_EQ(FileBytes(m_path), before);

    wf->book.AddBookmark(8000, 0, true, "clerk", 0);
    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    const std::vector<uint8_t> saved = FileBytes(m_path);
    EXPECT_NE(saved, before);
    EXPECT_FALSE(wf->IsModified());
    // A second save without a change writes nothing.
    EXPECT_TRUE(wf->SaveWFile(false));
    EXPECT_EQ(FileBytes(m_path), saved);
}

TEST_F(WorkSaveTest, SavedModelsReadBackEqual)
{
    Write({});
    std::vector<CBookItem> items;
    {
        auto wf = Open();
        // The later position is added first on purpose: the loop below compares index by index, so
        // the order of the items has to survive the round trip along with their contents.
        const uint32_t a = wf->book.AddBookmark(16000, 0, true, "judge", 0);
        wf->book.SetItemNote(a, "objection sustained", false);
        wf->book.AddBookmark(4000, 0, true, "witness", 0);
        wf->info.SetText("case 12-345, room 4");
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        // Copied after the save, so the comparison is between the items as saved and the items as
        // read. The first work file is closed at the end of this block, before the second one
        // opens the recording.
        items = wf->book.GetItemsCopy();
    }
    auto wf = Open();
    EXPECT_EQ(wf->info.GetText(), "case 12-345, room 4");
    const std::vector<CBookItem> back = wf->book.GetItemsCopy();
    ASSERT_EQ(back.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back[i].Id, items[i].Id);
        EXPECT_EQ(back[i].Pos, items[i].Pos);
        EXPECT_EQ(back[i].Speaker, items[i].Speaker);
        EXPECT_EQ(back[i].PublNote, items[i].PublNote);
    }
}

TEST_F(WorkSaveTest, HistoryNamesTheProgramAndTheUserThatSaved)
{
    Write({});
    {
        auto wf = Open();
        wf->book.AddBookmark(8000, 0, true, "clerk", 0);
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    }
    // The history is read through CHvkBase from the closed file, so it can't come from anything
    // the work file still had in memory.
    CHvkBase b;
    COneErrInfo err;
    ASSERT_TRUE(b.Open(nullptr, m_path, 32, nullptr, &err)) << err.GetText();
    ASSERT_NE(b.GetHist(), nullptr);
    std::vector<structHvkBIst> entries;
    ASSERT_TRUE(b.GetHist()->ListEntries(entries));
    ASSERT_FALSE(entries.empty());
    // New entries are added at the end, so the save just made is the last one.
    const HvkEditorInfo& e = entries.back().editor;
    const CAppInfo app;
    EXPECT_EQ(e.strNameApp, app.GetProductName());
    // Major and minor number are folded into one value: 3 and 5 would give 305.
    EXPECT_EQ(e.nVerApp, uint32_t(CAppInfo::kMajorVersion * 100 + CAppInfo::kMinorVersion));
    EXPECT_EQ(e.nBuildApp, uint32_t(CAppInfo::kBuildNumber));
    std::string user;
    ASSERT_TRUE(GetUserNameText(user));
    EXPECT_EQ(e.strUserLog, user);
    // Zero-filled and passed with one byte less than its size, so the name is terminated even when
    // the host name is cut.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(e.strMachine, host);
}

TEST_F(WorkSaveTest, FootersFollowTheVersionOfTheRecording)
{
    // The chunks expected after a save for each version tested: the table from 10.00, the sessions
    // from 11.00, the part-time channels from 20.00. The models are filled in the same way in each
    // round, so a chunk that is absent was left out because of the version, not for lack of
    // contents.
    struct Case {
        uint32_t version;
        bool tabl, rinf, ptc;
    } cases[] = {
        {200, false, false, false},
        {1000, true, false, false},
        {1100, true, true, false},
        {1900, true, true, false},
        {2000, true, true, true},
        {2100, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        RecSpec s;
        s.version = c.version;
        Write(s);
        auto wf = Open();
        ASSERT_TRUE(wf);
        wf->tabl.SetStep(1);
        wf->tabl.AddPos(1.0, 16000);
        // An empty session is enough here: the test counts sessions and doesn't look into them.
        wf->rinf.AddSession({}, {}, nullptr, nullptr, 0, nullptr);
        CHvkPtc ptc;
        HvkPtcItem p;
        p.nType = 3, p.strName = "remote", p.nChnlMask = 4;
        p.positions = {{5, 1600, 3200, true}};
        ptc.Set({p});
        wf->ptc.LoadPtc(ptc, false);
        wf->book.AddBookmark(8000, 0, true, "clerk", 0);
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        // Closed before the file is opened again below, so the chunks found are those left on disk
        // when the work file has gone.
        wf.reset();

        CHvkBase b;
        COneErrInfo err;
        ASSERT_TRUE(b.Open(nullptr, m_path, 32, nullptr, &err)) << err.GetText();
        int64_t off = 0, size = 0;
        EXPECT_TRUE(b.FindChunk("mark", 0, &off, &size));
        EXPECT_EQ(b.FindChunk("tabl", 0, &off, &size), c.tabl);
        EXPECT_EQ(b.FindChunk("rinf", 0, &off, &size), c.rinf);
        EXPECT_FALSE(b.FindChunk("sign", 0, &off, &size)); // never signed
        EXPECT_EQ(b.FindChunk("ptci", 0, &off, &size), c.ptc);
        // Beyond the presence of the chunk, the count shows that the one session added above was
        // stored, and that a version without the chunk reads back as no sessions and not as an
        // error.
        structHvkRInf r;
        b.GetRInf(&r);
        EXPECT_EQ(r.sessions.size(), c.rinf ? 1u : 0u);
    }
}

TEST_F(WorkSaveTest, WebEditingWritesOnlyNotesAndBookmarks)
{
    Write({});
    auto wf = Open();
    structHvkTabl tablBefore;
    // Kept for comparison because the table of the opened recording need not be empty; the claim
    // is that its entry count stays the same.
    wf->hvk.GetTabl().Get(&tablBefore);
    wf->bWebEditing = true;
    wf->tabl.AddPos(1.0, 16000);
    wf->rinf.AddSession({}, {}, nullptr, nullptr, 0, nullptr);
    wf->book.AddBookmark(8000, 0, true, "clerk", 0);
    wf->info.SetText("edited on the server");
    // Called directly so that the records it fills can be looked at before a save. In this mode
    // the new position and the session stay in the models, while the bookmark and the note reach
    // the records.
    wf->WriteFooters(wf->GetEndPos(false), true);
    structHvkTabl tabl;
    wf->hvk.GetTabl().Get(&tabl);
    EXPECT_EQ(tabl.items.size(), tablBefore.items.size());
    structHvkRInf r;
    wf->hvk.GetRInf(&r);
    EXPECT_TRUE(r.sessions.empty());
    EXPECT_EQ(wf->hvk.GetBook().marks.size(), 1u);
    structHvkFNote n;
    wf->hvk.GetFNote(&n);
    EXPECT_EQ(n.strNote, "edited on the server");

    ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    EXPECT_TRUE(wf->bSavedWhileEditing);
}

TEST_F(WorkSaveTest, AFailedSaveKeepsTheMarksAndTheOldFile)
{
    Write({});
    const std::vector<uint8_t> before = FileBytes(m_path);
    {
        auto wf = Open();
        wf->book.AddBookmark(8000, 0, true, "clerk", 0);
        wf->info.SetText("kept");
        // Step 3 comes while the tail is being rewritten, so the failure strikes with the file
        // partly changed and the save has to put the old bytes back by itself. The error object is
        // allocated and thrown as a pointer, which is the form the file code catches.
        wf->hvk.m_testStepHook = [](int step) {
            if (step == 3) {
                auto* e = new COneErrInfo;
                e->SetError("TEST", 112, "disk full", "");
                throw e;
            }
        };
        EXPECT_FALSE(wf->SaveWFile(false));
        EXPECT_TRUE(g_MessErr.IsError());
        // The change marks have to outlast the failure. If they were cleared, the second save
        // below would see nothing to do and the bookmark and the note would be lost without a
        // word.
        EXPECT_TRUE(wf->IsModified());
        EXPECT_TRUE(wf->book.BookChanged);
        EXPECT_TRUE(wf->info.IsChanged());
        EXPECT_EQ(FileBytes(m_path), before);
        // The next save tries again and succeeds.
        wf->hvk.m_testStepHook = nullptr;
        g_MessErr.Clear();
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    }
    auto wf = Open();
    EXPECT_EQ(wf->info.GetText(), "kept");
    EXPECT_EQ(wf->book.GetItemsCopy().size(), 1u);
}

TEST_F(WorkSaveTest, ReadOnlyRecordingRefusesChanges)
{
    Write({});
    // The mode is changed before the opening, because bReadOnly is found out when the file is
    // opened.
    ASSERT_EQ(chmod(m_path.c_str(), 0444), 0);
    const std::vector<uint8_t> before = FileBytes(m_path);
    auto wf = Open();
    ASSERT_TRUE(wf->bReadOnly);
    // Changing the models in memory is allowed even here; the refusal comes when something is to
    // be written. That is why IsModified still holds at the end.
    wf->book.AddBookmark(8000, 0, true, "clerk", 0);
    const std::string src = Source("note.txt", 10);
    const uint32_t att = wf->book.AddAttachment(8000, 0, src.c_str(), "", 0);
    // The operations can share one work file since none of them may change anything. Some get
    // arguments that could not succeed anyway, such as an empty certificate or position 0, yet the
    // read-only text is expected: that check has to come before the arguments are looked at.
    struct Op {
        const char* name;
        std::function<bool()> run;
    } ops[] = {
        {"save", [&] { return wf->SaveWFile(false); }},
        {"attach", [&] { return wf->WriteAttachPE(att); }},
        {"seal", [&] { return wf->CryptAllData(1) == 1; }},
        {"sign", [&] { return wf->SignAllData(CSignCert()) == 1; }},
        {"delete", [&] { return wf->DeleteAttachData(nullptr, 0); }},
    };
    for (const Op& op : ops) {
        g_MessErr.Clear();
        EXPECT_FALSE(op.run()) << op.name;
        // Searched for within the message and not compared with it, because an operation may put a
        // text of its own in front.
        EXPECT_NE(g_MessErr.GetText().find(WorkStr(IDS_WF_READ_ONLY)), std::string::npos) << op.name;
    }
    EXPECT_TRUE(wf->IsModified());
    EXPECT_EQ(FileBytes(m_path), before);
}

// A read-only recording whose save was cut short opens as it was before that save, and a
// change is refused with a text that says the save waits for someone who may write it.
TEST_F(WorkSaveTest, ALeftJournalOfAReadOnlyRecordingIsReadAndWaits)
{
    Write({});
    const std::vector<uint8_t> before = FileBytes(m_path);
    {
        auto wf = Open();
        wf->book.AddBookmark(8000, 0, true, "never saved", 0);
        // Ends the save with its journal still on disk. The file is made read-only only
        // afterwards, so the next opening finds a journal it may not apply.
        wf->hvk.m_testStepHook = [](int s) {
            if (s == 3)
                throw Crash {};
        };
        EXPECT_THROW(wf->SaveWFile(false), Crash);
    }
    ASSERT_TRUE(fs::exists(HvkJournalPath(m_path)));
    ASSERT_EQ(chmod(m_path.c_str(), 0444), 0);
    {
        auto wf = Open();
        ASSERT_TRUE(wf->hvk.IsSaveWaiting());
        EXPECT_TRUE(wf->bReadOnly);
        // The models show the state before the save that was cut short, although the file itself
        // could not be put back yet.
        EXPECT_TRUE(wf->book.GetItemsCopy().empty());
        wf->book.AddBookmark(9000, 0, true, "refused", 0);
        g_MessErr.Clear();
        EXPECT_FALSE(wf->SaveWFile(false));
        EXPECT_NE(g_MessErr.GetText().find(WorkStr(IDS_WF_SAVE_WAITS)), std::string::npos) << g_MessErr.GetText();
    }
    EXPECT_TRUE(fs::exists(HvkJournalPath(m_path)));
    // Once the file may be written again, a plain opening finishes the recovery: the old bytes
    // return and the journal goes.
    ASSERT_EQ(chmod(m_path.c_str(), 0644), 0);
    auto wf = Open();
    EXPECT_FALSE(wf->bReadOnly);
    EXPECT_EQ(FileBytes(m_path), before);
    EXPECT_FALSE(fs::exists(HvkJournalPath(m_path)));
}

// Handed over through a global because the factory is a plain function that gets only the address.
// It has to be set before the work file is constructed.
std::string g_netPath;
std::unique_ptr<IWorkNetFile> MakeSaveNet(const std::string& url)
{
    return std::make_unique<FakeNetFile>(g_netPath, url);
}

// The view's window: keeps what the work file posts to it.
struct Inbox : QObject {
    // Message number and wParam in order of arrival. The messages are posted, so they get here
    // only when the test runs processEvents; reading this earlier shows an old state. The handler
    // runs on the test's thread, so a sealing thread never touches the vector. An Inbox is
    // declared before its work file and thus outlives it.
    std::vector<std::pair<uint32_t, intptr_t>> got;
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        // Other events go to the base class, and this check is also what permits the cast below.
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<WorkMsgEvent*>(e);
        got.emplace_back(m->nMsg, m->wParam);
        return true;
    }
};

TEST_F(WorkSaveTest, NetworkRecordingWithoutServerEditingKeepsItsChanges)
{
    Write({});
    const std::vector<uint8_t> before = FileBytes(m_path);
    g_netPath = m_path;
    // The fake is installed just for the constructor and taken out right after it, so the network
    // file must be made there and later work files get the usual one.
    SetWorkNetFileFactory(MakeSaveNet);
    CWorkFile wf(nullptr, true, "https://court.example/rec.hvk");
    SetWorkNetFileFactory(nullptr);
    ASSERT_TRUE(wf.OpenIWFile(false)) << g_MessErr.GetText();
    wf.book.AddBookmark(8000, 0, true, "clerk", 0);
    EXPECT_FALSE(wf.SaveWFile(false));
    EXPECT_NE(g_MessErr.GetText().find(WorkStr(IDS_WF_NET_NO_SAVE)), std::string::npos) << g_MessErr.GetText();
    EXPECT_TRUE(wf.book.BookChanged);
    // While the server edits it, the footers are the server's business: the records are
    // filled and the view is told to send them.
    wf.bWebEditing = true;
    EXPECT_TRUE(wf.SaveWFile(false)) << g_MessErr.GetText();
    EXPECT_TRUE(wf.bSavedWhileEditing);
    EXPECT_FALSE(wf.book.BookChanged);
    EXPECT_EQ(wf.hvk.GetBook().marks.size(), 1u);
    // Holds for both attempts: neither the refused save nor the one made during server editing
    // writes to the recording itself.
    EXPECT_EQ(FileBytes(m_path), before);
}

TEST_F(WorkSaveTest, ACrashDuringTheTailRewriteLeavesTheOldRecording)
{
    Write({});
    const std::vector<uint8_t> before = FileBytes(m_path);
    // Tries a crash at steps 1 to 4 in turn. The rounds can share one file because a round ends
    // with the original bytes back in place, which the comparison confirms before the next one
    // starts.
    for (int step : {1, 2, 3, 4}) {
        SCOPED_TRACE(step);
        {
            auto wf = Open();
            wf->book.AddBookmark(8000, 0, true, "lost", 0);
            wf->hvk.m_testStepHook = [step](int s) {
                if (s == step)
                    throw Crash {};
            };
            EXPECT_THROW(wf->SaveWFile(false), Crash);
        }
        auto wf = Open();
        ASSERT_TRUE(wf);
        EXPECT_EQ(FileBytes(m_path), before);
        EXPECT_FALSE(fs::exists(HvkJournalPath(m_path)));
    }
}

// ---- signing ------------------------------------------------------------------------------

class WorkSaveSignTest : public WorkSaveTest {
protected:
    // Builds a small certificate world: one authority that issues the certificates of a clerk and
    // a judge, and a trust list holding just that authority. OpenSSL takes its default trust paths
    // from the two SSL_ variables, so pointing them into the test folder keeps the machine's own
    // certificates out of the result.
    void SetUp() override
    {
        WorkSaveTest::SetUp();
        setenv("HVK_CONFIG_ROOT", m_root.c_str(), 1);
        fs::create_directories(m_root / "sysdir");
        setenv("SSL_CERT_DIR", (m_root / "sysdir").c_str(), 1);
        setenv("SSL_CERT_FILE", (m_root / "trusted.pem").c_str(), 1);
        Make(m_ca, "Court CA", nullptr, true, 1);
        Make(m_clerk, "Clerk", &m_ca, false, 2);
        Make(m_judge, "Judge", &m_ca, false, 3);
        FILE* f = std::fopen((m_root / "trusted.pem").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Only the authority's certificate is written; the clerk's is accepted through the chain
        // that leads to it.
        PEM_write_X509(f, m_ca.cert);
        std::fclose(f);
        // The clerk's personal certificate; the judge has none here.
        fs::create_directories(WorkSignPersonalFolder());
        // Packs the key together with the certificate. Signing is later given the certificate
        // alone, so the private key has to be found through this folder.
        PKCS12* p12 = PKCS12_create("", "clerk", m_clerk.key, m_clerk.cert, nullptr, 0, 0, 0, 0, 0);
        ASSERT_NE(p12, nullptr);
        f = std::fopen((fs::path(WorkSignPersonalFolder()) / "clerk.p12").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        i2d_PKCS12_fp(f, p12);
        std::fclose(f);
        PKCS12_free(p12);
    }
    void TearDown() override
    {
        unsetenv("SSL_CERT_DIR");
        unsetenv("SSL_CERT_FILE");
        WorkSaveTest::TearDown();
    }
    // Verifies the recording as saved; the report's text goes to text.
    bool VerifyOnDisk(SignCheckResult& d, SignCheckResult& t, std::string& text)
    {
        auto wf = Open();
        wf->LoadWSign();
        EXPECT_EQ(wf->VerifyWSign(d, t), 1) << g_MessErr.GetText();
        return BuildSignReport(d, t, true, text);
    }

    Made m_ca, m_clerk, m_judge;
};

TEST_F(WorkSaveSignTest, EveryVersionWithSignaturesVerifiesWhatItSigned)
{
    // Below 21.00 the table chunk carries checksums of its own, left out of the signature.
    for (uint32_t version : {1100u, 2000u, 2100u}) {
        SCOPED_TRACE(version);
        RecSpec s;
        // The table is asked for in every round, as it is the chunk whose handling differs between
        // these versions.
        s.version = version;
        s.table = true;
        Write(s);
        {
            auto wf = Open();
            ASSERT_NE(wf->hvk.GetCsumBlock().head, 0u);
            // Signing is started with unsaved changes in the table and the bookmarks, so the
            // signature has to cover the footers as they are written and not as they were read.
            wf->tabl.AddPos(1.0, 16000);
            wf->book.AddBookmark(8000, 0, true, "clerk", 0);
            ASSERT_EQ(wf->SignAllData(CSignCert(m_clerk.cert, nullptr)), 1) << g_MessErr.GetText();
        }
        SignCheckResult d, t;
        std::string text;
        EXPECT_TRUE(VerifyOnDisk(d, t, text)) << text;
        {
            auto wf = Open();
            wf->LoadWSign();
            wf->info.SetText("changed after signing");
            ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        }
        EXPECT_FALSE(VerifyOnDisk(d, t, text));
        // The note lies in the footers, so only the tail signature breaks. The data signature must
        // stay good, which shows that the two cover separate parts.
        EXPECT_FALSE(d.bSignBad);
        EXPECT_TRUE(t.bSignBad);
    }
}

TEST_F(WorkSaveSignTest, SignedRecordingVerifiesAndTellsWhatChanged)
{
    Write({});
    {
        auto wf = Open();
        wf->book.AddBookmark(8000, 0, true, "clerk", 0);
        ASSERT_EQ(wf->SignAllData(CSignCert(m_clerk.cert, nullptr)), 1) << g_MessErr.GetText();
        EXPECT_TRUE(wf->sign.IsSigned());
        // Signing saves as well: the bookmark added before it needs no save of its own.
        EXPECT_FALSE(wf->IsModified());
        // Checked once in the work file that signed and again below from disk, so a signature that
        // fits just the state in memory would be noticed.
        SignCheckResult d, t;
        ASSERT_EQ(wf->VerifyWSign(d, t), 1) << g_MessErr.GetText();
        std::string text;
        EXPECT_TRUE(BuildSignReport(d, t, true, text)) << text;
    }
    SignCheckResult d, t;
    std::string text;
    EXPECT_TRUE(VerifyOnDisk(d, t, text)) << text;
    EXPECT_EQ(d.strSigner, "Clerk/Court CA");

    // A bookmark changed and saved: the tail signature no longer matches.
    {
        auto wf = Open();
        wf->LoadWSign();
        wf->book.AddBookmark(24000, 0, true, "later", 0);
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    }
    EXPECT_FALSE(VerifyOnDisk(d, t, text));
    EXPECT_FALSE(d.bSignBad);
    EXPECT_TRUE(t.bSignBad);
    EXPECT_NE(
        text.find("The media data has not been modified.\r\nThe bookmarks have been modified."), std::string::npos)
        << text;

    // One audio byte changed: the data signature no longer matches.
    uint64_t at = 0;
    {
        auto wf = Open();
        // A place well inside the audio, as an offset in the file. The block ends here so that the
        // work file is closed before the byte is changed from outside.
        at = wf->nDataOffset + 100;
    }
    {
        // Opened for reading and writing together, which keeps the contents; opening for output
        // alone would empty the file.
        std::fstream f(m_path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(long(at));
        // The default audio is 0x11 throughout, so 0x12 is sure to be a change.
        f.put(0x12);
    }
    EXPECT_FALSE(VerifyOnDisk(d, t, text));
    EXPECT_TRUE(d.bSignBad);
}

TEST_F(WorkSaveSignTest, VerifyingReportsAReadErrorAsAFailureAndEndsItsProgress)
{
    Write({});
    {
        auto wf = Open();
        ASSERT_EQ(wf->SignAllData(CSignCert(m_clerk.cert, nullptr)), 1) << g_MessErr.GetText();
    }
    g_netPath = m_path;
    SetWorkNetFileFactory(MakeSaveNet);
    // Declared before the work file that posts to it, so it is still there when that object is
    // destroyed.
    Inbox view;
    CWorkFile wf(&view, true, "https://court.example/rec.hvk");
    SetWorkNetFileFactory(nullptr);
    ASSERT_TRUE(wf.OpenIWFile(false)) << g_MessErr.GetText();
    wf.LoadWSign();
    SignCheckResult d, t;
    ASSERT_EQ(wf.VerifyWSign(d, t), 1) << g_MessErr.GetText();
    QCoreApplication::processEvents();
    ASSERT_GE(view.got.size(), 2u);
    EXPECT_EQ(view.got.front(), std::make_pair(WMUSER_Progress, intptr_t(0)));
    EXPECT_EQ(view.got.back(), std::make_pair(WMUSER_Progress, intptr_t(100)));

    // The server refuses the next read: the file error is the result, not an exception.
    view.got.clear();
    g_MessErr.Clear();
    // A static switch shared by all fake network files. It is turned off straight after the call,
    // before the checks, so a failed check can't leave it on.
    FakeNetFile::busy = true;
    // A value not expected as a result, so it shows if the call ended without giving one.
    int result = 9;
    EXPECT_NO_THROW(result = wf.VerifyWSign(d, t));
    FakeNetFile::busy = false;
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(g_MessErr.IsError());
    // rfind from position 0 tests for a prefix: it gives 0 just when the text starts with it.
    EXPECT_EQ(g_MessErr.GetPoint().rfind("WFVERIFYSIGN002", 0), 0u) << g_MessErr.GetPoint();
    QCoreApplication::processEvents();
    ASSERT_FALSE(view.got.empty());
    // The closing message has to come after a failure too, or the view would go on showing an
    // unfinished check.
    EXPECT_EQ(view.got.back(), std::make_pair(WMUSER_Progress, intptr_t(100)));
}

TEST_F(WorkSaveSignTest, SigningThatCannotBeSavedKeepsTheOldSignature)
{
    Write({});
    const std::vector<uint8_t> before = FileBytes(m_path);
    auto wf = Open();
    wf->hvk.m_testStepHook = [](int step) {
        if (step == 2) {
            auto* e = new COneErrInfo;
            e->SetError("TEST", 112, "disk full", "");
            throw e;
        }
    };
    // The new signature must not remain in the model or in the record after the failed save, or
    // the work file would call itself signed while the file on disk is not.
    EXPECT_EQ(wf->SignAllData(CSignCert(m_clerk.cert, nullptr)), -1);
    EXPECT_FALSE(wf->sign.IsSigned());
    EXPECT_TRUE(wf->hvk.GetSign().Data().IsEmpty());
    EXPECT_EQ(FileBytes(m_path), before);
    wf->hvk.m_testStepHook = nullptr;

    // No personal certificate, or a version without signatures: refused, nothing written.
    g_MessErr.Clear();
    // The judge's certificate is valid and issued by the trusted authority, but no personal
    // certificate with its key is stored, so there is nothing to sign with.
    EXPECT_EQ(wf->SignAllData(CSignCert(m_judge.cert, nullptr)), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 87u);
    RecSpec old;
    old.version = 1000;
    Write(old);
    auto wfOld = Open();
    EXPECT_EQ(wfOld->SignAllData(CSignCert(m_clerk.cert, nullptr)), -1);
    EXPECT_NE(g_MessErr.GetText().find(WorkStr(IDS_WF_SIGN_VERSION)), std::string::npos) << g_MessErr.GetText();
}

TEST_F(WorkSaveSignTest, SigningAndVerifyingWaitWhileTheUserIsAskedToInterrupt)
{
    Write({});
    auto wf = Open();
    // The order matters: signing comes first, so the second round has a signature to verify.
    struct Case {
        const char* what;
        std::function<int(CWorkFile&)> run;
    } cases[] = {
        {"sign", [&](CWorkFile& w) { return w.SignAllData(CSignCert(m_clerk.cert, nullptr)); }},
        {"verify",
            [](CWorkFile& w) {
                SignCheckResult d, t;
                return w.VerifyWSign(d, t);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkFile::LongOp& op = wf->GetLongOp();
        // Set by hand, since the methods are called directly and not through StartLongOp, which
        // would otherwise mark an operation as running.
        op.nKind = 1;
        op.bPause = true;
        std::atomic<bool> ended {false};
        // A plain int will do because the worker writes it and the test reads it only after join.
        int result = 9;
        std::thread worker([&] {
            result = c.run(*wf);
            ended = true;
        });
        // Waiting for bHeld and not for some time to pass proves that the worker reached its
        // waiting point. Only then does the check that it has not ended mean anything.
        EXPECT_TRUE(hvktest::WaitFor([&] { return op.bHeld.load(); }));
        EXPECT_FALSE(ended);
        op.bPause = false;
        worker.join();
        EXPECT_EQ(result, 1) << g_MessErr.GetText();
        op.nKind = 0;
    }
}

// ---- sealing ------------------------------------------------------------------------------

class WorkSaveSealTest : public WorkSaveTest {
protected:
    void WriteSealable()
    {
        // Sealing needs the key block, and the session is there to show that its check value
        // follows the rewritten bytes.
        RecSpec s;
        s.protect = true;
        s.session = true;
        s.data = m_stream.d;
        Write(s);
        m_before = ReadDisk(m_path);
        // Makes sure data and checksum agree at the outset, so a later mismatch can be put down to
        // the operation under test.
        ASSERT_EQ(m_before.dataSum, m_before.storedSum);
    }
    // Opens and unlocks the recording.
    std::unique_ptr<CWorkFile> OpenUnlocked()
    {
        // Both good results are accepted because this is used before and after sealing. The
        // password check has to follow the opening; it supplies the content key without which
        // CryptAllData refuses to work.
        auto wf = Open();
        const int r = wf->CheckWPassword("secret");
        EXPECT_TRUE(r == WKEY_RIGHT || r == WKEY_RIGHT_SEALED) << r;
        return wf;
    }
    // Places the two marks of stretch k. A mark takes a position counted without marker bytes and
    // an offset in the data stream. Since 2k + 1 pairs of 16 bytes lie ahead of either end, k = 1
    // gives 120048 - 48 = 120000 and 160048 - 48 = 160000. A result of 0 would mean that the mark
    // was refused.
    void MarkArea(CWorkFile& wf, int k)
    {
        // A stretch starts behind its opening pair of markers and ends at its closing pair.
        ASSERT_NE(
            wf.book.AddSealMark(true, int64_t(m_stream.begin[k] - 16 * (2 * k + 1)), int64_t(m_stream.begin[k]), 0),
            0u);
        ASSERT_NE(
            wf.book.AddSealMark(false, int64_t(m_stream.end[k] - 16 * (2 * k + 1)), int64_t(m_stream.end[k]), 0), 0u);
    }
    // Seals the first stretch and crashes when its data are written and its footers half written.
    void CrashWhileSealing()
    {
        // The work file is destroyed when the function returns, without another save. What stays
        // behind is the sealed data and the journal needed to undo it.
        auto wf = OpenUnlocked();
        MarkArea(*wf, 0);
        wf->hvk.m_testStepHook = [](int step) {
            if (step == 3)
                throw Crash {};
        };
        EXPECT_THROW(wf->CryptAllData(1), Crash);
    }
    // True when the whole stretch equals the source. False therefore says that at least one byte
    // differs, not that each byte was changed.
    static bool StretchClear(const OnDisk& o, const SealStream& s, int k)
    {
        return std::equal(
            o.data.begin() + long(s.begin[k]), o.data.begin() + long(s.end[k]), s.d.begin() + long(s.begin[k]));
    }
    // Reads the 8 bytes at an offset in the data stream, not in the file.
    static std::string Marker(const OnDisk& o, uint64_t at)
    {
        return std::string(o.data.begin() + long(at), o.data.begin() + long(at + 8));
    }

    SealStream m_stream;
    OnDisk m_before;
};

TEST_F(WorkSaveSealTest, SealThenUnsealRestoresEveryByteAndChecksum)
{
    WriteSealable();
    {
        auto wf = OpenUnlocked();
        ASSERT_TRUE(wf->bNotExported);
        MarkArea(*wf, 0);
        MarkArea(*wf, 1);
        ASSERT_EQ(wf->CryptAllData(1), 1) << g_MessErr.GetText();
        EXPECT_FALSE(wf->book.SealChanged);
    }
    const OnDisk sealed = ReadDisk(m_path);
    EXPECT_EQ(sealed.dataSum, sealed.storedSum);
    for (int k = 0; k < 2; ++k) {
        EXPECT_FALSE(StretchClear(sealed, m_stream, k)) << k;
        // Of an opening pair, the marker next to the stretch is changed, 8 bytes ahead of it; of a
        // closing pair, the first one.
        EXPECT_EQ(Marker(sealed, m_stream.begin[k] - 8), "audi#crp");
        EXPECT_EQ(Marker(sealed, m_stream.end[k]), "audi#crp");
    }
    // A frame is enciphered on its own.
    std::vector<uint8_t> frame(
        m_stream.d.begin() + long(m_stream.begin[0]), m_stream.d.begin() + long(m_stream.begin[0] + 2));
    // Since no frame depends on its neighbours, the first 2 bytes can be enciphered alone and
    // compared with the start of the sealed stretch.
    CryptData_CryptOnceInPlace(kSaveContent, frame.data(), 2);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), sealed.data.begin() + long(m_stream.begin[0])));
    {
        auto wf = OpenUnlocked();
        // Found after a fresh opening, so the marks were stored along with the sealed data.
        EXPECT_TRUE(wf->book.HasSealMarks);
        // The session's check value follows the rewritten bytes.
        EXPECT_EQ(uint32_t(wf->rinf.GetCtrlSum(0)), CalcChecksum(sealed.data.data(), uint32_t(sealed.data.size()), 0));
        std::vector<uint32_t> marks;
        for (const CBookItem& it : wf->book.GetItemsCopy())
            if (it.Kind() == BK_SEAL_BEGIN || it.Kind() == BK_SEAL_END)
                marks.push_back(it.Id);
        // Two stretches with a begin and an end mark each.
        ASSERT_EQ(marks.size(), 4u);
        // Removing the marks is the request to unseal. The same CryptAllData call as before then
        // brings the data back in line with the marks, so its direction comes from the marks and
        // not from its argument.
        wf->book.DeleteItems(marks.data(), int(marks.size()));
        ASSERT_EQ(wf->CryptAllData(1), 1) << g_MessErr.GetText();
    }
    const OnDisk after = ReadDisk(m_path);
    EXPECT_EQ(after.data, m_before.data);
    EXPECT_EQ(after.storedSum, m_before.storedSum);
    auto wf = Open();
    EXPECT_EQ(uint32_t(wf->rinf.GetCtrlSum(0)), CalcChecksum(m_before.data.data(), uint32_t(m_before.data.size()), 0));
}

TEST_F(WorkSaveSealTest, LongOperationSealsOnItsThreadAndReportsTheEnd)
{
    // Either kind starts and ends as a long operation; only kind 9 may touch the audio. The second
    // round guards against sealing being started by just any long operation.
    struct Case {
        int kind;
        bool seals;
    } cases[] = {{9, true}, {14, false}}; // 14 burns a disc, which is not the sealing pass
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        WriteSealable();
        Inbox view;
        {
            CWorkFile wf(&view);
            ASSERT_TRUE(wf.OpenWFile(m_path, false, 0, false)) << g_MessErr.GetText();
            EXPECT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT);
            MarkArea(wf, 0);
            ASSERT_TRUE(wf.StartLongOp(c.kind));
            // Waits for the thread, so SealChanged can be read without a race and the last
            // messages have been posted before processEvents runs below.
            wf.WaitLongOp();
            EXPECT_EQ(wf.book.SealChanged == 0, c.seals);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(StretchClear(ReadDisk(m_path), m_stream, 0), !c.seals);
        if (c.seals) {
            ASSERT_FALSE(view.got.empty());
            EXPECT_EQ(view.got.back(), std::make_pair(WMUSER_LongOpEnd, intptr_t(1)));
            // The progress reaches 100 before the end is reported, so the view can close its
            // display when the last message arrives.
            EXPECT_EQ(view.got[view.got.size() - 2], std::make_pair(WMUSER_Progress, intptr_t(100)));
        } else {
            EXPECT_TRUE(view.got.empty());
        }
    }
}

TEST_F(WorkSaveSealTest, CancellingBetweenSegmentsKeepsTheFinishedOnesSaved)
{
    WriteSealable();
    {
        auto wf = OpenUnlocked();
        MarkArea(*wf, 0);
        MarkArea(*wf, 1);
        // CryptAllData runs on the test's own thread here, so the kind that StartLongOp would set
        // is given by hand and taken back afterwards.
        wf->GetLongOp().nKind = 9;
        // The user asks to stop while the first segment's footers are written.
        wf->hvk.m_testStepHook = [&](int step) {
            if (step == 4)
                wf->GetLongOp().bCancel = true;
        };
        // 0 stands apart from 1 for done and -1 for failed. SealChanged stays set because the
        // second stretch is still to do.
        EXPECT_EQ(wf->CryptAllData(1), 0);
        EXPECT_TRUE(wf->book.SealChanged);
        wf->GetLongOp().nKind = 0;
    }
    const OnDisk o = ReadDisk(m_path);
    EXPECT_FALSE(StretchClear(o, m_stream, 0));
    EXPECT_TRUE(StretchClear(o, m_stream, 1));
    EXPECT_EQ(o.dataSum, o.storedSum);
    auto wf = OpenUnlocked();
    // Four marks were placed and two are found on reopening: what was saved with the first segment
    // doesn't claim that the second one is sealed.
    EXPECT_EQ(wf->book.GetSealMarksCopy().size(), 2u);
}

TEST_F(WorkSaveSealTest, LockedRecordingIsNeverReportedSealed)
{
    WriteSealable();
    const std::vector<uint8_t> before = FileBytes(m_path);
    auto wf = Open();
    wf->book.SetUnlocked(true); // marks may be placed, but the content key is unknown
    MarkArea(*wf, 0);
    EXPECT_EQ(wf->CryptAllData(1), -1);
    EXPECT_NE(g_MessErr.GetText().find(WorkStr(IDS_WF_SEAL_LOCKED)), std::string::npos) << g_MessErr.GetText();
    EXPECT_TRUE(wf->book.SealChanged);
    // A refusal must come before the first write, and keeping SealChanged set leaves the work on
    // the list for when the recording is unlocked.
    EXPECT_EQ(FileBytes(m_path), before);
}

TEST_F(WorkSaveSealTest, ACrashWhileSealingLeavesTheRecordingAsItWas)
{
    WriteSealable();
    const std::vector<uint8_t> before = FileBytes(m_path);
    CrashWhileSealing();
    EXPECT_TRUE(fs::exists(SealJournalPath(m_path)));
    {
        auto wf = Open();
        // Opening has already undone the pass at this point, so this also shows that a call with
        // no journal left reports success.
        EXPECT_TRUE(wf->RecoverSealData()) << g_MessErr.GetText();
    }
    EXPECT_EQ(FileBytes(m_path), before);
    EXPECT_FALSE(fs::exists(SealJournalPath(m_path)));
    EXPECT_FALSE(fs::exists(HvkJournalPath(m_path)));
}

TEST_F(WorkSaveSealTest, SegmentWhoseFootersCannotBeSavedIsSavedLaterOrUndone)
{
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry);
        WriteSealable();
        const std::vector<uint8_t> before = FileBytes(m_path);
        {
            auto wf = OpenUnlocked();
            MarkArea(*wf, 0);
            // Step 2 belongs to the footers, so the data are already sealed on disk when the error
            // comes. The data journal has to stay, as the old footers no longer match those data.
            wf->hvk.m_testStepHook = [](int step) {
                if (step == 2) {
                    auto* e = new COneErrInfo;
                    e->SetError("TEST", 112, "disk full", "");
                    throw e;
                }
            };
            EXPECT_EQ(wf->CryptAllData(1), -1);
            EXPECT_TRUE(fs::exists(SealJournalPath(m_path)));
            wf->hvk.m_testStepHook = nullptr;
            if (retry) {
                // The held footers are saved before anything else is sealed.
                MarkArea(*wf, 1);
                ASSERT_EQ(wf->CryptAllData(1), 1) << g_MessErr.GetText();
                EXPECT_FALSE(fs::exists(SealJournalPath(m_path)));
            }
        }
        if (retry) {
            const OnDisk o = ReadDisk(m_path);
            EXPECT_EQ(o.dataSum, o.storedSum);
            EXPECT_FALSE(StretchClear(o, m_stream, 0));
            EXPECT_FALSE(StretchClear(o, m_stream, 1));
        } else {
            // Closed without a save: the next opening puts the data back under the old footers.
            auto wf = Open();
            EXPECT_TRUE(wf->RecoverSealData());
            EXPECT_EQ(FileBytes(m_path), before);
        }
    }
}

TEST_F(WorkSaveSealTest, AJournalRestoresOnlyWhileTheFootersAreTheOldOnes)
{
    WriteSealable();
    for (bool footersSaved : {false, true}) {
        SCOPED_TRACE(footersSaved);
        // Read anew for each round. The first round ends with the byte restored, so both start
        // from the same recording.
        const std::vector<uint8_t> before = FileBytes(m_path);
        uint64_t at = 0, tail = 0;
        {
            auto wf = Open();
            at = wf->nDataOffset + 100;
            // The start of the footers in the file: data start, plus data length, plus the 8 bytes
            // between the data and the tail that the data checksum takes in. The journal is tied
            // to the footers found there.
            tail = wf->nDataOffset + wf->GetDataEnd(true) + 8;
        }
        {
            // A piece journalled and rewritten, then the work stops before its journal goes.
            CMPfFile f;
            COneErrInfo e;
            ASSERT_TRUE(f.Open(m_path, 34, &e));
            CSealJournal j;
            CMessError err;
            ASSERT_TRUE(j.Begin(m_path, f, tail, &err)) << err.GetText();
            // The old byte goes into the journal before the new one is written. In the opposite
            // order a stop between the two would leave nothing to restore from.
            ASSERT_TRUE(j.Add(at, &before[at], 1, &err));
            // XOR with a value other than zero always yields a different byte, whatever the audio
            // holds here.
            const uint8_t junk = uint8_t(before[at] ^ 0x5A);
            f.Seek(int64_t(at), IMPfFile::begin);
            f.Write(&junk, 1);
            f.Close();
        }
        if (footersSaved) {
            // New footers written by another program: the journal no longer fits them.
            CHvkBase b;
            COneErrInfo e;
            ASSERT_TRUE(b.Open(nullptr, m_path, 34, nullptr, &e)) << e.GetText();
            structHvkFNote n;
            n.strNote = "saved elsewhere";
            n.bChanged = true;
            b.SetFNote(n);
            ASSERT_TRUE(b.RewriteTail({}, nullptr, &e)) << e.GetText();
        }
        // Opening applies the journal, or drops it when the footers are new.
        auto wf = Open();
        EXPECT_TRUE(wf->RecoverSealData()) << g_MessErr.GetText();
        // With the old footers the byte is put back. With new ones it stays as it was rewritten,
        // because restoring it would leave data that the other program's footers don't describe.
        EXPECT_EQ(FileBytes(m_path)[at], footersSaved ? uint8_t(before[at] ^ 0x5A) : before[at]);
        EXPECT_FALSE(fs::exists(SealJournalPath(m_path)));
    }
}

TEST_F(WorkSaveSealTest, ADamagedJournalIsDroppedWithoutWriting)
{
    WriteSealable();
    const std::vector<uint8_t> before = FileBytes(m_path);
    uint64_t tail = 0;
    {
        auto wf = Open();
        tail = wf->nDataOffset + wf->GetDataEnd(true) + 8;
    }
    {
        CMPfFile f;
        COneErrInfo e;
        ASSERT_TRUE(f.Open(m_path, 34, &e));
        CSealJournal j;
        CMessError err;
        ASSERT_TRUE(j.Begin(m_path, f, tail, &err));
        const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The piece starts 4 bytes ahead of the tail and is 8 long, so half of it lies in the
        // footers. The whole journal is given up, the first 4 bytes included, which the comparison
        // with the untouched file shows.
        ASSERT_TRUE(j.Add(tail - 4, junk, 8, &err)); // reaches into the tail
        f.Close();
    }
    auto wf = Open();
    EXPECT_TRUE(wf->RecoverSealData());
    EXPECT_EQ(FileBytes(m_path), before);
    EXPECT_FALSE(fs::exists(SealJournalPath(m_path)));
}

// ---- attachments --------------------------------------------------------------------------

TEST_F(WorkSaveTest, AttachmentAppendedListedExtractedAndDeleted)
{
    Write({});
    const std::string src = Source("evidence.pdf", 100000); // more than one piece
    const std::string empty = Source("empty.txt", 0);
    uint32_t id = 0, idEmpty = 0;
    {
        auto wf = Open();
        // Adds the item to the model only; WriteAttachPE then appends the record and saves the
        // footers, so IsModified is false afterwards without a SaveWFile.
        id = wf->book.AddAttachment(8000, 0, src.c_str(), "exhibit A", 0);
        ASSERT_TRUE(wf->WriteAttachPE(id)) << g_MessErr.GetText();
        // An empty file is a valid attachment: it gets a record of size 0 and is listed like the
        // other.
        idEmpty = wf->book.AddAttachment(9000, 0, empty.c_str(), "", 0);
        ASSERT_TRUE(wf->WriteAttachPE(idEmpty)) << g_MessErr.GetText();
        EXPECT_FALSE(wf->IsModified());
    }
    const OnDisk o = ReadDisk(m_path);
    EXPECT_EQ(o.dataSum, o.storedSum);
    const std::string folder = (m_root / "out").string();
    fs::create_directories(folder);
    uint64_t dataPos = 0;
    {
        auto wf = Open();
        uint64_t off = 0, size = 0;
        std::string path;
        // Starts with a value that is not expected, so the check for 0 shows that the call really
        // filled it in.
        uint32_t flags = 9;
        ASSERT_TRUE(wf->GetAttachInfo(nullptr, id, &off, &size, &path, &flags)) << g_MessErr.GetText();
        EXPECT_EQ(size, 100000u);
        EXPECT_EQ(path, src);
        EXPECT_EQ(flags, 0u);
        const std::vector<uint8_t> file = FileBytes(m_path), want = FileBytes(src);
        // The offset returned counts from the start of the file. The record read further below
        // instead gives its place within the data stream.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + long(off)));
        ASSERT_TRUE(wf->GetAttachInfo(nullptr, idEmpty, &off, &size, &path, &flags));
        EXPECT_EQ(size, 0u);

        // Extracted twice: two read-only copies in the folder, equal to the source.
        std::string out1, out2;
        ASSERT_TRUE(wf->ExtractAttach(nullptr, id, &out1, folder)) << g_MessErr.GetText();
        ASSERT_TRUE(wf->ExtractAttach(nullptr, id, &out2, folder));
        // The copy's name is a tilde, the source's name, a running number and the extension. The
        // number rises while a copy of that name exists, so the second extraction doesn't
        // overwrite the first.
        EXPECT_EQ(out1, folder + "/~evidence1.pdf");
        EXPECT_EQ(out2, folder + "/~evidence2.pdf");
        EXPECT_EQ(FileBytes(out1), want);
        struct stat st { };
        ASSERT_EQ(stat(out1.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0400u);
        // Both copies are listed for deletion by the application.
        for (const std::string& out : {out1, out2}) {
            const std::string key = CAppInfo().GetRegistryRoot() + "\\OpenAttachList\\" + out;
            EXPECT_EQ(CRegAccess::KeyExists(HKEY_CURRENT_USER, key.c_str(), nullptr), 1) << key;
        }

        // Fetched before the item is deleted, as the model can't tell the place of the record
        // afterwards. The record is then wiped first and the footers without the item are saved
        // last.
        dataPos = uint64_t(wf->book.GetItemDataPos(id));
        wf->book.DeleteItems(&id, 1);
        ASSERT_TRUE(wf->DeleteAttachData(nullptr, dataPos)) << g_MessErr.GetText();
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    }
    const OnDisk d = ReadDisk(m_path);
    EXPECT_EQ(d.dataSum, d.storedSum);
    // The record keeps its place and length; its flags say deleted, its data are zeros.
    CMessError err;
    // Lets GetAttachRecord read the record out of the bytes already loaded instead of the file.
    // Writing always fails, so reading a record can't depend on it.
    struct Store : ISealStore {
        const std::vector<uint8_t>& b;
        explicit Store(const std::vector<uint8_t>& v) : b(v) { }
        bool ReadAt(uint64_t pos, uint8_t* p, size_t n) override
        {
            // Refuses a read that would run past the end, as the record parser may ask for more
            // than there is.
            if (pos + n > b.size())
                return false;
            std::copy(b.begin() + long(pos), b.begin() + long(pos + n), p);
            return true;
        }
        bool WriteAt(uint64_t, const uint8_t*, size_t) override { return false; }
    } store(d.data);
    AttachInfo a;
    ASSERT_TRUE(GetAttachRecord(store, dataPos, a, &err)) << err.GetText();
    EXPECT_EQ(a.flags & 1, 1u);
    EXPECT_EQ(a.size, 100000u);
    EXPECT_TRUE(std::all_of(
        d.data.begin() + long(a.dataPos), d.data.begin() + long(a.dataPos + a.size), [](uint8_t c) { return c == 0; }));
}

TEST_F(WorkSaveSealTest, SealedAttachmentStoredEncipheredAndNeverClearWhileLocked)
{
    WriteSealable();
    const std::string src = Source("statement.txt", 70000);
    const std::string folder = (m_root / "out").string();
    fs::create_directories(folder);
    {
        // Locked: the wish to seal is refused, not dropped.
        auto wf = Open();
        const std::vector<uint8_t> before = FileBytes(m_path);
        // Flag 2 asks for the attachment to be stored sealed. That takes the content key, which
        // this work file has not been given.
        const uint32_t id = wf->book.AddAttachment(8000, 0, src.c_str(), "", 2);
        EXPECT_FALSE(wf->WriteAttachPE(id));
        EXPECT_EQ(g_MessErr.GetText().rfind("Unable to attach the file", 0), 0u) << g_MessErr.GetText();
        EXPECT_NE(g_MessErr.GetText().find(WorkStr(IDS_WF_ATTACH_SEAL_LOCKED)), std::string::npos);
        // A clear copy must not reach the disk even for a moment, so the refusal has to come
        // before anything is appended.
        EXPECT_EQ(FileBytes(m_path), before);
    }
    uint32_t id = 0;
    {
        auto wf = OpenUnlocked();
        id = wf->book.AddAttachment(8000, 0, src.c_str(), "", 2);
        ASSERT_TRUE(wf->WriteAttachPE(id)) << g_MessErr.GetText();
        uint32_t want = 0, now = 0;
        // The first value is the wished state, the second the state of the stored record. After
        // writing, the second has to have caught up with the wish.
        wf->book.GetItemFlags(id, &want, &now);
        EXPECT_EQ(now, 2u);
    }
    const std::vector<uint8_t> file = FileBytes(m_path), want = FileBytes(src);
    auto wf = OpenUnlocked();
    uint64_t off = 0, size = 0;
    uint32_t flags = 0;
    ASSERT_TRUE(wf->GetAttachInfo(nullptr, id, &off, &size, nullptr, &flags));
    EXPECT_EQ(flags & 2, 2u);
    // Compared at the record's place in the file, so a sealed flag over clear bytes would be found
    // out.
    EXPECT_FALSE(std::equal(want.begin(), want.end(), file.begin() + long(off)));
    std::string out;
    ASSERT_TRUE(wf->ExtractAttach(nullptr, id, &out, folder)) << g_MessErr.GetText();
    EXPECT_EQ(FileBytes(out), want);
    // The session's check value took the appended bytes.
    const OnDisk o = ReadDisk(m_path);
    EXPECT_EQ(o.dataSum, o.storedSum);
    EXPECT_EQ(uint32_t(wf->rinf.GetCtrlSum(0)), CalcChecksum(o.data.data(), uint32_t(o.data.size()), 0));
}

// What an opened recording holds of an attachment: nothing, or all of it. Anything between
// fails the test.
void ExpectWithOrWithoutAttachment(CWorkFile& wf, const std::vector<uint8_t>& src, size_t dataLenBefore,
    const std::vector<uint8_t>& fileBefore, const std::string& path, const std::string& folder)
{
    // The caller has opened the recording already, so recovery is over and no journal may be left.
    EXPECT_FALSE(fs::exists(HvkJournalPath(path)));
    std::vector<uint32_t> attached;
    for (const CBookItem& it : wf.book.GetItemsCopy())
        if (it.Kind() == BK_ATTACH)
            attached.push_back(it.Id);
    const OnDisk d = ReadDisk(path);
    EXPECT_EQ(d.dataSum, d.storedSum);
    // Without an item, the file has to equal the old one byte for byte. That excludes an appended
    // record that nothing points to.
    if (attached.empty()) {
        EXPECT_EQ(d.data.size(), dataLenBefore);
        EXPECT_EQ(FileBytes(path), fileBefore);
        return;
    }
    ASSERT_EQ(attached.size(), 1u);
    std::string out;
    ASSERT_TRUE(wf.ExtractAttach(nullptr, attached[0], &out, folder)) << g_MessErr.GetText();
    EXPECT_EQ(FileBytes(out), src);
    // Takes the copy away again, so the rounds of the caller don't fill the folder.
    fs::remove(out);
}

// Killed after any write step of an attachment (the journal, the footers behind the room for
// the record, each piece of the record, the footers behind it), the recording opens with the
// attachment or without it, never with an item whose record is missing.
TEST_F(WorkSaveTest, AKillAtAnyStepOfAnAttachmentLeavesItWholeOrAbsent)
{
    Write({});
    const std::string src = Source("evidence.pdf", 150000); // three pieces
    const std::vector<uint8_t> srcBytes = FileBytes(src);
    const std::string folder = (m_root / "out").string();
    fs::create_directories(folder);
    {
        auto wf = Open();
        // Saved before the attachment, this bookmark has to come through every kill; it is counted
        // at the end of each round.
        wf->book.AddBookmark(16000, 0, true, "kept", 0);
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
    }
    const std::vector<uint8_t> before = FileBytes(m_path);
    const size_t dataLen = ReadDisk(m_path).data.size();
    // Restores the starting file, so that step numbers mean the same in each round as in the
    // counting run.
    auto putBack = [&] {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
    };
    // A complete run first counts how often the hook is called. The loop below then stops one run
    // at each of those calls.
    int steps = 0;
    {
        auto wf = Open();
        wf->hvk.m_testStepHook = [&](int) { ++steps; };
        ASSERT_TRUE(wf->WriteAttachPE(wf->book.AddAttachment(8000, 0, src.c_str(), "", 0))) << g_MessErr.GetText();
    }
    ASSERT_GE(steps, 8); // journal, two tail writes of four steps, the record's pieces
    for (int kill = 1; kill <= steps; ++kill) {
        SCOPED_TRACE(kill);
        putBack();
        // A real process is ended here because a thrown exception would still run destructors, and
        // those could tidy up what a kill leaves behind.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CWorkFile wf(nullptr);
            // The child leaves through _exit on each path, or it would go on running the tests
            // beside its parent. The code tells the parent what happened: 0 for stopped at the
            // chosen step, 2 for an opening that failed, 3 for an attachment that ended before
            // that step was reached.
            if (!wf.OpenWFile(m_path, false, 0, false))
                _exit(2);
            int n = 0;
            wf.hvk.m_testStepHook = [&](int) {
                if (++n == kill)
                    _exit(0); // no destructor, no flush: as a crash
            };
            wf.WriteAttachPE(wf.book.AddAttachment(8000, 0, src.c_str(), "", 0));
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        auto wf = Open();
        ASSERT_TRUE(wf);
        ExpectWithOrWithoutAttachment(*wf, srcBytes, dataLen, before, m_path, folder);
        const auto items = wf->book.GetItemsCopy();
        EXPECT_EQ(
            std::count_if(items.begin(), items.end(), [](const CBookItem& it) { return it.Kind() == BK_BOOKMARK; }), 1);
    }
}

// A disk that fills at any write step: the user is told, and the recording and the work
// file are as before the attachment, so the next save writes what the models hold.
TEST_F(WorkSaveTest, AFullDiskAtAnyStepOfAnAttachmentLeavesTheRecordingAsItWas)
{
    Write({});
    const std::string src = Source("evidence.pdf", 70000);
    const std::vector<uint8_t> before = FileBytes(m_path);
    const size_t dataLen = ReadDisk(m_path).data.size();
    // Steps 2 to 5 are writes into the recording (1 and 0 follow the journals' writes).
    for (int fail = 1;; ++fail) {
        SCOPED_TRACE(fail);
        ASSERT_LT(fail, 100);
        auto wf = Open();
        int n = 0;
        wf->hvk.m_testStepHook = [&](int step) {
            // The count is taken over writes from step 2 on, so fail picks the write and not the
            // step number: the same step comes up several times in one attachment.
            if (step >= 2 && ++n == fail) {
                auto* e = new COneErrInfo;
                e->SetError("TEST", 112, "disk full", "");
                throw e;
            }
        };
        uint32_t id = wf->book.AddAttachment(8000, 0, src.c_str(), "", 0);
        g_MessErr.Clear();
        if (wf->WriteAttachPE(id)) {
            EXPECT_GE(fail, 10); // two tail writes and the record's pieces each failed once
            break;
        }
        EXPECT_EQ(g_MessErr.GetText().rfind("Unable to attach the file", 0), 0u) << g_MessErr.GetText();
        EXPECT_EQ(FileBytes(m_path), before);
        EXPECT_FALSE(fs::exists(HvkJournalPath(m_path)));
        // The work file's own idea of the data end has to go back too. Otherwise the next save
        // would place the footers behind a record that isn't there.
        EXPECT_EQ(wf->GetDataEnd(true), dataLen);
        // As the view does after the failure; the next save is a whole recording.
        wf->hvk.m_testStepHook = nullptr;
        wf->book.DeleteItems(&id, 1);
        wf->book.AddBookmark(16000, 0, true, "after", 0);
        ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        wf.reset();
        const OnDisk d = ReadDisk(m_path);
        EXPECT_EQ(d.data.size(), dataLen);
        EXPECT_EQ(d.dataSum, d.storedSum);
        auto again = Open();
        // Just the bookmark added after the failure; the attachment must not come back with a
        // later save.
        ASSERT_EQ(again->book.GetItemsCopy().size(), 1u);
        {
            // The save above changed the recording, so the original bytes are put back for the
            // next round.
            std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(before.data()), std::streamsize(before.size()));
        }
    }
}

// ---- the sealing pass beside the rest of the work file ------------------------------------

bool WaitFor(const std::atomic<bool>& flag)
{
    // At most 1000 waits of 5 ms, about 5 s, after which the flag is returned as it stands. A pass
    // that hangs thus fails a test instead of blocking the run.
    for (int i = 0; i < 1000 && !flag; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag;
}

TEST_F(WorkSaveSealTest, DeletingTheWorkFileWaitsForTheSealingPass)
{
    WriteSealable();
    Inbox view;
    {
        auto wf = std::make_unique<CWorkFile>(&view);
        ASSERT_TRUE(wf->OpenWFile(m_path, false, 0, false)) << g_MessErr.GetText();
        EXPECT_EQ(wf->CheckWPassword("secret"), WKEY_RIGHT);
        MarkArea(*wf, 0);
        // Two flags make the order certain: the test waits until the pass is inside its save, and
        // the pass waits until the test is about to delete the work file. Without them the pass
        // could be over before the deletion starts.
        std::atomic<bool> saving {false}, releasing {false};
        // The pass is saving its footers when the view lets the file go: it goes on only once
        // the view is letting go.
        wf->hvk.m_testStepHook = [&](int step) {
            if (step == 1 && !saving) {
                saving = true;
                WaitFor(releasing);
            }
        };
        ASSERT_TRUE(wf->StartLongOp(9));
        ASSERT_TRUE(WaitFor(saving));
        // Taken out of the smart pointer so that the flag can be set right before the destructor
        // runs. The destructor has to wait for the thread, which still uses the object and the
        // hook's captured variables.
        CWorkFile* raw = wf.release();
        releasing = true;
        delete raw;
    }
    QCoreApplication::processEvents();
    const OnDisk o = ReadDisk(m_path);
    EXPECT_FALSE(StretchClear(o, m_stream, 0));
    EXPECT_EQ(o.dataSum, o.storedSum);
    EXPECT_FALSE(fs::exists(SealJournalPath(m_path)));
    ASSERT_FALSE(view.got.empty());
    // The end is reported even though the work file was being destroyed meanwhile. The view is
    // still there to receive it.
    EXPECT_EQ(view.got.back(), std::make_pair(WMUSER_LongOpEnd, intptr_t(1)));
}

TEST_F(WorkSaveSealTest, DeletingTheWorkFileEndsAPausedSealingPass)
{
    WriteSealable();
    Inbox view;
    {
        auto wf = std::make_unique<CWorkFile>(&view);
        ASSERT_TRUE(wf->OpenWFile(m_path, false, 0, false)) << g_MessErr.GetText();
        EXPECT_EQ(wf->CheckWPassword("secret"), WKEY_RIGHT);
        MarkArea(*wf, 0);
        std::atomic<bool> paused {false};
        // The user is being asked whether to interrupt when the view lets the file go.
        wf->hvk.m_testStepHook = [&](int) {
            // Pauses once, at the first step of any number. Setting bPause again later would undo
            // whatever the destructor does to let the pass go.
            if (!paused) {
                wf->GetLongOp().bPause = true;
                paused = true;
            }
        };
        ASSERT_TRUE(wf->StartLongOp(9));
        ASSERT_TRUE(WaitFor(paused));
        wf.reset(); // must not wait for an answer forever
    }
    QCoreApplication::processEvents();
    const OnDisk o = ReadDisk(m_path);
    // Only agreement between data and checksum is asked for. How far the pass got before it ended
    // is left open.
    EXPECT_EQ(o.dataSum, o.storedSum);
}

TEST_F(WorkSaveSealTest, OpeningUndoesASealingPassCutShortOnlyWhenItMayWrite)
{
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        WriteSealable();
        const std::vector<uint8_t> before = FileBytes(m_path);
        CrashWhileSealing();
        ASSERT_TRUE(fs::exists(SealJournalPath(m_path)));
        if (readOnly) {
            // Not written now: the journal waits for an opening that may write.
            fs::permissions(m_path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            {
                auto wf = Open();
                EXPECT_TRUE(wf->bReadOnly);
            }
            EXPECT_TRUE(fs::exists(SealJournalPath(m_path)));
            fs::permissions(m_path, fs::perms::owner_write, fs::perm_options::add);
        }
        {
            auto wf = Open();
            // The opening alone has to do the repair: RecoverSealData is not called here.
            EXPECT_FALSE(wf->bReadOnly);
        }
        EXPECT_EQ(FileBytes(m_path), before);
        EXPECT_FALSE(fs::exists(SealJournalPath(m_path)));
    }
}

TEST_F(WorkSaveSealTest, APausedSealingPassWaitsBeforeItsNextPiece)
{
    WriteSealable();
    Inbox view;
    CWorkFile wf(&view);
    ASSERT_TRUE(wf.OpenWFile(m_path, false, 0, false)) << g_MessErr.GetText();
    EXPECT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT);
    MarkArea(wf, 0);
    MarkArea(wf, 1);
    // The pass works on these counters through the pointers given below. They live in the test,
    // and the checks read them while the pass is held, so the values can't move in between.
    int steps1 = 0, steps2 = 5;
    wf.SetProgressWnd(&view, WMUSER_Progress, &steps1, &steps2);
    // Turns the offset in the data stream into one in the file.
    const uint64_t at = wf.nDataOffset + m_stream.begin[1];
    auto secondClear = [&] {
        const std::vector<uint8_t> f = FileBytes(m_path);
        return std::equal(m_stream.d.begin() + long(m_stream.begin[1]), m_stream.d.begin() + long(m_stream.end[1]),
            f.begin() + long(at));
    };
    std::atomic<bool> paused {false};
    // The user is asked whether to interrupt while the first segment is saved.
    wf.hvk.m_testStepHook = [&](int step) {
        if (step == 1 && !paused) {
            wf.GetLongOp().bPause = true;
            paused = true;
        }
    };
    ASSERT_TRUE(wf.StartLongOp(9));
    ASSERT_TRUE(WaitFor(paused));
    // The pause is requested during the save of the first segment, which runs to its end. Waiting
    // for bHeld makes sure the pass has stopped, so the second stretch is checked at rest.
    ASSERT_TRUE(WaitFor(wf.GetLongOp().bHeld)); // held before its next piece
    EXPECT_TRUE(secondClear());
    EXPECT_EQ(steps1, 1);
    EXPECT_EQ(steps2, 6);
    wf.GetLongOp().bPause = false; // answered No
    wf.WaitLongOp();
    EXPECT_FALSE(secondClear());
    EXPECT_FALSE(wf.GetLongOp().bPause);
    EXPECT_FALSE(wf.GetLongOp().bHeld);
    QCoreApplication::processEvents();
    ASSERT_FALSE(view.got.empty());
    EXPECT_EQ(view.got.back(), std::make_pair(WMUSER_LongOpEnd, intptr_t(1)));
}

// ---- change marks -------------------------------------------------------------------------

TEST_F(WorkSaveSealTest, WritingClearsEveryChangeMarkButTheSealWorkStillToDo)
{
    const std::string src = Source("note.txt", 300);
    // Both ways of writing save the footers and clear change marks, so both could wrongly drop the
    // pending seal work.
    struct Op {
        const char* what;
        std::function<bool(CWorkFile&)> run;
    } ops[] = {
        {"save", [](CWorkFile& wf) { return wf.SaveWFile(false); }},
        {"attach", [&](CWorkFile& wf) { return wf.WriteAttachPE(wf.book.AddAttachment(9000, 0, src.c_str(), "", 0)); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.what);
        WriteSealable();
        auto wf = OpenUnlocked();
        const uint32_t id = wf->book.AddBookmark(8000, 0, true, "clerk", 0);
        wf->book.SetItemNote(id, "objection", false);
        wf->info.SetText("room 4");
        MarkArea(*wf, 0);
        ASSERT_TRUE(wf->book.SealChanged);
        ASSERT_TRUE(op.run(*wf)) << g_MessErr.GetText();
        // IsModified says nothing about sealing that is still to be done. Code that closes a
        // recording has to look at SealChanged as well.
        EXPECT_FALSE(wf->IsModified());
        for (const CBookItem& it : wf->book.GetItemsCopy())
            EXPECT_EQ(it.Changed, 0) << std::hex << it.Id;
        // The marked area is not sealed yet: closing must still start the sealing pass.
        EXPECT_TRUE(wf->book.SealChanged);
        EXPECT_TRUE(StretchClear(ReadDisk(m_path), m_stream, 0));
    }
}

// ---- attachments whose sealing is pending --------------------------------------------------

TEST_F(WorkSaveSealTest, AnAttachmentsSealedStateComesFromItsRecordOnOpening)
{
    // The chunk keeps the wished state; a wish saved before the pass ran is done after reopening.
    const std::string src = Source("exhibit.txt", 70000);
    const std::vector<uint8_t> want = FileBytes(src);
    // Runs both ways: stored clear and wished sealed, then stored sealed and wished clear.
    for (bool sealedFirst : {false, true}) {
        SCOPED_TRACE(sealedFirst);
        WriteSealable();
        uint32_t id = 0;
        {
            auto wf = OpenUnlocked();
            id = wf->book.AddAttachment(8000, 0, src.c_str(), "", sealedFirst ? 2 : 0);
            ASSERT_TRUE(wf->WriteAttachPE(id)) << g_MessErr.GetText();
            const int wish = sealedFirst ? 0 : 1;
            // The wish is given here as 0 or 1 but read back through GetItemFlags as 0 or 2.
            wf->book.SetItemFlags(id, &wish, nullptr);
            // Saved with another change before any sealing pass ran.
            wf->book.AddBookmark(4000, 0, true, "clerk", 0);
            ASSERT_TRUE(wf->SaveWFile(false)) << g_MessErr.GetText();
        }
        {
            auto wf = OpenUnlocked();
            uint32_t wished = 9, now = 9;
            // With sealedFirst false the wish reads 2 and the state 0; with true it is the
            // reverse. If both came from the saved item they would agree, and the pass would find
            // nothing to do.
            wf->book.GetItemFlags(id, &wished, &now);
            EXPECT_EQ(wished, sealedFirst ? 0u : 2u);
            EXPECT_EQ(now, sealedFirst ? 2u : 0u);
            ASSERT_EQ(wf->CryptAllData(1), 1) << g_MessErr.GetText();
        }
        auto wf = Open();
        uint64_t off = 0, size = 0;
        uint32_t flags = 9;
        ASSERT_TRUE(wf->GetAttachInfo(nullptr, id, &off, &size, nullptr, &flags)) << g_MessErr.GetText();
        EXPECT_EQ(flags & 2, sealedFirst ? 0u : 2u);
        const std::vector<uint8_t> file = FileBytes(m_path);
        EXPECT_EQ(std::equal(want.begin(), want.end(), file.begin() + long(off)), sealedFirst);
        const OnDisk o = ReadDisk(m_path);
        EXPECT_EQ(o.dataSum, o.storedSum);
    }
}

// ---- sealing with part-time channels -----------------------------------------------------

// Mono audio that a second channel joins for a while: frames are 2 bytes, 4 while it takes
// part. Three marker pairs: before the stretch, inside the part-time channel, after it.
struct PtcStream {
    // A piece of audio with one frame size throughout. Markers and channel records are not listed
    // as runs, so Sealed leaves them out when it enciphers.
    struct Run {
        uint64_t at, len;
        uint32_t frame;
    };
    std::vector<uint8_t> d;
    std::vector<Run> runs;
    // Offsets of the three marker pairs: 4000, 8032 and 12064. The channel joins at 6016 and
    // leaves at 10048.
    std::vector<uint64_t> pairs;
    uint64_t joinAt = 0, leaveAt = 0;
    void Audio(size_t n, uint32_t frame)
    {
        // The start is noted before the audio is added. The length has to be a multiple of frame,
        // because Sealed walks the run frame by frame: 2000 bytes make 1000 frames of 2 or 500 of
        // 4.
        runs.push_back({d.size(), n, frame});
        AddAudio(d, n);
    }
    void Pair()
    {
        pairs.push_back(d.size());
        AddPair(d);
    }
    void Rec(const char* tag)
    {
        // A channel record is 16 bytes in the data stream, 8 of tag and 8 of body. Sealing has to
        // step over it without changing it.
        d.insert(d.end(), tag, tag + 8);
        const uint8_t body[8] = {4, 0, 0, 0, 'c', 'h', '#', '2'};
        d.insert(d.end(), body, body + 8);
    }
    PtcStream()
    {
        Audio(4000, 2), Pair(), Audio(2000, 2);
        joinAt = d.size();
        Rec("ptch#str"), Audio(2000, 4), Pair(), Audio(2000, 4);
        leaveAt = d.size();
        Rec("ptch#stp"), Audio(2000, 2), Pair(), Audio(4000, 2);
    }
    // The data as sealing [S, E) must leave them: each frame enciphered on its own.
    std::vector<uint8_t> Sealed(uint64_t S, uint64_t E) const
    {
        // Starts from the clear stream and changes only what sealing may touch, so a comparison
        // also finds bytes altered outside the stretch. A run counts when it lies wholly inside; S
        // and E fall on marker pairs, so none is cut.
        std::vector<uint8_t> o = d;
        for (const Run& r : runs)
            if (r.at >= S && r.at + r.len <= E)
                for (uint64_t p = r.at; p < r.at + r.len; p += r.frame)
                    CryptData_CryptOnceInPlace(kSaveContent, o.data() + p, r.frame);
        // For S = 4016 and E = 12064, the second marker of the pair at 4000 changes, both at 8032,
        // and the first at 12064. For S = 8048 the pair at 4000 stays clear and the one at 8032
        // changes in its second half.
        for (uint64_t q : pairs) {
            if (q + 16 == S)
                std::memcpy(o.data() + q + 8, "audi#crp", 8);
            else if (q == E)
                std::memcpy(o.data() + q, "audi#crp", 8);
            else if (q > S && q < E)
                std::memcpy(o.data() + q, "audi#crpaudi#crp", 16);
        }
        return o;
    }
};

TEST_F(WorkSaveTest, SealingFollowsTheChannelSetOfEachPlace)
{
    const PtcStream st;
    HvkPtcItem counsel;
    counsel.nType = 3, counsel.nChnlMask = 2, counsel.strName = "counsel", counsel.strChnlName = "remote";
    // Gives the offsets of the two channel records in the stream, the first for joining and the
    // second for leaving. The frame size between them follows from these.
    counsel.positions = {{1, 6000, int64_t(st.joinAt), true}, {2, 8000, int64_t(st.leaveAt), false}};
    struct Case {
        const char* what;
        size_t fromPair; // the stretch starts behind this pair and ends at the last one
    } cases[] = {{"over the part-time channel", 0}, {"starting inside it", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecSpec s;
        s.protect = true;
        s.session = true;
        s.data = st.d;
        s.ptc = {counsel};
        Write(s);
        // Behind the opening pair and up to the closing one. The second case starts inside the
        // part-time channel, so the frame size there has to come from the channel list and not
        // from a join record met on the way.
        const uint64_t S = st.pairs[c.fromPair] + 16, E = st.pairs[2];
        {
            auto wf = Open();
            ASSERT_EQ(wf->CheckWPassword("secret"), WKEY_RIGHT);
            ASSERT_EQ(wf->ptc.GetCount(), 1u);
            // Marks closer than a second are one place: these stand seconds apart.
            ASSERT_NE(wf->book.AddSealMark(true, 16000, int64_t(S), 0), 0u);
            ASSERT_NE(wf->book.AddSealMark(false, 64000, int64_t(E), 0), 0u);
            ASSERT_EQ(wf->CryptAllData(1), 1) << g_MessErr.GetText();
        }
        const OnDisk o = ReadDisk(m_path);
        const std::vector<uint8_t> want = st.Sealed(S, E);
        // Has to come first and be fatal: mismatch below takes the length from o.data alone and
        // would read past the end of a shorter want.
        ASSERT_EQ(o.data.size(), want.size());
        const auto diff = std::mismatch(o.data.begin(), o.data.end(), want.begin());
        EXPECT_EQ(diff.first, o.data.end()) << "first difference at " << (diff.first - o.data.begin());
        EXPECT_EQ(o.dataSum, o.storedSum);
    }
}

} // namespace
