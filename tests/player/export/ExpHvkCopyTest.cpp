// The recording copy export on recordings written by the project's writer: every copy is
// reopened with the project's reader, its data checksum recomputed, its data stream walked.
// Exact copies (the demonstration recording too), kept channels and ranges, sealed areas by
// mode with an unlocked and a locked recording, hostile in-band lengths, cancel.
#include "BookItem.h"
#include "BmpInfo.h"
#include "CodecFixtures.h"
#include "CryptData.h"
#include "ExpFrameDecoder.h"
#include "ExpHvkCopy.h"
#include "ExpHvkRecode.h"
#include "HvkBytes.h"
#include "H264Frame.h"
#include "HvkInBand.h"
#include "HvkPtc.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WorkFile.h"
#include "player/workfile/SealedTestRecording.h"
#include "player/workfile/WorkTestLoop.h"
#include "VideoFilePrm.h"
#include "player/workfile/WorkTestRecording.h"

#include "ExpHvkReopen.h"
#include "ExpTestData.h"
#include "ExpTestShell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;

std::string CopyTempPath(const std::string& tag)
{
    static int n = 0;
    return (fs::temp_directory_path() / ("exphvk-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n)))
        .string();
}

using exptest::Put16;
using exptest::Reopen;
using exptest::Reopened;

// Each record of a 21.00 data stream in order, until its end or a damaged record: fn (the
// step, the record's first byte, the walk, whose frame size it may change).
template<class Fn> void ForEachRecord(const std::vector<uint8_t>& data, bool video, uint32_t frame, Fn fn)
{
    CHvkRecWalk walk(2100, video, frame);
    for (size_t at = 0; at < data.size();) {
        const HvkRecStep st = walk.Step(data.data() + at, data.size() - at);
        if (st.kind == HvkRecKind::NeedMore || st.kind == HvkRecKind::Damaged)
            break;
        fn(st, data.data() + at, walk);
        at += size_t(st.length);
    }
}

// The audio bytes of a data stream of one block size, and its mark tags in order.
struct Walked {
    std::vector<uint8_t> audio;
    std::string marks; // 'm' clear, 'c' sealed
};

Walked Walk(const std::vector<uint8_t>& data, uint32_t frame)
{
    Walked w;
    ForEachRecord(data, false, frame, [&w](const HvkRecStep& st, const uint8_t* r, CHvkRecWalk&) {
        if (st.kind == HvkRecKind::Audio)
            w.audio.insert(w.audio.end(), r, r + st.length);
        if (st.kind == HvkRecKind::MarkClear || st.kind == HvkRecKind::MarkSealed)
            w.marks += st.kind == HvkRecKind::MarkClear ? 'm' : 'c';
    });
    return w;
}

std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b;
    for (int16_t v : s)
        Put16(b, v);
    return b;
}

struct Opened {
    CMainOpt opts;
    CWorkFile wf {nullptr};
    explicit Opened(const std::string& path, const char* password = nullptr)
    {
        wf.SetOptions(&opts);
        EXPECT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        if (password) {
            EXPECT_EQ(wf.CheckWPassword(password), WKEY_RIGHT_SEALED);
        }
    }
};

// Two channels of 8 kHz 16-bit PCM, three seconds; channel 0 counts up, channel 1 down.
struct TwoChannels {
    std::string path = CopyTempPath("two") + ".hvk";
    std::vector<uint8_t> data;
    TwoChannels()
    {
        for (int i = 0; i < 24000; ++i)
            Put16(data, i), Put16(data, -i);
        structHvkTabl t;
        t.nAudioLen = 48000, t.nPosStep = 1, t.items = {{0, 0}};
        CHvkMeta meta = hvktest::PcmMeta(3);
        meta.m_props.strFileId = "ABCDEFGHJKLMNPR";
        meta.m_props.nCntExp = 4;
        COneErrInfo err;
        EXPECT_TRUE(hvktest::WriteRecording(path, meta, t, data.data(), data.size(), nullptr, &err)) << err.GetText();
    }
    ~TwoChannels() { std::remove(path.c_str()); }
    std::vector<uint8_t> Channel(int c, int from, int to) const
    {
        std::vector<uint8_t> out;
        for (int i = from; i < to; ++i)
            out.insert(out.end(), data.begin() + 4 * i + 2 * c, data.begin() + 4 * i + 2 * c + 2);
        return out;
    }
};

TEST(ExpHvkCopy, WholeCopyIsTheDataStreamByteForByteWithANewIdentity)
{
    hvktest::App();
    TwoChannels rec;
    Opened src(rec.path);
    CWorkFile::ExpHvkPrm prm; // the arguments of the whole-recording copy
    prm.path = CopyTempPath("whole") + ".hvk";
    g_MessErr.Clear();
    ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << g_MessErr.GetText();
    const Reopened r = Reopen(prm.path);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(r.data, rec.data);
    EXPECT_EQ(r.version, 2100u);
    EXPECT_EQ(r.meta.m_audio.dwChnlMask, 3u);
    const std::string id = r.meta.m_props.strFileId;
    EXPECT_EQ(id.size(), 15u);
    EXPECT_EQ(id.find_first_not_of("23456789ABCDEFGHIJKLMNPRSTUVWXYZ"), std::string::npos) << id;
    EXPECT_NE(id, "ABCDEFGHJKLMNPR");
    EXPECT_EQ(r.meta.m_props.nCntExp, 5);
    // The player opens it, and nothing is left beside it.
    Opened copy(prm.path);
    EXPECT_EQ(copy.wf.GetDataEnd(true), rec.data.size());
    EXPECT_FALSE(fs::exists(prm.path + ".part"));
    std::remove(prm.path.c_str());
}

// A copy of a 19.50 recording, read as strictly as its format stands: the "meta" chunk is the
// XML document, the docket marker right behind its root element and the docket text up to the
// chunk's end, with nothing between them.
TEST(ExpHvkCopy, CopyOfA1950RecordingHasNothingBetweenItsTexts)
{
    hvktest::App();
    const std::string path = CopyTempPath("v1950") + ".hvk";
    std::vector<uint8_t> data;
    for (int i = 0; i < 8000; ++i)
        Put16(data, i);
    {
        CHvkBase b;
        CHvkDock dock;
        dock.Reset();
        CHvkDockFld field;
        field.bUse = 1;
        field.strName = "Case number";
        dock.m_fields = {field};
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, 1950, hvktest::PcmMeta(1), dock, nullptr, &err)) << err.GetText();
        structHvkTabl t;
        t.nAudioLen = 8000, t.nPosStep = 1, t.items = {{0, 0}};
        hvktest::SetTabl(b, t);
        ASSERT_TRUE(b.AppendAudio(data.data(), data.size(), &err)) << err.GetText();
    }
    Opened src(path);
    CWorkFile::ExpHvkPrm prm;
    prm.path = CopyTempPath("v1950copy") + ".hvk";
    g_MessErr.Clear();
    ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << g_MessErr.GetText();
    const Reopened r = Reopen(prm.path);
    EXPECT_EQ(r.version, 1950u);
    EXPECT_EQ(r.data, data);
    std::ifstream f(prm.path, std::ios::binary);
    const std::string file {std::istreambuf_iterator<char>(f), {}};
    const size_t bgn = file.find("meta#bgn"), end = file.find("meta#end");
    ASSERT_NE(bgn, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string body = file.substr(bgn + 12, end - bgn - 12);
    const size_t marker = body.find("##DKNOTA##");
    ASSERT_NE(marker, std::string::npos) << body;
    const std::string xml = body.substr(0, marker), dock = body.substr(marker + 10);
    EXPECT_EQ(xml.rfind("</Root>"), xml.size() - 7) << "[" << xml << "]";
    EXPECT_EQ(xml.find_first_of("\r\n"), std::string::npos) << "[" << xml << "]";
    ASSERT_FALSE(dock.empty());
    EXPECT_EQ(dock.back(), '>') << "[" << dock << "]";
    EXPECT_NE(dock.find("Case number"), std::string::npos);
    std::remove(prm.path.c_str());
    std::remove(path.c_str());
}

