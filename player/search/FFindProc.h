// The search engine of find in files: one search of recordings in folders on a worker thread
// of its own. Every search folder is sorted into index scopes (folders our search index
// covers) and a walk list; the index is asked scope by scope for candidates, every file of a
// scope that is new or changed since its index row is checked too, the walk-list folders are
// listed file by file, and every candidate is matched in full by the light reader: on the
// search image of its index row when the file is unchanged since that row, else read from the
// file (only the chunks that hold its texts).
// Hits go to the result callback as they are found, the folder under way to the folder
// callback; the end is posted through the end poster. Owned and driven by one thread (the
// find window's); the callbacks run on the worker and must never wait for the owner.
#pragma once
#include "CrawlScope.h"
#include "FFindPrm.h"
#include "FFindRes.h"
#include "FolderWalk.h"
#include "TextGate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

class CMessError;
class CFFindTrace;
class CWSearchDb;
class CWorkFileLite;

using FFindFolderProc = void (*)(const char* folder, void* context);
using FFindResultProc = void (*)(const CFFindRes* result, void* context);
// Stands for the end message's window: posts (message number, wParam, lParam) to it.
using FFindEndPoster = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

// Index error of a query made of ignored words only: the engine walks instead.
constexpr uint32_t QUERY_E_ALLNOISE = 0x80041605;

class CFFindProc {
public:
    using FindPrm = FFindPrm;

    // One index scope: the first two texts stay empty, the third is the scope's folder.
    struct ScopePrm {
        std::string strPath1;
        std::string strPath2;
        std::string strFolder;
    };
    // A folder on a mapped network drive; none on this system, the list stays empty.
    struct ShareFold {
        std::string strUser;
        std::string strUnc;
    };

    CFFindProc(CMessError* err, FFindFolderProc folderProc, void* folderContext, FFindResultProc resultProc,
        void* resultContext, uint32_t endMessage, FFindEndPoster endWindow, CFFindTrace* trace);
    ~CFFindProc();
    CFFindProc(const CFFindProc&) = delete;
    CFFindProc& operator=(const CFFindProc&) = delete;

    // Copies the criteria and starts the worker; true also while a search runs (nothing
    // changes then); false when the criteria are unusable (the error object says why).
    bool Start(const FindPrm& prm, int separateWords);
    // Sets the stop flag, waits for the worker, drops it and the criteria. Nothing when idle.
    void Stop();
    // Sets the stop flag only: the worker ends after its current step and then calls the exit
    // notice; Stop afterwards joins it at once. Lets a window stay responsive while it waits.
    void RequestStop() { m_bStop = 1; }
    // Called on the worker as its very last act of every run (also after a stop).
    void SetExitNotice(std::function<void()> notice) { m_exitNotice = std::move(notice); }
    bool IsRunning() const { return m_bRunning != 0; }
    void Trace(const std::string& text);

    // The index file the engine asks (the user's own by default).
    void SetIndexPath(std::string path) { m_indexPath = std::move(path); }
    const std::string& IndexPath() const { return m_indexPath; }
    // Whether a search that used the index starts a background pass over it (on by default).
    void SetRefreshIndex(bool on) { m_bRefreshIndex = on; }
    // Stop has been asked for (the worker may still be finishing its step).
    bool StopRequested() const { return m_bStop.load() != 0; }

    // Sorting of one search folder: without a scope list every folder goes to the output.
    void ParseDir(const std::string& folder, std::vector<ScopePrm>* scopes, std::vector<std::string>* out,
        int subfolders, const std::atomic<int>* stop);
    void FindDir(const std::string& folder, std::vector<ScopePrm>* scopes, std::vector<std::string>* out,
        const std::atomic<int>* stop, CFolderWalk& walk);
    // The files of a folder that match the pattern, sorted without case.
    void FindFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>* out,
        const std::atomic<int>* stop);
    static bool IsRecycleBin(const std::string& folder);
    // The crawl scope ParseDir asks (read from the index at the start of every run).
    void SetCrawlScope(CCrawlScope scope) { m_crawl = std::move(scope); }

    // The query text of a scope in the system index's SQL (the search log shows it).
    static std::string BuildQuery(const FindPrm* prm, const std::string& scope);
    // Opens and matches one recording, completing path, times and duration of each hit. Both
    // use the engine's one reader: called by the worker, or while no search runs.
    void CheckFile(const std::string& path, std::vector<CFFindRes>* out);
    // The same on a search image of the recording (its index row's); false, with nothing
    // found, when the bytes are no image.
    bool CheckImage(const std::string& path, std::string_view image, std::vector<CFFindRes>* out);

private:
    bool TakenByIndex(std::vector<ScopePrm>& scopes, const std::string& folder);
    bool NormalisePattern(std::string& pattern);
    bool CheckFolders();
    void TraceCriteria();
    void Run();
    bool SortFolders(std::vector<ScopePrm>& scopes, std::vector<std::string>& walk);
    void IndexPhase(std::vector<ScopePrm>& scopes, std::vector<std::string>& walk);
    bool SearchScope(CWSearchDb& db, const ScopePrm& scope);
    bool ChangedInScope(CWSearchDb& db, const std::string& scope, std::vector<std::string>* out,
        std::unordered_set<std::string>* listed);
    void WalkScope(const std::string& scope, std::vector<std::string>& walk);
    void WalkPhase(const std::vector<std::string>& walk);
    // With db, the file's image in the index is matched when there is a usable one.
    void CheckAndReport(const std::string& path, CWSearchDb* db = nullptr);
    void Match(CWorkFileLite& reader, const std::string& path, std::vector<CFFindRes>* out);
    // The light reader: one for all the recordings a search checks (one at a time), so that its
    // lists keep their room instead of being made anew for each.
    CWorkFileLite& Reader();
    void PostEnd(uintptr_t wParam);

    CMessError* m_pErr;
    std::unique_ptr<FindPrm> m_pPrm;
    int m_bSeparateWords = 0;
    CFFindTrace* m_pTrace;
    std::thread m_thread;
    std::atomic<int> m_bStop {0};
    int m_bRunning = 0;
    FFindFolderProc m_folderProc;
    void* m_folderContext;
    FFindResultProc m_resultProc;
    void* m_resultContext;
    uint32_t m_nEndMessage;
    FFindEndPoster m_endWindow;
    std::function<void()> m_exitNotice;
    std::string m_indexPath;
    bool m_bRefreshIndex = true;
    CCrawlScope m_crawl;
    CTextGate m_gate;                        // the words every hit of the criteria needs
    std::unique_ptr<CWorkFileLite> m_reader; // used by the worker alone during a run
};

// Appends to the list the new folders it does not hold yet.
void AppendNewFolders(std::vector<std::string>& list, std::vector<std::string> newFolders);
// Turns the values the system index answers ("file:C:/a/b.hvk") into file paths (C:\a\b.hvk).
void ConvertFoundPaths(std::vector<std::string>& values);
