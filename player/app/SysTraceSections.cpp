/*
 * Puts together the list of named report sections, each a function that writes its part through a
 * CSysTraceWriter. MakeSysTraceSections first collects the values tied to the UI thread and
 * captures them by value, so the later run works on copies of those texts. The other sections
 * gather their data when they are called. Small helpers above the list produce the longer texts,
 * and the order of the list is the order of the sections.
 */
#include "SysTraceSections.h"

#include "AppAssoc.h"
#include "AppDiscMaster.h"
#include "AppFootCtrl.h"
#include "DebugProt.h"
#include "DebugProtText.h"
#include "DpiInfo.h"
#include "EventViewerProt.h"
#include "FileInfoText.h"
#include "InstallInfo.h"
#include "MFHelper.h"
#include "MainApp.h"
#include "MainOpt.h"
#include "MessError.h"
#include "MultiDisplay.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "SearchIndexDb.h"
#include "SignInfoText.h"
#include "SysSndCont.h"
#include "SysSndInfo.h"
#include "SysTraceDesktop.h"
#include "SysTraceWriter.h"
#include "UserProfilesText.h"
#include "VideoInfoProt.h"
#include "WmProfile.h"
#include "XdgMimeApps.h"

#include <QCoreApplication>

#include <alsa/asoundlib.h>
#include <libburn/libburn.h>
#include <mxml.h>

namespace {

// Uses an error object of its own, so a failed codec start is written into this text and does not
// touch g_MessErr. The codec text is appended in both cases, followed by the error block when the
// start failed.
std::string WmCodecsText()
{
    std::string text = "WMA/V info: ========================================\r\n";
    CMessError err(0);
    CWmProfile profile(&err);
    const bool ok = profile.InitCodecs(1, 1, 0);
    text += profile.GetCodecsText(true);
    if (!ok)
        text += "\r\nERRORINFO>>\r\n" + err.FormatInfo(true, true);
    return text;
}

std::string SchemeHandlersText()
{
    std::string text;
    for (const char* scheme : {"hvkhttp", "hvkhttps"}) {
        const std::string mime = std::string("x-scheme-handler/") + scheme;
        const std::string id = hvk::platform::CXdgMimeApps::QueryDefault(mime);
        text += mime + " = [" + id + "]\r\n";
        // The desktop file is searched only for a non-empty id. A scheme without a handler
        // therefore shows as empty brackets and has no second line.
        if (const std::string file = id.empty() ? std::string() : hvk::platform::CXdgMimeApps::FindDesktopFile(id);
            !file.empty())
            text += "  " + file + "\r\n";
    }
    return text + "\r\n";
}

// The installation's folder, then the program's folder when that is another one.
void FoldersSection(CSysTraceWriter& w, const std::string& registryRoot, const std::string& programFolder)
{
    std::string path;
    CMessError quiet(1);
    // Errors of the path look-up go into a local object and are not reported.
    GetInstallPath(registryRoot, &path, &quiet);
    // The trailing slash is brought into one form before the comparison below, so that the same
    // folder is not listed twice merely because of it.
    path = TrailSlash(path, false);
    w.Block(GetFolderContentText(path, -1));
    if (!programFolder.empty() && !EqualsNoCase(programFolder, path))
        w.Block(GetFolderContentText(programFolder, -1));
}

// Without a disc master the section shows what g_MessErr holds when the section runs, which is not
// necessarily the text from the time the list was made.
void DiscSection(CSysTraceWriter& w, CAppDiscMaster* master)
{
    w.Stamped("IMAPI2 info =================\r\n");
    if (master) {
        std::string text;
        master->Master().ListDrives(nullptr, &text);
        w.Plain(text);
    } else {
        w.Plain(g_MessErr.FormatInfo(true, true));
    }
    // The library is identified by the address of one of its functions, which leads to the file
    // that is really loaded in this process.
    w.Plain("\r\n" + GetFileInfoText(LibraryFileOf(reinterpret_cast<const void*>(&burn::burn_initialize))) + "\r\n");
}

} // namespace

std::string MonitorInfoText()
{
    CMultiDisplay screens;
    screens.EnumMonitors();
    std::string text;
    // Monitors are numbered from 0 in the order EnumMonitors delivers them.
    int n = 0;
    for (const structMonitorInfo& m : screens.Monitors()) {
        const QRect& r = m.monitorRect;
        const QRect& a = m.workRect;
        text += FormatStr("Monitor %d: [%s] %d,%d %dx%d, work %d,%d %dx%d%s\r\n", n++, m.monitorId.c_str(), r.x(),
            r.y(), r.width(), r.height(), a.x(), a.y(), a.width(), a.height(), m.primary ? ", primary" : "");
    }
    return text;
}

std::string DpiInfoText()
{
    const CDpiInfo dpi;
    // The scale factor is turned into a percentage and cut to a whole number: 1.25 becomes 125.
    return FormatStr("System DPI: %d%%, SmallIcon: %d, BigIcon: %d\r\n\r\n", int(CDpiInfo::ScreenScale() * 100),
        dpi.GetIconSize(false), dpi.GetIconSize(true));
}

