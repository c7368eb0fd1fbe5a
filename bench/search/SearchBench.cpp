// Two measurements of find in files, each against a reference in the same run:
//  1. 200 000 notes over 2 000 recordings in our index: the median time of our whole query
//     (BuildIndexQuery through CWSearchDb) for a rare term, against a plain FTS5 trigram table
//     holding the same notes one row each. Goal: under 1 ms and within 1.5 x of the table.
//  2. A tree of recordings (10 000 by default, HVK_BENCH_RECS; 50-500 items, 1-20 KB of
//     notes, 4 folders deep, 2 % hits): the walking engine as a process (hvkindex search
//     --walk) against "rg -a -F -i -l TERM" on the same warm tree, both whole processes.
//     Prints files/s, the ratio and the bytes our engine read per file. Goal: within 2 x.
// The recordings are written by the project's writer into a temporary folder.
#include "FolderWalk.h"
#include "HvkBase.h"
#include "HvkBook.h"
#include "HvkDock.h"
#include "HvkFNote.h"
#include "HvkMeta.h"
#include "IndexQuery.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "SearchIndexDb.h"
#include "SearchIndexer.h"
#include "WSearchDb.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDay0 = 125911584000000000ull;
constexpr uint64_t kSecond = 10000000ull;
const char* const kWords[] = {"court", "hearing", "witness", "counsel", "objection", "sustained", "exhibit", "recess",
    "plaintiff", "defendant", "testimony", "verdict", "jury", "bench", "clerk", "motion", "ruling", "adjourned",
    "evidence", "statement"};

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string Sentence(std::mt19937& rng, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += std::string(kWords[rng() % std::size(kWords)]) + " ";
    return s;
}

// A recording of items notes (the rare term in the note given), written by our writer.
bool WriteRecording(const std::string& path, const std::vector<std::string>& notes, const std::string& fileNote)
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
    for (size_t i = 0; i < notes.size(); ++i) {
        CHvkBookMark m;
        m.nId = int32_t(i + 2);
        m.nPos = int64_t(i) * 2;
        m.ftCrUtc = m.ftCrLoc = kDay0 + i * kSecond;
        m.strPublNote = notes[i];
        book.marks.push_back(m);
    }
    b.SetBook(book);
    structHvkFNote fn;
    fn.strNote = fileNote;
    b.SetFNote(fn);
    std::vector<uint8_t> audio(16000, 0);
    const bool ok = b.AppendAudio(audio.data(), audio.size(), &err);
    b.Close();
    return ok;
}

double ChildCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs a command through the shell; its wall and CPU time in ms.
bool RunTimed(const std::string& cmd, double* wall, double* cpu)
{
    const double c0 = ChildCpuMs(), w0 = NowMs();
    const int rc = std::system(cmd.c_str());
    *wall = NowMs() - w0;
    *cpu = ChildCpuMs() - c0;
    return rc != -1;
}

