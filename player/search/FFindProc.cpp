/*
 * Searches folders for recordings that match the criteria on a worker thread and reports the
 * matches through a callback. Start checks the criteria and launches Run, which sorts the folders
 * into index scopes and folders to walk. IndexPhase answers scopes from the index and appends
 * those it cannot serve to the walk list, so it has to run before WalkPhase. Both phases end in
 * CheckAndReport, which matches one recording at a time with a shared reader. The stop flag is
 * polled between folders and files, and Stop joins the worker before it releases the criteria.
 */
#include "FFindProc.h"

#include "FFindTrace.h"
#include "IndexBackground.h"
#include "IndexQuery.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "WSearchCatalog.h"
#include "WSearchDb.h"
#include "WorkFileLite.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr unsigned IDS_FFIND_HVK_ONLY = 60760;
constexpr unsigned IDS_FFIND_NO_FOLDER = 60761;
constexpr unsigned IDS_FFIND_ALLNOISE = 60762;
const StrTableEntry kFFindStrings[] = {
    {IDS_FFIND_HVK_ONLY, "Search can be used only with HVK files. Correct the file name pattern.",
        "La recherche ne peut porter que sur des fichiers HVK. Corrigez la spécification du nom de fichier."},
    {IDS_FFIND_NO_FOLDER, "The search folder \"%s\" cannot be found.",
        "Le dossier de recherche \"%s\" est introuvable."},
    {IDS_FFIND_ALLNOISE, "The query is made only of words that the index ignores.",
        "La requête ne contient que des mots ignorés par l'index."},
};
// Registration happens during static initialisation, so the texts are in place before a search can
// ask LoadStr for them.
const bool kRegistered = RegisterStringTable(kFFindStrings, std::size(kFFindStrings));

constexpr uint32_t kIconExclamation = 0x30;
constexpr uint32_t kEPointer = 0x80004003;
constexpr const char* kDefaultExt = ".hvk";
constexpr double kRoundUp = 0.499999;

bool IsFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a recording counts as a file; whatever exists and
    // is not a directory passes.
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The extension of the pattern's name part, from its last dot; empty without one.
std::string PatternExtension(const std::string& pattern)
{
    const size_t slash = pattern.rfind('/');
    const size_t dot = pattern.rfind('.');
    // A dot before the last slash belongs to a folder name: "/data.old/rec" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return pattern.substr(dot);
}

} // namespace

CFFindProc::CFFindProc(CMessError* err, FFindFolderProc folderProc, void* folderContext, FFindResultProc resultProc,
    void* resultContext, uint32_t endMessage, FFindEndPoster endWindow, CFFindTrace* trace)
    : m_pErr(err ? err : &g_MessErr),
      m_pTrace(trace),
      m_folderProc(folderProc),
      m_folderContext(folderContext),
      m_resultProc(resultProc),
      m_resultContext(resultContext),
      m_nEndMessage(endMessage),
      m_endWindow(std::move(endWindow)),
      m_indexPath(CSearchIndexDb::DefaultPath())
{
    (void)kRegistered;
}

CFFindProc::~CFFindProc()
{
    // The owner stops the search first; a worker left running must still not outlive us.
    Stop();
}

// Does nothing without a trace. The loops over files test m_pTrace themselves, which also saves
// formatting a line for each file.
void CFFindProc::Trace(const std::string& text)
{
    if (m_pTrace)
        m_pTrace->Append(text);
}

