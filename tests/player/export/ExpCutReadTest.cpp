// The audio exports of the demonstration recording with its video stream, read through a file
// whose reads end inside the video frame records' headers, at every offset of tag and header:
// each channel comes out sample for sample as recorded, whatever the read sizes.
#include "CodecFixtures.h"
#include "ExpDataProc.h"
#include "IMPfFile.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WFmtUtil.h"
#include "WorkFile.h"
#include "player/workfile/WorkTestLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace cutread {

// The function-local static is built on the first call, so the sample maker's command is given
// once here and later callers in the same process get the same directory. SetUp checks Made()
// before it uses the file.
const codecfx::SharedFixtureDir& Recording()
{
    static const codecfx::SharedFixtureDir dir("cut-read rec.hvk " + std::string(HVK_MKSAMPLE),
        [](auto& d) { return codecfx::Run(std::string(HVK_MKSAMPLE) + " --video '" + d.File("rec.hvk") + "'"); });
    return dir;
}

// The recording's file, with reads that come back short once at each cut offset (as a reader
// with its own block sizes gives them).
class CutReadFile : public IMPfFile {
public:
    // The inner file is borrowed: nothing here closes or deletes it, so it has to outlive this
    // object. The cuts are a copy of their own, used up as reads meet them.
    CutReadFile(IMPfFile* inner, std::set<uint64_t> cuts) : m_in(inner), m_cuts(std::move(cuts)) { }
    bool Open(const std::string&, uint32_t, COneErrInfo*) override { return false; }
    std::string GetFileName() const override { return m_in->GetFileName(); }
    std::string GetFilePath() const override { return m_in->GetFilePath(); }
    void GetFileTimes(uint64_t* c, uint64_t* a, uint64_t* w) override { m_in->GetFileTimes(c, a, w); }
    uint64_t Seek(int64_t offset, int origin) override { return m_in->Seek(offset, origin); }
    uint64_t SeekToBegin() override { return m_in->SeekToBegin(); }
    uint64_t SeekToEnd() override { return m_in->SeekToEnd(); }
    uint64_t GetPosition() override { return m_in->GetPosition(); }
    uint64_t GetLength() override { return m_in->GetLength(); }
    void SetLength(uint64_t) override { }
    bool IsOpen() const override { return m_in->IsOpen(); }
    // Shortens a read that would run across the next cut, then forgets that cut. With a cut at
    // 1001, a read of 100 bytes at 1000 returns 1 byte, and the following read starts at 1001 and
    // runs on.
    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint64_t at = m_in->GetPosition();
        // The search is for a cut strictly beyond the position, so a shortened read still asks for
        // at least one byte. A zero count could be taken for the end of the file.
        const auto cut = m_cuts.upper_bound(at);
        // A cut exactly at the read's end is left in the set, because such a read stops there
        // anyway.
        if (cut != m_cuts.end() && *cut < at + count) {
            count = uint32_t(*cut - at);
            m_cuts.erase(cut);
        }
        return m_in->Read(buffer, count);
    }
    // Passes by the cuts on purpose: a caller of this method asks for the full count, so a short
    // answer would break its contract.
    uint32_t ReadExact(void* buffer, uint32_t count) override { return m_in->ReadExact(buffer, count); }
    void Write(const void*, uint32_t) override { }
    bool LockRange(uint64_t, uint64_t, int32_t) override { return false; }
    void UnlockRange(uint64_t, uint64_t) override { }
    void Flush() override { }
    void Close() override { }
    size_t CutsLeft() const { return m_cuts.size(); }

private:
    IMPfFile* m_in;
    std::set<uint64_t> m_cuts;
};

class ExpCutRead : public ::testing::Test {
protected:
    static constexpr int kChannels = 3;
    // The order matters: Recorded() needs the open work file for the data's offset and length. A
    // fatal failure or a skip here keeps the test body from running, while TearDown still runs.
    void SetUp() override
    {
        hvktest::App();
        ASSERT_TRUE(Recording().Made());
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("expcut-" + std::to_string(getpid()));
        fs::create_directories(dir);
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(Recording().File("rec.hvk"), false, 0, false)) << g_MessErr.GetText();
        if (!wf->videoTabl[0]) {
            wf.reset();
            GTEST_SKIP() << "no H.264 encoder: the sample has no video";
        }
        Recorded();
    }
    // The work file is closed before its directory goes, and the global error object is cleared so
    // that its text does not carry over into the next test.
    void TearDown() override
    {
        wf.reset();
        fs::remove_all(dir);
        g_MessErr.Clear();
    }
    // The recorded samples of each channel and the file offsets of the video frame records,
    // read straight from the data stream: 16-bit frames of three channels between "cadr"
    // records.
    void Recorded()
    {
        const auto file = codecfx::ReadAll(Recording().File("rec.hvk"));
        // The data's end is counted from the data's start, so the offset is added to get a
        // position in the file.
        const size_t begin = size_t(wf->nDataOffset), end = begin + size_t(wf->GetDataEnd(true));
        ASSERT_LE(end, file.size());
        for (size_t p = begin; p < end;) {
            if (std::memcmp(&file[p], "cadr#bgn", 8) == 0) {
                records.push_back(p);
                // The little-endian length after the 8-byte tag counts the whole record, tag
                // included, since the step is taken from the tag's first byte.
                p += codecfx::Le32(&file[p + 8]);
                continue;
            }
            if (std::memcmp(&file[p], "data#end", 8) == 0)
                break;
            ASSERT_LE(p + 2 * kChannels, end);
            // Splits one 6-byte frame: bytes 0-1 go to channel 0, bytes 2-3 to channel 1 and bytes
            // 4-5 to channel 2.
            for (int c = 0; c < kChannels; ++c)
                chnl[c].insert(chnl[c].end(), &file[p + 2 * size_t(c)], &file[p + 2 * size_t(c)] + 2);
            p += 2 * kChannels;
        }
        // With more than 100 records, each of the 27 cut offsets occurs at least three times.
        ASSERT_GT(records.size(), 100u);
    }
    // Record i is cut 1 + i % 27 bytes into it: through its tag, its length and the 20 bytes
    // of a frame record's header, and past it.
    std::set<uint64_t> Cuts() const
    {
        std::set<uint64_t> cuts;
        for (size_t i = 0; i < records.size(); ++i)
            cuts.insert(records[i] + 1 + i % 27);
        return cuts;
    }

    // Declared before wf, which is given its address, so it is destroyed after the work file.
    CMainOpt opts;
    CMessError err;
    std::unique_ptr<CWorkFile> wf;
    fs::path dir;
    std::vector<uint64_t> records;
    std::vector<uint8_t> chnl[kChannels];
};

