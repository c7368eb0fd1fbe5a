/*
 * Runs CFileAnalyzProc over recordings built in memory by AnalyzFixture and checks its report,
 * verdict bits, messages and footer file. Analyser writes the bytes to a temporary folder, runs
 * the analysis on the calling thread and gathers everything into a RunOut. One table covers the
 * structural damage, a case per kind; the tests after it vary the block size, cut and corrupt
 * files, and check the control sums, key-frame statistics, footer copy, stopping and holding. Most
 * of them use blocks far smaller than a real run would, so that tags, texts and tables fall across
 * block edges.
 */
#include "AnalyzFixture.h"
#include "FileAnalyzProc.h"
#include "MessError.h"
#include "STLHelper.h"
#include "Tarnlib/Include/Files/TempDir.h"
#include "DiagTestText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>

namespace {

using namespace AnalyzBits;

void WriteAll(const std::string& path, const void* p, size_t n)
{
    // The stream closes on return, so the data is on disk before the analysis opens the file. With
    // n = 0 this creates an empty file or empties an existing one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(p), std::streamsize(n));
}

struct Message {
    uint32_t msg;
    intptr_t w, l;
    uint32_t runId;
};

struct RunOut {
    // A value that no run is expected to give: the tests see 1 for a finished run, 0 for a stopped
    // one and -1 for an error.
    int result = -2;
    uint32_t bits = 0;
    std::string log, foot;
    std::vector<Message> messages;
    std::string error;
};

struct RunOpts {
    uint32_t block = 1024;
    bool footer = false;
    uint32_t fpsPart = 30;
    // Called with every message as it is posted (on the worker's thread).
    std::function<void(CFileAnalyzProc&, const Message&)> onMessage;
};

RunOpts With(uint32_t block, bool footer = false, uint32_t fpsPart = 30)
{
    RunOpts o;
    o.block = block;
    o.footer = footer;
    o.fpsPart = fpsPart;
    return o;
}

// Keeps one folder for its lifetime, so the recording of one Run can be analysed again with other
// options through RunFile.
class Analyser {
public:
    RunOut Run(const std::vector<uint8_t>& bytes, const RunOpts& o = {})
    {
        WriteAll(Src(), bytes.data(), bytes.size());
        return RunFile(o);
    }
    RunOut RunFile(const RunOpts& o = {})
    {
        // Several tests run the same Analyser repeatedly; emptying the log first keeps an earlier
        // report out of this one.
        WriteAll(m_dir.Path("log.txt"), "", 0);
        AnalyzInputs in;
        in.strSrc = Src();
        in.strLog = m_dir.Path("log.txt");
        if (o.footer) {
            in.strFoot = m_dir.Path("foot.dat");
            // The analysis gets a work name beside the final one. The result is read under the
            // final name, and tests check that the work file is gone after both a finished and a
            // stopped run.
            in.strFootWork = m_dir.Path("foot.dat.new");
            WriteAll(in.strFootWork, "", 0);
        }
        in.nFpsPart = o.fpsPart;
        RunOut out;
        CMessError err;
        // The callback needs the analyser it is being passed to, which does not exist yet. It
        // reaches it through this pointer, set right after construction, so no message may be
        // posted before that.
        CFileAnalyzProc* self = nullptr;
        CFileAnalyzProc proc(
            in,
            [&](uint32_t m, intptr_t w, intptr_t l, uint32_t id) {
                out.messages.push_back({m, w, l, id});
                if (o.onMessage)
                    o.onMessage(*self, out.messages.back());
            },
            7, err, o.block);
        self = &proc;
        // Run works on this thread, so the callback needs no lock here and all messages are in by
        // the time it returns.
        out.result = proc.Run();
        out.bits = proc.GetResultBits();
        out.log = ReadAll(in.strLog);
        if (o.footer)
            out.foot = ReadAll(in.strFoot);
        out.error = err.GetText();
        return out;
    }
    std::string Src() const { return m_dir.Path("rec.hvk"); }
    const TempDir& Dir() const { return m_dir; }

private:
    TempDir m_dir;
};

constexpr uint32_t kAllPassed = kSyncPassed | kIntegPassed | kSumPassed;

// ---- the structural walk and its verdicts, one case per kind of damage

struct WalkCase {
    const char* name;
    // A function instead of ready bytes: the table is a global, and this way each recording is
    // built when its test runs and not during static initialization.
    std::function<std::vector<uint8_t>()> make;
    uint32_t bits;
    std::vector<std::string> lines;  // must appear in the report
    std::vector<std::string> absent; // must not
};

std::vector<uint8_t> Cut(std::vector<uint8_t> b, size_t n)
{
    b.resize(n);
    return b;
}

// Builds a complete recording around the given data chunk content. Damage made in body is
// therefore covered by the control sums that are written afterwards, and shows up as a structure
// or sync error with the sums still passing.
AnalyzFixture WithData(const std::function<void(AnalyzFixture&)>& body, int32_t major = 21)
{
    AnalyzFixture f(major);
    f.Format();
    f.BeginData();
    body(f);
    f.EndData();
    f.Tail();
    return f;
}

const WalkCase kWalkCases[] = {
    {"file shorter than its header", [] { return Cut(AnalyzFixture::Clean().b, 10); }, kIntegFailed | kSyncNa | kSumNa,
        {"File description length invalid (10 bytes).\r\n"}, {"All Done"}},
    {"clean current version", [] { return AnalyzFixture::Clean().b; }, kAllPassed,
        {"Check ctrl sum HEAD (real/save)", "Check ctrl sum DATA", "Check ctrl sum FOOT", " = OK\r\n",
            "meta started at 0x10 (id:0)", "\tcadr started at", " KEY ", "\taudi at ", "data at 0x",
            "Total audio 2.10 sec", "All Done\r\n"},
        {"ERROR", "WARNING"}},
    {"clean old version with the sums in the table", [] { return AnalyzFixture::Clean(20).b; }, kAllPassed,
        {"chnl started at 0x10 (id:0)\r\n\tCount of channels: 2", "\tBlockAlign: 2\r\n\tAvgBytesPerSec: 2000",
            "Check ctrl sum FOOT (real/save)", " = OK\r\n"},
        {"ERROR"}},
    {"old version without any sum in the table",
        [] {
            AnalyzFixture g(20);
            g.Format();
            g.BeginData();
            g.Audio(0.5);
            g.EndData();
            // The three flags choose the head, data and footer sums. With none stored there is
            // nothing to compare, so the verdict is n/a and not failed.
            g.Tail(false, false, false);
            return g.b;
        },
        kSyncPassed | kIntegPassed | kSumNa, {"Check ctrl sum HEAD (real/save): 0x", " / not found = ver n/a\r\n"},
        {"ERROR"}},
    {"old version with the head sum but no data sum",
        [] {
            AnalyzFixture g(20);
            g.Format();
            g.BeginData();
            g.Audio(0.5);
            g.EndData();
            // Once the table holds other sums, a missing data sum is an error, in contrast to the
            // case above where all are missing.
            g.Tail(true, false, true);
            return g.b;
        },
        kSyncPassed | kIntegPassed | kSumFailed, {"Check ctrl sum DATA (real/save): 0x", " / not found = ERROR"}, {}},
    {"table entry with a wrong offset",
        [] {
            AnalyzFixture f = AnalyzFixture::Clean();
            std::vector<uint8_t>& b = f.b;
            // The first entry (the metadata chunk) points one byte off.
            int64_t off = 0;
            // A table entry takes 24 bytes, with the chunk's offset 8 bytes in and its size 16
            // bytes in. memcpy is used because the fields need not be aligned within the byte
            // vector.
            std::memcpy(&off, b.data() + f.headOffset + 8, 8);
            ++off;
            std::memcpy(b.data() + f.headOffset + 8, &off, 8);
            // Brings the stored sums in line with the changed table; otherwise the sum verdict
            // would fail as well and hide which check found the damage.
            f.Sums();
            return b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"meta at 0x", " of:ERROR"}, {"sz:ERROR"}},
    {"table entry with a wrong size",
        [] {
            AnalyzFixture f = AnalyzFixture::Clean();
            int64_t size = 0;
            // 24 skips the first entry and 16 leads to the size field of the second, the data
            // chunk. Its offset stays right, so the report must show sz:ERROR but no of:ERROR.
            std::memcpy(&size, f.b.data() + f.headOffset + 24 + 16, 8);
            size += 2;
            std::memcpy(f.b.data() + f.headOffset + 24 + 16, &size, 8);
            f.Sums();
            return f.b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"data at 0x", " sz:ERROR"}, {"of:ERROR"}},
    {"table terminator that does not end the file",
        [] {
            AnalyzFixture f = AnalyzFixture::Clean();
            // Counted from the end: the last 12 bytes follow the terminator, which itself takes
            // 20. In a file of 100 bytes it starts at 68 and its size field covers bytes 80 to 87.
            const size_t term = f.b.size() - 12 - 20;
            int64_t size = 0;
            std::memcpy(&size, f.b.data() + term + 12, 8);
            --size;
            std::memcpy(f.b.data() + term + 12, &size, 8);
            f.Sums();
            return f.b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {" end:ERROR\r\n", "head:ERROR\r\n"}, {}},
    {"frame met while the information chunk is open",
        [] {
            AnalyzFixture f(21);
            f.Format();
            f.BeginData();
            f.Audio(0.1);
            f.EndData();
            f.Begin("info");
            f.Text("<R/>"); // the frame's audio stays whole blocks
            f.Frame(0, true);
            f.Tail();
            return f.b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"\tinfo ERROR\r\n\t---------------\r\n"}, {}},
    {"data ends while a frame is open",
        [] {
            return WithData([](AnalyzFixture& f) {
                f.Audio(0.1);
                // The last argument leaves out the frame's end tag, so the end of the data chunk
                // arrives while the frame is still open.
                f.Frame(0, true, 0, 16, false);
            }).b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"\tERROR\r\n\tdata ended at 0x"}, {}},
    {"audio before a frame that is no whole number of blocks",
        [] {
            return WithData([](AnalyzFixture& f) {
                // 6 bytes are one and a half blocks of this two-channel format. That breaks the
                // sync verdict alone, as the chunks themselves are in order.
                f.AudioBytes(6);
                f.Frame(0, true);
                f.Audio(0.1);
            }).b;
        },
        kSyncFailed | kIntegPassed | kSumPassed, {"=0.002s) atom:ERROR\r\n"}, {}},
    {"frame with a time offset after its audio",
        [] {
            return WithData([](AnalyzFixture& f) {
                f.Audio(0.1);
                // The offset is in milliseconds: 0.100 s of audio plus 40 gives the 0.140 s in the
                // report. A frame placed after its audio fails the sync check.
                f.Frame(0, true, 40);
                f.Audio(0.1);
            }).b;
        },
        kSyncFailed | kIntegPassed | kSumPassed, {"pos:0.100+0.040=0.140s) CadrOffset-plus:ERROR"}, {}},
    {"frame with a time offset of a few blocks before its audio",
        [] {
            return WithData([](AnalyzFixture& f) {
                f.Audio(0.1);
                // The same distance in the other direction is tolerated: it leaves a warning in
                // the report and all verdicts passed.
                f.Frame(0, true, -40);
                f.Audio(0.1);
            }).b;
        },
        kAllPassed, {" CadrOffset-atom:WARNING"}, {"ERROR"}},
    {"more channel stops than starts",
        [] {
            return WithData([](AnalyzFixture& f) {
                f.Audio(0.1);
                // Three stops without a single start.
                f.Ptch(false);
                f.Ptch(false);
                f.Ptch(false);
                f.Audio(0.1);
            }).b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"\tptch end at 0x", " stp:ERROR\r\n"}, {}},
    {"frame whose lead is too long to be a description",
        [] {
            return WithData([](AnalyzFixture& f) {
                f.Audio(0.1);
                // The frame is written by hand because its two counts must disagree with its
                // content: 30 and 20000 are announced, but 10 bytes follow before the end tag. The
                // report then falls back to id 255 and number 0.
                f.Text("cadr#bgn");
                f.U32(30);
                f.U32(20000);
                f.AudioBytes(10);
                f.Text("cadr#end");
            }).b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"(id:255) numb:0", " len:ERROR"}, {}},
    {"metadata with a negative channel mask",
        [] {
            AnalyzFixture f(21);
            f.Format("<Root><META><AUDIO USECHNL=\"-1\"></AUDIO></META></Root>");
            f.BeginData();
            f.AudioBytes(8);
            f.EndData();
            f.Tail();
            return f.b;
        },
        kSyncPassed | kIntegFailed | kSumPassed, {"\tChannel mask: -1 ERROR"}, {}},
};

class WalkCases : public testing::TestWithParam<WalkCase> { };

// Even a damaged recording is a finished run with result 1; what is wrong with it is told by the
// bits. The end message must repeat both, the result in w and the bits in l.
TEST_P(WalkCases, ReportAndVerdicts)
{
    const WalkCase& c = GetParam();
    Analyser a;
    const RunOut out = a.Run(c.make());
    EXPECT_EQ(out.result, 1) << out.error;
    EXPECT_EQ(out.bits, c.bits) << out.log;
    for (const auto& line : c.lines)
        EXPECT_NE(out.log.find(line), std::string::npos) << "missing: " << line << "\n" << out.log;
    for (const auto& line : c.absent)
        EXPECT_EQ(out.log.find(line), std::string::npos) << "present: " << line << "\n" << out.log;
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages.back().msg, WMUSER_AnalyzEnd);
    EXPECT_EQ(out.messages.back().w, 1);
    EXPECT_EQ(uint32_t(out.messages.back().l), c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    FileAnalyzProc, WalkCases, testing::ValuesIn(kWalkCases), [](const testing::TestParamInfo<WalkCase>& i) {
        // Test names may hold only letters, digits and underscores, so other characters are
        // replaced. Two cases must still differ afterwards. The cast is needed because isalnum is
        // undefined for negative char values.
        std::string n;
        for (const char* p = i.param.name; *p; ++p)
            n += std::isalnum(uint8_t(*p)) ? *p : '_';
        return n;
    });

// ---- block edges: every tag handled once, whatever the block size

// The report without its closing time and without the dumps of captured bytes (a capture keeps
// only what lies in the block of its end).
std::string Comparable(const std::string& log)
{
    std::istringstream in(log);
    std::string out, line;
    while (std::getline(in, line)) {
        // A dump line is recognised by four characters and a colon after its tabs, the first and
        // fourth being hex digits, as in "\t0010: ...". There at is 1 and the colon is at index 5.
        // The length test comes first and keeps the indexes inside the line.
        const size_t at = line.find_first_not_of('\t');
        const bool dump = at != std::string::npos && line.size() > at + 5 && line[at + 4] == ':'
            && std::isxdigit(uint8_t(line[at])) && std::isxdigit(uint8_t(line[at + 3]));
        if (!dump && line.find(" All Done") == std::string::npos)
            out += line + "\n";
    }
    return out;
}

TEST(FileAnalyzProc, TheReportIsTheSameForEveryBlockSize)
{
    // Frames of 53 bytes and a long metadata text fall across the edges of the small blocks at
    // every possible place; a tag handled twice or missed changes the report.
    AnalyzFixture f(21);
    f.Begin("rinf");
    // Pushes the metadata back by more than 600 bytes, so that it starts inside the first small
    // block and runs over its end.
    f.AudioBytes(600);
    f.End();
    f.Format("<Root><META><AUDIO USECHNL=\"3\"><FMTNAME><![CDATA[PCM]]></FMTNAME><FMTDATA><![CDATA["
             "01000100E8030000D007000002001000]]></FMTDATA>"
        + std::string(1500, ' ') + "</AUDIO></META></Root>");
    f.BeginData();
    for (int i = 0; i < 200; ++i) {
        f.Frame(uint8_t(i % 2), i % 7 == 0);
        // The lengths cycle through 13 to 17 ms, 15 ms on average, so 200 pieces add up to the
        // 3.00 s expected below. The changing distance also moves each tag to a different place
        // relative to the block edges.
        f.Audio(0.013 + 0.001 * (i % 5));
        if (i % 9 == 0)
            f.Marker();
    }
    f.EndData();
    f.Tail();
    Analyser a;
    // The reference report, made with the analyser's own block size. It is checked by itself
    // first, since comparing reports with each other would not reveal an error common to all.
    const RunOut whole = a.Run(f.b, With(CFileAnalyzProc::kBlockSize));
    ASSERT_EQ(whole.bits, kAllPassed) << whole.log;
    EXPECT_EQ(Count(whole.log, "cadr started at"), 200u);
    EXPECT_NE(whole.log.find("Total audio 3.00 sec"), std::string::npos) << whole.log;
    // The metadata lies across the end of blocks of 1100 bytes: read again from a later block.
    for (uint32_t block : {1100u, 1500u, 2049u, 4096u, 8191u}) {
        // Reads the file that Run has already written, so the block size is the only thing that
        // differs.
        const RunOut small = a.RunFile(With(block));
        EXPECT_EQ(small.bits, kAllPassed) << "block " << block << "\n" << small.log;
        EXPECT_EQ(Comparable(small.log), Comparable(whole.log)) << "block " << block;
    }
}

TEST(FileAnalyzProc, AFrameWhoseDescriptionStraddlesABlockEdgeIsReportedOnceWithItsFlags)
{
    AnalyzFixture f(21);
    f.Format();
    f.BeginData();
    // Places the key flag of the second frame just behind the first 1 KiB block.
    const size_t lead = 1024 - (f.b.size() + 20) - 53 - 40;
    // Rounded down to a multiple of 4, because audio that is no whole number of blocks would fail
    // the sync verdict.
    f.AudioBytes(lead / 4 * 4);
    f.Frame(0, false);
    f.AudioBytes(40);
    f.Frame(0, true);
    f.Audio(0.05);
    f.EndData();
    f.Tail();
    Analyser a;
    const RunOut out = a.Run(f.b, With(1024));
    EXPECT_EQ(out.bits, kAllPassed) << out.log;
    // Handling the straddling frame in both blocks would give 3 here; losing its flags at the edge
    // would leave no KEY line.
    EXPECT_EQ(Count(out.log, "cadr started at"), 2u);
    EXPECT_EQ(Count(out.log, " KEY "), 1u);
    EXPECT_EQ(Count(out.log, "numb:1 "), 1u);
}

// ---- damaged files: always a complete report, never a crash

TEST(FileAnalyzProc, TruncatedAndCorruptedRecordingsGiveACompleteReport)
{
    const std::vector<uint8_t> clean = AnalyzFixture::Clean().b;
    Analyser a;
    std::vector<std::vector<uint8_t>> damaged;
    // Cuts at 0, 331, 662 and so on, starting with the empty file.
    for (size_t n = 0; n < clean.size(); n += 331)
        damaged.push_back(Cut(clean, n));
    const size_t truncated = damaged.size();
    // A fixed seed gives the same damage in every run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition. The remainder picks the position and the top byte the new
    // value.
    uint32_t seed = 1;
    for (int i = 0; i < 12; ++i) {
        std::vector<uint8_t> b = clean;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1664525u + 1013904223u;
            b[seed % b.size()] = uint8_t(seed >> 24);
        }
        damaged.push_back(b);
    }
    // Lengths and counts at their limits.
    std::vector<uint8_t> huge = clean;
    const uint32_t big = 0xFFFFFFF0u;
    // Overwrites one of the two counts behind each frame's opening tag, chosen by the parity of
    // the tag's offset: a tag at 100 gets the value at 108, one at 101 gets it at 113. The loop
    // bound keeps the write at up to 16 bytes inside the vector.
    for (size_t at = 0; at + 16 <= huge.size(); ++at)
        if (std::memcmp(huge.data() + at, "cadr#bgn", 8) == 0)
            std::memcpy(huge.data() + at + 8 + 4 * (at % 2), &big, 4);
    damaged.push_back(huge);
    huge = WithData([](AnalyzFixture& f) {
        f.Ptch(true);
        f.Audio(0.1);
        f.Ptch(false);
    }).b;
    // The five characters match opening and closing tags alike, so the field behind each of them
    // is set to the limit.
    for (size_t at = 0; at + 12 <= huge.size(); ++at)
        if (std::memcmp(huge.data() + at, "ptch#", 5) == 0)
            std::memcpy(huge.data() + at + 8, &big, 4);
    damaged.push_back(huge);
    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::vector<uint8_t>& b = damaged[i];
        // Small blocks together with a footer file, so the copying of the header and footer parts
        // meets the damage too.
        const RunOut out = a.Run(b, With(256, true));
        ASSERT_EQ(out.result, 1) << b.size() << ": " << out.error;
        // Of all these files only the empty one is below 16 bytes; it has no complete header, and
        // its report ends without the closing line.
        if (b.size() >= 16) {
            EXPECT_NE(out.log.find(" All Done\r\n"), std::string::npos) << b.size();
        }
        // A cut file has lost its end, so its structure must fail. The files after it are exempt,
        // since a changed byte may lie in plain audio and leave the structure intact.
        if (i < truncated) {
            EXPECT_NE(out.bits & kIntegFailed, 0u) << b.size() << "\n" << out.log;
        }
    }
}

