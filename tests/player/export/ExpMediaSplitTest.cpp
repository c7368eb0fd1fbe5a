// The media export's split pass over recordings written by the project's writer: two
// channels of known samples with H.264-shaped frames of two streams and a sealed span; and
// the demonstration recording with real H.264 video through hvkexport --split, whose frame
// file ffmpeg decodes and whose native-information file rebuilds the recording.
#include "CryptData.h"
#include "ExpDataProc.h"
#include "ExpMediaSplit.h"
#include "ExpTestMedia.h"
#include "ExpTestShell.h"
#include "File64.h"
#include "HvkMeta.h"
#include "HvkPtc.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Mp4HvkNWr.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "player/mp4writer/HvknReader.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using hvkntest::Bytes;
using hvkntest::ReadAll;
const std::string kKey = "SPLITKEY-0123456789";

std::string SplitTempPath(const std::string& tag)
{
    static int n = 0;
    return (std::filesystem::temp_directory_path()
        / ("expsplit-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n)))
        .string();
}

Bytes ReadAll(CFile64& f)
{
    Bytes b(size_t(f.GetLength64()));
    f.SeekToBegin64();
    if (!b.empty())
        f.Read(b.data(), uint32_t(b.size()));
    return b;
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Annex B units: a key frame leads with its parameter sets.
Bytes FrameData(bool key, uint8_t seed)
{
    Bytes d;
    auto unit = [&](int prefix, uint8_t type, int n) {
        d.insert(d.end(), size_t(prefix - 1), 0);
        d.push_back(1);
        d.push_back(type);
        for (int i = 1; i < n; ++i)
            d.push_back(uint8_t(2 + (seed * 7 + i) % 200));
    };
    if (key) {
        unit(4, 0x67, 11);
        unit(4, 0x68, 4);
        unit(3, 0x65, 40);
    } else {
        unit(3, 0x41, 30);
    }
    return d;
}

// 8 kHz 16-bit, channels 1 and 4: frame i carries i and -i. Frames and markers between.
struct Recording {
    struct Frame {
        int at; // audio frame index before which the record lies
        int stream;
        bool key;
    };
    std::vector<Frame> frames = {{100, 0, false}, {200, 0, true}, {300, 1, true}, {400, 0, false}, {400, 0, false},
        {1000, 0, true}, {1200, 0, false}};
    int total = 1600;
    int sealFrom = -1, sealTo = -1; // audio frames enciphered, between the two markers
    Bytes data;
    std::vector<uint64_t> audioPos, framePos; // data positions

    void Build()
    {
        size_t f = 0;
        for (int i = 0; i <= total; ++i) {
            if (i == sealFrom)
                exptest::PutTag(data, "audi#crp");
            if (i == sealTo)
                exptest::PutTag(data, "audi#mrk");
            for (; f < frames.size() && frames[f].at == i; ++f) {
                framePos.push_back(data.size());
                const Bytes d = FrameData(frames[f].key, uint8_t(f));
                exptest::PutTag(data, "cadr#bgn");
                Put32(data, uint32_t(29 + d.size() + 8));
                Put32(data, 0);
                Put32(data, 5);
                const uint8_t ext[5] = {uint8_t(frames[f].key), 0, uint8_t(frames[f].stream), 0, 0};
                data.insert(data.end(), ext, ext + 5);
                Put32(data, uint32_t(d.size()));
                data.insert(data.end(), d.begin(), d.end());
                exptest::PutTag(data, "cadr#end");
            }
            if (i == total)
                break;
            audioPos.push_back(data.size());
            Bytes s;
            for (int16_t v : {int16_t(i), int16_t(-i)})
                s.push_back(uint8_t(v)), s.push_back(uint8_t(uint16_t(v) >> 8));
            if (i >= sealFrom && i < sealTo)
                CryptData_CryptOnceInPlace(std::string_view(kKey), s.data(), 4);
            data.insert(data.end(), s.begin(), s.end());
        }
    }
};

class ExpSplit : public ::testing::Test {
protected:
    void SetUp() override { hvktest::App(); }
    void TearDown() override
    {
        wf.reset();
        for (const auto& p : files)
            std::remove(p.c_str());
    }
    void Open(Recording& r)
    {
        r.Build();
        path = SplitTempPath("rec") + ".hvk";
        files.push_back(path);
        CHvkMeta meta = hvktest::PcmMeta(5);
        HvkVideoStrmList streams;
        for (int s = 0; s < 2; ++s) {
            HvkVideoStrm v;
            v.nResX = 64, v.nResY = 48, v.dwFourCC = 'H' | '2' << 8 | '6' << 16 | '4' << 24, v.nBits = 24;
            v.nRate = 10, v.strCodec = "H.264";
            v.bmi.assign(40, 0);
            v.bmi[0] = 40, v.bmi[4] = 64, v.bmi[8] = 48, v.bmi[12] = 1, v.bmi[14] = 24;
            std::memcpy(v.bmi.data() + 16, &v.dwFourCC, 4);
            streams.items.push_back(v);
        }
        meta.SetVideoStrms(streams);
        structHvkTabl t;
        t.nAudioLen = uint64_t(r.total) * 2, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo e;
        ASSERT_TRUE(hvktest::WriteRecording(path, meta, t, r.data.data(), r.data.size(), nullptr, &e)) << e.GetText();
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        proc = std::make_unique<CExpDataProc>(&err, 0, &wf->book, &wf->ptc);
        wf->InitExpDataProc(proc.get());
        ASSERT_EQ(2, proc->GetVideoCnt());
    }
    // The interval [b, e) of data positions, key position k.
    int Split(Exp::_MediaSplitPrm& prm, uint64_t b, uint64_t e, uint64_t k)
    {
        prm.bgn = {b}, prm.end = {e}, prm.key = {k};
        split = std::make_unique<CExpMediaSplit>(*proc, prm);
        proc->BeginOp(1);
        return split->Run();
    }
    std::vector<int16_t> Samples(size_t chnl)
    {
        const Bytes b = ReadAll(*split->ChnlFiles()[chnl]);
        std::vector<int16_t> v(b.size() / 2);
        if (!v.empty()) // an empty file's bytes have no address
            std::memcpy(v.data(), b.data(), v.size() * 2);
        return v;
    }
    static std::vector<int16_t> Range(int from, int to, int sign)
    {
        std::vector<int16_t> v;
        for (int i = from; i < to; ++i)
            v.push_back(int16_t(sign * i));
        return v;
    }

    CMainOpt opts;
    CMessError err;
    std::string path;
    std::vector<std::string> files;
    std::unique_ptr<CWorkFile> wf;
    std::unique_ptr<CExpDataProc> proc;
    std::unique_ptr<CExpMediaSplit> split;
};

struct Want {
    int32_t time;
    uint8_t key, skip;
};

void ExpectList(const Exp::SrcCadrList& got, const std::vector<Want>& want)
{
    ASSERT_EQ(want.size(), got.size());
    int64_t pos = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].time, got[i].time);
        EXPECT_EQ(want[i].key, got[i].key);
        EXPECT_EQ(want[i].skip, got[i].skip);
        EXPECT_EQ(pos, got[i].pos);
        pos += got[i].size;
    }
}

