// The desktop's parts of the system trace as they stand on this system: the user's search
// index (its file, state, files and folders), the desktop extractor of recordings, and the
// automation server's session-bus name with its activation file and interface description.
#pragma once
#include <string>

// The index file's block: the path, whether it exists, its state, files and folders.
std::string SearchIndexTraceText(const std::string& indexPath);
// Where the desktop extractor is installed for this program, looked for in QT_PLUGIN_PATH and
// below the library folders of the program's prefix; "not installed" when nowhere.
std::string DesktopExtractorTraceText(const std::string& programFolder);
// The bus name, object path and interface, who owns the name now, and the files that offer
// it: the activation (service) file and the interface description.
std::string AutomationTraceText();
