/*
 * Makes this program the user's default for .hvk recordings, and checks and reports that state.
 * SetAssociation writes the mime package, the desktop entry and then the default, stopping at the
 * first failure. IsAssociated asks for more than the right desktop id: the entry behind it must
 * also start this very program file. The search filter's registration depends on that check, so
 * SetAssociation calls RegisterSearchFilter both before and after the change. The module path
 * feeds the Exec line, the comparison and the folder where the libraries are looked up.
 */
#include "AppAssoc.h"

#include "AppInfo.h"
#include "DebugProtText.h"
#include "HostInfo.h"
#include "DesktopTexts.h"
#include "FilterReg.h"
#include "MessError.h"
#include "ModuleList.h"
#include "STLHelper.h"
#include "ShellModule.h"
#include "Win32Error.h"
#include "XdgMimeApps.h"

#include <cerrno>
#include <filesystem>

using hvk::platform::CXdgMimeApps;

namespace {

// SetAssociation writes this file and GetRegReport looks for it, both in the user's mime packages
// folder. A new name would leave the old file behind.
constexpr const char* kMimePackageFile = "hvplayer-hvk.xml";

// Resolves symbolic links and dots. A path that does not exist gives an empty string, so two
// failures compare equal: callers must test for empty first.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const auto p = std::filesystem::canonical(path, ec);
    return ec ? std::string() : p.string();
}

// Replaces each line that starts with the key and "=", in whatever group it stands; "TryExec=" is
// no match for "Exec". A missing key is not added.
std::string ReplaceEntryLine(const std::string& text, const std::string& key, const std::string& value)
{
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        // A last line without a newline is still handled, and gets one in the output.
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(from, nl - from);
        out += line.rfind(key + "=", 0) == 0 ? key + "=" + value : line;
        out += "\n";
        from = nl + 1;
    }
    return out;
}

// Returns false so that a failing step can record its error and leave in one statement.
bool Fail(const char* site, uint32_t code)
{
    g_MessErr.SetError(site, code);
    return false;
}

// The library file of a program file of the identity ("hvkfilt.dll" is libhvkfilt.so here).
std::string SharedLibraryName(std::string name)
{
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    // An empty name stays empty instead of becoming "lib.so".
    return name.empty() ? name : "lib" + name + ".so";
}

} // namespace

CAppAssoc::CAppAssoc(const CAppInfo& app, std::string modulePath)
    : m_app(app), m_modulePath(modulePath.empty() ? hvk::platform::MainProgramPath() : std::move(modulePath))
{ }

// A program file "player.exe" would give "player.desktop". The id is both the name of the entry
// file and the value set as default, so both must come from here.
std::string CAppAssoc::GetDesktopId() const
{
    std::string program = m_app.GetFileByRole(1);
    const size_t dot = program.rfind('.');
    if (dot != std::string::npos)
        program.erase(dot);
    return program + ".desktop";
}

std::string CAppAssoc::GetCurrentProgId(const std::string& ext) const
{
    // Only this extension has a mime type here; any other gives an empty id.
    if (!EqualsNoCase(ext, ".hvk"))
        return {};
    return CXdgMimeApps::QueryDefault(kMimeType);
}

bool CAppAssoc::IsAssociated() const
{
    if (!EqualsNoCase(GetCurrentProgId(".hvk"), GetDesktopId()))
        return false;
    if (m_modulePath.empty())
        return false;
    // Another copy of the program may have an entry with the same id, so the id alone does not
    // prove that this one is started.
    const std::string entry = CXdgMimeApps::FindDesktopFile(GetDesktopId());
    return !entry.empty() && ExecStartsThisProgram(entry);
}

// Follows the Exec line to a real file: first word, search on PATH, links resolved. An entry that
// names a symbolic link to this program therefore counts as this program.
bool CAppAssoc::ExecStartsThisProgram(const std::string& desktopFile) const
{
    const std::string text = hvk::platform::ReadSystemFile(desktopFile.c_str());
    const std::string program = hvk::platform::ExecProgram(hvk::platform::DesktopEntryValue(text, "Exec"));
    const std::string resolved = Canonical(hvk::platform::FindProgramOnPath(program));
    return !resolved.empty() && resolved == Canonical(m_modulePath);
}

// The installed entry with only its Exec line changed. The launcher puts one address in place of
// %u; by convention "--" ends the options, so an address starting with a dash is not taken for
// one.
std::string CAppAssoc::DesktopEntryText() const
{
    return ReplaceEntryLine(kInstalledDesktopEntry, "Exec", hvk::platform::QuoteExecArg(m_modulePath) + " -- %u");
}

std::string CAppAssoc::MimePackageText()
{
    return kInstalledMimePackage;
}