TEST_F(ExpSplit, WholeRecordingSplitsChannelsAndTimesFrames)
{
    Recording r;
    Open(r);
    Exp::_MediaSplitPrm prm;
    prm.streamMask = 1;
    ASSERT_EQ(1, Split(prm, 0, proc->GetDataEnd(), 0)) << err.GetText();
    EXPECT_EQ(Range(0, 1600, 1), Samples(0));
    EXPECT_EQ(Range(0, 1600, -1), Samples(1));
    // The leading non-key frame waits for the key frame; two frames on one millisecond get
    // increasing times; the unselected stream stays empty.
    ExpectList(split->FrameLists()[0], {{25, 1, 0}, {50, 0, 0}, {51, 0, 0}, {125, 1, 0}, {150, 0, 0}});
    EXPECT_TRUE(split->FrameLists()[1].empty());
    EXPECT_EQ(nullptr, split->FrameFiles()[1]);
    const Bytes frames = ReadAll(*split->FrameFiles()[0]);
    Bytes want;
    for (size_t f : {1, 3, 4, 5, 6}) {
        const Bytes d = FrameData(r.frames[f].key, uint8_t(f));
        want.insert(want.end(), d.begin(), d.end());
    }
    EXPECT_EQ(want, frames);
    EXPECT_FALSE(split->SkippedSeal());
}