// One road of export under test. The function gets the output path without an extension and adds
// its own, so the rows do not overwrite each other's files.
struct CutRow {
    const char* name;
    // The channel's export as bare 16-bit samples.
    std::vector<uint8_t> (*run)(
        CExpDataProc& p, const ExportArea::structExpPos& pos, uint32_t bit, const std::string& out);
};

const CutRow kCutRows[] = {
    {"WAV export",
        [](CExpDataProc& p, const ExportArea::structExpPos& pos, uint32_t bit, const std::string& out) {
            // Mono at the recording's own rate and 16 bits, so no resampling stands between the
            // recorded bytes and the exported ones.
            const WAVEFORMATEX mono = WFmtPcm(1, int(p.GetWaveFmt()->nSamplesPerSec), 16);
            EXPECT_EQ(p.ExportWavPrepare(out + ".wav", mono, int32_t(bit), pos, {}, 0, {}), 1);
            codecfx::WavParts w;
            EXPECT_TRUE(codecfx::ReadWav(out + ".wav", w));
            return w.data;
        }},
    {"audio-CD track road without conversion",
        [](CExpDataProc& p, const ExportArea::structExpPos& pos, uint32_t bit, const std::string& out) {
            const WAVEFORMATEX mono = WFmtPcm(1, int(p.GetWaveFmt()->nSamplesPerSec), 16);
            EXPECT_EQ(p.ExpCddaWav(out + ".raw", int32_t(bit), pos, {}, 0, {}, 1, false, {}, mono), 1);
            return codecfx::ReadAll(out + ".raw");
        }},
    {"raw PCM of one channel",
        [](CExpDataProc& p, const ExportArea::structExpPos& pos, uint32_t bit, const std::string& out) {
            const WAVEFORMATEX mono = WFmtPcm(1, int(p.GetWaveFmt()->nSamplesPerSec), 16);
            EXPECT_EQ(p.ExportPcm(pos, {}, bit, mono, out + ".pcm"), 1);
            return codecfx::ReadAll(out + ".pcm");
        }},
};

TEST_F(ExpCutRead, EveryChannelAsRecordedWhereverAReadEndsInAFrameRecord)
{
    ExportArea::structExpPos pos;
    ExportArea::structExpEmpty empty;
    ASSERT_TRUE(wf->InitExpPos(0, -1, 0, &pos, &empty, nullptr, &err)) << err.GetText();
    for (const CutRow& row : kCutRows)
        for (int c = 0; c < kChannels; ++c) {
            // Each export gets a fresh wrapper, as the cuts are used up by reading. It is declared
            // before the engine and so outlives it.
            CutReadFile cut(wf->hvk.GetFile(), Cuts());
            CExpDataProc p(&err, 0, &wf->book, &wf->ptc);
            wf->InitExpDataProc(&p);
            // Set after the hand-over from the work file, so that the wrapper is the last source
            // given to the engine.
            p.SetSrcFile(&cut);
            const std::string out = (dir / (std::string("ch") + std::to_string(c))).string();
            // The channel is named by its bit: channels 0, 1 and 2 are asked for as 1, 2 and 4.
            const std::vector<uint8_t> got = row.run(p, pos, 1u << c, out);
            // Guards against a test that passes without testing: with 200 records, fewer than 100
            // cuts may be left. Some may remain, for instance where a read happened to end on the
            // cut itself.
            EXPECT_LT(cut.CutsLeft(), records.size() / 2) << row.name << ": the reads did not meet the records";
            ASSERT_EQ(got.size(), chnl[c].size()) << row.name << ", channel " << c << ": " << err.GetText();
            // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers.
            EXPECT_TRUE(got == chnl[c]) << row.name << ", channel " << c;
        }
}

} // namespace cutread