// While m_bRunning is set, a call returns true and ignores the new criteria. Run does not clear
// the flag when it finishes, so call Stop after a search has ended and before starting the next
// one.
bool CFFindProc::Start(const FindPrm& prm, int separateWords)
{
    if (m_bRunning)
        return true;
    m_bRunning = 1;
    m_pPrm = std::make_unique<FindPrm>(prm);
    m_gate = CTextGate(prm);
    m_bSeparateWords = separateWords;
    // The pattern is completed in the private copy, so the caller's criteria stay as they were. On
    // failure Stop drops the copy and clears the running flag, and the reason is left in m_pErr.
    if (!NormalisePattern(m_pPrm->strPattern) || !CheckFolders()) {
        Stop();
        return false;
    }
    TraceCriteria();
    // An earlier Stop leaves the flag at 1, and the new worker would quit at its first check if it
    // were not cleared before the thread starts.
    m_bStop = 0;
    // Assigning to a std::thread that is still joinable calls std::terminate.
    if (m_thread.joinable())
        m_thread.join();
    try {
        // Run posts the end message itself, so the message can arrive while this thread is still
        // finishing. The exit notice comes last, after the reader is gone.
        m_thread = std::thread([this] {
            Run();
            m_reader.reset(); // nothing of the last recording stays once the search is over
            if (m_exitNotice)
                m_exitNotice();
        });
    } catch (const std::system_error& e) {
        m_pErr->SetError("F8KQ2ZT5WN3MXCV", uint32_t(e.code().value()));
        Stop();
        return false;
    }
    return true;
}

// The order matters: the flag makes the worker leave its loops, the join waits until it no longer
// reads m_pPrm, and only then is m_pPrm released. The callbacks run on the worker and must not
// call this, because a thread cannot join itself, nor may they wait for the thread that is blocked
// here.
void CFFindProc::Stop()
{
    if (!m_bRunning && !m_thread.joinable())
        return;
    m_bStop = 1;
    if (m_thread.joinable())
        m_thread.join();
    m_pPrm.reset();
    m_bRunning = 0;
}

// Completes a pattern or refuses it: an empty one becomes "*.hvk", "rec*" becomes "rec*.hvk",
// "rec." becomes "rec.hvk", and "rec.HVK" stays as it is because case is ignored. "rec.wav" sets
// the error and returns false.
bool CFFindProc::NormalisePattern(std::string& pattern)
{
    if (pattern.empty()) {
        pattern = std::string("*") + kDefaultExt;
        return true;
    }
    const std::string ext = PatternExtension(pattern);
    if (ext.empty()) {
        pattern += kDefaultExt;
        return true;
    }
    if (ext == ".") {
        // The pattern already ends in the dot, so the one in the default extension is skipped.
        pattern += kDefaultExt + 1;
        return true;
    }
    if (EqualsNoCase(ext, kDefaultExt))
        return true;
    const std::string details
        = FormatStr("[%s]\r\n[%s]\r\n[%s]\r\n[%s]\r\n", pattern.c_str(), pattern.c_str(), kDefaultExt, ext.c_str());
    m_pErr->SetError("R3WN8CK5QZ2TMHV", 87, LoadStr(IDS_FFIND_HVK_ONLY), details, kIconExclamation);
    return false;
}

// Stops at the first folder that does not exist. An empty list passes, and the search then ends
// normally without results.
bool CFFindProc::CheckFolders()
{
    for (const std::string& folder : m_pPrm->arrFolders)
        if (!IsExistingFolder(folder)) {
            m_pErr->SetError("M6TQ9XB2HV7KWNC", 3, LoadStr(IDS_FFIND_NO_FOLDER, folder.c_str()),
                FormatStr("[%s]\r\n", folder.c_str()), kIconExclamation);
            return false;
        }
    return true;
}