TEST_F(ExpSplit, FramesBetweenKeyAndBeginAreSkippedWithoutTime)
{
    Recording r;
    Open(r);
    Exp::_MediaSplitPrm prm;
    prm.streamMask = 3;
    prm.multiStream = true;
    prm.seqHeaders = new Exp::_SeqHeadList;
    std::unique_ptr<Exp::_SeqHeadList> heads(prm.seqHeaders);
    heads->Init(2);
    const uint64_t b = r.audioPos[800], k = r.framePos[1];
    ASSERT_EQ(1, Split(prm, b, proc->GetDataEnd(), k)) << err.GetText();
    EXPECT_EQ(Range(800, 1600, 1), Samples(0));
    ExpectList(split->FrameLists()[0], {{-1, 1, 1}, {-1, 0, 1}, {-1, 0, 1}, {25, 1, 0}, {50, 0, 0}});
    ExpectList(split->FrameLists()[1], {{-1, 1, 1}});
    // The key frames' header length covers the parameter sets with their start codes; the
    // stream's sequence header is learnt from its first key frame.
    EXPECT_EQ(4u + 11 + 4 + 4, split->FrameLists()[0][3].headLen);
    const Bytes key = FrameData(true, 1);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + 23), heads->heads[0].data);
}

// Sealed audio: left out without the decipher flag, deciphered with it; either way the
// native-information file keeps the recorded (enciphered) bytes.
TEST_F(ExpSplit, SealedSpanLeftOutOrDecipheredNeverPlainInTheNativeFile)
{
    Recording r;
    r.sealFrom = 500, r.sealTo = 700;
    Open(r);
    // The span as the seal marks of the bookmark set describe it.
    wf->book.AddSealMarkEx(true, 500 * 2, int64_t(r.audioPos[500] - 8));
    wf->book.AddSealMarkEx(false, 700 * 2, int64_t(r.audioPos[700] - 8));
    wf->book.RebuildSealMap();
    ASSERT_FALSE(wf->book.GetSealMapCopy().empty());
    for (bool decipher : {false, true}) {
        SCOPED_TRACE(decipher);
        Exp::_MediaSplitPrm prm;
        prm.decipher = decipher;
        prm.password = kKey;
        COneErrInfo nerr;
        Mp4HvkNWr native(&nerr);
        const std::string hvkn = SplitTempPath("native");
        files.push_back(hvkn);
        ASSERT_TRUE(native.Open(hvkn, 1, std::filesystem::file_size(path)));
        prm.native = &native;
        ASSERT_EQ(1, Split(prm, 0, proc->GetDataEnd(), 0)) << err.GetText();
        ASSERT_TRUE(native.Finish(0, 0)) << nerr.GetText();
        std::vector<int16_t> want = Range(0, 1600, 1);
        if (!decipher)
            want.erase(want.begin() + 500, want.begin() + 700);
        EXPECT_EQ(want, Samples(0));
        EXPECT_EQ(!decipher, split->SkippedSeal());
        const hvkntest::Parsed p = hvkntest::Parse(ReadAll(hvkn));
        EXPECT_EQ(ReadAll(path), hvkntest::Rebuild(p, {}));
    }
}

// The demonstration recording with real H.264 video, through the developer tool: the channel
// files hold the whole recording, the frame file decodes with ffmpeg and through the frame
// reader, the frame times rise, and the native-information file with the media data
// rebuilds the recording byte for byte.
TEST(ExpSplitTool, DemonstrationRecordingSplitsAndRebuilds)
{
    const std::string dir = SplitTempPath("tool");
    std::filesystem::create_directories(dir);
    const std::string rec = dir + "/rec.hvk";
    ASSERT_EQ(0, std::system((std::string(HVK_MKSAMPLE) + " --video '" + rec + "' > /dev/null 2>&1").c_str()));
    ASSERT_EQ(0,
        std::system((std::string(HVK_HVKEXPORT) + " --split '" + dir + "' --native --decode '" + rec + "' > /dev/null")
                        .c_str()));
    if (!std::filesystem::exists(dir + "/stream0.h264")) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no H.264 encoder: the sample has no video";
    }
    EXPECT_EQ(std::filesystem::file_size(dir + "/chnl1.raw"), std::filesystem::file_size(dir + "/chnl3.raw"));
    EXPECT_GT(std::filesystem::file_size(dir + "/chnl1.raw"), 22050u * 2 * 10);
    EXPECT_EQ("", exptest::Shell("ffmpeg -v error -f h264 -i '" + dir + "/stream0.h264' -f null - 2>&1"));
    std::ifstream list(dir + "/stream0.txt");
    int32_t time = 0, last = -1;
    long long pos = 0;
    unsigned size = 0, head = 0, key = 0, skip = 0, frames = 0;
    while (list >> time >> pos >> size >> head >> key >> skip) {
        EXPECT_GT(time, last);
        last = time, ++frames;
    }
    EXPECT_GT(frames, 100u);
    // The frame reader delivers every frame, decoded to RGB24, in time order.
    std::ifstream decoded(dir + "/decoded.txt");
    unsigned delivered = 0;
    last = -1;
    while (decoded >> time >> size) {
        EXPECT_GT(time, last);
        EXPECT_EQ(320u * 240 * 3, size);
        last = time, ++delivered;
    }
    EXPECT_EQ(frames, delivered);
    const hvkntest::Parsed p = hvkntest::Parse(ReadAll(dir + "/native.hvkn"));
    EXPECT_EQ(ReadAll(rec), hvkntest::Rebuild(p, ReadAll(dir + "/media.mdat")));
    EXPECT_EQ(std::filesystem::file_size(rec), p.srcLength);
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

