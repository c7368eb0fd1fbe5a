// The recording-file analyser on long generated recordings (4 video streams at 25 fps, two
// channels of 8 kHz 16-bit PCM), page-cached, against grep -c -a -F of the 18 identifiers and
// cksum over the same file: the walk, the control-sum pass and the whole run, in MB/s of CPU
// time, and how soon a stop is honoured.
//
// Usage: AnalyzerBench [--hours H] [--picture BYTES] [--keep] [--rows] [FOLDER]
// The recording is written into FOLDER (default: the temporary folder) and removed at the end
// unless --keep is given.
#include "CpuTime.h"
#include "CryptData.h"
#include "FileAnalyzProc.h"
#include "MessError.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 8000, kChannels = 2, kStreams = 4, kFps = 25;

// Writes the recording, keeping the three control sums as it goes.
class Generator {
public:
    // The generator owns the file until its destructor closes it. Ok() has to be checked before
    // Write(), because Put() uses the handle without testing it.
    explicit Generator(const std::string& path) : m_f(std::fopen(path.c_str(), "wb")) { }
    ~Generator()
    {
        if (m_f)
            std::fclose(m_f);
    }
    bool Ok() const { return m_f != nullptr; }

    void Write(double hours, size_t picture)
    {
        // The fixed header takes 8 + 4 + 4 = 16 bytes, which is why the table below gives 16 as
        // the offset of the meta chunk.
        Put("HVKFILE\x1a", 8);
        I32(21);
        I32(0);
        const std::string meta = "<Root><META><AUDIO USECHNL=\"3\"><FMTNAME><![CDATA[PCM]]></FMTNAME><FMTDATA><![CDATA["
                                 "0100010040"
                                 "1F0000803E0000020010000000]]></FMTDATA></AUDIO></META></Root>";
        Chunk("meta", meta);
        // From here on bytes count towards the second sum. The part's start moves along with the
        // index, as Put() hands the checksum offsets relative to that start.
        m_part = 1;
        m_partStart = m_pos;
        m_dataStart = m_pos;
        Put("data#bgn", 8);
        I32(0);
        // One tick of sound: 8000 / 25 = 320 samples of 2 bytes in 2 channels, so 1280 bytes.
        std::vector<uint8_t> audio(kRate / kFps * 2 * kChannels, 0x01);
        std::vector<uint8_t> frame = Frame(picture, false);
        std::vector<uint8_t> key = Frame(picture, true);
        // One hour gives 90000 ticks. With 2400-byte pictures a tick is 4 * 2437 + 1280 = 11028
        // bytes, so the recording comes to about 993 MB.
        const uint64_t ticks = uint64_t(hours * 3600 * kFps);
        for (uint64_t t = 0; t < ticks; ++t) {
            for (uint8_t s = 0; s < kStreams; ++s) {
                std::vector<uint8_t>& f = t % 25 == 0 ? key : frame;
                // Stamps the stream number into the third descriptor byte, at offset 22 after the
                // 8-byte tag and three 32-bit fields. Patching the two prepared frames in place
                // avoids building a new one for each stream.
                f[8 + 4 + 4 + 4 + 2] = s;
                Put(f.data(), f.size());
            }
            Put(audio.data(), audio.size());
        }
        Put("data#end", 8);
        // Counts the opening and closing tags too, since the start was noted before the first of
        // them was written.
        const int64_t dataSize = m_pos - m_dataStart;
        // The third part runs from the info chunk through the table and also takes in the first
        // two sums when they are written.
        m_part = 2;
        m_partStart = m_pos;
        const int64_t info = m_pos;
        Chunk("info", "<Root><INFO/></Root>");
        const int64_t tabl = m_pos;
        Chunk("tabl", "<Root><TABL/></Root>");
        const int64_t head = m_pos;
        Entry("meta", 16, m_dataStart - 16);
        Entry("data", m_dataStart, dataSize);
        Entry("info", info, tabl - info);
        Entry("tabl", tabl, head - tabl);
        Put("head", 4);
        I64(head);
        // The argument is worked out before Put() moves the position: 12 bytes of the terminator
        // are already written and these 8 complete it. Four entries of 24 bytes plus 20 give 116.
        I64(m_pos + 8 - head); // the terminator's 20 bytes end the table
        U32(m_sum[0]);
        U32(m_sum[1]);
        m_sealing = true; // the footer's sum covers everything before its own value
        U32(m_sum[2]);
    }
    int64_t Size() const { return m_pos; }

private:
    std::vector<uint8_t> Frame(size_t picture, bool key)
    {
        std::vector<uint8_t> f;
        auto put = [&](const void* p, size_t n) { f.insert(f.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
        // The stored size covers the whole record with both tags: 8 + 3 * 4 + 5 + 4 + 8 = 37 bytes
        // around the picture. The value 5 matches the length of the descriptor and must change
        // with it.
        const uint32_t size = uint32_t(37 + picture), zero = 0, extra = 5, len = uint32_t(picture);
        put("cadr#bgn", 8);
        put(&size, 4);
        put(&zero, 4);
        put(&extra, 4);
        const uint8_t desc[5] = {uint8_t(key ? 1 : 0), 0, 0, 0, 0};
        put(desc, 5);
        put(&len, 4);
        f.insert(f.end(), picture, 0x02);
        put("cadr#end", 8);
        return f;
    }
    void Chunk(const char* id, const std::string& body)
    {
        // The id must have four characters, so that it and its suffix fill exactly the 8 bytes
        // written.
        Put((std::string(id) + "#bgn").c_str(), 8);
        I32(0);
        Put(body.data(), body.size());
        Put((std::string(id) + "#end").c_str(), 8);
    }
    void Entry(const char* id, int64_t offset, int64_t size)
    {
        Put(id, 4);
        I32(0);
        I64(offset);
        I64(size);
    }
    void I32(int32_t v) { Put(&v, 4); }
    void U32(uint32_t v) { Put(&v, 4); }
    void I64(int64_t v) { Put(&v, 8); }
    void Put(const void* p, size_t n)
    {
        // Each piece is summed with its offset inside the part, and the results add up modulo
        // 2^32. This has to come before the position advances, or the offset would point past the
        // piece.
        if (!m_sealing)
            m_sum[m_part] += CalcChecksum(p, uint32_t(n), uint64_t(m_pos - m_partStart));
        std::fwrite(p, 1, n, m_f);
        m_pos += int64_t(n);
    }

    std::FILE* m_f;
    int64_t m_pos = 0, m_partStart = 0, m_dataStart = 0;
    // Index into m_sum of the part being written; m_partStart has to change together with it.
    int m_part = 0;
    uint32_t m_sum[3] = {0, 0, 0};
    bool m_sealing = false;
};

struct Timed {
    // CPU seconds; the walk and the sums add up to the total, because they share the reading taken
    // between them.
    double walkCpu = 0, sumCpu = 0, totalCpu = 0;
    int result = -2;
    uint32_t bits = 0;
};

double Now()
{
    // The steady clock does not jump when the system time is set. Only differences between two
    // readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One run on this thread; the phases are told apart by the progress counter starting again.
Timed RunAnalyser(const std::string& src, const std::string& log)
{
    // Creates the report file or empties an existing one, so the run starts with an empty report.
    std::fclose(std::fopen(log.c_str(), "wb"));
    AnalyzInputs in;
    in.strSrc = src;
    in.strLog = log;
    Timed t;
    const double start = CpuSec(RUSAGE_SELF);
    double walkEnd = 0, sumEnd = 0;
    int pass = 0;
    CMessError err;
    CFileAnalyzProc proc(
        in,
        [&](uint32_t msg, intptr_t w, intptr_t, uint32_t) {
            // The first zero progress value is taken as the end of the walk; later ones only
            // overwrite sumEnd.
            if (msg == WMUSER_AnalyzProgress && w == 0) {
                (pass == 0 ? walkEnd : sumEnd) = CpuSec(RUSAGE_SELF);
                ++pass;
            }
        },
        1, err);
    t.result = proc.Run();
    t.bits = proc.GetResultBits();
    const double end = CpuSec(RUSAGE_SELF);
    t.totalCpu = end - start;
    t.walkCpu = walkEnd - start;
    // Without a footer copy the checksum pass runs to the footer stream's look, then the end.
    t.sumCpu = end - walkEnd;
    (void)sumEnd;
    return t;
}

// Seconds from a stop request to the end of the run.
double StopLatency(const std::string& src)
{
    AnalyzInputs in;
    in.strSrc = src;
    CMessError err;
    // The callback shares these with this function. Zero in asked means that no stop has been
    // requested yet.
    std::atomic<double> asked {0}, ended {0};
    std::atomic<CFileAnalyzProc*> self {nullptr};
    CFileAnalyzProc proc(
        in,
        [&](uint32_t msg, intptr_t w, intptr_t, uint32_t) {
            // Stops at the first progress value of 40 only, so a repeated 40 cannot restart the
            // measurement. The time is taken before Stop(), which puts the cost of that call into
            // the latency.
            if (msg == WMUSER_AnalyzProgress && w == 40 && asked.load() == 0) {
                asked = Now();
                self.load()->Stop();
            }
            if (msg == WMUSER_AnalyzEnd)
                ended = Now();
        },
        2, err);
    // The callback needs the object it is passed to, so the pointer is filled in after
    // construction and before Run() can report progress.
    self = &proc;
    proc.Run();
    return ended.load() - asked.load();
}

} // namespace

int main(int argc, char** argv)
{
    double hours = 1.0;
    size_t picture = 2400;
    bool keep = false, rows = false;
    std::string folder = std::filesystem::temp_directory_path().string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hours" && i + 1 < argc)
            hours = std::atof(argv[++i]);
        else if (a == "--picture" && i + 1 < argc)
            picture = size_t(std::atol(argv[++i]));
        else if (a == "--keep")
            keep = true;
        else if (a == "--rows")
            rows = true;
        else
            folder = a;
    }
    const std::string src = folder + "/analyzer-bench.hvk";
    const std::string log = folder + "/analyzer-bench.txt";
    {
        // The inner scope closes the file, and so flushes its buffered tail, before its size is
        // taken and other processes read it.
        Generator g(src);
        if (!g.Ok()) {
            std::fprintf(stderr, "cannot write %s\n", src.c_str());
            return 1;
        }
        g.Write(hours, picture);
    }
    const double mb = double(std::filesystem::file_size(src)) / 1e6;
    // Into the page cache before anything is timed.
    ChildCpuSec("cat '" + src + "' > /dev/null");
    // One grep process looks for all the identifiers in a single pass, each given as a pattern of
    // its own.
    std::string grep = "grep -c -a -F";
    for (const char* id : {"chnl", "wfmt", "data", "audi", "cadr", "tabl", "info", "mark", "vdeo", "head", "crpt",
             "meta", "attx", "sign", "rinf", "bist", "ptci", "ptch"})
        grep += std::string(" -e ") + id;
    const double grepCpu = ChildCpuSec(grep + " '" + src + "' > /dev/null");
    const double cksumCpu = ChildCpuSec("cksum '" + src + "' > /dev/null");
    const double wallStart = Now();
    const Timed t = RunAnalyser(src, log);
    const double wall = Now() - wallStart;
    const double logMb = double(std::filesystem::file_size(log)) / 1e6;
    // A second, separate run over the same cached file, so that stopping early does not disturb
    // the timings above.
    const double stop = StopLatency(src);
    std::printf("recording: %.2f h, %.0f MB, %u video streams at %u fps; result %d, bits %u; report %.0f MB\n", hours,
        mb, kStreams, kFps, t.result, t.bits, logMb);
    std::printf("whole run: %.2f s wall, %.2f s CPU\n", wall, t.totalCpu);
    // The file size cancels out of the ratio, leaving peer time over own time: 2 s for grep
    // against 0.5 s for the walk gives 4.
    std::printf("walk:      %8.0f MB/s   grep -c -a -F (18 ids): %8.0f MB/s   ratio %.2f (goal >= 2)\n", mb / t.walkCpu,
        mb / grepCpu, grepCpu / t.walkCpu);
    std::printf("sums:      %8.0f MB/s   cksum:                  %8.0f MB/s   ratio %.2f (goal >= 0.5)\n",
        mb / t.sumCpu, mb / cksumCpu, cksumCpu / t.sumCpu);
    std::printf("stop honoured in %.1f ms (one block of 512 KiB)\n", stop * 1000);
    // The table rows come in addition to the detailed text, from the same measurements.
    if (rows) {
        PrintRow("analyzer-walk", mb / t.walkCpu, mb / grepCpu);
        PrintRow("analyzer-sums", mb / t.sumCpu, mb / cksumCpu);
    }
    if (!keep) {
        std::filesystem::remove(src);
        std::filesystem::remove(log);
    }
    // The exit status depends on the analyser's result alone; missing a speed goal does not make
    // the run fail.
    return t.result == 1 ? 0 : 1;
}
