// Find in files against ripgrep on the same machine in one run, every figure the CPU time of
// whole processes (our engine as hvkindex, rg as itself). One tree of 2 000 recordings, each
// with 100 notes as real hearings carry (a sentence of some 60 bytes each, a speaker, a file
// note) over a second of 8 kHz PCM, 2 % holding a rare term; beside it the same notes as one
// text file per recording. The rows:
//   search-walk          hvkindex search --walk TERM against rg -a -F -i -l TERM over the
//                        recordings (goal: within 2 x);
//   search-index-rare    the indexed search of the rare term against rg -F -i -l over the
//                        texts (goal: within 2 x);
//   search-index-common  the indexed search of two words every recording holds against one
//                        rg pass over the texts for either word (goal: within 2 x);
//   search-index-build   a first index pass over the tree (hvkindex add, update) against one
//                        rg -a pass over the recordings (goal: within 10 x).
// Each pair is measured interleaved, three times, after a pass that warms the tree; the median
// is printed. With --rows the rows are printed for bench/run-all ("row KEY OURS PEER").
// The recordings are written by the project's writer into a temporary folder.
#include "HvkBase.h"
#include "HvkBook.h"
#include "HvkDock.h"
#include "HvkFNote.h"
#include "HvkMeta.h"
#include "OneErrInfo.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRecordings = 2000;
constexpr int kNotesEach = 100;
constexpr uint64_t kDay0 = 125911584000000000ull;
constexpr uint64_t kSecond = 10000000ull;
constexpr const char* kRare = "quillfeather";
const char* const kWords[] = {"court", "hearing", "witness", "counsel", "objection", "sustained", "exhibit", "recess",
    "plaintiff", "defendant", "testimony", "verdict", "jury", "bench", "clerk", "motion", "ruling", "adjourned",
    "evidence", "statement"};
const char* const kSpeakers[] = {"Judge Harlow", "Counsel Brandt", "Witness Okafor", "Clerk Amos"};

std::string Sentence(std::mt19937& rng, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += std::string(kWords[rng() % std::size(kWords)]) + " ";
    return s;
}

struct Hearing {
    std::vector<std::string> notes, speakers;
    std::string fileNote;
};

// Every recording holds "court" and "hearing" in its first note, the common pair.
Hearing MakeHearing(std::mt19937& rng, bool rare)
{
    Hearing h;
    for (int n = 0; n < kNotesEach; ++n) {
        h.notes.push_back(Sentence(rng, 60));
        h.speakers.push_back(kSpeakers[rng() % std::size(kSpeakers)]);
    }
    h.notes[0] = "court hearing opened " + h.notes[0];
    if (rare)
        h.notes[rng() % kNotesEach] += kRare;
    h.fileNote = Sentence(rng, 200);
    return h;
}

bool WriteRecording(const std::string& path, const Hearing& h)
{
    CHvkMeta meta;
    meta.Reset();
    meta.m_audio.wfmt = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
    meta.m_audio.strFmtName = "PCM";
    meta.m_audio.dwChnlMask = 1;
    meta.m_audio.FixChannels();
    CHvkDock dock;
    COneErrInfo err;
    CHvkBase b;
    if (!b.WriteFile(path, 2100, meta, dock, nullptr, &err))
        return false;
    CHvkBook book;
    CHvkBookMark start;
    start.nId = int32_t(1u << 28 | 1);
    start.ftCrUtc = start.ftCrLoc = kDay0;
    book.marks.push_back(start);
    for (size_t i = 0; i < h.notes.size(); ++i) {
        CHvkBookMark m;
        m.nId = int32_t(i + 2);
        m.nPos = int64_t(i) * 160;
        m.ftCrUtc = m.ftCrLoc = kDay0 + i * kSecond;
        m.strPublNote = h.notes[i];
        m.strSpeaker = h.speakers[i];
        book.marks.push_back(m);
    }
    b.SetBook(book);
    structHvkFNote fn;
    fn.strNote = h.fileNote;
    b.SetFNote(fn);
    std::vector<uint8_t> audio(16000, 0);
    const bool ok = b.AppendAudio(audio.data(), audio.size(), &err);
    b.Close();
    return ok;
}