void Put16(Bytes& d, int16_t v)
{
    d.push_back(uint8_t(v)), d.push_back(uint8_t(uint16_t(v) >> 8));
}

// Channels 1 and 2 all along; channel 4 joins at frame 500, leaves at 1000, joins at 1500 and
// leaves at 2000; 2100 frames. Sample of channel c at frame i: 1000 c + i.
class ExpSplitLayout : public ExpSplit {
protected:
    void Build()
    {
        HvkPtcItem it;
        it.nChnlMask = 4;
        it.strName = it.strChnlName = "Witness";
        const int changes[] = {500, 1000, 1500, 2000};
        Bytes d;
        int id = 1;
        for (int i = 0; i <= 2100; ++i) {
            for (int at : changes)
                if (i == at) {
                    const bool start = (id % 2) == 1;
                    it.positions.push_back({id, int64_t(i) * 2, int64_t(d.size()), start});
                    Bytes doc;
                    COneErrInfo e;
                    ASSERT_TRUE(CHvkPtc::BuildItem(2100, {8000, 16000, 2}, it, start ? 1 : 2, id, doc, &e))
                        << e.GetText();
                    const char* tag = start ? "ptch#str" : "ptch#stp";
                    d.insert(d.end(), tag, tag + 8);
                    Put32(d, uint32_t(doc.size()));
                    d.insert(d.end(), doc.begin(), doc.end());
                    ++id;
                }
            if (i == 2100)
                break;
            const bool joined = (i >= 500 && i < 1000) || (i >= 1500 && i < 2000);
            for (int c : {0, 1, 2})
                if (c < 2 || joined)
                    Put16(d, int16_t(1000 * c + i));
        }
        HvkPtcList ptc {it};
        path = SplitTempPath("layout") + ".hvk";
        files.push_back(path);
        structHvkTabl t;
        t.nAudioLen = 2100 * 2, t.nPosStep = 1, t.items = {{0, 0}};
        COneErrInfo e;
        ASSERT_TRUE(hvktest::WriteRecording(path, hvktest::PcmMeta(3), t, d.data(), d.size(), &ptc, &e)) << e.GetText();
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        proc = std::make_unique<CExpDataProc>(&err, 0, &wf->book, &wf->ptc);
        wf->InitExpDataProc(proc.get());
    }
};

// The one exported channel comes and goes: each layout change ends its segment, and the
// segments append to one result; the stream tied to the channel is active while it is there.
TEST_F(ExpSplitLayout, OneChannelSegmentsAppendToOneResult)
{
    Build();
    ASSERT_EQ(3u, proc->GetChnlList().size());
    Exp::_MediaSplitPrm prm;
    prm.chnlMask = 4;
    std::vector<Exp::CPtcPos> spans(1);
    spans[0].nChnlBit = 4;
    prm.spans = &spans;
    ASSERT_EQ(1, Split(prm, 0, proc->GetDataEnd(), 0)) << err.GetText();
    ASSERT_NE(nullptr, split->Mixed());
    const Bytes mixed = ReadAll(*split->Mixed());
    std::vector<int16_t> got(mixed.size() / 2);
    std::memcpy(got.data(), mixed.data(), got.size() * 2);
    std::vector<int16_t> want = Range(2500, 3000, 1);
    const std::vector<int16_t> second = Range(3500, 4000, 1);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(want, got);
    EXPECT_TRUE(Samples(0).empty());
    // Output time runs on the exported channel: 500 frames are 62.5 ms.
    ASSERT_EQ(2u, spans[0].pos.size());
    EXPECT_EQ(0, spans[0].pos[0].begin);
    EXPECT_EQ(625000, spans[0].pos[0].end);
    EXPECT_EQ(625000, spans[0].pos[1].begin);
    EXPECT_EQ(1250000, spans[0].pos[1].end);
}

} // namespace