void CFFindProc::TraceCriteria()
{
    const FindPrm& p = *m_pPrm;
    std::string t = FormatStr("File: [%s]\r\n", p.strPattern.c_str());
    t += FormatStr("Folders: count %d\r\n", int(p.arrFolders.size()));
    for (size_t i = 0; i < p.arrFolders.size(); ++i)
        t += FormatStr("%d: %s\r\n", int(i), p.arrFolders[i].c_str());
    t += FormatStr("Subfolders: [%d]\r\n", int(p.bSubFolders));
    t += FormatStr("Phonetic: [%d]\r\n", int(p.nPhonAlg));
    t += FormatStr("Text: [%s]\r\n", p.strText.c_str());
    for (int i = 0; i < p.DockCount(); ++i)
        t += FormatStr("Field%d: [%s]\r\n", i + 1, p.strDockFld[i].c_str());
    const auto& a = p.stDate1;
    const auto& b = p.stDate2;
    std::string date = "NotUse";
    if (p.nDateMode == 1)
        date = FormatStr("%s [%04d.%02d.%02d]", "OnlyDate", a.wYear, a.wMonth, a.wDay);
    else if (p.nDateMode == 2)
        date = FormatStr(
            "%s [%04d.%02d.%02d] - [%04d.%02d.%02d]", "Range", a.wYear, a.wMonth, a.wDay, b.wYear, b.wMonth, b.wDay);
    t += FormatStr("Date: %s\r\n\r\n", date.c_str());
    Trace(t);
}

// Called on the worker thread; wParam is 0 for a search that ran to its end and 1 for one that an
// error broke off.
void CFFindProc::PostEnd(uintptr_t wParam)
{
    if (m_endWindow)
        m_endWindow(m_nEndMessage, wParam, 0);
}

void CFFindProc::Run()
{
    // An exception that left the thread function would end the program, so each one is turned into
    // an error, a trace entry and an end message.
    try {
        if (!m_pPrm) {
            m_pErr->SetError("W2HX7QC4NZ9KTBM", kEPointer);
            Trace("\r\n" + m_pErr->GetInfoText() + "\r\n");
            PostEnd(1);
            return;
        }
        std::vector<ScopePrm> scopes;
        std::vector<std::string> walk;
        // A stop noticed here or after the index phase returns without an end message, whereas one
        // during the walk still reaches PostEnd(0).
        if (!SortFolders(scopes, walk) || m_bStop)
            return;
        if (!scopes.empty())
            IndexPhase(scopes, walk);
        if (m_bStop)
            return;
        // Tested only now, because IndexPhase may have added folders to a list that was empty
        // before.
        if (!walk.empty())
            WalkPhase(walk);
        PostEnd(0);
    } catch (...) {
        if (!m_pErr->SetFromException("K5ZN2WQ8TX3HCMV"))
            m_pErr->SetError("K5ZN2WQ8TX3HCMV", 0x8000FFFF);
        Trace("\r\n" + m_pErr->GetInfoText() + "\r\n");
        PostEnd(1);
    }
}

bool CFFindProc::SortFolders(std::vector<ScopePrm>& scopes, std::vector<std::string>& walk)
{
    const FindPrm& p = *m_pPrm;
    if (p.bUseIndex) {
        // The crawl scope is read once: the walk asks it for every folder it meets.
        CSearchIndexDb db;
        // Reset before the index is opened, so that a failed open leaves nothing of an earlier
        // search's crawl scope.
        m_crawl = CCrawlScope();
        if (db.Open(m_indexPath, false, nullptr))
            m_crawl.Load(db);
    }
    for (size_t i = 0; i < p.arrFolders.size() && !m_bStop; ++i) {
        const std::string& folder = p.arrFolders[i];
        // Asked again for each folder, so an index that becomes unusable during the sorting
        // affects only the folders still to come.
        const bool useIndex = p.bUseIndex && GetWSearchStatus(nullptr, nullptr, nullptr, m_indexPath);
        Trace(FormatStr("ParseDir %d: %s\r\n", int(i), folder.c_str()));
        std::vector<std::string> fresh;
        // Without a scope list the folder can only go to the walk, which is how an unusable index
        // turns into a direct search.
        ParseDir(folder, useIndex ? &scopes : nullptr, &fresh, int(p.bSubFolders), &m_bStop);
        AppendNewFolders(walk, std::move(fresh));
    }
    std::string t = FormatStr("Indexing: count: %d\r\n", int(scopes.size()));
    for (size_t i = 0; i < scopes.size(); ++i)
        t += FormatStr("%d: %s\r\n", int(i), scopes[i].strFolder.c_str());
    t += FormatStr("Unindexing: count: %d\r\n", int(walk.size()));
    for (size_t i = 0; i < walk.size(); ++i)
        t += FormatStr("%d: %s\r\n", int(i), walk[i].c_str());
    Trace(t);
    return true;
}

