// Opening recordings in every state the work file knows, the refusal of changes to recordings
// that cannot be written, and destruction while the reader thread runs.
#include "FakeNetFile.h"
#include "HvkBytes.h"
#include "MPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "Tarnlib/HvkBase/HvkTestFile.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkTestLoop.h"
#include "WorkTestRecording.h"
#include "WorkWnd.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

using namespace hvktest;

namespace {

// Counts the messages posted to the view.
class FakeView : public QObject {
public:
    std::atomic<int> videoMsgs {0}, stopMsgs {0}, other {0};
    bool event(QEvent* e) override
    {
        AcceptCrossThread();
        if (e->type() != WorkMsgEvent::EventType())
            return QObject::event(e);
        auto* m = static_cast<WorkMsgEvent*>(e);
        if (m->nMsg == WMUSER_VideoStream)
            ++videoMsgs;
        else if (m->nMsg == WMUSER_PlayStop)
            ++stopMsgs;
        else
            ++other;
        return true;
    }
};

std::string FileTempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("wfile-") + std::to_string(getpid()) + "-" + name))
        .string();
}

std::string Write(const char* name, const Bytes& b)
{
    const std::string p = FileTempPath(name);
    chmod(p.c_str(), 0644);
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()), b.size());
    return p;
}

std::string g_netBacking;
std::unique_ptr<IWorkNetFile> MakeFakeNet(const std::string& url)
{
    return std::make_unique<FakeNetFile>(g_netBacking, url);
}

enum class Kind { Local, Net };

struct OpenCase {
    const char* name;
    Kind kind;
    std::function<Bytes()> build;
    // Runs before the open with the path; returns what must stay alive during it.
    std::function<std::shared_ptr<void>(const std::string&)> arrange;
    bool ok;
    bool online, locked, readOnly;
    const char* textPart; // part of the error text (failures) or ""
    const char* extPart;
};

std::shared_ptr<void> Nothing(const std::string&)
{
    return nullptr;
}

// The recorder: holds the file open for writing and keeps bytes 6 and 7 locked.
std::shared_ptr<void> RecorderHolds(const std::string& p)
{
    auto f = std::make_shared<CMPfFile>();
    COneErrInfo e;
    EXPECT_TRUE(f->Open(p, 0x0002 | 0x0040, &e));
    EXPECT_TRUE(f->LockRange(6, 2, IMPfFile::lockExclusive | IMPfFile::lockFailImmediately));
    return f;
}
// Another program writes it without the recorder's lock.
std::shared_ptr<void> WriterWithoutLock(const std::string& p)
{
    auto f = std::make_shared<CMPfFile>();
    COneErrInfo e;
    EXPECT_TRUE(f->Open(p, 0x0002 | 0x0040, &e));
    return f;
}
std::shared_ptr<void> MakeReadOnly(const std::string& p)
{
    chmod(p.c_str(), 0444);
    return nullptr;
}
std::shared_ptr<void> NetBusy(const std::string&)
{
    FakeNetFile::busy = true;
    return std::shared_ptr<void>(nullptr, [](void*) { FakeNetFile::busy = false; });
}

Bytes Valid()
{
    return Minimal2100(800).Build();
}

