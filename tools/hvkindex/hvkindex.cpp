// hvkindex: the user's search index of recordings, and a search by the program's engine.
// Usage: hvkindex [--index FILE] add DIR...       index these folders (and below)
//        hvkindex [--index FILE] exclude DIR...   leave these folders out
//        hvkindex [--index FILE] remove DIR...    forget these folders
//        hvkindex [--index FILE] update           one incremental pass (waits for a running one)
//        hvkindex [--index FILE] status           status, folders, files indexed
//        hvkindex [--index FILE] check-filter     the search filter's registration check
//        hvkindex [--index FILE] search [--walk] [--top] [--whole] [--phonetic 1|2]
//                 [--pattern P] [--field N=TEXT]... [--day YYYYMMDD[-YYYYMMDD]] [--trace] [--io]
//                 TEXT DIR...
// A search prints one line per hit: "file<TAB>path" or "docket<TAB>path<TAB>first value";
// --walk searches without the index, --top without subfolders, --trace prints the search log,
// --io the bytes the process read.
#include "FFindProc.h"
#include "FFindTrace.h"
#include "FilterCheck.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "SearchIndexDb.h"
#include "SearchIndexer.h"

#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEndMessage = 1066;

int Usage()
{
    std::fprintf(stderr,
        "usage: hvkindex [--index FILE] add|exclude|remove DIR... | update | status | "
        "check-filter | search [options] TEXT DIR...\n");
    return 2;
}

class StdoutSink : public CReleaseModeDebug {
public:
    void Output(int32_t, const char* text) override { std::printf("%s\n", text); }
};

bool ParseDay(const char* text, hvk::platform::SYSTEMTIME* out)
{
    int v = 0;
    const char* end = text + std::strlen(text);
    if (end - text != 8 || std::from_chars(text, end, v).ptr != end)
        return false;
    *out = {};
    out->wYear = uint16_t(v / 10000);
    out->wMonth = uint16_t(v / 100 % 100);
    out->wDay = uint16_t(v % 100);
    return true;
}

bool ParseDays(const std::string& text, FFindPrm* prm)
{
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        prm->nDateMode = 1;
        return ParseDay(text.c_str(), &prm->stDate1);
    }
    prm->nDateMode = 2;
    return ParseDay(text.substr(0, dash).c_str(), &prm->stDate1)
        && ParseDay(text.substr(dash + 1).c_str(), &prm->stDate2);
}

struct SearchRun {
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
    uintptr_t failed = 0;
};

// What the process read, as the kernel counts it ("rchar").
void PrintReadBytes()
{
    if (FILE* f = std::fopen("/proc/self/io", "r")) {
        long long n = 0;
        if (std::fscanf(f, "rchar: %lld", &n) == 1)
            std::fprintf(stderr, "read_bytes %lld\n", n);
        std::fclose(f);
    }
}

void PrintResult(const CFFindRes* r, void*)
{
    if (r->nDockCnt == 0)
        std::printf("file\t%s\n", r->strPath.c_str());
    else
        std::printf("docket\t%s\t%s\n", r->strPath.c_str(), r->strDockValue[0].c_str());
}