// Scopes are tried one by one, and one that fails goes to the walk alone while the others still
// use the index. If the index cannot be opened or the query holds only ignored words, all scopes
// are walked.
void CFFindProc::IndexPhase(std::vector<ScopePrm>& scopes, std::vector<std::string>& walk)
{
    Trace("- - - - - - - - WS searching_bgn\r\n");
    CWSearchDb db(m_pErr, m_indexPath);
    bool giveUp = !db.Open();
    for (size_t i = 0; !giveUp && i < scopes.size() && !m_bStop; ++i) {
        if (SearchScope(db, scopes[i]))
            continue;
        // SearchScope has just set this code. The cause lies in the query and not in the scope, so
        // trying the remaining scopes would not help.
        if (m_pErr->GetCode() == QUERY_E_ALLNOISE) {
            giveUp = true;
            break;
        }
        Trace("\r\n" + m_pErr->GetInfoText() + "\r\n");
        WalkScope(scopes[i].strFolder, walk);
    }
    if (giveUp) {
        Trace("\r\n" + m_pErr->GetInfoText() + "\r\n");
        for (const ScopePrm& s : scopes)
            WalkScope(s.strFolder, walk);
    }
    db.Close();
    Trace("- - - - - - - - WS searching_end\r\n");
    // What this search found new or changed gets into the index for the next one; a pass also
    // makes anew an index that could not be read because it is damaged.
    if (m_bRefreshIndex)
        CIndexBackground::Program().Kick(m_indexPath);
}