// ---- control sums against the recording's own parts

TEST(FileAnalyzProc, AChangedDataSumOrAudioByteFailsOnlyTheDataSum)
{
    const AnalyzFixture f = AnalyzFixture::Clean();
    std::vector<uint8_t> storedSum = f.b;
    // The stored data sum is the 4 bytes before the last 4, which hold the footer's sum. Changing
    // one bit of it leaves the audio itself untouched.
    storedSum[storedSum.size() - 8] ^= 0x10;
    // The footer's sum covers the stored data sum: redone, as a writer would.
    const size_t footStart = f.DataEnd();
    // The range runs from the end of the data to just before the footer's own sum. Without this
    // step two sums would be wrong and the count of one ERROR line below would not hold.
    const uint32_t foot = CalcChecksum(storedSum.data() + footStart, uint32_t(storedSum.size() - 4 - footStart), 0);
    std::memcpy(storedSum.data() + storedSum.size() - 4, &foot, 4);
    std::vector<uint8_t> audioByte = f.b;
    audioByte[f.DataBgn() + 200] ^= 0x40;
    for (const auto& b : {storedSum, audioByte}) {
        Analyser a;
        const RunOut out = a.Run(b);
        EXPECT_EQ(out.bits, kSyncPassed | kIntegPassed | kSumFailed) << out.log;
        EXPECT_EQ(Count(out.log, " = ERROR\r\n"), 1u) << out.log;
        const size_t dataLine = out.log.find("Check ctrl sum DATA (real/save): 0x");
        ASSERT_NE(dataLine, std::string::npos);
        // Looks at the DATA line alone, cut at its line end, so that an error in another sum's
        // line cannot pass for this one.
        EXPECT_NE(
            out.log.substr(dataLine, out.log.find('\n', dataLine) - dataLine).find(" = ERROR"), std::string::npos);
    }
}