TEST(ExpHvkCopy, DemonstrationRecordingCopiesWhole)
{
    hvktest::App();
    const std::string sample = CopyTempPath("sample") + ".hvk";
    ASSERT_EQ(std::system((std::string(HVK_MKSAMPLE) + " '" + sample + "' > /dev/null 2>&1").c_str()), 0);
    Opened src(sample);
    std::vector<uint8_t> data(size_t(src.wf.GetDataEnd(true)));
    ASSERT_EQ(src.wf.ReadFileAt(src.wf.nDataOffset, uint32_t(data.size()), data.data()), data.size());
    CWorkFile::ExpHvkPrm prm;
    prm.path = CopyTempPath("samplecopy") + ".hvk";
    g_MessErr.Clear();
    ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << g_MessErr.GetText();
    const Reopened r = Reopen(prm.path);
    EXPECT_TRUE(r.checksumOk);
    EXPECT_EQ(r.data, data);
    Opened copy(prm.path);
    EXPECT_EQ(copy.wf.GetEndPos(true), src.wf.GetEndPos(true));
    std::remove(prm.path.c_str());
    std::remove(sample.c_str());
}

// Kept channels and ranges: the kept channel's bytes as the source holds them, compacted,
// between the data positions the recording's own look-up gives for the range.
TEST(ExpHvkCopy, PartialCopiesKeepTheChosenChannelsAndRange)
{
    hvktest::App();
    TwoChannels rec;
    struct Case {
        uint32_t mask;
        int begin, end;
    } cases[] = {{2, 0, -1}, {1, 1, 2}, {~0u, 2, -1}};
    Opened src(rec.path);
    for (const Case& c : cases) {
        uint64_t b = 0, e = rec.data.size();
        if (c.begin > 0) {
            ASSERT_TRUE(src.wf.GetXPos(c.begin, &b, nullptr, nullptr, 0));
        }
        if (c.end > -1) {
            ASSERT_TRUE(src.wf.GetXPos(c.end, &e, nullptr, nullptr, 0));
        }
        const int from = int(b / 4), to = int(e / 4);
        const std::vector<uint8_t> expect = c.mask == ~0u
            ? std::vector<uint8_t>(rec.data.begin() + long(b), rec.data.begin() + long(e))
            : rec.Channel(c.mask == 1 ? 0 : 1, from, to);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("part") + ".hvk";
        prm.chnlMask = c.mask, prm.begin = c.begin, prm.end = c.end;
        g_MessErr.Clear();
        ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << g_MessErr.GetText();
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk) << c.mask;
        EXPECT_EQ(r.data, expect) << "mask " << c.mask << " range " << c.begin << "-" << c.end;
        EXPECT_EQ(r.meta.m_audio.dwChnlMask, c.mask & 3);
        Opened copy(prm.path);
        EXPECT_DOUBLE_EQ(copy.wf.GetEndSec(true), (to - from) / 8000.0);
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// Two fixed channels of 8 kHz 16-bit PCM and a part-time channel (bit 4) that joins at 0.5 s
// and leaves at 2.5 s of 3 s through layout records.
struct PartTimeChannel {
    static constexpr int kFrames = 24000, kJoin = 4000, kLeave = 20000;
    std::string path = CopyTempPath("ptc") + ".hvk";
    bool made = false;
    uint64_t joinAt = 0, joinEnd = 0, leaveAt = 0, leaveEnd = 0; // the layout records
    static int16_t Smpl(int c, int i) { return int16_t((c + 1) * 10000 + i % 9000); }
    // The frame that begins at a data position.
    int FrameAt(uint64_t pos) const
    {
        if (pos <= joinAt)
            return int(pos / 4);
        if (pos <= leaveAt)
            return kJoin + int((pos - joinEnd) / 6);
        return kLeave + int((pos - leaveEnd) / 4);
    }
    PartTimeChannel()
    {
        std::vector<uint8_t> d;
        HvkPtcItem it;
        it.nChnlMask = 4;
        it.strName = it.strChnlName = "Witness";
        auto record = [&](const char* tag, int mode, int event, int frame) {
            (mode == 1 ? joinAt : leaveAt) = d.size();
            it.positions.push_back({event, int64_t(frame) * 2, int64_t(d.size()), mode == 1});
            std::vector<uint8_t> doc;
            COneErrInfo e;
            EXPECT_TRUE(CHvkPtc::BuildItem(2100, {8000, 16000, 2}, it, mode, event, doc, &e)) << e.GetText();
            d.insert(d.end(), tag, tag + 8);
            for (int k = 0; k < 4; ++k)
                d.push_back(uint8_t(doc.size() >> (8 * k)));
            d.insert(d.end(), doc.begin(), doc.end());
            (mode == 1 ? joinEnd : leaveEnd) = d.size();
        };
        for (int i = 0; i < kFrames; ++i) {
            if (i == kJoin)
                record("ptch#str", 1, 1, i);
            if (i == kLeave)
                record("ptch#stp", 2, 2, i);
            for (int c = 0; c < (i >= kJoin && i < kLeave ? 3 : 2); ++c)
                Put16(d, Smpl(c, i));
        }
        structHvkTabl t;
        t.nAudioLen = kFrames * 2, t.nPosStep = 1, t.items = {{0, 0}};
        const HvkPtcList ptc {it};
        COneErrInfo err;
        made = hvktest::WriteRecording(path, hvktest::PcmMeta(3), t, d.data(), d.size(), &ptc, &err);
        EXPECT_TRUE(made) << err.GetText();
    }
    ~PartTimeChannel() { std::remove(path.c_str()); }
};

// A data stream with part-time channels walked: its samples in order, and its layout records
// ('+' joins, '-' leaves) where they stand between the frames.
std::pair<std::vector<int16_t>, std::string> WalkChannels(const std::vector<uint8_t>& data, int fixed)
{
    std::pair<std::vector<int16_t>, std::string> w;
    int chnls = fixed;
    ForEachRecord(data, false, uint32_t(2 * chnls), [&](const HvkRecStep& st, const uint8_t* r, CHvkRecWalk& walk) {
        if (st.kind == HvkRecKind::Audio)
            for (size_t i = 0; i + 1 < st.length; i += 2)
                w.first.push_back(int16_t(r[i] | r[i + 1] << 8));
        if (st.kind == HvkRecKind::PtcStart || st.kind == HvkRecKind::PtcStop) {
            chnls += st.kind == HvkRecKind::PtcStart ? 1 : -1;
            w.second += st.kind == HvkRecKind::PtcStart ? '+' : '-';
            walk.SetFrameSize(uint32_t(2 * chnls));
        }
    });
    return w;
}

// Partial copies of a recording with a part-time channel: a kept channel active at the begin
// joins the copy there and one active at the end leaves it there, each with a "(partial)"
// bookmark; its frames keep its samples while it is present; a dropped one leaves no trace.
TEST(ExpHvkCopy, PartTimeChannelsJoinAndLeaveThePartialCopy)
{
    hvktest::App();
    PartTimeChannel rec;
    ASSERT_TRUE(rec.made);
    struct Case {
        uint32_t mask;
        int begin, end;
        const char* records;
        int partial; // "(partial)" bookmarks
    } cases[] = {
        {7, 1, 2, "+-", 2},
        {5, 0, -1, "+-", 0},
        {~0u, 0, 2, "+-", 1},
        {3, 0, -1, "", 0},
    };
    Opened src(rec.path);
    for (const Case& c : cases) {
        const std::string what
            = "mask " + std::to_string(c.mask) + " range " + std::to_string(c.begin) + "-" + std::to_string(c.end);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("ptccopy") + ".hvk";
        prm.chnlMask = c.mask, prm.begin = c.begin, prm.end = c.end;
        g_MessErr.Clear();
        ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << what << ": " << g_MessErr.GetText();
        // The range's frames as the recording's own look-up places its ends.
        uint64_t b = 0, e = 0;
        ASSERT_TRUE(src.wf.GetXPos(c.begin, &b, nullptr, nullptr, 0));
        ASSERT_TRUE(c.end < 0 || src.wf.GetXPos(c.end, &e, nullptr, nullptr, 0));
        const int from = rec.FrameAt(b), to = c.end < 0 ? rec.kFrames : rec.FrameAt(e);
        std::vector<int16_t> expect;
        for (int i = from; i < to; ++i)
            for (int ch = 0; ch < 3; ++ch)
                if ((c.mask >> ch & 1) && (ch < 2 || (i >= rec.kJoin && i < rec.kLeave)))
                    expect.push_back(rec.Smpl(ch, i));
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk) << what;
        const auto [samples, records] = WalkChannels(r.data, std::popcount(c.mask & 3));
        EXPECT_EQ(samples, expect) << what;
        EXPECT_EQ(records, c.records) << what;
        Opened copy(prm.path);
        EXPECT_EQ(copy.wf.ptc.GetItemCnt(), (c.mask & 4) ? 1 : 0) << what;
        if (c.mask & 4) {
            // The copy's own description says where the channel is present.
            const uint64_t mid = copy.wf.GetDataEnd(true) / 2;
            EXPECT_EQ(copy.wf.ptc.GetChnlMaskAt(mid), 4u) << what;
        }
        int partial = 0;
        for (const CBookItem& it : copy.wf.book.GetItemsCopy())
            partial += it.PublNote.find("(partial)") != std::string::npos;
        EXPECT_EQ(partial, c.partial) << what;
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// The attachment record of a data stream of one 16-bit channel: its sealed flag and its data
// (no record: none).
struct Att {
    int records = 0;
    bool sealed = false;
    std::vector<uint8_t> data;
};

Att AttachmentOf(const std::vector<uint8_t>& data)
{
    Att a;
    ForEachRecord(data, false, 2, [&a](const HvkRecStep& st, const uint8_t* r, CHvkRecWalk&) {
        if (st.kind != HvkRecKind::Attach)
            return;
        const uint32_t h = HvkLe::U32(r + 16);
        a.sealed = HvkLe::U32(r + 20) & 2;
        a.data.assign(r + 20 + h, r + st.length - 16);
        ++a.records;
    });
    return a;
}

// Sealed areas by mode 0-4, on the unlocked and on the locked recording, whole and in part:
// what stays enciphered (it deciphers with the content key), what is plain, what is gone, the
// marks, the sealed attachment (70000 bytes, enciphered in pieces of 65535), and the password
// the copy opens with.
TEST(ExpHvkCopy, SealedModesKeepCutOrUnsealExactly)
{
    hvktest::App();
    const std::string path = CopyTempPath("sealed") + ".hvk";
    hvktest::SealableRecording rec(path, 8000, 16000);
    rec.Seal(nullptr);
    const std::string evidence = CopyTempPath("evidence") + ".bin";
    std::vector<uint8_t> content(70000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 31 + 7);
    std::ofstream(evidence, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    std::vector<uint8_t> onDisk;
    {
        Opened o(path, "secret");
        const uint32_t id = o.wf.book.AddAttachment(8000, 0, evidence.c_str(), "exhibit", BOOKF_SEAL_ATTACH);
        ASSERT_TRUE(o.wf.WriteAttachPE(id)) << g_MessErr.GetText();
    }
    {
        Opened o(path);
        onDisk.resize(size_t(o.wf.GetDataEnd(true)));
        o.wf.ReadFileAt(o.wf.nDataOffset, uint32_t(onDisk.size()), onDisk.data());
    }
    const std::vector<uint8_t> all = SampleBytes(rec.All()), plain = SampleBytes(rec.Plain());
    const std::string sourceMarks = Walk(onDisk, 2).marks;
    // The sealed part of a copy deciphered frame by frame (2 bytes each).
    auto decipher = [](std::vector<uint8_t> b, size_t from, size_t to) {
        for (size_t i = from; i + 2 <= to; i += 2)
            CryptData_CryptOnceInPlace(hvktest::kSealContent, b.data() + i, 2);
        return b;
    };
    auto decipherPieces = [](std::vector<uint8_t> b) {
        for (size_t at = 0; at < b.size(); at += 65535)
            CryptData_CryptOnceInPlace(
                hvktest::kSealContent, b.data() + at, int32_t(std::min<size_t>(65535, b.size() - at)));
        return b;
    };
    enum Expect { Exact, Enciphered, AllPlain, Cut, Fails };
    enum Attach { AttSealed, AttPlain, AttGone };
    struct Case {
        bool unlock;
        int mode;
        int end; // -1 whole
        Expect expect;
        const char* marks; // none: the recording's, as far as the copy reaches
        Attach attach;
    } cases[] = {
        {true, 0, -1, Exact, nullptr, AttSealed},
        {false, 0, -1, Exact, nullptr, AttSealed},
        {true, 0, 3, Enciphered, nullptr, AttSealed},
        {true, 0, 4, Enciphered, nullptr, AttSealed},
        {false, 0, 3, Cut, "mm", AttSealed},
        {true, 1, -1, Exact, nullptr, AttSealed},
        {true, 1, 4, Enciphered, nullptr, AttSealed},
        {false, 1, -1, Fails, nullptr, AttSealed},
        {false, 1, 4, Fails, nullptr, AttSealed},
        {true, 2, -1, Cut, "mmmm", AttGone},
        {false, 2, -1, Cut, "mmmm", AttGone},
        {true, 3, -1, AllPlain, "mmmm", AttPlain},
        {false, 3, -1, Cut, "mmmm", AttSealed},
        {true, 4, -1, Cut, "mmmm", AttSealed},
        {false, 4, -1, Cut, "mmmm", AttSealed},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.unlock ? "unlocked" : "locked") + " mode " + std::to_string(c.mode)
            + " end " + std::to_string(c.end);
        Opened src(path, c.unlock ? "secret" : nullptr);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("sealcopy") + ".hvk";
        prm.securMode = c.mode, prm.end = c.end;
        prm.newPassword = c.mode == 1 ? "fresh" : "";
        g_MessErr.Clear();
        const int res = src.wf.RunExportHVK(prm);
        if (c.expect == Fails) {
            EXPECT_EQ(res, -1) << what;
            EXPECT_NE(g_MessErr.GetText().find("password"), std::string::npos) << g_MessErr.GetText();
            EXPECT_FALSE(fs::exists(prm.path)) << what;
            continue;
        }
        ASSERT_EQ(res, 1) << what << ": " << g_MessErr.GetText();
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk) << what;
        const Walked w = Walk(r.data, 2);
        const size_t sealBegin = 2 * rec.kPart, sealEnd = sealBegin + 2 * rec.kSealed;
        switch (c.expect) {
        case Exact: EXPECT_EQ(r.data, onDisk) << what; break;
        case Enciphered: {
            // The range ends inside the sealed part or after it.
            const size_t n = w.audio.size(), sealedTo = std::min(n, sealEnd);
            ASSERT_GT(n, sealBegin) << what;
            EXPECT_NE(std::vector<uint8_t>(w.audio.begin() + long(sealBegin), w.audio.begin() + long(sealedTo)),
                std::vector<uint8_t>(all.begin() + long(sealBegin), all.begin() + long(sealedTo)))
                << what << ": the sealed part stays enciphered";
            EXPECT_EQ(decipher(w.audio, sealBegin, sealedTo), std::vector<uint8_t>(all.begin(), all.begin() + long(n)))
                << what;
            break;
        }
        case AllPlain: EXPECT_EQ(w.audio, all) << what; break;
        case Cut:
            EXPECT_EQ(w.audio, c.end < 0 ? plain : std::vector<uint8_t>(plain.begin(), plain.begin() + long(sealBegin)))
                << what;
            break;
        case Fails: break;
        }
        EXPECT_EQ(w.marks, c.marks ? std::string(c.marks) : sourceMarks.substr(0, w.marks.size())) << what;
        if (c.expect == Enciphered && w.audio.size() > sealEnd) {
            EXPECT_NE(w.marks.find('c'), std::string::npos) << what << ": the seal's marks stay sealed";
        }
        const Att a = AttachmentOf(r.data);
        Opened copy(prm.path);
        int items = 0;
        for (const CBookItem& it : copy.wf.book.GetItemsCopy())
            items += it.Kind() == BK_ATTACH;
        EXPECT_EQ(items, c.attach == AttGone ? 0 : 1) << what;
        EXPECT_EQ(a.records, c.attach == AttGone ? 0 : 1) << what;
        if (c.attach == AttPlain) {
            EXPECT_FALSE(a.sealed) << what;
            EXPECT_EQ(a.data, content) << what;
        }
        if (c.attach == AttSealed) {
            EXPECT_TRUE(a.sealed) << what;
            EXPECT_NE(a.data, content) << what;
            EXPECT_EQ(decipherPieces(a.data), content) << what;
        }
        if (c.expect == Enciphered) {
            EXPECT_FALSE(copy.wf.book.GetSealMapCopy().empty()) << what << ": the copy knows where its seal is";
        }
        if ((c.expect == Exact || c.expect == Enciphered) && c.mode == 0) {
            EXPECT_EQ(copy.wf.CheckWPassword("secret"), WKEY_RIGHT_SEALED) << what << ": the seal travels along";
        }
        if (c.mode == 1) {
            EXPECT_EQ(copy.wf.CheckWPassword("secret"), WKEY_WRONG_SEALED) << what;
            EXPECT_EQ(copy.wf.CheckWPassword("fresh"), WKEY_RIGHT_SEALED) << what;
        }
        if (c.expect == Cut || c.expect == AllPlain) {
            EXPECT_TRUE(copy.wf.book.GetSealMapCopy().empty()) << what << ": no seal is left";
        }
        std::remove(prm.path.c_str());
    }
    std::remove(evidence.c_str());
    g_MessErr.Clear();
}

// Lengths in the data that cannot be right end a partial copy with error 13, quickly, and
// leave no file.
TEST(ExpHvkCopy, HostileInBandLengthsFailWithoutAFile)
{
    hvktest::App();
    auto rec
        = [](uint64_t len, const char* tag, int lenBytes) { return exptest::InBandRecord(len, tag, lenBytes, 800); };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"attachment of length 0", rec(0, "attx#bgn", 8)},
        {"attachment past the end", rec(1u << 30, "attx#bgn", 8)},
        {"huge attachment", rec(~uint64_t(0) - 4, "attx#bgn", 8)},
        {"layout record past the end", rec(5000, "ptch#str", 4)},
        {"huge layout record", rec(0xFFFFFFF0u, "ptch#stp", 4)},
    };
    for (const Case& c : cases) {
        const std::string path = CopyTempPath("hostile") + ".hvk";
        structHvkTabl t;
        t.nAudioLen = 3200, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(1), t, c.data.data(), c.data.size(), nullptr, &err));
        {
            Opened src(path);
            CWorkFile::ExpHvkPrm prm;
            prm.path = CopyTempPath("out") + ".hvk";
            prm.begin = 0, prm.end = 1; // a range: the data is parsed
            g_MessErr.Clear();
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(src.wf.RunExportHVK(prm), -1) << c.name;
            EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.name;
            EXPECT_EQ(g_MessErr.GetCode(), 13u) << c.name << ": " << g_MessErr.GetText();
            EXPECT_FALSE(fs::exists(prm.path)) << c.name;
            EXPECT_FALSE(fs::exists(prm.path + ".part")) << c.name;
        }
        std::remove(path.c_str());
    }
    g_MessErr.Clear();
}