void WriteTexts(const std::string& path, const Hearing& h)
{
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < h.notes.size(); ++i)
        out << h.speakers[i] << '\n' << h.notes[i] << '\n';
    out << h.fileNote << '\n';
}

double ChildCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// CPU ms of the command's processes; negative when it failed.
double CpuOf(const std::string& cmd)
{
    const double c0 = ChildCpuMs();
    const int rc = std::system(cmd.c_str());
    return rc == 0 ? ChildCpuMs() - c0 : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Lines of a file (the hits a command listed).
size_t LinesOf(const std::string& path)
{
    std::ifstream in(path);
    size_t n = 0;
    for (std::string line; std::getline(in, line);)
        ++n;
    return n;
}

struct Pair {
    const char* key;
    std::string ours, peer;
    std::string before; // run before every measurement of ours (not measured)
};

void Measure(const Pair& p, bool rows, const std::string& dir)
{
    std::vector<double> ours, peer;
    for (int i = 0; i < 3; ++i) {
        if (!p.before.empty() && std::system(p.before.c_str()) != 0)
            std::fprintf(stderr, "searchbench: %s failed\n", p.before.c_str());
        ours.push_back(CpuOf(p.ours + " > " + dir + "/ours.txt"));
        peer.push_back(CpuOf(p.peer + " > " + dir + "/peer.txt"));
    }
    const double o = Median(ours), r = Median(peer);
    if (rows)
        std::printf("row %s %.1f %.1f\n", p.key, o, r);
    else
        std::printf("%-20s ours %8.1f ms CPU (%zu lines), rg %7.1f ms CPU (%zu lines), ratio %.2f\n", p.key, o,
            LinesOf(dir + "/ours.txt"), r, LinesOf(dir + "/peer.txt"), r > 0 ? o / r : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
    std::string dir = (fs::temp_directory_path() / "hvk-searchbench-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        return 1;
    const std::string tree = dir + "/rec", texts = dir + "/txt";
    std::mt19937 rng(7);
    for (int r = 0; r < kRecordings; ++r) {
        const Hearing h = MakeHearing(rng, r % 50 == 0);
        const std::string sub = "/" + std::to_string(r % 10) + "/" + std::to_string(r % 7);
        fs::create_directories(tree + sub);
        fs::create_directories(texts + sub);
        if (!WriteRecording(tree + sub + "/r" + std::to_string(r) + ".hvk", h)) {
            std::fprintf(stderr, "searchbench: the writer refused a recording\n");
            return 1;
        }
        WriteTexts(texts + sub + "/r" + std::to_string(r) + ".txt", h);
    }
    const std::string tool = HVK_INDEX_TOOL;
    const std::string built = dir + "/built.db", fresh = dir + "/fresh.db";
    const std::string rgRec = std::string("rg -a -F -i -l ") + kRare + " " + tree;
    const std::string index = tool + " --index " + built;
    if (CpuOf(index + " add " + tree + " && " + index + " update > /dev/null") < 0
        || CpuOf(rgRec + " > /dev/null") < 0) {
        std::fprintf(stderr, "searchbench: the index or rg could not be run\n");
        return 1;
    }
    const Pair pairs[] = {
        {"search-walk", tool + " --index " + dir + "/none.db search --walk " + kRare + " " + tree, rgRec, ""},
        {"search-index-rare", index + " search " + kRare + " " + tree,
            std::string("rg -F -i -l ") + kRare + " " + texts, ""},
        {"search-index-common", index + " search 'court hearing' " + tree, "rg -F -i -l -e court -e hearing " + texts,
            ""},
        {"search-index-build",
            tool + " --index " + fresh + " add " + tree + " && " + tool + " --index " + fresh + " update", rgRec,
            "rm -f " + fresh + " " + fresh + "-wal " + fresh + "-shm"},
    };
    for (const Pair& p : pairs)
        Measure(p, rows, dir);
    std::error_code ec;
    if (std::getenv("HVK_BENCH_KEEP"))
        std::printf("trees kept in %s\n", dir.c_str());
    else
        fs::remove_all(dir, ec);
    return 0;
}