// Finishes all index queries before it reports a file. A false return therefore means that nothing
// of this scope was reported, and IndexPhase can have it walked without showing a match twice.
bool CFFindProc::SearchScope(CWSearchDb& db, const ScopePrm& scope)
{
    const std::string& folder = scope.strFolder;
    if (m_folderProc)
        m_folderProc(folder.c_str(), m_folderContext);
    // This text is only traced; the query that is executed is the one built on the next line.
    Trace("ExecuteQuery: [" + BuildQuery(m_pPrm.get(), folder) + "]\r\n");
    const CIndexQuery query = BuildIndexQuery(*m_pPrm, folder);
    Trace("IndexQuery: [" + query.TraceText() + "]\r\n");
    if (query.conditions == 0) {
        m_pErr->SetError("P4VB8MZ2KX6QWTN", QUERY_E_ALLNOISE, LoadStr(IDS_FFIND_ALLNOISE), query.TraceText());
        return false;
    }
    std::vector<std::string> found;
    std::vector<std::string> changed;
    std::unordered_set<std::string> listed;
    // The order counts: the matching rows are read out before ChangedInScope executes its own
    // query on the same db.
    if (!db.Execute(&query, 1) || !db.ReadRows(&found, 1) || !ChangedInScope(db, folder, &changed, &listed)) {
        m_pErr->AddPoint("Z9QT3KW7HB2NMXC");
        m_pErr->AddTextExt(query.TraceText());
        return false;
    }
    // The lists of files go to the search log only when there is one (thousands of lines).
    std::string t;
    if (m_pTrace) {
        t = FormatStr("Changed files: count: %d\r\n", int(changed.size()));
        for (size_t i = 0; i < changed.size(); ++i)
            t += FormatStr("%d %s\r\n", int(i), changed[i].c_str());
    }
    std::unordered_set<std::string> have(found.begin(), found.end(), found.size() + changed.size());
    // Copied before the loop below, which moves paths out of changed.
    const std::unordered_set<std::string> stale(changed.begin(), changed.end());
    // With found {a, b} and changed {b, c}, b is already there and only c is added. Later a is
    // matched on its index image, while b and c are read from disk.
    for (std::string& path : changed)
        if (have.insert(path).second)
            found.push_back(std::move(path));
    // Sorted after merging, so that index hits and changed files are reported in one common order.
    SortStringArrayNoCase(found);
    if (m_pTrace) {
        t += FormatStr("Found files: count: %d\r\n", int(found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            t += FormatStr("%d %s\r\n", int(i), found[i].c_str());
        Trace(t);
    }
    for (size_t i = 0; i < found.size() && !m_bStop; ++i) {
        // A path in listed was seen on disk moments ago by ChangedInScope, so only the other rows
        // cost a stat.
        if (!listed.count(found[i]) && !IsFile(found[i]))
            continue; // deleted since it was indexed
        if (m_pTrace)
            Trace(FormatStr("\t%d CheckFile: [%s]\r\n", int(i), found[i].c_str()));
        // A file unchanged since its row is matched on the row's image, as it was read then.
        CheckAndReport(found[i], stale.count(found[i]) ? nullptr : &db);
    }
    return true;
}

// The files of the scope whose index row is missing or no longer fits them (size, time or
// inode): the index has not read them as they are, so they are checked directly. Every file the
// scope holds now goes to listed.
bool CFFindProc::ChangedInScope(
    CWSearchDb& db, const std::string& scope, std::vector<std::string>* out, std::unordered_set<std::string>* listed)
{
    const CIndexQuery query = BuildScopeFilesQuery(scope, int(m_pPrm->bSubFolders));
    std::vector<std::string> cols[4];
    if (!db.Execute(&query, 1) || !db.ReadRows(cols, 4))
        return false;
    std::unordered_map<std::string, FileIdentity> rows;
    rows.reserve(cols[0].size());
    // Column 0 is the path and columns 1 to 3 are the numbers of its identity; the four columns
    // are read as equally long.
    for (size_t i = 0; i < cols[0].size(); ++i)
        rows.insert_or_assign(std::move(cols[0][i]),
            FileIdentity {
                std::atoll(cols[1][i].c_str()), std::atoll(cols[2][i].c_str()), std::atoll(cols[3][i].c_str())});
    std::vector<std::string> folders;
    ParseDir(scope, nullptr, &folders, int(m_pPrm->bSubFolders), &m_bStop);
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        FindFiles(folder, m_pPrm->strPattern, &files, &m_bStop);
        for (const std::string& path : files) {
            FileIdentity now;
            const auto it = rows.find(path);
            // A file whose identity cannot be read, for instance because it was deleted after the
            // listing, is left out of both lists.
            if (!GetFileIdentity(path, &now))
                continue;
            listed->insert(path);
            if (it == rows.end() || !(it->second == now))
                out->push_back(path);
        }
    }
    // Also true after a stop, when the lists may be incomplete; the caller's reporting loop checks
    // the flag before it uses them.
    return true;
}

// Expands a scope into its folders, with the same subfolder setting as the search, and hands them
// to the walk list.
void CFFindProc::WalkScope(const std::string& scope, std::vector<std::string>& walk)
{
    std::vector<std::string> fresh;
    ParseDir(scope, nullptr, &fresh, int(m_pPrm->bSubFolders), &m_bStop);
    AppendNewFolders(walk, std::move(fresh));
}

void CFFindProc::WalkPhase(const std::vector<std::string>& walk)
{
    Trace("- - - - - - - - Manual searching_bgn\r\n");
    std::vector<std::string> files;
    for (size_t i = 0; i < walk.size() && !m_bStop; ++i) {
        const std::string& folder = walk[i];
        if (m_folderProc)
            m_folderProc(folder.c_str(), m_folderContext);
        // The folder may have vanished since it was listed; it is traced and skipped, and the walk
        // goes on.
        if (!IsExistingFolder(folder)) {
            Trace(FormatStr("%d FindFiles: The folder [%s] does not exist.\r\n", int(i), folder.c_str()));
            continue;
        }
        FindFiles(folder, m_pPrm->strPattern, &files, &m_bStop);
        Trace(FormatStr(
            "%d FindFiles: The folder [%s] contains %d files.\r\n", int(i), folder.c_str(), int(files.size())));
        for (size_t f = 0; f < files.size() && !m_bStop; ++f) {
            if (m_pTrace)
                Trace(FormatStr("\t%d CheckFile: [%s]\r\n", int(f), files[f].c_str()));
            CheckAndReport(files[f]);
        }
    }
    Trace("- - - - - - - - Manual searching_end\r\n");
}

// Tries the index image first when db is given, and reads the file itself when there is no image
// or it cannot be loaded. Passing null for db forces the file to be read, as for changed files and
// the walk.
void CFFindProc::CheckAndReport(const std::string& path, CWSearchDb* db)
{
    std::vector<CFFindRes> results;
    // A view does not own its bytes, so the image is matched at once, before db is used again.
    std::string_view image;
    if (!db || !db->ReadImage(path, &image) || !CheckImage(path, image, &results))
        CheckFile(path, &results);
    for (const CFFindRes& r : results) {
        // The callback gets a pointer into a local vector and must copy what it wants to keep.
        if (m_resultProc)
            m_resultProc(&r, m_resultContext);
        if (m_pTrace)
            Trace(r.nDockCnt == 0 ? FormatStr("\t\tfile: [%s]\r\n", r.strPath.c_str())
                                  : FormatStr("\t\tdocket: [%s]\r\n", r.strDockValue[0].c_str()));
    }
}

void CFFindProc::CheckFile(const std::string& path, std::vector<CFFindRes>* out)
{
    out->clear();
    if (path.empty())
        return;
    CWorkFileLite& reader = Reader();
    if (!reader.Open(path, &m_gate)) {
        // Open also returns false for a file that the gate turned away, which is no error. In both
        // cases the list stays empty and the search continues.
        if (!reader.PassedOver())
            m_pErr->AddPoint("C3XM7QW9ZK2TBHN");
        return;
    }
    Match(reader, path, out);
    reader.Close(); // the file is not held while the search goes on
}

// False means only that the image could not be loaded, and the caller then reads the file. True
// with an empty list is a valid "no match", and the file is not opened.
bool CFFindProc::CheckImage(const std::string& path, std::string_view image, std::vector<CFFindRes>* out)
{
    out->clear();
    CWorkFileLite& reader = Reader();
    if (!reader.LoadImage(image))
        return false;
    Match(reader, path, out);
    return true;
}

// Created at first use and kept for the whole search, so that the files share one reader; the
// worker drops it when Run is over.
CWorkFileLite& CFFindProc::Reader()
{
    // Open and LoadImage load every model anew (and close the reader when they fail).
    if (!m_reader)
        m_reader = std::make_unique<CWorkFileLite>(m_pErr);
    return *m_reader;
}

void CFFindProc::Match(CWorkFileLite& reader, const std::string& path, std::vector<CFFindRes>* out)
{
    reader.Search(m_pPrm.get(), m_bSeparateWords, out);
    BookTime start = 0, end = 0;
    reader.Book().GetRecordSpan(&start, &end);
    const uint32_t rate = reader.Book().Rate.BytesPerSec;
    const uint64_t length = reader.DataLength();
    for (CFFindRes& r : *out) {
        r.strPath = path;
        // A result with a docket keeps the times that Search gave it; only a result for the whole
        // file gets the recording's span and length.
        if (r.nDockCnt != 0)
            continue;
        r.ftStart = start;
        r.ftEnd = end;
        // Rounds to whole seconds, with an exact half going down: at 8000 bytes per second, 12000
        // bytes give 1 and 12001 give 2. A rate of 0 gives 0 instead of a division by zero.
        r.nDuration = rate ? uint32_t(double(length) / rate + kRoundUp) : 0;
    }
}