// An H.264 clip made by ffmpeg (64x48, 10 frames a second, a key frame every gop frames), cut
// into its frames: each frame's units with its key flag.
std::vector<std::pair<std::vector<uint8_t>, bool>> H264Clip(int frames, int gop)
{
    const std::string clip = CopyTempPath("clip") + ".h264";
    const std::string g = std::to_string(gop);
    exptest::Shell("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v " + std::to_string(frames)
        + " -pix_fmt yuv420p -c:v libx264 -profile:v baseline -g " + g + " -keyint_min " + g
        + " -sc_threshold 0 -f h264 '" + clip + "' 2>&1");
    std::ifstream f(clip, std::ios::binary);
    const std::vector<uint8_t> stream {std::istreambuf_iterator<char>(f), {}};
    std::remove(clip.c_str());
    std::vector<std::pair<std::vector<uint8_t>, bool>> units;
    CH264Frame::NAL nal;
    uint32_t begin = 0;
    bool key = false;
    while (CH264Frame::GetNextNal(stream.data(), uint32_t(stream.size()), CH264Frame::kAnnexB, nal, nal, false)) {
        key = key || nal.type == 5;
        if (nal.type != 1 && nal.type != 5)
            continue;
        units.emplace_back(std::vector<uint8_t>(stream.begin() + begin, stream.begin() + nal.offset + nal.size), key);
        begin = nal.offset + nal.size;
        key = false;
    }
    return units;
}

