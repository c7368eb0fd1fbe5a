// The analyser against the project's own writer: its recordings pass, and a changed stored data
// sum or audio byte fails only the data sum.
#include "CryptData.h"
#include "FileAnalyzProc.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkTabl.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "Tarnlib/Include/Files/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace AnalyzBits;

// A file that cannot be opened gives an empty vector, because the stream iterator is at its end
// from the start.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Replaces the whole file. The temporary stream is destroyed at the end of the statement, which
// closes the file, so the bytes are there before the next analysis opens it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Two channels of 16-bit PCM at 8 kHz with a key frame every half second.
bool WriteRecording(const std::string& path, uint32_t version, std::string* error)
{
    CHvkMeta meta;
    meta.Reset();
    // The 18 format bytes describe one channel: 8000 samples a second of 2 bytes each give 16000
    // bytes a second, with a block of 2 bytes and 16 bits. The two channels come from the mask,
    // where 3 has two bits set. The last two bytes stay zero.
    std::vector<uint8_t> w(18, 0);
    HvkLe::PutU16(w.data(), 1);
    HvkLe::PutU16(w.data() + 2, 1);
    HvkLe::PutU32(w.data() + 4, 8000);
    HvkLe::PutU32(w.data() + 8, 16000);
    HvkLe::PutU16(w.data() + 12, 2);
    HvkLe::PutU16(w.data() + 14, 16);
    meta.m_audio.wfmt = w;
    meta.m_audio.strFmtName = "PCM";
    meta.m_audio.dwChnlMask = 3;
    meta.m_audio.FixChannels();
    CHvkDock dock;
    dock.Reset();
    CHvkBase base;
    COneErrInfo err;
    if (!base.WriteFile(path, version, meta, dock, nullptr, &err)) {
        *error = err.GetText();
        return false;
    }
    // Each round adds a key frame of 53 bytes (8 + 21 + 16 + 8, the value in the first byte of
    // rec) and 16000 bytes of audio. Four rounds make 4 * 16053 = 64212 bytes and two seconds, the
    // "2.00 sec" that the test looks for in the log.
    std::vector<uint8_t> data;
    for (int i = 0; i < 4; ++i) {
        const char* bgn = "cadr#bgn";
        data.insert(data.end(), bgn, bgn + 8);
        const uint8_t rec[] = {53, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 0, 16, 0, 0, 0};
        data.insert(data.end(), rec, rec + sizeof rec);
        data.insert(data.end(), 16, 0x02);
        const char* end = "cadr#end";
        data.insert(data.end(), end, end + 8);
        data.insert(data.end(), 16000 * 2 / 2, 0x01); // half a second of both channels
    }
    // A position table (it carries the sums before version 21), but no notes or bookmarks: the
    // tail starts with the history, not with "info" or "mark".
    structHvkTabl t;
    t.nAudioLen = data.size();
    t.nPosStep = 1;
    t.items.push_back({0, 0});
    // Half of 64212 is 32106, exactly where the third key frame starts, so the entry for 1000
    // points at a frame and not into the audio.
    t.items.push_back({1000, int64_t(data.size() / 2)});
    CHvkTabl tabl;
    tabl.Set(t);
    base.SetTabl(tabl);
    if (!base.AppendAudio(data.data(), data.size(), &err)) {
        *error = err.GetText();
        return false;
    }
    base.Close();
    return true;
}

struct Out {
    int result;
    uint32_t bits;
    std::string log;
};

// Runs one analysis and gathers its outcome. The log is emptied first, so the text belongs to this
// run alone although the test calls this several times with the same directory.
Out Analyse(const TempDir& dir, const std::string& src)
{
    const std::string log = dir.Path("log.txt");
    std::ofstream(log, std::ios::trunc).close();
    AnalyzInputs in;
    in.strSrc = src;
    in.strLog = log;
    CMessError err;
    CFileAnalyzProc proc(in, nullptr, 1, err, 4096);
    Out o;
    o.result = proc.Run();
    o.bits = proc.GetResultBits();
    std::ifstream f(log, std::ios::binary);
    o.log.assign((std::istreambuf_iterator<char>(f)), {});
    return o;
}

// Gives the offset of the first 8-byte tag at or after from, or npos. The bound keeps the
// comparison inside the buffer, also when it is shorter than a tag.
size_t Find(const std::vector<uint8_t>& b, const char* tag, size_t from = 0)
{
    for (size_t at = from; at + 8 <= b.size(); ++at)
        if (std::memcmp(b.data() + at, tag, 8) == 0)
            return at;
    return std::string::npos;
}