const OpenCase kOpenCases[] = {
    {"Complete", Kind::Local, Valid, Nothing, true, false, false, false, "", ""},
    {"ReadOnlyAttribute", Kind::Local, Valid, MakeReadOnly, true, false, false, true, "", ""},
    {"LockedByRecorder", Kind::Local, Valid, RecorderHolds, true, true, true, false, "", ""},
    {"LockedByRecorderTooOldToFollow", Kind::Local, [] { return Legacy(5, 99).Build(); }, RecorderHolds, true, false,
        true, false, "", ""},
    {"WrittenWithoutRecorderLock", Kind::Local, Valid, WriterWithoutLock, false, false, false, false,
        "Another application is recording this file", ""},
    {"Damaged15Bytes", Kind::Local, [] { return Bytes(15, 0x41); }, Nothing, false, false, false, false,
        "cannot open the file", "0F000000 00000000"},
    {"WrongSignature", Kind::Local,
        [] {
            Bytes b = Valid();
            b[0] = 'X';
            return b;
        },
        Nothing, false, false, false, false, "cannot open the file", "58"},
    {"NewerMajor", Kind::Local,
        [] {
            TestFile t = Minimal2100();
            t.major = 22;
            t.minor = 0;
            return t.Build();
        },
        Nothing, false, false, false, false, "latest version", "22.00"},
    {"NetworkComplete", Kind::Net, Valid, Nothing, true, false, false, true, "", ""},
    {"NetworkBusy", Kind::Net, Valid, NetBusy, false, false, false, true, "Another application is recording", ""},
    {"NetworkDamaged", Kind::Net, [] { return Bytes(20, 0); }, Nothing, false, false, false, true,
        "cannot open the file", ""},
};

class OpenStates : public ::testing::TestWithParam<OpenCase> { };

TEST_P(OpenStates, StateAndResult)
{
    hvktest::App();
    const OpenCase& c = GetParam();
    const std::string path = Write(c.name, c.build());
    auto keep = c.arrange(path);
    FakeView view;
    bool ok;
    std::unique_ptr<CWorkFile> wf;
    if (c.kind == Kind::Net) {
        g_netBacking = path;
        SetWorkNetFileFactory(MakeFakeNet);
        wf = std::make_unique<CWorkFile>(&view, true, "https://clerk:hunter2@court.example/rec/a.hvk?token=s3cr3t");
        ok = wf->OpenIWFile(false);
        SetWorkNetFileFactory(nullptr);
    } else {
        wf = std::make_unique<CWorkFile>(&view);
        ok = wf->OpenWFile(path, false, 0, false);
    }
    const std::string text = g_MessErr.GetText(), ext = g_MessErr.GetTextExt();
    EXPECT_EQ(ok, c.ok) << text << " / " << ext;
    EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
    EXPECT_NE(ext.find(c.extPart), std::string::npos) << ext;
    // Credentials and secret query values never reach a shown text.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    EXPECT_EQ(ext.find("hunter2"), std::string::npos) << ext;
    if (ok) {
        EXPECT_EQ(wf->bOnline, c.online);
        EXPECT_EQ(wf->bLocked, c.locked);
        EXPECT_EQ(wf->bReadOnly, c.readOnly);
        CMessError err;
        const bool writable = wf->CheckWritable("T", &err);
        EXPECT_EQ(writable, !c.online && !c.locked && !c.readOnly && c.kind == Kind::Local);
        if (!writable) {
            EXPECT_NE(err.GetText().find("listen-only"), std::string::npos);
        }
        EXPECT_FALSE(wf->IsOnlineReaderRunning());
        EXPECT_EQ(wf->GetEndPos(true), wf->GetTablLength());
        if (c.kind == Kind::Net) {
            EXPECT_EQ(wf->GetWFileName(), "https://court.example/rec/a.hvk");
        } else {
            EXPECT_EQ(wf->GetWFileName(), path);
        }
        if (c.online) {
            EXPECT_EQ(wf->GetEndPos(false), uint64_t(INT64_MAX));
            EXPECT_EQ(wf->GetDataEnd(false), uint64_t(INT64_MAX));
        } else {
            EXPECT_EQ(wf->GetDataEnd(false), std::string(c.name) == "LockedByRecorderTooOldToFollow" ? 96u : 800u);
        }
    }
    wf.reset();
    keep.reset();
    chmod(path.c_str(), 0644);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(WorkFile, OpenStates, ::testing::ValuesIn(kOpenCases),
    [](const auto& info) { return std::string(info.param.name); });

// A finished recording opened to be followed reads its footer at once: a footer that is there
// but cannot be used is an error the user sees, never an empty recording.
TEST(WorkFile, FollowingAFinishedRecordingWithADamagedFooterFails)
{
    hvktest::App();
    const std::string path = FileTempPath("follow-damaged");
    {
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, 2100, hvktest::PcmMeta(1), dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 1600;
        t.nPosStep = 1;
        t.items = {{0, 0}};
        hvktest::SetTabl(b, t);
        CHvkBook book;
        CHvkBookMark m;
        m.nId = 1, m.nPos = 320, m.strPublNote = "judge enters";
        book.marks = {m};
        b.SetBook(book);
        const Bytes audio(1600, 0x11);
        ASSERT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t trailer = good.size() - 12 - 16;
    auto entryOf = [&](const char* id) {
        const size_t head = size_t(HvkLe::U64(good.data() + trailer));
        for (size_t at = head; at + 24 <= trailer; at += 24)
            if (std::memcmp(good.data() + at, id, 4) == 0)
                return at;
        ADD_FAILURE() << id;
        return size_t(0);
    };
    auto find = [&](const std::string& text) {
        const auto it = std::search(good.begin() + 200, good.end(), text.begin(), text.end());
        EXPECT_NE(it, good.end()) << text;
        return size_t(it - good.begin());
    };
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } const cases[] = {
        {"bookmark text broken",
            [&](Bytes& b) {
                const size_t at = find("judge enters");
                const auto end = std::search(b.begin() + long(at), b.end(), std::begin("]]>"), std::end("]]>") - 1);
                ASSERT_NE(end, b.end());
                end[2] = 'X';
            }},
        {"head block size", [&](Bytes& b) { Poke64(b, trailer + 8, HvkLe::U64(good.data() + trailer + 8) + 24); }},
        {"bookmarks outside the file", [&](Bytes& b) { Poke64(b, entryOf("mark") + 8, uint64_t(1) << 40); }},
        {"bookmarks at the end of the range", [&](Bytes& b) { Poke64(b, entryOf("mark") + 8, uint64_t(INT64_MAX)); }},
        {"table outside the file", [&](Bytes& b) { Poke64(b, entryOf("tabl") + 16, uint64_t(1) << 40); }},
    };
    {
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(path, true, 0, false)) << g_MessErr.GetText();
        EXPECT_TRUE(wf.bOnline);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.damage(bad);
        Write("follow-damaged", bad);
        g_MessErr.Clear();
        CWorkFile wf(nullptr);
        EXPECT_FALSE(wf.OpenWFile(path, true, 0, false));
        EXPECT_NE(g_MessErr.GetText().find("cannot open the file"), std::string::npos) << g_MessErr.GetText();
    }
    std::remove(path.c_str());
}

