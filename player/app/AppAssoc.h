// The association of recordings with this program on the desktop: the recording type
// (application/x-hvk, "*.hvk" and the file's signature), this program's desktop entry and the
// user's default application of the type. Runs on the UI thread; failures record their site
// in g_MessErr and stop at that step.
#pragma once
#include "AppInfo.h"

#include <string>

class CAppAssoc {
public:
    static constexpr const char* kMimeType = "application/x-hvk";

    // modulePath: the running program; empty takes /proc/self/exe.
    explicit CAppAssoc(const CAppInfo& app, std::string modulePath = {});

    // "hvplayer.desktop": the desktop entry named after the program.
    std::string GetDesktopId() const;
    // The desktop entry the desktop opens files of the extension with; empty when none or
    // for an extension of no known type.
    std::string GetCurrentProgId(const std::string& ext) const;
    // This program opens recordings: it is the type's default, and that entry starts it.
    bool IsAssociated() const;
    // Makes this program the one that opens recordings for this user: the type, a desktop
    // entry that starts this program, the default; the desktop's databases are refreshed
    // after a failure too.
    bool SetAssociation() const;
    // While this program is associated, writes the search filter's registration rows (set) or
    // removes rows that name another library (not set); true when there is nothing to change.
    bool RegisterSearchFilter(bool set) const;
    // The search filter library of this program; empty when none is installed with it.
    std::string FilterLibraryPath() const;
    // The association's state for the trace report: the default, the entry and the type
    // files with their texts, and the search filter library's file information.
    std::string GetRegReport() const;

    // The text of the desktop entry that starts this program (the installed entry with Exec
    // naming the program's path).
    std::string DesktopEntryText() const;
    static std::string MimePackageText();

private:
    bool ExecStartsThisProgram(const std::string& desktopFile) const;

    const CAppInfo m_app;
    std::string m_modulePath;
};
