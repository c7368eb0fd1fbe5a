// The three checks find in files makes of the search index before it uses it: whether it can
// be used at all, whether it can answer now, and whether it covers a folder. The index is the
// user's own file unless a path is given.
#pragma once
#include "SearchIndexDb.h"

#include <string>

class CReleaseModeDebug;

// True when the index can answer queries now: idle, or in an incremental pass. The status and
// the pause reason ("NONE": our index never pauses) go to the outputs given; with a sink the
// status line is written, or the failing step in the error-description form.
bool GetWSearchStatus(CReleaseModeDebug* sink, std::string* status, std::string* pauseReason,
    const std::string& indexPath = CSearchIndexDb::DefaultPath());
// True when the index's roots include the folder.
bool IsFolderInCrawlScope(const std::string& folder, const std::string& indexPath = CSearchIndexDb::DefaultPath());
// True when the index exists and opens as one.
bool IsWSearchAvailable(const std::string& indexPath = CSearchIndexDb::DefaultPath());

// The names of a catalog status and pause reason ("IDLE", ..., or the number).
std::string WSearchStatusName(unsigned status);
std::string WSearchPauseName(unsigned reason);
// Whether a catalog in that status and pause reason can answer.
bool IsWSearchStatusUsable(unsigned status, unsigned reason);
// The number of a status name our index stores (-1 for an unknown one).
int WSearchStatusNumber(const std::string& name);