// The build's sample recording followed as the player follows it (its footer reader running),
// its tail damaged in place by 50 seeds: each open fails with the damage error or brings the
// whole recording, never an empty one without a word. Half the seeds hit the end of the file
// (head block, trailer, checksum block), where the reader learns that a tail is there at all.
// A tail still to come (the file ends with its data, or in the middle of its tail) opens.
TEST(WorkFile, AFollowedRecordingWithADamagedFooterFailsOrLoadsWhole)
{
    hvktest::App();
    const std::string path = FileTempPath("follow-tail-damage");
    std::ifstream in(std::string(HVK_TEST_BINARY_DIR) + "/sample/court-sample.hvk", std::ios::binary);
    const Bytes good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 1000u);
    const size_t trailer = good.size() - 12 - 16;
    const size_t head = size_t(HvkLe::U64(good.data() + trailer));
    size_t tail = 0;
    for (size_t at = head; at + 24 <= trailer; at += 24)
        if (std::memcmp(good.data() + at, "data", 4) == 0)
            tail = size_t(HvkLe::U64(good.data() + at + 8) + HvkLe::U64(good.data() + at + 16));
    ASSERT_GT(tail, 0u);
    ASSERT_LT(tail, head);
    struct Loaded {
        uint64_t tablLength = 0;
        size_t marks = 0;
        bool operator==(const Loaded&) const = default;
    };
    // Opens bytes as a followed recording: the open's error text, or "" once the reader brought
    // what `whole` holds (bookmarks at all, when `whole` has none; nothing awaited without got).
    auto follow = [&](const Bytes& bytes, const Loaded& whole, Loaded* got) -> std::string {
        Write("follow-tail-damage", bytes);
        g_MessErr.Clear();
        FakeView view;
        CWorkFile wf(&view);
        if (!wf.OpenWFile(path, true, 2, false))
            return g_MessErr.GetText().empty() ? "an error without a text" : g_MessErr.GetText();
        auto now = [&] { return Loaded {wf.GetTablLength(), size_t(wf.book.GetCount())}; };
        if (got) {
            WaitFor([&] { return whole.marks ? now() == whole : now().marks > 0; });
            *got = now();
        }
        return {};
    };
    Loaded whole, got;
    ASSERT_EQ(follow(good, {}, &whole), "");
    ASSERT_GT(whole.tablLength, 0u);
    ASSERT_GT(whole.marks, 0u);
    std::mt19937 pick(92);
    for (int seed = 0; seed < 50; ++seed) {
        Bytes bad = good;
        const size_t from = seed % 2 ? head : tail;
        const size_t at = from + pick() % (good.size() - from);
        const size_t n = std::min(bad.size() - at, size_t(1 + pick() % 24));
        for (size_t k = at; k < at + n; ++k)
            bad[k] ^= uint8_t(1 + pick() % 255);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << n << " bytes at " << at - tail
                                        << " of the tail's " << good.size() - tail);
        got = {};
        const std::string err = follow(bad, whole, &got);
        if (!err.empty()) {
            EXPECT_NE(err.find("cannot open the file"), std::string::npos) << err;
        } else {
            EXPECT_EQ(got.tablLength, whole.tablLength);
            EXPECT_EQ(got.marks, whole.marks);
        }
    }
    for (const size_t cut : {tail, tail + (head - tail) / 2}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut - tail << " bytes into the tail");
        EXPECT_EQ(follow(Bytes(good.begin(), good.begin() + long(cut)), {}, nullptr), "");
    }
    std::remove(path.c_str());
}

