// Sorting of search folders into index scopes and folders to walk, and the listing of the
// recordings of one folder.
#include "FFindProc.h"

#include "STLHelper.h"

namespace {

bool IsCovered(const std::vector<CFFindProc::ScopePrm>& scopes, const std::string& folder)
{
    for (const CFFindProc::ScopePrm& s : scopes)
        if (IsPathCoveredBy(folder, s.strFolder))
            return true;
    return false;
}

} // namespace

// True when the index answers for the folder: a scope covers it already, or the crawl scope
// includes it and it becomes a scope of its own in place of the scopes it covers.
bool CFFindProc::TakenByIndex(std::vector<ScopePrm>& scopes, const std::string& folder)
{
    if (IsCovered(scopes, folder))
        return true;
    if (!m_crawl.Includes(folder))
        return false;
    for (size_t i = scopes.size(); i-- > 0;)
        if (IsPathCoveredBy(scopes[i].strFolder, folder)) {
            Trace(FormatStr("DelFold: [%s]\r\n", scopes[i].strFolder.c_str()));
            scopes.erase(scopes.begin() + std::ptrdiff_t(i));
        }
    scopes.push_back({std::string(), std::string(), folder});
    return true;
}

void CFFindProc::ParseDir(const std::string& folder, std::vector<ScopePrm>* scopes, std::vector<std::string>* out,
    int subfolders, const std::atomic<int>* stop)
{
    if (!out || !IsExistingFolder(folder))
        return;
    const std::string dir = TrimFolderSlash(folder);
    out->clear();
    if (IsRecycleBin(dir))
        return;
    if (scopes && TakenByIndex(*scopes, dir))
        return;
    out->push_back(dir);
    if (!subfolders)
        return;
    CFolderWalk walk(dir);
    walk.Enter(dir);
    FindDir(dir, scopes, out, stop, walk);
}

void CFFindProc::FindDir(const std::string& folder, std::vector<ScopePrm>* scopes, std::vector<std::string>* out,
    const std::atomic<int>* stop, CFolderWalk& walk)
{
    if (!out || folder.empty())
        return;
    if (!IsExistingFolder(folder)) {
        Trace(FormatStr("FindDir: [%s] folder does not exist.\r\n", folder.c_str()));
        return;
    }
    std::vector<std::string> subs;
    walk.Subfolders(folder, &subs, stop);
    for (const std::string& sub : subs) {
        if (stop && stop->load())
            break;
        if (scopes && TakenByIndex(*scopes, sub))
            continue;
        out->push_back(sub);
        FindDir(sub, scopes, out, stop, walk);
    }
}

void CFFindProc::FindFiles(
    const std::string& folder, const std::string& pattern, std::vector<std::string>* out, const std::atomic<int>* stop)
{
    if (!out)
        return;
    out->clear();
    if (folder.empty() || pattern.empty())
        return;
    CFolderWalk::Files(folder, pattern, out, stop);
    SortStringArrayNoCase(*out);
}

bool CFFindProc::IsRecycleBin(const std::string& folder)
{
    return IsTrashFolder(folder);
}

void AppendNewFolders(std::vector<std::string>& list, std::vector<std::string> newFolders)
{
    // Folder names are compared exactly: two names that differ in case are two folders here.
    for (const std::string& have : list)
        std::erase(newFolders, have);
    list.insert(list.end(), newFolders.begin(), newFolders.end());
}