int Search(const std::string& index, int argc, char** argv)
{
    FFindPrm prm;
    prm.bSubFolders = 1;
    prm.bUseIndex = 1;
    int whole = 0;
    bool trace = false;
    bool io = false;
    int i = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        const std::string k = argv[i];
        const bool hasValue = i + 1 < argc;
        if (k == "--walk")
            prm.bUseIndex = 0;
        else if (k == "--top")
            prm.bSubFolders = 0;
        else if (k == "--whole")
            whole = 1;
        else if (k == "--trace")
            trace = true;
        else if (k == "--io")
            io = true;
        else if (k == "--phonetic" && hasValue)
            prm.nPhonAlg = uint32_t(std::atoi(argv[++i]));
        else if (k == "--pattern" && hasValue)
            prm.strPattern = argv[++i];
        else if (k == "--day" && hasValue) {
            if (!ParseDays(argv[++i], &prm))
                return Usage();
        } else if (k == "--field" && hasValue) {
            const std::string f = argv[++i];
            const size_t eq = f.find('=');
            const int n = eq == std::string::npos ? 0 : std::atoi(f.substr(0, eq).c_str());
            if (n < 1 || n > kFFindDockTexts)
                return Usage();
            prm.strDockFld[n - 1] = f.substr(eq + 1);
            prm.nDockCnt = std::max(prm.nDockCnt, uint32_t(n));
        } else
            return Usage();
    }
    if (i + 2 > argc)
        return Usage();
    prm.strText = argv[i++];
    for (; i < argc; ++i)
        prm.arrFolders.push_back(argv[i]);

    SearchRun run;
    CMessError err(CMessError::Switches {false, false, true});
    CFFindTrace log;
    CFFindProc engine(
        &err, nullptr, nullptr, PrintResult, nullptr, kEndMessage,
        [&run](uint32_t, uintptr_t wParam, intptr_t) {
            std::lock_guard<std::mutex> l(run.lock);
            run.ended = true;
            run.failed = wParam;
            run.done.notify_all();
        },
        trace ? &log : nullptr);
    engine.SetIndexPath(index);
    // The update verb keeps the index current; a search of this tool starts no pass its exit
    // would cut short.
    engine.SetRefreshIndex(false);
    if (!engine.Start(prm, whole)) {
        std::fprintf(stderr, "%s\n%s", err.GetText().c_str(), err.GetTextExt().c_str());
        return 1;
    }
    {
        std::unique_lock<std::mutex> l(run.lock);
        run.done.wait(l, [&run] { return run.ended; });
    }
    engine.Stop();
    if (trace)
        std::fputs(log.Text().c_str(), stderr);
    if (io)
        PrintReadBytes();
    if (run.failed) {
        std::fprintf(stderr, "%s\n", err.GetInfoText().c_str());
        return 1;
    }
    return 0;
}

int Roots(CSearchIndexer& indexer, const std::string& verb, int argc, char** argv)
{
    if (argc < 1)
        return Usage();
    for (int i = 0; i < argc; ++i) {
        std::string err;
        const bool ok
            = verb == "remove" ? indexer.RemoveRoot(argv[i], &err) : indexer.AddRoot(argv[i], verb == "add", &err);
        if (!ok) {
            std::fprintf(stderr, "hvkindex: %s\n", err.c_str());
            return 1;
        }
    }
    return 0;
}

int Update(CSearchIndexer& indexer)
{
    IndexPassStats s;
    std::string err;
    if (indexer.Update(&s, &err, true) != CSearchIndexer::Result::Done) {
        std::fprintf(stderr, "hvkindex: %s\n", err.c_str());
        return 1;
    }
    if (!s.notice.empty())
        std::fprintf(stderr, "hvkindex: %s\n", s.notice.c_str());
    std::printf("listed %lld, read %lld (unreadable %lld), dropped %lld\n", static_cast<long long>(s.listed),
        static_cast<long long>(s.read), static_cast<long long>(s.unreadable), static_cast<long long>(s.dropped));
    return 0;
}

int Status(CSearchIndexer& indexer)
{
    IndexStatus st;
    std::string err;
    if (!indexer.Status(&st, &err)) {
        std::fprintf(stderr, "hvkindex: %s\n", err.c_str());
        return 1;
    }
    std::printf("status %s\nfiles %lld\n", st.status.c_str(), static_cast<long long>(st.files));
    for (const CCrawlScope::Root& r : st.roots)
        std::printf("%s %s\n", r.include ? "include" : "exclude", r.path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string index = CSearchIndexDb::DefaultPath();
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--index") == 0) {
        index = argv[i + 1];
        i += 2;
    }
    if (i >= argc)
        return Usage();
    const std::string verb = argv[i++];
    CSearchIndexer indexer(index);
    if (verb == "add" || verb == "exclude" || verb == "remove")
        return Roots(indexer, verb, argc - i, argv + i);
    if (verb == "update")
        return Update(indexer);
    if (verb == "status")
        return Status(indexer);
    if (verb == "check-filter") {
        StdoutSink sink;
        return CheckFilter(&sink, index) ? 0 : 1;
    }
    if (verb == "search")
        return Search(index, argc - i, argv + i);
    return Usage();
}