TEST(FileAnalyzProc, AnOldTableLongerThanABlockIsSummedAcrossBlocks)
{
    AnalyzFixture g(20);
    g.Format();
    g.BeginData();
    g.Audio(0.2);
    g.EndData();
    g.Tail(true, true, true, 300); // 3.6 KB of items
    Analyser a;
    // The table is longer than the first two block sizes and must be summed piece by piece; with
    // the last one it fits into a single block. All three have to reach the same sums.
    for (uint32_t block : {256u, 1024u, 100000u}) {
        const RunOut out = a.Run(g.b, With(block));
        EXPECT_EQ(out.bits, kAllPassed) << block << "\n" << out.log;
    }
}

// ---- key-frame statistics

TEST(FileAnalyzProc, KeyFrameStatisticsOfIntervals)
{
    // 95.4 s of mono audio at 10 samples a second with a frame each second from 0 to 95 and a
    // key frame every 5 s from second 9 on (the third interval).
    AnalyzFixture f(21);
    f.rate = 10;
    f.mask = 1;
    f.Format();
    f.BeginData();
    for (int t = 0; t <= 95; ++t) {
        // Key frames fall on seconds 9, 14, 19 and so on up to 94, which makes 18, the count
        // expected in the single interval at the end.
        f.Frame(0, t >= 9 && (t - 9) % 5 == 0);
        f.Audio(t < 95 ? 1.0 : 0.4);
    }
    f.EndData();
    f.Tail();
    Analyser a;
    const RunOut out = a.Run(f.b);
    ASSERT_EQ(out.bits, kAllPassed) << out.log;
    // 95 s in 30 parts gives intervals of 4 s. A frame on an edge counts for the interval it
    // closes: the first holds frames 0 to 4, so 5 / 4 = 1.25 is printed as 1.2, and the next holds
    // 5 to 8, so 1.0. The key frame at 9 has none before it and shows 0.0; the one at 14 shows a
    // distance of 5 s and 5 frames. Second 24 likewise counts for the interval before, leaving 24
    // to 28 without a key frame.
    const std::string expected[] = {
        "interval (sec) |fps |Fkey*|Tkey*|Bkey*| next video stream...\r\n     0 -     4   1.2     0   0.0   0.0\r\n"
        "     4 -     8   1.0     0   0.0   0.0\r\n     8 -    12   1.0     1   0.0   0.0\r\n"
        "    12 -    16   1.0     1   5.0   5.0\r\n",
        "    24 -    28   1.0     0   0.0   0.0\r\n",
        "    92 -    95   1.0     1   5.0   5.0\r\n--------------   1.0------   5.0   5.0\r\n\r\n"
        "Fkey - count of key frames\r\nTkey - time interval between key frames (sec)\r\n"
        "Bkey - count of frames between key frames\r\n",
        "Total audio 95.40 sec\r\n",
    };
    for (const auto& e : expected)
        EXPECT_NE(out.log.find(e), std::string::npos) << e << "\n" << out.log;
    // The fraction of a second left after 95 must not open an interval of its own.
    EXPECT_EQ(out.log.find("    95 -"), std::string::npos);
    // A division of 0 counts as 1: one interval over the whole recording.
    const RunOut one = a.RunFile(With(1024, false, 0));
    EXPECT_NE(one.log.find("\r\n     0 -    95   1.0    18   5.0   5.0\r\n"), std::string::npos) << one.log;
}