class WriterVersions : public testing::TestWithParam<uint32_t> { };

TEST_P(WriterVersions, TheWritersRecordingPassesAndADamagedDataPartFailsOnlyItsSum)
{
    TempDir dir;
    const std::string src = dir.Path("rec.hvk");
    std::string error;
    ASSERT_TRUE(WriteRecording(src, GetParam(), &error)) << error;
    const Out clean = Analyse(dir, src);
    ASSERT_EQ(clean.result, 1);
    EXPECT_EQ(clean.bits, kSyncPassed | kIntegPassed | kSumPassed) << clean.log;
    EXPECT_NE(clean.log.find("Total audio 2.00 sec"), std::string::npos) << clean.log;

    const std::vector<uint8_t> bytes = ReadBytes(src);
    std::vector<std::vector<uint8_t>> damaged;
    std::vector<uint8_t> audio = bytes;
    // Offset 100 lies beyond the 53-byte key frame that opens the data, so an audio byte changes
    // and the frame stays whole. That is why the sync result is still expected to pass.
    audio[Find(bytes, "data#bgn") + 12 + 100] ^= 0x40;
    damaged.push_back(audio);
    if (GetParam() >= 2100) {
        // The stored data sum changed, and the footer's sum that covers it redone.
        std::vector<uint8_t> sum = bytes;
        // The last four bytes hold the footer's sum and the four before them the data sum, so this
        // flips a bit in the first byte of the latter.
        sum[sum.size() - 8] ^= 0x01;
        const size_t foot = Find(sum, "data#end") + 8;
        // The footer's sum runs from just after "data#end" up to its own four bytes. Without
        // redoing it the footer check would fail too, and the test could not show that the data
        // sum alone is reported.
        const uint32_t footSum = CalcChecksum(sum.data() + foot, uint32_t(sum.size() - 4 - foot), 0);
        std::memcpy(sum.data() + sum.size() - 4, &footSum, 4);
        damaged.push_back(sum);
    }
    for (const auto& b : damaged) {
        WriteBytes(src, b);
        const Out out = Analyse(dir, src);
        EXPECT_EQ(out.bits, kSyncPassed | kIntegPassed | kSumFailed) << out.log;
        const size_t data = out.log.find("Check ctrl sum DATA");
        ASSERT_NE(data, std::string::npos) << out.log;
        EXPECT_NE(out.log.find(" = ERROR", data), std::string::npos);
        // When the log has no FOOT line, find gives npos, the largest value: this comparison then
        // holds, and the search from npos two lines below finds nothing. The same checks therefore
        // serve both versions.
        EXPECT_LT(out.log.find(" = ERROR", data), out.log.find("Check ctrl sum FOOT"));
        EXPECT_EQ(out.log.find(" = ERROR"), out.log.find(" = ERROR", data)) << out.log;
        EXPECT_EQ(out.log.find(" = ERROR", out.log.find("Check ctrl sum FOOT")), std::string::npos) << out.log;
    }
}

// Version 2100 runs both kinds of damage; 2000 is below the limit in the test and runs only the
// changed audio byte.
INSTANTIATE_TEST_SUITE_P(FileAnalyzProc, WriterVersions, testing::Values(2100u, 2000u));

// The demonstration recordings the build makes with the project's sample maker.
TEST(FileAnalyzProc, TheSampleRecordingsPass)
{
    TempDir dir;
    int found = 0;
    for (const char* name : {"court-sample.hvk", "court-sample-video.hvk"}) {
        const std::string path = std::string(HVK_TEST_BINARY_DIR) + "/sample/" + name;
        // A sample that was not built is passed over, and the test is skipped only when neither is
        // there.
        if (!std::filesystem::exists(path))
            continue;
        ++found;
        const Out out = Analyse(dir, path);
        EXPECT_EQ(out.result, 1) << name;
        EXPECT_EQ(out.bits, kSyncPassed | kIntegPassed | kSumPassed) << name << "\n" << out.log.substr(0, 4000);
        EXPECT_NE(out.log.find(" All Done\r\n"), std::string::npos);
    }
    if (found == 0)
        GTEST_SKIP() << "no sample recording built";
}

} // namespace
