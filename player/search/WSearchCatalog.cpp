/*
 * Answers whether the search index can be used, by opening the index file anew for each question.
 * GetWSearchStatus reads the status name stored in the index, turns it into a number and lets
 * IsWSearchStatusUsable decide; the number is also turned back into a name for the outputs and the
 * log. The other two checks only open the index, and one of them also loads its crawl scope.
 */
#include "WSearchCatalog.h"

#include "CrawlScope.h"
#include "ErrDescr.h"
#include "FilterCheck.h"
#include "ReleaseModeDebug.h"

#include <cstdio>
#include <iterator>

namespace {

// The position is the status number. INCREMENTAL_CRAWL stands at both 4 and 5, so
// WSearchStatusNumber, which takes the first match, answers 4 for it.
const char* const kStatusNames[]
    = {"IDLE", "PAUSED", "RECOVERING", "FULL_CRAWL", "INCREMENTAL_CRAWL", "INCREMENTAL_CRAWL", "SHUTTING_DOWN"};
const char* const kPauseNames[] = {"NONE", "HIGH_IO", "HIGH_CPU", "HIGH_NTF_RATE", "LOW_BATTERY", "LOW_MEMORY",
    "LOW_DISK", "DELAYED_RECOVERY", "USER_ACTIVE", "EXTERNAL", "UPGRADING"};
constexpr unsigned kStatusPaused = 1, kStatusIncremental = 4, kStatusNotifications = 5;
constexpr unsigned kPauseUserActive = 8;
constexpr int kEFail = int(0x80004005);

// A value beyond the table is given as its digits: status 9 becomes "9".
std::string NameOr(const char* const* names, size_t count, unsigned value)
{
    if (value < count)
        return names[value];
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u", value);
    return buf;
}

void LogFailure(CReleaseModeDebug* sink, const char* call, const std::string& why)
{
    if (!sink)
        return;
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, ERPR_KIND_SYSTEM, kEFail, call, why.c_str(), __FILE__, __LINE__);
    PrintErrDescrLine(sink, "WindowsSearch: ", d);
}

} // namespace

std::string WSearchStatusName(unsigned status)
{
    return NameOr(kStatusNames, std::size(kStatusNames), status);
}

std::string WSearchPauseName(unsigned reason)
{
    return NameOr(kPauseNames, std::size(kPauseNames), reason);
}

// A paused catalog counts as usable only when the pause is due to an active user.
bool IsWSearchStatusUsable(unsigned status, unsigned reason)
{
    return status == 0 || status == kStatusIncremental || status == kStatusNotifications
        || (status == kStatusPaused && reason == kPauseUserActive);
}

int WSearchStatusNumber(const std::string& name)
{
    for (size_t i = 0; i < std::size(kStatusNames); ++i)
        if (name == kStatusNames[i])
            return int(i);
    return -1;
}

bool GetWSearchStatus(
    CReleaseModeDebug* sink, std::string* status, std::string* pauseReason, const std::string& indexPath)
{
    CSearchIndexDb db;
    std::string why;
    if (!db.Open(indexPath, false, &why)) {
        LogFailure(sink, "OpenIndex(index.db)", why);
        return false;
    }
    // A missing or unknown status name gives -1 and fails the check before the outputs are
    // touched.
    const int number = WSearchStatusNumber(db.GetMeta("status"));
    if (number < 0) {
        LogFailure(sink, "GetCatalogStatus", "unknown status");
        return false;
    }
    const std::string statusName = WSearchStatusName(unsigned(number));
    const std::string pauseName = WSearchPauseName(0);
    if (status)
        *status = statusName;
    if (pauseReason)
        *pauseReason = pauseName;
    if (sink)
        sink->Print(0, "Windows Search status: stat=%s, pausereason=%s", statusName.c_str(), pauseName.c_str());
    // The reason passed is 0, so a stored PAUSED is not usable here. The outputs are filled by now
    // even when the answer is false.
    return IsWSearchStatusUsable(unsigned(number), 0);
}

bool IsFolderInCrawlScope(const std::string& folder, const std::string& indexPath)
{
    CSearchIndexDb db;
    CCrawlScope scope;
    // The order matters: the scope is loaded only from an open index and asked only once loaded. A
    // failure at any step answers false.
    return db.Open(indexPath, false, nullptr) && scope.Load(db) && scope.Includes(folder);
}

bool IsWSearchAvailable(const std::string& indexPath)
{
    CSearchIndexDb db;
    return db.Open(indexPath, false, nullptr);
}