// One video frame record of a 21.00 recording: tag, W, two header fields, the stream
// information (key flag, sealed flag, stream number, two bytes), the payload length, the
// payload, the closing tag.
void PutCadr(std::vector<uint8_t>& data, const std::vector<uint8_t>& unit, bool key, uint8_t stream)
{
    const char* tag = "cadr#bgn";
    data.insert(data.end(), tag, tag + 8);
    const uint32_t W = 29 + uint32_t(unit.size()) + 8;
    for (uint32_t v : {W, 0u, 0u})
        for (int k = 0; k < 4; ++k)
            data.push_back(uint8_t(v >> (8 * k)));
    const uint8_t info[5] = {uint8_t(key ? 1 : 0), 0, stream, 0, 0};
    data.insert(data.end(), info, info + 5);
    for (int k = 0; k < 4; ++k)
        data.push_back(uint8_t(unit.size() >> (8 * k)));
    data.insert(data.end(), unit.begin(), unit.end());
    tag = "cadr#end";
    data.insert(data.end(), tag, tag + 8);
}

// The description of the clips' stream.
HvkVideoStrm H264Stream()
{
    HvkVideoStrm v;
    v.nResX = 64, v.nResY = 48, v.dwFourCC = 0x34363248, v.nRate = 10, v.nBits = 24, v.strCodec = "H264";
    // BITMAPINFOHEADER: size, width, height, planes, bits, compression.
    v.bmi.assign(40, 0);
    const uint32_t fields[] = {40, 64, 48};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            v.bmi[size_t(4 * i + k)] = uint8_t(fields[i] >> (8 * k));
    v.bmi[12] = 1, v.bmi[14] = 24;
    for (int k = 0; k < 4; ++k)
        v.bmi[size_t(16 + k)] = uint8_t(v.dwFourCC >> (8 * k));
    return v;
}

