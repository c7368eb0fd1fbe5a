/*
 * Builds three text blocks for a trace report: the search index, the desktop extractor plugin and
 * the automation server's bus name. The blocks do not depend on each other and are gathered afresh
 * from disk, environment and session bus on each call. What is absent becomes a line of text
 * instead of an error, so a caller can append the result as it is.
 */
#include "SysTraceDesktop.h"

#include "DebugProtText.h"
#include "HvBaseCoreMod.h"
#include "STLHelper.h"
#include "SearchIndexer.h"
#include "XdgFolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtractorRel = "qt5/plugins/kf5/kfilemetadata/hvkextractor.so";

bool IsFile(const std::string& path)
{
    // The error_code overload reports a failed look-up as false instead of throwing.
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::string FileLine(const std::string& title, const std::string& path)
{
    return title + " [" + path + "]: " + (IsFile(path) ? "present" : "missing") + "\r\n";
}

// Splits a colon-separated list and drops empty parts: "a::b:" gives "a" and "b". The closing zero
// takes the same branch as a colon, so the last part is kept as well; a null pointer counts as an
// empty list.
std::vector<std::string> SplitColons(const char* text)
{
    std::vector<std::string> out;
    std::string part;
    for (const char* p = text ? text : "";; ++p) {
        if (*p == ':' || *p == '\0') {
            if (!part.empty())
                out.push_back(part);
            part.clear();
            if (*p == '\0')
                break;
        } else {
            part += *p;
        }
    }
    return out;
}

} // namespace

std::string SearchIndexTraceText(const std::string& indexPath)
{
    std::string text = "Search index [" + indexPath + "]\r\n";
    // The missing file is answered before the indexer is built on that path.
    if (!IsFile(indexPath))
        return text + "not made yet: no folder is indexed, every search walks its folders\r\n";
    CSearchIndexer indexer(indexPath);
    IndexStatus st;
    std::string err;
    if (!indexer.Status(&st, &err))
        return text + "cannot be read: " + err + "\r\n";
    text += FormatStr("state %s, %lld recordings\r\n", st.status.c_str(), static_cast<long long>(st.files));
    for (const CCrawlScope::Root& r : st.roots)
        text += std::string(r.include ? "indexed " : "left out ") + r.path + "\r\n";
    return text + GetFileInfoText(indexPath);
}

std::string DesktopExtractorTraceText(const std::string& programFolder)
{
    // Candidates are tried in the order they are added, so a plugin in a QT_PLUGIN_PATH folder
    // wins over one below the prefix. For the program folder /opt/x/bin the prefix is /opt/x and
    // the first place there starts with /opt/x/lib/qt5/plugins. A trailing slash on the folder
    // would make parent_path return the bin folder itself.
    std::vector<std::string> places;
    for (const std::string& dir : SplitColons(std::getenv("QT_PLUGIN_PATH")))
        places.push_back(dir + "/kf5/kfilemetadata/hvkextractor.so");
    // The program lies in <prefix>/bin; the plugin in <prefix>/<libdir>/qt5/plugins.
    const fs::path prefix = fs::path(programFolder).parent_path();
    for (const char* libdir : {"lib", "lib/x86_64-linux-gnu", "lib64"})
        places.push_back((prefix / libdir / kExtractorRel).string());
    for (const std::string& p : places)
        if (IsFile(p))
            return "Desktop extractor [" + p + "]\r\n" + GetFileInfoText(p);
    return "Desktop extractor: not installed\r\n";
}

std::string AutomationTraceText()
{
    std::string text = FormatStr("Bus name %s, object %s, interface %s\r\n", CHvBaseCoreMod::kBusService,
        CHvBaseCoreMod::kBusPath, CHvBaseCoreMod::kBusInterface);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The bus interface is asked only on a live connection, because Qt gives a null interface
    // without one.
    if (!bus.isConnected()) {
        text += "No session bus\r\n";
    } else {
        const auto owner = bus.interface()->serviceOwner(QString::fromLatin1(CHvBaseCoreMod::kBusService));
        // An invalid reply, whether from a free name or a failed query, is written as not owned.
        text += owner.isValid() ? "Owned by " + owner.value().toStdString() + "\r\n" : std::string("Not owned now\r\n");
    }
    const std::string data = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    const std::string service = std::string(CHvBaseCoreMod::kBusService) + ".service";
    text += FileLine("Service file", data + "/dbus-1/services/" + service);
    text += FileLine("Service file", "/usr/share/dbus-1/services/" + service);
    text += FileLine("Interface description", CHvBaseCoreMod::InterfaceFile());
    return text;
}