// Must run on the UI thread. The locals up to the return are the snapshot that the lambdas copy;
// something read from the app inside a lambda would instead be read at the time the report runs.
std::vector<SysTraceSection> MakeSysTraceSections(CMainApp& app)
{
    // Taken here, on the UI thread.
    const std::string companyRoot = app.m_AppInfo.GetCompanyRoot();
    const std::string registryRoot = app.m_AppInfo.GetRegistryRoot();
    std::string footText;
    if (CAppFootCtrl* foot = app.FootCtrl())
        foot->Map().GetTraceText(footText);
    const std::string shellText = CAppAssoc(app.m_AppInfo).GetRegReport();
    const std::string screens = MonitorInfoText(), dpiLine = DpiInfoText();
    // Without an options object the event logs are read for 7 days.
    const int days = app.m_pMainOpt ? app.m_pMainOpt->GetOptInt("DebugEventViewerDays") : 7;
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    const std::string indexText = SearchIndexTraceText(CSearchIndexDb::DefaultPath());
    const std::string extractorText = DesktopExtractorTraceText(programFolder);
    // Protocol output of g_MessErr is held back while the disc master is fetched. RestoreNoProt
    // has to follow on the same path, since the setting belongs to the global object.
    g_MessErr.SetNoProt(1);
    // The cast gives null when there is no disc master and also when it is of another class;
    // DiscSection handles both alike.
    auto* disc = dynamic_cast<CAppDiscMaster*>(app.GetDiscMaster(&g_MessErr));
    g_MessErr.RestoreNoProt();

    // The section "disc drives" captures a bare pointer, not a copy, so the disc master must
    // outlive the returned list. A lambda with [=] copies only the locals it names, such as
    // registryRoot and programFolder for the folders.
    return {
        {"product keys", [=](CSysTraceWriter& w) { w.KeyDump(HKEY_LOCAL_MACHINE, companyRoot, true); }},
        {"user profiles", [](CSysTraceWriter& w) { w.Plain(CUserProfilesText().GetUserProfilesText(true) + "\r\n"); }},
        {"multimedia libraries",
            [](CSysTraceWriter& w) {
                w.Stamped("Multimedia libraries\r\n");
                w.Plain(FormatStr("ALSA %s [%s]\r\n", snd_asoundlib_version(),
                            LibraryFileOf(reinterpret_cast<const void*>(&snd_asoundlib_version)).c_str())
                    + MFHelperVersionText() + "\r\n\r\n");
            }},
        {"XML library",
            [](CSysTraceWriter& w) {
                w.Stamped("MSXML >> ==================================\r\n");
                w.Plain(FormatStr("Mini-XML %d.%d\r\n", MXML_MAJOR_VERSION, MXML_MINOR_VERSION));
                // The information comes from the file the process has loaded, while the version
                // line above it holds the numbers of the header compiled against.
                w.Stamped(GetFileInfoText(LibraryFileOf(reinterpret_cast<const void*>(&mxmlNewElement))));
                w.Plain("\r\n");
                w.Stamped("MSXML << ==================================\r\n");
            }},
        {"foot control",
            [footText](CSysTraceWriter& w) {
                w.Stamped("FOOTCONTROL\r\n");
                w.Plain(footText + "\r\n");
            }},
        {"search index",
            [indexText](CSysTraceWriter& w) {
                w.Stamped("SEARCH INDEX\r\n");
                w.Plain(indexText + "\r\n");
            }},
        {"type file and filter",
            [shellText, extractorText](CSysTraceWriter& w) {
                w.Stamped("TYPE FILE AND FILTER\r\n");
                w.Plain(shellText + extractorText + "\r\n");
            }},
        {"automation server",
            [](CSysTraceWriter& w) {
                w.Stamped("HVKComCore\r\n");
                // Unlike the index and extractor texts, this one is made when the section runs, so
                // the bus owner is the one at that moment.
                w.Plain(AutomationTraceText() + "\r\n");
            }},
        {"video",
            [](CSysTraceWriter& w) {
                // Writes straight into the writer's log instead of returning text; the writer only
                // adds the closing blank line.
                VideoInfoProt(&w.Log(), 1);
                w.Plain("\r\n");
            }},
        {"codecs", [](CSysTraceWriter& w) { w.Stamped(WmCodecsText() + "\r\n"); }},
        {"sound",
            [](CSysTraceWriter& w) {
                CSysSndCont cont;
                SysSndInfo(&cont);
                // The string is built from pointer and length, so it does not rely on a closing
                // zero.
                w.Block(std::string(cont.GetText(), size_t(cont.GetLength())));
            }},
        {"event logs", [days](CSysTraceWriter& w) { w.Block(CEventViewerProt(days, 0xFFFFFFFFu, 1).MakeProt(3)); }},
        {"folders", [=](CSysTraceWriter& w) { FoldersSection(w, registryRoot, programFolder); }},
        {"modules", [](CSysTraceWriter& w) { w.Block(GetModulesText()); }},
        {"certificates", [](CSysTraceWriter& w) { w.Block(GetSignInfoText()); }},
        {"disc drives", [disc](CSysTraceWriter& w) { DiscSection(w, disc); }},
        {"URL protocol",
            [](CSysTraceWriter& w) {
                w.Stamped("URL:Pelmora Player Protocol info =================\r\n");
                w.Plain(SchemeHandlersText());
            }},
        {"monitors",
            [screens, dpiLine](CSysTraceWriter& w) {
                w.Stamped("Monitor info =================\r\n");
                w.Stamped(screens);
                w.Stamped(dpiLine);
            }},
    };
}