bool CAppAssoc::SetAssociation() const
{
    // The steps sit in a lambda so that any of them can return early and the databases are still
    // refreshed. Files written before a failure stay in place.
    const bool ok = [&] {
        // Must come before the default changes: RegisterSearchFilter acts only while the program
        // is associated, so this call deals with rows left from an association that already holds.
        if (!RegisterSearchFilter(false))
            return Fail("BZXPW8ALLXF43XJ", g_MessErr.GetCode());
        const std::string packages = CXdgMimeApps::UserMimePackagesFolder();
        if (packages.empty())
            return Fail("ZWR4S4HPD7RD7DE", hvk::platform::kErrPathNotFound);
        // The error store takes Win32 codes, so the errno of a failed write is converted first.
        if (int e = hvk::platform::WriteTextFileAtomic(packages + "/" + kMimePackageFile, MimePackageText()))
            return Fail("ZWR4S4HPD7RD7DE", hvk::platform::Win32FromErrno(e));
        if (m_modulePath.empty())
            return Fail("J46J3V5S228S673", hvk::platform::kErrFileNotFound);
        const std::string apps = CXdgMimeApps::UserApplicationsFolder();
        if (apps.empty())
            return Fail("PPH5ZSMRSC6NTPM", hvk::platform::kErrPathNotFound);
        if (int e = hvk::platform::WriteTextFileAtomic(apps + "/" + GetDesktopId(), DesktopEntryText()))
            return Fail("THBVLKJHLYBT2I8", hvk::platform::Win32FromErrno(e));
        // Set after the entry is written, so that the default does not name a desktop file that is
        // still to come.
        if (int e = CXdgMimeApps::SetDefault(kMimeType, GetDesktopId()))
            return Fail("IC2ZFMUBBJM9DRX", hvk::platform::Win32FromErrno(e));
        // By now IsAssociated can see the new default and entry, so the filter's rows can be
        // written.
        if (!RegisterSearchFilter(true))
            return Fail("K9NR2CH6BXBXA5D", g_MessErr.GetCode());
        return true;
    }();
    CXdgMimeApps::RefreshUserDatabases();
    return ok;
}

std::string CAppAssoc::FilterLibraryPath() const
{
    const std::string folder = std::filesystem::path(m_modulePath).parent_path().string();
    return CShellModule::LibraryFor(folder, SharedLibraryName(m_app.GetFileByRole(4)));
}

// The filter's rows follow the association: written naming the filter library of this program
// (removed, without set, when they name another), nothing when the rows are in place already
// (the installer's, in a machine store the user may not write) or no library is installed.
bool CAppAssoc::RegisterSearchFilter(bool set) const
{
    if (!IsAssociated())
        return true;
    const std::string library = FilterLibraryPath();
    if (library.empty() || CFilterReg::IsRegistered(library))
        return true;
    const HRESULT hr = set ? CFilterReg::Register(library) : CFilterReg::Unregister();
    // The low 16 bits of an HRESULT are its error code: 0x80070005 is recorded as 5.
    return SUCCEEDED(hr) || Fail(set ? "HU2BEVN5NZKJU4K" : "3G9HGRTFN426MYX", uint32_t(hr) & 0xFFFFu);
}

std::string CAppAssoc::GetRegReport() const
{
    std::string report = "XDG default of " + std::string(kMimeType) + " = [" + GetCurrentProgId(".hvk") + "]\r\n\r\n";
    // Prints the title line even for an empty path, so a missing file shows up as empty brackets.
    const auto fileBlock = [&](const std::string& title, const std::string& path) {
        report += title + " [" + path + "]\r\n";
        if (!path.empty())
            report += hvk::platform::ReadSystemFile(path.c_str());
        report += "\r\n\r\n";
    };
    fileBlock("Desktop entry", CXdgMimeApps::FindDesktopFile(GetDesktopId()));
    std::error_code ec;
    const std::string package = CXdgMimeApps::UserMimePackagesFolder() + "/" + kMimePackageFile;
    // The error_code overload keeps a failed check from throwing; the package is then listed as
    // missing.
    fileBlock("Recording type", std::filesystem::exists(package, ec) ? package : std::string());
    const std::string filter = FilterLibraryPath();
    report += "Search filter [" + filter + "]: "
        + (filter.empty()                          ? std::string("not installed")
                : CFilterReg::IsRegistered(filter) ? std::string("registered")
                                                   : std::string("not registered"))
        + "\r\n";
    if (!filter.empty())
        report += GetFileInfoText(filter);
    const std::string folder = std::filesystem::path(m_modulePath).parent_path().string();
    // Looked up in the program's own folder, like the filter. An empty result means that the
    // library is not installed.
    const std::string handler = CShellModule::LibraryFor(folder, "libhvkprop.so");
    report += "Property handler [" + handler + "]" + (handler.empty() ? ": not installed" : "") + "\r\n";
    if (!handler.empty())
        report += GetFileInfoText(handler);
    return report;
}