// A recording with one H.264 stream beside one channel of audio: each frame's record, then
// 100 ms of audio. A sealable one has the password "secret" and a pair of marks before the
// frames sealFrom and sealTo; Seal() seals the frames between.
struct VideoRecording {
    std::string path = CopyTempPath("video") + ".hvk";
    int frames = 0;
    bool made = false;
    std::array<uint64_t, 2> pairEnd {}; // data positions after the pairs of marks
    std::array<int, 2> sealTicks {-1, -1};
    explicit VideoRecording(int gop = 10, int seconds = 3, int sealFrom = -1, int sealTo = -1)
    {
        sealTicks = {sealFrom, sealTo};
        std::vector<uint8_t> data;
        for (const auto& [unit, key] : H264Clip(10 * seconds, gop)) {
            for (size_t k = 0; k < 2; ++k)
                if (frames == sealTicks[k]) {
                    const char* m = "audi#mrkaudi#mrk";
                    data.insert(data.end(), m, m + 16);
                    pairEnd[k] = data.size();
                }
            PutCadr(data, unit, key, 0);
            for (int i = 0; i < 800; ++i)
                Put16(data, frames * 800 + i);
            ++frames;
        }
        CHvkMeta meta = hvktest::PcmMeta(1);
        HvkVideoStrmList list;
        list.items = {H264Stream()};
        meta.SetVideoStrms(list);
        if (sealFrom >= 0) {
            HvkCryptInfo info;
            CWorkKey::MakeBlock(hvktest::kSealContent, "secret", "override", info);
            meta.SetCrypt(info);
        }
        structHvkTabl t;
        t.nAudioLen = uint64_t(frames) * 1600, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo err;
        made
            = frames == 10 * seconds && hvktest::WriteRecording(path, meta, t, data.data(), data.size(), nullptr, &err);
    }
    ~VideoRecording() { std::remove(path.c_str()); }
    // Seals the frames from sealFrom to sealTo as the user does with the password.
    void Seal() const
    {
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        ASSERT_EQ(wf.CheckWPassword("secret"), WKEY_RIGHT);
        for (size_t k = 0; k < 2; ++k)
            ASSERT_NE(wf.book.AddSealMark(k == 0, int64_t(sealTicks[k]) * 1600, int64_t(pairEnd[k]), 0), 0u);
        ASSERT_EQ(wf.CryptAllData(1), 1) << g_MessErr.GetText();
    }
};

// The payloads of a data stream's video frame records, their stream numbers and key flags,
// and the audio between them.
struct Frames {
    std::vector<uint8_t> annexB;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<bool> key, sealed;
    std::vector<uint8_t> audio;
    int count = 0, keys = 0, firstKey = -1, otherStreams = 0;
};

Frames VideoOf(const std::vector<uint8_t>& data)
{
    Frames fr;
    ForEachRecord(data, true, 2, [&fr](const HvkRecStep& st, const uint8_t* r, CHvkRecWalk&) {
        if (st.kind == HvkRecKind::Video) {
            const uint32_t n = HvkLe::U32(r + 25);
            fr.annexB.insert(fr.annexB.end(), r + 29, r + 29 + n);
            fr.payloads.emplace_back(r + 29, r + 29 + n);
            fr.key.push_back(r[20] == 1);
            fr.sealed.push_back(r[21] != 0);
            fr.keys += r[20] == 1;
            if (fr.firstKey < 0)
                fr.firstKey = r[20];
            fr.otherStreams += r[22] != 0;
            ++fr.count;
        }
        if (st.kind == HvkRecKind::Audio)
            fr.audio.insert(fr.audio.end(), r, r + st.length);
    });
    return fr;
}

// What ffmpeg says decoding an H.264 stream (empty: no error) and how many frames it counts.
std::pair<std::string, std::string> DecodeH264(const std::vector<uint8_t>& annexB)
{
    const std::string dump = CopyTempPath("dump") + ".h264";
    std::ofstream(dump, std::ios::binary)
        .write(reinterpret_cast<const char*>(annexB.data()), std::streamsize(annexB.size()));
    std::pair<std::string, std::string> r;
    r.first = exptest::Shell("ffmpeg -v error -xerror -f h264 -i '" + dump + "' -f null - 2>&1");
    r.second = exptest::Shell(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" + dump
        + "' 2>&1");
    std::remove(dump.c_str());
    return r;
}