TEST(FileAnalyzProc, NoStatisticsWithoutFrames)
{
    Analyser a;
    // Audio without a single frame leaves nothing to count, so the whole table is left out,
    // heading included.
    const RunOut out = a.Run(WithData([](AnalyzFixture& f) { f.Audio(0.5); }).b);
    EXPECT_EQ(out.bits, kAllPassed);
    EXPECT_EQ(out.log.find("interval (sec)"), std::string::npos);
}

// ---- footer copy and footer stream

TEST(FileAnalyzProc, TheFooterFileHoldsTheHeaderPartTheFooterPartAndTheStream)
{
    const AnalyzFixture f = AnalyzFixture::Clean();
    Analyser a;
    const std::string stream = "stamp-and-body";
    // On this platform the stream is an ordinary file beside the recording, with the colon as part
    // of its name.
    WriteAll(a.Src() + ":footer", stream.data(), stream.size());
    const RunOut out = a.Run(f.b, With(256, true));
    ASSERT_EQ(out.bits, kAllPassed);
    const std::string bytes(f.b.begin(), f.b.end());
    const size_t footOff = f.DataEnd();
    // The audio between DataBgn and DataEnd is not copied. The file is compared as a whole, so the
    // rulers, the order of the parts and the hex offsets are all fixed by this text.
    const std::string expected = "File: " + a.Src() + "\r\n" + std::string(60, '=') + "\r\n"
        + FormatStr("header: offset = 0x0, size = 0x%zX\r\n", f.DataBgn()) + std::string(60, '=') + "\r\n"
        + bytes.substr(0, f.DataBgn()) + "\r\n" + std::string(60, '=') + "\r\n"
        + FormatStr("footer: offset = 0x%zX, size = 0x%zX\r\n", footOff, f.b.size() - footOff) + std::string(60, '=')
        + "\r\n" + bytes.substr(footOff) + "\r\n" + std::string(60, '=') + "\r\n" + "Stream2: \r\n" + stream + "\r\n"
        + std::string(60, '=') + "\r\n";
    EXPECT_EQ(out.foot, expected);
    EXPECT_NE(out.log.find("Stream2: yes\r\nLength: 14 bytes\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(a.Dir().Path("foot.dat.new")));
}

TEST(FileAnalyzProc, WithoutDataOrStreamTheFooterFileSaysSo)
{
    AnalyzFixture f(21);
    f.Format();
    // The data chunk is skipped altogether, so neither its begin nor its end can be found.
    f.Tail();
    Analyser a;
    const RunOut out = a.Run(f.b, With(1024, true));
    EXPECT_NE(out.foot.find("Begin data not found!\r\n\r\n"), std::string::npos) << out.foot;
    EXPECT_NE(out.foot.find("End data not found!\r\n\r\n"), std::string::npos);
    EXPECT_EQ(out.foot.find("Stream2"), std::string::npos);
    // 2 is the system's error number for a file that does not exist.
    EXPECT_NE(out.log.find("Stream2: no [err: 2]\r\n"), std::string::npos) << out.log;
}

// ---- stop and hold

TEST(FileAnalyzProc, AStopEndsTheRunWithinOneBlock)
{
    const AnalyzFixture f = AnalyzFixture::Clean();
    Analyser a;
    intptr_t stoppedAt = -1;
    RunOpts o;
    o.block = 256;
    o.footer = true;
    o.onMessage = [&](CFileAnalyzProc& p, const Message& m) {
        // Stops from inside the worker's own callback at the third progress message, which makes
        // the moment exact and independent of timing. stoppedAt keeps it to a single call.
        if (m.msg == WMUSER_AnalyzProgress && m.w == 3 && stoppedAt < 0) {
            stoppedAt = m.w;
            p.Stop();
        }
    };
    const RunOut out = a.Run(f.b, o);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.bits, 0u);
    EXPECT_EQ(out.log.substr(out.log.size() - 15), "User aborted!\r\n");
    int progressAfter = 0;
    bool seen = false;
    for (const auto& m : out.messages) {
        seen = seen || (m.msg == WMUSER_AnalyzProgress && m.w == 3);
        if (seen && m.msg == WMUSER_AnalyzProgress)
            ++progressAfter;
    }
    // The count includes the third message itself, so 1 means that no further block was begun
    // after the stop.
    EXPECT_EQ(progressAfter, 1);
    EXPECT_EQ(out.messages.back().msg, WMUSER_AnalyzEnd);
    EXPECT_EQ(out.messages.back().w, 0);
    // A stopped run leaves no footer file behind.
    EXPECT_FALSE(std::filesystem::exists(a.Dir().Path("foot.dat")));
    EXPECT_FALSE(std::filesystem::exists(a.Dir().Path("foot.dat.new")));
}

TEST(FileAnalyzProc, MessagesCarryTheRunIdAndTheRange)
{
    const AnalyzFixture f = AnalyzFixture::Clean();
    Analyser a;
    const RunOut out = a.Run(f.b, With(1024));
    ASSERT_GE(out.messages.size(), 3u);
    EXPECT_EQ(out.messages.front().msg, WMUSER_AnalyzRange);
    EXPECT_EQ(out.messages.front().l, intptr_t(f.b.size() / 1014 + 1));
    EXPECT_EQ(out.messages[1].msg, WMUSER_AnalyzProgress);
    EXPECT_EQ(out.messages[1].w, 1);
    for (const auto& m : out.messages)
        EXPECT_EQ(m.runId, 7u);
}

TEST(FileAnalyzProc, AHeldWorkerWaitsAtItsFirstStopTest)
{
    const AnalyzFixture f = AnalyzFixture::Clean();
    Analyser a;
    WriteAll(a.Src(), f.b.data(), f.b.size());
    AnalyzInputs in;
    in.strSrc = a.Src();
    for (bool stop : {true, false}) {
        // Declared before proc, so they are destroyed after it and the callback cannot meet a dead
        // lock or vector.
        std::mutex lock;
        std::condition_variable cond;
        std::vector<uint32_t> seen;
        CMessError err;
        CFileAnalyzProc proc(
            in,
            [&](uint32_t m, intptr_t, intptr_t, uint32_t) {
                std::lock_guard<std::mutex> g(lock);
                seen.push_back(m);
                cond.notify_all();
            },
            3, err, 256);
        // The hold has to be set before Start; otherwise the worker could run past its first stop
        // test before it takes effect.
        proc.Hold(true);
        proc.Start();
        {
            std::unique_lock<std::mutex> g(lock);
            // The range message and the first progress message come before the stop test, so with
            // two messages seen the worker is in its first block.
            ASSERT_TRUE(cond.wait_for(g, std::chrono::seconds(20), [&] { return seen.size() >= 2; }));
        }
        // Held in the first block: a stop ends the run there; a release lets it finish.
        if (stop)
            proc.Stop();
        proc.Hold(false);
        // From here on the worker has ended, so its result and the list of messages can be read
        // without the lock.
        proc.Join();
        EXPECT_EQ(proc.GetResult(), stop ? 0 : 1);
        if (stop) {
            EXPECT_EQ(seen, (std::vector<uint32_t> {WMUSER_AnalyzRange, WMUSER_AnalyzProgress, WMUSER_AnalyzEnd}));
        } else {
            EXPECT_GT(seen.size(), 10u);
        }
    }
}

TEST(FileAnalyzProc, AMissingSourceIsAnError)
{
    Analyser a;
    // RunFile is called without a Run before it, so the folder holds no recording.
    const RunOut out = a.RunFile();
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(out.bits, 0u);
    EXPECT_FALSE(out.error.empty());
}

} // namespace