// Codecs that know PCM only, with formats of at most 20 bytes.
class PcmOnlyCodecs : public IWorkCodecs {
public:
    size_t GetMaxFormatSize() const override { return 20; }
    bool HasCodec(const uint8_t* wfmt, size_t len) const override { return len >= 2 && wfmt[0] == 1 && wfmt[1] == 0; }
};

Bytes WithFormat(const Bytes& wfmt, const std::string& name, const std::string& dockKind)
{
    std::string xml = MetaXml(1, wfmt);
    const std::string pcmName = "<FMTNAME><![CDATA[PCM]]></FMTNAME>";
    xml.replace(xml.find(pcmName), pcmName.size(), name.empty() ? "" : "<FMTNAME><![CDATA[" + name + "]]></FMTNAME>");
    const std::string dock = "<DOCKNOTA DT=\"0\"";
    xml.replace(xml.find(dock), dock.size(), "<DOCKNOTA DT=\"" + dockKind + "\"");
    TestFile t;
    t.head.push_back(Chunk("meta", xml));
    t.audio.assign(650, 0x11);
    return t.Build();
}

// A GSM 6.10 format: 2 extra bytes (samples per block).
Bytes Gsm(uint16_t extra = 2)
{
    Bytes b;
    Put16(b, 0x31);
    Put16(b, 1);
    Put32(b, 8000);
    Put32(b, 1625);
    Put16(b, 65);
    Put16(b, 0);
    Put16(b, extra);
    for (uint16_t i = 0; i < extra; ++i)
        b.push_back(i == 0 ? 0x40 : 0x01);
    return b;
}