// The decoded pictures of an H.264 stream as 4:2:0 planes at the clip's 64 x 48, one a picture.
std::vector<std::string> PlanarPictures(const std::vector<uint8_t>& annexB)
{
    constexpr size_t kBytes = 64 * 48 * 3 / 2;
    const std::string dump = CopyTempPath("planes") + ".h264";
    std::ofstream(dump, std::ios::binary)
        .write(reinterpret_cast<const char*>(annexB.data()), std::streamsize(annexB.size()));
    const std::string raw
        = exptest::Shell("ffmpeg -v error -f h264 -i '" + dump + "' -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
    std::remove(dump.c_str());
    std::vector<std::string> out;
    for (size_t at = 0; at + kBytes <= raw.size(); at += kBytes)
        out.push_back(raw.substr(at, kBytes));
    return out;
}

// The mean difference of two pictures' samples (brightness and colour).
double MeanDiff(const std::string& a, const std::string& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return a.empty() ? 255 : sum / double(a.size());
}

// Video of a copy: from a range begin at a key frame the copy starts there, its frames decode
// with ffmpeg without an error; a dropped stream leaves no frame.
TEST(ExpHvkCopy, VideoFramesDecodeAndStartAtAKeyFrame)
{
    hvktest::App();
    VideoRecording rec;
    if (rec.frames == 0)
        GTEST_SKIP() << "ffmpeg with libx264 not installed";
    ASSERT_TRUE(rec.made);
    Opened src(rec.path);
    ASSERT_TRUE(src.wf.HasVideoStreams());
    struct Case {
        uint32_t videoMask;
        int begin;
        int minFrames, maxFrames;
    } cases[] = {{~0u, 0, 30, 30}, {~0u, 1, 20, 30}, {0, 1, 0, 0}};
    for (const Case& c : cases) {
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("vcopy") + ".hvk";
        prm.videoMask = c.videoMask, prm.begin = c.begin;
        g_MessErr.Clear();
        ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << g_MessErr.GetText();
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk);
        const Frames fr = VideoOf(r.data);
        EXPECT_GE(fr.count, c.minFrames) << c.begin;
        EXPECT_LE(fr.count, c.maxFrames) << c.begin;
        HvkVideoStrmList list;
        r.meta.GetVideoStrms(&list);
        EXPECT_EQ(list.items.size(), c.videoMask ? 1u : 0u);
        if (fr.count) {
            EXPECT_EQ(fr.firstKey, 1) << "the copy's first frame is a key frame";
            EXPECT_EQ(fr.otherStreams, 0);
            // Every frame decodes, without a complaint.
            const auto [errors, count] = DecodeH264(fr.annexB);
            EXPECT_EQ(errors, "");
            EXPECT_EQ(count, std::to_string(fr.count) + "\n");
        }
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// A begin between key frames (key frames every 1.5 s, begin at 1 s). Without a tolerance the
// stream is decoded from the key frame before the begin and encoded again from the begin up
// to its next key frame: the copy's first frame is a key frame at the begin, the frames
// encoded again show the recorded pictures, the stream decodes without an error, and from the
// next key frame on the frames are the source's. With
// re-encoding denied, or a tolerance that reaches the key point, the copy starts there.
TEST(ExpHvkCopy, BeginBetweenKeyFramesEncodesAgainUpToTheNextKeyFrame)
{
    hvktest::App();
    VideoRecording rec(15, 4);
    if (rec.frames == 0)
        GTEST_SKIP() << "ffmpeg with libx264 not installed";
    ASSERT_TRUE(rec.made);
    Opened src(rec.path);
    std::vector<uint8_t> data(size_t(src.wf.GetDataEnd(true)));
    ASSERT_EQ(src.wf.ReadFileAt(src.wf.nDataOffset, uint32_t(data.size()), data.data()), data.size());
    const Frames source = VideoOf(data);
    ASSERT_EQ(source.count, 40);
    ASSERT_TRUE(source.key[15] && !source.key[10]);
    struct Case {
        uint8_t noReencode;
        int32_t toleranceMs;
        int first;   // the source frame the copy starts with
        int encoded; // frames encoded again
        double seconds;
    } cases[] = {{0, 0, 10, 5, 3.0}, {1, 0, 0, 0, 4.0}, {0, 2000, 0, 0, 4.0}};
    for (const Case& c : cases) {
        const std::string what = "deny " + std::to_string(c.noReencode) + " tolerance " + std::to_string(c.toleranceMs);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("recode") + ".hvk";
        prm.begin = 1;
        prm.noReencode = c.noReencode, prm.keyTolerance = c.toleranceMs;
        g_MessErr.Clear();
        ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << what << ": " << g_MessErr.GetText();
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk) << what;
        const Frames fr = VideoOf(r.data);
        ASSERT_EQ(fr.count, 40 - c.first) << what;
        EXPECT_TRUE(fr.key[0]) << what << ": the copy's first frame is a key frame";
        const std::vector<std::string> pictures = PlanarPictures(fr.annexB), recorded = PlanarPictures(source.annexB);
        ASSERT_EQ(pictures.size(), size_t(fr.count)) << what;
        ASSERT_EQ(recorded.size(), 40u);
        for (int i = 0; i < fr.count; ++i) {
            const size_t at = size_t(c.first + i);
            if (i < c.encoded) {
                EXPECT_NE(fr.payloads[size_t(i)], source.payloads[at]) << what << ": frame " << at << " encoded again";
                // ... from the recorded picture, the right way up, in its colours.
                EXPECT_LT(MeanDiff(pictures[size_t(i)], recorded[at]), 1.5) << what << ": frame " << at;
                EXPECT_GT(MeanDiff(pictures[size_t(i)], recorded[at + 3]), 2.0) << what << ": frame " << at;
                continue;
            }
            EXPECT_EQ(fr.payloads[size_t(i)], source.payloads[at]) << what << ": frame " << at << " as recorded";
            EXPECT_EQ(fr.key[size_t(i)], source.key[at]) << what << ": frame " << at;
        }
        // The audio is the source's from the begin on (the look-up places it within a frame).
        ASSERT_LE(fr.audio.size(), source.audio.size()) << what;
        EXPECT_NEAR(double(fr.audio.size()), c.seconds * 16000.0, 320.0) << what;
        EXPECT_TRUE(std::equal(fr.audio.begin(), fr.audio.end(), source.audio.end() - long(fr.audio.size()))) << what;
        const auto [errors, count] = DecodeH264(fr.annexB);
        EXPECT_EQ(errors, "") << what;
        EXPECT_EQ(count, std::to_string(fr.count) + "\n") << what;
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// A begin between key frames inside a sealed area (sealed from 0.5 s to 2.8 s, begin at 1 s,
// key frames every 1.5 s). Unlocked and kept sealed: the frames encoded again are made from
// the deciphered pictures and enciphered for the copy's sealed area, so with the key every
// frame of the copy decodes. Unsealed: all plain. Locked: the sealed frames are left out and
// the stream starts again at its first key frame after the area.
TEST(ExpHvkCopy, SealedFramesEncodedAgainAreEncipheredForTheCopy)
{
    hvktest::App();
    VideoRecording rec(15, 4, 5, 28);
    if (rec.frames == 0)
        GTEST_SKIP() << "ffmpeg with libx264 not installed";
    ASSERT_TRUE(rec.made);
    rec.Seal();
    // The recording's frames, the sealed ones deciphered.
    std::vector<std::vector<uint8_t>> plain;
    {
        Opened o(rec.path);
        std::vector<uint8_t> data(size_t(o.wf.GetDataEnd(true)));
        ASSERT_EQ(o.wf.ReadFileAt(o.wf.nDataOffset, uint32_t(data.size()), data.data()), data.size());
        const Frames source = VideoOf(data);
        plain = source.payloads;
        ASSERT_EQ(plain.size(), 40u);
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(source.sealed[i], i >= 5 && i < 28) << "frame " << i;
            if (source.sealed[i])
                CryptData_CryptOnceInPlace(hvktest::kSealContent, plain[i].data(), int32_t(plain[i].size()));
        }
    }
    struct Case {
        bool unlock;
        int mode;
        int first;      // the recording's frame the copy starts with
        int sealedUpTo; // the copy's frames before it are sealed
    } cases[] = {{true, 0, 10, 18}, {true, 3, 10, 0}, {false, 0, 30, 0}};
    for (const Case& c : cases) {
        const std::string what = std::string(c.unlock ? "unlocked" : "locked") + " mode " + std::to_string(c.mode);
        Opened src(rec.path, c.unlock ? "secret" : nullptr);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("sealvideo") + ".hvk";
        prm.begin = 1, prm.securMode = c.mode;
        g_MessErr.Clear();
        ASSERT_EQ(src.wf.RunExportHVK(prm), 1) << what << ": " << g_MessErr.GetText();
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk) << what;
        Frames fr = VideoOf(r.data);
        ASSERT_EQ(fr.count, 40 - c.first) << what;
        EXPECT_TRUE(fr.key[0]) << what;
        std::vector<uint8_t> annexB;
        for (int i = 0; i < fr.count; ++i) {
            std::vector<uint8_t> payload = fr.payloads[size_t(i)];
            EXPECT_EQ(fr.sealed[size_t(i)], i < c.sealedUpTo) << what << ": frame " << i;
            if (fr.sealed[size_t(i)])
                CryptData_CryptOnceInPlace(hvktest::kSealContent, payload.data(), int32_t(payload.size()));
            const bool encoded = c.first == 10 && i < 5;
            if (encoded)
                EXPECT_NE(payload, plain[size_t(c.first + i)]) << what << ": frame " << i << " encoded again";
            else
                EXPECT_EQ(payload, plain[size_t(c.first + i)]) << what << ": frame " << i << " as recorded";
            annexB.insert(annexB.end(), payload.begin(), payload.end());
        }
        const auto [errors, count] = DecodeH264(annexB);
        EXPECT_EQ(errors, "") << what;
        EXPECT_EQ(count, std::to_string(fr.count) + "\n") << what;
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// One fixed channel and stream 0 throughout 30 s; a part-time channel (bit 2) with stream 1
// is present from 1.5 s to 2.4 s and again from 25 s on, its stream's frames only then, each
// stretch beginning with a key frame. Key frames every 1.5 s; 10 frames a second.
struct PartTimeVideo {
    static constexpr int kTicks = 300, kJoin = 15, kLeave = 24, kRejoin = 250;
    std::string path = CopyTempPath("ptcvideo") + ".hvk";
    bool made = false;
    std::vector<std::vector<uint8_t>> witness; // stream 1's payloads in order
    static bool Present(int tick) { return (tick >= kJoin && tick < kLeave) || tick >= kRejoin; }
    PartTimeVideo()
    {
        const auto fixed = H264Clip(kTicks, 15), first = H264Clip(kLeave - kJoin, 15),
                   again = H264Clip(kTicks - kRejoin, 15);
        if (fixed.size() != size_t(kTicks) || first.size() != size_t(kLeave - kJoin)
            || again.size() != size_t(kTicks - kRejoin))
            return;
        std::vector<uint8_t> d;
        HvkPtcItem it;
        it.nChnlMask = 2, it.nVideoNumb = 1, it.nVideoStrm = 1;
        it.pVideo = std::make_unique<HvkVideoStrm>(H264Stream());
        it.pVideo->bVptc = 1; // the stream comes and goes with its channel
        it.strName = it.strChnlName = "Witness";
        auto record = [&](int mode, int event, int tick) {
            it.positions.push_back({event, int64_t(tick) * 1600, int64_t(d.size()), mode == 1});
            std::vector<uint8_t> doc;
            COneErrInfo e;
            EXPECT_TRUE(CHvkPtc::BuildItem(2100, {8000, 16000, 2}, it, mode, event, doc, &e)) << e.GetText();
            const char* tag = mode == 1 ? "ptch#str" : "ptch#stp";
            d.insert(d.end(), tag, tag + 8);
            for (int k = 0; k < 4; ++k)
                d.push_back(uint8_t(doc.size() >> (8 * k)));
            d.insert(d.end(), doc.begin(), doc.end());
        };
        for (int tick = 0; tick < kTicks; ++tick) {
            if (tick == kJoin || tick == kLeave || tick == kRejoin)
                record(tick == kLeave ? 2 : 1, tick, tick);
            PutCadr(d, fixed[size_t(tick)].first, fixed[size_t(tick)].second, 0);
            if (Present(tick)) {
                const auto& [unit, key] = tick < kLeave ? first[size_t(tick - kJoin)] : again[size_t(tick - kRejoin)];
                PutCadr(d, unit, key, 1);
                witness.push_back(unit);
            }
            for (int i = 0; i < 800; ++i) {
                Put16(d, i);
                if (Present(tick))
                    Put16(d, -i);
            }
        }
        CHvkMeta meta = hvktest::PcmMeta(1);
        HvkVideoStrmList list;
        list.items = {H264Stream()};
        meta.SetVideoStrms(list);
        structHvkTabl t;
        t.nAudioLen = uint64_t(kTicks) * 1600, t.nPosStep = 1, t.items = {{0, 0}};
        const HvkPtcList ptc {it};
        COneErrInfo err;
        made = hvktest::WriteRecording(path, meta, t, d.data(), d.size(), &ptc, &err);
        EXPECT_TRUE(made) << err.GetText();
    }
    ~PartTimeVideo() { std::remove(path.c_str()); }
};

// The stream descriptions of a data stream's layout records, in order ('+' joins, '-' leaves,
// then the stream number the record gives, '?' none).
std::string LayoutStreams(const std::vector<uint8_t>& data)
{
    std::string out;
    int chnls = 1;
    ForEachRecord(data, true, 2, [&](const HvkRecStep& st, const uint8_t*, CHvkRecWalk& walk) {
        if (st.kind == HvkRecKind::PtcStart || st.kind == HvkRecKind::PtcStop) {
            HvkPtcItem item;
            COneErrInfo e;
            const bool start = st.kind == HvkRecKind::PtcStart;
            EXPECT_TRUE(CHvkPtc::ParseItem(2100, {8000, 16000, 2}, st.payload, st.payloadLen, item, &e)) << e.GetText();
            out += start ? '+' : '-';
            if (start)
                out += item.nVideoStrm >= 0 && item.pVideo ? char('0' + item.nVideoStrm) : '?';
            chnls += start ? 1 : -1;
            walk.SetFrameSize(uint32_t(2 * chnls));
        }
    });
    return out;
}

// A decoder that keeps its last two pictures until more frames come or it is stopped, as a
// decoder with a delay does: the selector's decoder of the stream behind it. One that drops
// the last picture it holds when it is stopped stands for a decoder that loses a picture at
// the end of its section.
class DelayingDecoder : public IExpFrameDecoder {
public:
    DelayingDecoder(int out, const CVidFormat& format, CVidFormat* decoded, int* made, bool dropLast = false)
        : m_inner(&g_MessErr, out), m_dropLast(dropLast)
    {
        CMainOpt opts;
        m_opened = m_inner.Open(opts.GetOptInt("VideoDSDecoder"), format, "H264", VidPicture::Yuy2, decoded);
        ++*made;
    }
    bool Start(VidFrameCallback callback, void* user, const std::string& tmp, uint32_t mib) override
    {
        m_callback = callback, m_user = user;
        return m_opened && m_inner.Start(&DelayingDecoder::OnPicture, this, tmp, mib);
    }
    bool Put(const structVidFrame& frame) override { return m_inner.Put(frame); }
    int Queued() const override { return m_inner.Queued(); }
    void Stop() override
    {
        m_inner.Stop();
        std::lock_guard lock(m_lock);
        if (m_dropLast && !m_held.empty())
            m_held.pop_back();
        while (!m_held.empty())
            HandOver();
    }

private:
    struct Held {
        std::vector<uint8_t> data;
        structVidFrame frame;
    };
    static int OnPicture(const structVidFrame* f, void* user, CMessError*)
    {
        auto* self = static_cast<DelayingDecoder*>(user);
        std::lock_guard lock(self->m_lock);
        Held h {std::vector<uint8_t>(f->pData, f->pData + f->nSize), *f};
        self->m_held.push_back(std::move(h));
        while (self->m_held.size() > 2)
            self->HandOver();
        return 1;
    }
    void HandOver()
    {
        Held& h = m_held.front();
        h.frame.pData = h.data.data();
        m_callback(&h.frame, m_user, &g_MessErr);
        m_held.pop_front();
    }
    CExpSelDecoder m_inner;
    bool m_dropLast;
    bool m_opened = false;
    VidFrameCallback m_callback = nullptr;
    void* m_user = nullptr;
    std::mutex m_lock;
    std::deque<Held> m_held;
};

// A part-time channel's stream kept alone becomes the copy's stream 0: its frames carry the
// number, its layout records and the copy's channel description name it, and the copy's
// player shows it. From a begin between key frames its frames are encoded again up to the
// channel's leaving, where the decoder hands over its last pictures; the decoder starts
// afresh when the channel joins again, and the frames from there are the recording's.
TEST(ExpHvkCopy, PartTimeChannelsStreamIsRenumberedAndEndsItsDecoderWhenItLeaves)
{
    hvktest::App();
    if (!codecfx::HaveEncoder("libx264"))
        GTEST_SKIP() << "ffmpeg with libx264 not installed";
    PartTimeVideo rec;
    ASSERT_TRUE(rec.made);
    struct Case {
        int begin;
        int encoded; // the copy's first frames encoded again
        int skipped; // the recording's frames of the stream before the begin
        int decoders;
    } cases[] = {{0, 0, 0, 0}, {2, 4, 5, 2}};
    for (const Case& c : cases) {
        const std::string what = "begin " + std::to_string(c.begin);
        Opened src(rec.path);
        src.opts.SetOptInt("ExpCadrNoExistTime", 100);
        ASSERT_NE(src.wf.GetVideoPrm(1), nullptr);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("ptcvcopy") + ".hvk";
        prm.videoMask = 2, prm.begin = c.begin;
        int decoders = 0;
        CExpHvkCopy copy(src.wf, prm);
        copy.SetDecoderFactory([&decoders](int out, const CVidFormat& format, CVidFormat* decoded) {
            return std::unique_ptr<IExpFrameDecoder>(new DelayingDecoder(out, format, decoded, &decoders));
        });
        g_MessErr.Clear();
        ASSERT_EQ(copy.Run(), 1) << what << ": " << g_MessErr.GetText();
        EXPECT_EQ(decoders, c.decoders) << what;
        const Reopened r = Reopen(prm.path);
        EXPECT_TRUE(r.checksumOk) << what;
        HvkVideoStrmList list;
        r.meta.GetVideoStrms(&list);
        // The reader adds the streams its channels describe: the copy's only one is the channel's.
        ASSERT_EQ(list.items.size(), 1u) << what;
        EXPECT_EQ(list.items[0].bVptc, 1) << what;
        EXPECT_EQ(LayoutStreams(r.data), "+0-+0-") << what;
        const Frames fr = VideoOf(r.data);
        ASSERT_EQ(size_t(fr.count), rec.witness.size() - size_t(c.skipped)) << what;
        EXPECT_EQ(fr.otherStreams, 0) << what << ": every frame is the copy's stream 0";
        EXPECT_TRUE(fr.key[0]) << what;
        for (int i = 0; i < fr.count; ++i) {
            const auto& recorded = rec.witness[size_t(c.skipped + i)];
            if (i < c.encoded)
                EXPECT_NE(fr.payloads[size_t(i)], recorded) << what << ": frame " << i << " encoded again";
            else
                EXPECT_EQ(fr.payloads[size_t(i)], recorded) << what << ": frame " << i << " as recorded";
        }
        const auto [errors, count] = DecodeH264(fr.annexB);
        EXPECT_EQ(errors, "") << what;
        EXPECT_EQ(count, std::to_string(fr.count) + "\n") << what;
        Opened reopened(prm.path);
        const CVideoFilePrm* v = reopened.wf.GetVideoPrm(0);
        ASSERT_NE(v, nullptr) << what;
        EXPECT_EQ(v->m_nFlag, 1) << what << ": the stream comes and goes with its channel";
        EXPECT_EQ(reopened.wf.GetVideoPrm(1), nullptr) << what;
        EXPECT_EQ(reopened.wf.ptc.GetVideoStrm(2), 0) << what;
        std::remove(prm.path.c_str());
    }
    g_MessErr.Clear();
}

// A decoder that drops its last picture when its section ends (the channel leaves, the
// stream's own key frame comes): the copy goes on without that picture instead of waiting
// for it until the time-out.
TEST(ExpHvkCopy, PictureADecoderDropsAtItsSectionEndIsLeftOut)
{
    hvktest::App();
    if (!codecfx::HaveEncoder("libx264"))
        GTEST_SKIP() << "ffmpeg with libx264 not installed";
    PartTimeVideo rec;
    ASSERT_TRUE(rec.made);
    Opened src(rec.path);
    // A wait long enough that a copy which waited for the dropped picture would fail.
    src.opts.SetOptInt("ExpCadrNoExistTime", 100);
    CWorkFile::ExpHvkPrm prm;
    prm.path = CopyTempPath("ptcdrop") + ".hvk";
    prm.videoMask = 2, prm.begin = 2;
    int decoders = 0;
    CExpHvkCopy copy(src.wf, prm);
    copy.SetDecoderFactory([&decoders](int out, const CVidFormat& format, CVidFormat* decoded) {
        return std::unique_ptr<IExpFrameDecoder>(new DelayingDecoder(out, format, decoded, &decoders, true));
    });
    g_MessErr.Clear();
    ASSERT_EQ(copy.Run(), 1) << g_MessErr.GetText();
    EXPECT_EQ(decoders, 2);
    const Reopened r = Reopen(prm.path);
    EXPECT_TRUE(r.checksumOk);
    const Frames fr = VideoOf(r.data);
    // A section lost at most its last picture; everything else is there.
    const int whole = int(rec.witness.size()) - 5;
    EXPECT_LT(fr.count, whole);
    EXPECT_GE(fr.count, whole - decoders);
    const auto [errors, count] = DecodeH264(fr.annexB);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(count, std::to_string(fr.count) + "\n");
    std::remove(prm.path.c_str());
    g_MessErr.Clear();
}

// A decoder that never answers: the wait for it ends after twice the frame wait with 8253.
TEST(ExpHvkRecode, DecoderThatNeverAnswersEndsTheWaitWith8253)
{
    hvktest::App();
    struct Stuck : IExpFrameDecoder {
        bool Start(VidFrameCallback, void*, const std::string&, uint32_t) override { return true; }
        bool Put(const structVidFrame&) override { return true; }
        int Queued() const override { return 1; }
        void Stop() override { }
    };
    CExpHvkRecode::Prm prm;
    prm.waitMs = 20;
    prm.makeDecoder = [](int, const CVidFormat&, CVidFormat* decoded) {
        const BmiBytes rgb = CBitmapInfo::Create(0, 64, 48, 24);
        CVidFormat::FromBytes(rgb.data(), rgb.size(), *decoded);
        return std::unique_ptr<IExpFrameDecoder>(new Stuck);
    };
    CWorkFile wf(nullptr);
    CExpHvkRecode recode(wf, &g_MessErr, prm);
    HvkVideoStrm desc;
    desc.dwFourCC = kFourCC_H264, desc.nRate = 10;
    desc.bmi = CBitmapInfo::Create(kFourCC_H264, 64, 48, 24);
    g_MessErr.Clear();
    ASSERT_TRUE(recode.Open(0, desc)) << g_MessErr.GetText();
    const uint8_t frame[4] = {0, 0, 0, 1};
    ASSERT_TRUE(recode.Put(0, frame, 4, true, true, 100));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(recode.WaitIdle({}), -1);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(g_MessErr.GetCode(), 8253u) << g_MessErr.GetText();
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // A cancel ends the same wait at once, without an error.
    g_MessErr.Clear();
    EXPECT_EQ(recode.Finish(0, [] { return true; }), 0);
    EXPECT_FALSE(g_MessErr.IsError());
}

// A decoder that takes every frame and never gives a picture: the write step waits for the
// first frame encoded again, and a cancel ends that wait at once, with no error and no file.
TEST(ExpHvkCopy, CancelEndsTheWaitForAPicture)
{
    hvktest::App();
    VideoRecording rec(40, 4); // one key frame: every frame after the begin waits for its picture
    if (rec.frames == 0)
        GTEST_SKIP() << "ffmpeg with libx264 not installed";
    ASSERT_TRUE(rec.made);
    struct Silent : IExpFrameDecoder {
        bool Start(VidFrameCallback, void*, const std::string&, uint32_t) override { return true; }
        bool Put(const structVidFrame&) override { return true; }
        int Queued() const override { return 0; }
        void Stop() override { }
    };
    Opened src(rec.path);
    src.opts.SetOptInt("ExpCadrNoExistTime", 200);
    CWorkFile::ExpHvkPrm prm;
    prm.path = CopyTempPath("cancelwait") + ".hvk";
    prm.begin = 1;
    // The cancel comes once the first block is on its way, after the check before it.
    prm.report = [&src](int) { src.wf.GetLongOp().bCancel = true; };
    CExpHvkCopy copy(src.wf, prm);
    copy.SetDecoderFactory([](int, const CVidFormat&, CVidFormat* decoded) {
        const BmiBytes rgb = CBitmapInfo::Create(0, 64, 48, 24);
        CVidFormat::FromBytes(rgb.data(), rgb.size(), *decoded);
        return std::unique_ptr<IExpFrameDecoder>(new Silent);
    });
    g_MessErr.Clear();
    EXPECT_EQ(copy.Run(), 0) << g_MessErr.GetText();
    EXPECT_FALSE(g_MessErr.IsError()) << g_MessErr.GetText();
    EXPECT_FALSE(fs::exists(prm.path));
    EXPECT_FALSE(fs::exists(prm.path + ".part"));
}

TEST(ExpHvkCopy, CancelLeavesNoFileAndNoError)
{
    hvktest::App();
    TwoChannels rec;
    for (uint32_t mask : {~0u, 1u}) {
        Opened src(rec.path);
        CWorkFile::ExpHvkPrm prm;
        prm.path = CopyTempPath("cancel") + ".hvk";
        prm.chnlMask = mask;
        src.wf.GetLongOp().bCancel = true;
        g_MessErr.Clear();
        EXPECT_EQ(src.wf.RunExportHVK(prm), 0);
        EXPECT_FALSE(g_MessErr.IsError());
        EXPECT_FALSE(fs::exists(prm.path));
        EXPECT_FALSE(fs::exists(prm.path + ".part"));
    }
}

} // namespace