void QueryBench(const std::string& dir)
{
    const int recordings = 2000, notesEach = 100;
    std::mt19937 rng(7);
    const std::string tree = dir + "/q";
    const std::string index = dir + "/q.db";
    sqlite3* plain = nullptr;
    sqlite3_open((dir + "/plain.db").c_str(), &plain);
    sqlite3_exec(plain, "CREATE VIRTUAL TABLE notes USING fts5(t, tokenize='trigram case_sensitive 1'); BEGIN", nullptr,
        nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(plain, "INSERT INTO notes(t) VALUES(?)", -1, &ins, nullptr);
    std::vector<std::string> rare;
    for (int r = 0; r < recordings; ++r) {
        std::vector<std::string> notes;
        for (int n = 0; n < notesEach; ++n)
            notes.push_back(Sentence(rng, 60));
        if (r % 100 == 0) {
            rare.push_back("ZQX" + std::to_string(r) + "W");
            notes[size_t(r) % notes.size()] += rare.back();
        }
        const std::string sub = tree + "/" + std::to_string(r % 10);
        fs::create_directories(sub);
        WriteRecording(sub + "/r" + std::to_string(r) + ".hvk", notes, "");
        for (std::string n : notes) {
            for (char& c : n)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            sqlite3_bind_text(ins, 1, n.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    }
    sqlite3_finalize(ins);
    sqlite3_exec(plain, "COMMIT", nullptr, nullptr, nullptr);
    CSearchIndexer indexer(index);
    std::string err;
    indexer.AddRoot(tree, true, &err);
    const double t0 = NowMs();
    indexer.Update(nullptr, &err, true);
    std::printf("index: %d recordings in %.0f ms\n", recordings, NowMs() - t0);

    CMessError e;
    CWSearchDb db(&e, index);
    db.Open();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(plain, "SELECT rowid FROM notes WHERE notes MATCH ?", -1, &q, nullptr);
    std::vector<double> ours, table;
    size_t found = 0;
    for (int round = 0; round < 5; ++round)
        for (const std::string& term : rare) {
            FFindPrm p;
            p.strPattern = "*.hvk";
            p.bSubFolders = 1;
            p.strText = term;
            double s = NowMs();
            const CIndexQuery iq = BuildIndexQuery(p, tree);
            std::vector<std::string> rows;
            db.Execute(&iq, 1);
            db.ReadRows(&rows, 1);
            ours.push_back(NowMs() - s);
            found += rows.size();
            std::string upper = term;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            const std::string fts = FtsTerm(upper);
            s = NowMs();
            sqlite3_bind_text(q, 1, fts.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(q) == SQLITE_ROW) { }
            sqlite3_reset(q);
            table.push_back(NowMs() - s);
        }
    sqlite3_finalize(q);
    sqlite3_close(plain);
    const double mo = Median(ours), mt = Median(table);
    std::printf("query: ours %.3f ms, plain table %.3f ms, ratio %.2f (goal < 1 ms, <= 1.5); hits %zu of %zu\n", mo, mt,
        mt > 0 ? mo / mt : 0.0, found, rare.size() * 5);
}

void WalkBench(const std::string& dir)
{
    const char* env = std::getenv("HVK_BENCH_RECS");
    const int count = env ? std::max(10, std::atoi(env)) : 10000;
    std::mt19937 rng(11);
    const std::string tree = dir + "/w";
    int hits = 0;
    for (int r = 0; r < count; ++r) {
        const int items = 50 + int(rng() % 451);
        const size_t noteBytes = 1024 + rng() % (19 * 1024);
        std::vector<std::string> notes;
        for (int i = 0; i < items; ++i)
            notes.push_back(Sentence(rng, 20));
        std::string fileNote = Sentence(rng, noteBytes);
        if (rng() % 50 == 0) {
            fileNote += " Quillfeather ";
            ++hits;
        }
        const std::string sub = tree + "/" + std::to_string(r % 7) + "/" + std::to_string(r % 5) + "/"
            + std::to_string(r % 3) + "/" + std::to_string(r % 2);
        fs::create_directories(sub);
        WriteRecording(sub + "/r" + std::to_string(r) + ".hvk", notes, fileNote);
    }
    const std::string ours = std::string(HVK_INDEX_TOOL) + " --index " + dir
        + "/none.db search --walk --io quillfeather " + tree + " > " + dir + "/ours.txt 2> " + dir + "/io.txt";
    const std::string rg = "rg -a -F -i -l quillfeather " + tree + " > " + dir + "/rg.txt";
    double w = 0, c = 0;
    RunTimed(rg, &w, &c); // warms the tree for both
    std::vector<double> ourWall, rgWall;
    for (int i = 0; i < 3; ++i) {
        RunTimed(ours, &w, &c);
        ourWall.push_back(w);
        RunTimed(rg, &w, &c);
        rgWall.push_back(w);
    }
    long long bytes = 0;
    if (FILE* f = std::fopen((dir + "/io.txt").c_str(), "r")) {
        if (std::fscanf(f, "read_bytes %lld", &bytes) != 1)
            bytes = 0;
        std::fclose(f);
    }
    const double mo = Median(ourWall), mr = Median(rgWall);
    std::printf("walk: %d recordings (%d hits): ours %.0f files/s, rg %.0f files/s, ratio %.2f (goal <= 2), "
                "%lld bytes read per file\n",
        count, hits, count / (mo / 1000), count / (mr / 1000), mr > 0 ? mo / mr : 0.0, bytes / count);
}

} // namespace

int main()
{
    std::string t = (fs::temp_directory_path() / "hvk-searchbench-XXXXXX").string();
    if (!::mkdtemp(t.data()))
        return 1;
    // HVK_BENCH_WALK=1 measures the walk alone; HVK_BENCH_KEEP=1 leaves the trees for a look.
    if (!std::getenv("HVK_BENCH_WALK"))
        QueryBench(t);
    WalkBench(t);
    std::error_code ec;
    if (std::getenv("HVK_BENCH_KEEP"))
        std::printf("trees kept in %s\n", t.c_str());
    else
        fs::remove_all(t, ec);
    return 0;
}