TEST(WorkFile, CodecCheckAndDocketDefinitionOnOpen)
{
    struct Case {
        const char* name;
        Bytes wfmt;
        const char* fmtName;
        bool codecs;
        bool ok;
        const char* textPart;
    } const cases[] = {
        {"PcmKnown", PcmFormat(), "PCM", true, true, ""},
        {"UnknownWithName", Gsm(), "GSM 6.10", true, false, "This file has wave format: GSM 6.10.\r\nMost likely"},
        {"UnknownNameFallsBackToTag", Gsm(), "", true, false, "This file has wave format: 49."},
        {"NoCodecLayerInstalled", Gsm(), "", false, true, ""},
    };
    PcmOnlyCodecs codecs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, WithFormat(c.wfmt, c.fmtName, "1"));
        SetWorkCodecs(c.codecs ? &codecs : nullptr);
        CWorkFile wf(nullptr);
        const bool ok = wf.OpenWFile(path, false, 0, false);
        SetWorkCodecs(nullptr);
        EXPECT_EQ(ok, c.ok) << g_MessErr.GetText();
        if (ok) {
            EXPECT_EQ(wf.book.GetDocketDef().m_nKind, 1); // the recording's own definition
        } else {
            EXPECT_NE(g_MessErr.GetText().find(c.textPart), std::string::npos) << g_MessErr.GetText();
            // Extended text: the largest format size the codecs take (20), as hexadecimal bytes.
            EXPECT_NE(g_MessErr.GetTextExt().find("14000000"), std::string::npos) << g_MessErr.GetTextExt();
        }
        std::remove(path.c_str());
    }
}

// The stream table holds each stream's parameters as its description gives them, its format
// block checked by the one rule of the stream parameters: a stream whose block cannot describe
// a picture stays in the table (counted and described) without a picture format, so no output
// shows it.
TEST(WorkFile, TheStreamTableChecksEachStreamsFormatBlock)
{
    constexpr uint32_t kH264 = 0x34363248;
    CHvkMeta meta = PcmMeta(1);
    HvkVideoStrmList streams;
    for (int32_t width : {320, 0}) {
        HvkVideoStrm v;
        v.nResX = 320, v.nResY = 240, v.nBits = 24, v.nRate = 10, v.dwFourCC = kH264, v.strCodec = "H.264";
        v.bmi = CBitmapInfo::Create(kH264, width, 240, 24);
        streams.items.push_back(v);
    }
    meta.SetVideoStrms(streams);
    structHvkTabl t;
    t.nAudioLen = 16000, t.nPosStep = 1, t.items = {{0, 0}};
    const std::vector<uint8_t> audio(16000, 0);
    const std::string path = FileTempPath("video-streams");
    ASSERT_TRUE(WriteRecording(path, meta, t, audio.data(), audio.size()));
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    const CVideoFilePrm* sound = wf.GetVideoPrm(0);
    const CVideoFilePrm* unsound = wf.GetVideoPrm(1);
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(unsound, nullptr);
    EXPECT_EQ(sound->GetIndex(), 0);
    ASSERT_NE(sound->GetBmiHeader(), nullptr);
    EXPECT_EQ(sound->GetBmiHeader()->biWidth, 320);
    EXPECT_EQ(sound->GetCodecText(), "H.264");
    EXPECT_EQ(unsound->GetIndex(), 1);
    EXPECT_EQ(unsound->GetBmiHeader(), nullptr) << "a block of no width describes no picture";
    EXPECT_EQ(unsound->m_nWidth, 320);
    EXPECT_EQ(wf.GetActiveVideoCnt(), 2);
    std::remove(path.c_str());
}

TEST(WorkFile, DestroyedWhileReaderRunsAndPosts)
{
    hvktest::App();
    const std::string path = Write("reader", Valid());
    auto recorder = RecorderHolds(path);
    FakeView view;
    std::atomic<int> passes {0};
    for (int round = 0; round < 5; ++round) {
        auto wf = std::make_unique<CWorkFile>(&view);
        wf->SetOnlinePass([&](CWorkFile& w) {
            ++passes;
            CVideoFilePrm prm(passes % 32);
            w.AddVideoStream(passes % 32, &prm); // posts to the view, never waits for it
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        ASSERT_TRUE(wf->OpenWFile(path, false, 1, false)) << g_MessErr.GetText();
        ASSERT_TRUE(wf->IsOnlineReaderRunning());
        const int before = passes;
        ASSERT_TRUE(hvktest::WaitFor([&] { return passes > before; })); // destroyed while it passes
        const auto t0 = std::chrono::steady_clock::now();
        wf.reset(); // the UI thread does not run its event loop meanwhile: nothing may wait for it
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
    EXPECT_GT(passes.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_GT(view.videoMsgs.load(), 0);
    recorder.reset();
    std::remove(path.c_str());
}

TEST(WorkFile, HiddenWindowTimersAndPlayStop)
{
    hvktest::App();
    FakeView view;
    CWorkFile wf(&view);
    std::atomic<int> ticks {0};
    wf.GetWnd()->SetHandler([&](uint32_t msg, intptr_t w, intptr_t) {
        if (msg == 0 && w == 4)
            ++ticks;
    });
    std::thread([&] { wf.GetWnd()->SetTimer(4, 1); }).join(); // from a worker
    for (int i = 0; i < 200 && ticks == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(ticks.load(), 0);
    wf.GetWnd()->KillTimer(4);

    wf.PlayStopPost(); // not playing: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(view.stopMsgs.load(), 0);
    wf.play->bPlaying = true;
    std::thread([&] { wf.PlayStopPost(); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.stopMsgs.load(), 1);
    EXPECT_TRUE(wf.play->bStopRequested);
}

TEST(WorkFile, SmallOperations)
{
    EXPECT_FALSE(CWorkFile::IsUrl("http"));
    EXPECT_TRUE(CWorkFile::IsUrl("HTTPS://x"));
    CWorkFile wf(nullptr);
    struct {
        uint32_t major, minor;
        int level;
    } levels[] = {{4, 99, 1}, {5, 0, 2}, {9, 99, 2}, {10, 0, 3}, {16, 99, 3}, {17, 0, 5}};
    for (auto l : levels) {
        wf.nVerMajor = l.major, wf.nVerMinor = l.minor;
        EXPECT_EQ(wf.GetVerLevel(), l.level) << l.major << "." << l.minor;
    }
    wf.nVerMajor = 21, wf.nVerMinor = 5;
    EXPECT_EQ(wf.GetVerText(), "21.05");
}

TEST(SafeUrlText, DropsCredentialsAndSecrets)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://u:p@host/a.hvk", "https://host/a.hvk"},
        {"https://host/a.hvk?id=3&token=abc&Password=x#f", "https://host/a.hvk?id=3&token=***&Password=***#f"},
        {"http://host/p@th/a.hvk", "http://host/p@th/a.hvk"},
        {"/local/a.hvk", "/local/a.hvk"},
    };
    for (auto c : cases)
        EXPECT_EQ(SafeUrlText(c.in), c.out) << c.in;
    // The footer resource keeps the query after it; texts naming either URL are made safe.
    const std::string url = "https://u:p@host/a.hvk?token=abc";
    EXPECT_EQ(FooterUrlOf(url), "https://u:p@host/a.hvk_footer?token=abc");
    EXPECT_EQ(FooterUrlOf("http://host/a.hvk"), "http://host/a.hvk_footer");
    EXPECT_EQ(SafeUrlsIn("at " + url + " and " + FooterUrlOf(url) + ".", url),
        "at https://host/a.hvk?token=*** and https://host/a.hvk_footer?token=***.");
}

} // namespace
