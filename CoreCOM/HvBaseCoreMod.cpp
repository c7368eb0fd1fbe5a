/*
 * Writes, removes and reports the server's registration from one table of templates. Script fills
 * the placeholders of the rows with the ids and the program's path, and RegisterServer and
 * GetRegReport apply the result under the user's Software\Classes. Registering also writes the XML
 * description of the bus interface, and removing deletes it. The report puts the errors it meets
 * into its text and goes on to the next section.
 */
#include "HvBaseCoreMod.h"

#include "DebugProtText.h"
#include "MessError.h"
#include "ModuleList.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "RegNode.h"
#include "Win32Error.h"
#include "XdgFolders.h"
#include "XdgMimeApps.h"

#include <cctype>
#include <filesystem>

namespace {

// The system's automation marshaler.
constexpr const char* kPsoaInterface = "{00020424-0000-0000-C000-000000000046}";

// One row before substitution. Key, value name and data may all hold placeholders of a percent
// sign and two digits.
struct Template {
    const char* key;
    const char* valueName; // null: the key only
    const char* data;
};

// kReportEntries and kLocalServerEntry address these rows by index, so a row inserted in the
// middle means adjusting both. A key that carries two values has two rows, as CLSID\%05 does in
// rows 2 and 3.
const Template kScript[] = {
    {"AppID\\%00", "AppID", "%04"},
    {"AppID\\%04", "", "%09"},
    {"CLSID\\%05", "", "%10 Class"},
    {"CLSID\\%05", "AppID", "%04"},
    {"CLSID\\%05\\LocalServer32", "", "%01"},
    {"CLSID\\%05\\ProgID", "", "%09.%10.1"},
    {"CLSID\\%05\\Programmable", nullptr, ""},
    {"CLSID\\%05\\TypeLib", "", "%06"},
    {"CLSID\\%05\\VersionIndependentProgID", "", "%09.%10"},
    {"Interface\\%07", "", "I%10"},
    {"Interface\\%07\\ProxyStubClsid", "", kPsoaInterface},
    {"Interface\\%07\\ProxyStubClsid32", "", kPsoaInterface},
    {"Interface\\%07\\TypeLib", "", "%06"},
    {"Interface\\%07\\TypeLib", "Version", "1.0"},
    {"%09.%10", "", "%10 Class"},
    {"%09.%10\\CLSID", "", "%05"},
    {"%09.%10\\CurVer", "", "%09.%10.1"},
    {"%09.%10.1", "", "%10 Class"},
    {"%09.%10.1\\CLSID", "", "%05"},
    {"TypeLib\\%06", nullptr, ""},
    {"TypeLib\\%06\\1.0", "", "%09 1.0 Type Library"},
    {"TypeLib\\%06\\1.0\\0", nullptr, ""},
    {"TypeLib\\%06\\1.0\\0\\win32", "", "%02"},
    {"TypeLib\\%06\\1.0\\FLAGS", "", "0"},
    {"TypeLib\\%06\\1.0\\HELPDIR", "", "%03"},
};
// The entries whose keys the report shows.
constexpr int kReportEntries[] = {0, 1, 2, 9, 14, 17, 19};
// The LocalServer32 row, whose data is the program's path; the report reads the stored path back
// from its key.
constexpr int kLocalServerEntry = 4;

// The user's own class registrations (under the user's Software\Classes, which the classes
// root shows merged with the machine's elsewhere; the machine's classes are read-only here).
std::string ClassesKey(const std::string& key)
{
    return "Software\\Classes\\" + key;
}

// An empty argument falls back to MainProgramPath. That can be empty too, so the callers test the
// result.
std::string ProgramPath(const std::string& given)
{
    return given.empty() ? hvk::platform::MainProgramPath() : given;
}

} // namespace

std::string CHvBaseCoreMod::Substitute(const std::string& text, const std::string& programPath)
{
    // The array is indexed by the placeholder's number: %00 is the program's file name, %01 and
    // %02 its full path, %03 its folder, %04 to %07 the ids, %09 and %10 the library and core
    // names. So "%09.%10.1" becomes "HvPlayerLib.HvPlayerCore.1".
    const std::filesystem::path path(programPath);
    const std::string values[11] = {path.filename().string(), programPath, programPath, path.parent_path().string(),
        kAppId, kClsId, kTypeLibId, kIid, std::string(), kLibName, kCoreName};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure that both digits exist before they are read; a percent sign too
        // near the end is copied as plain text.
        if (text[i] == '%' && i + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isdigit(static_cast<unsigned char>(text[i + 2]))) {
            const int code = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
            // The array has 11 slots and slot 8 has no meaning, so %08 and numbers above 10 stay
            // in the text as written.
            if (code <= 10 && code != 8) {
                out += values[code];
                // Together with the loop's own step this passes the three characters of the
                // placeholder.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<CHvBaseCoreMod::ScriptEntry> CHvBaseCoreMod::Script(const std::string& programPath)
{
    std::vector<ScriptEntry> entries;
    // Keeps the order of kScript, on which the index constants rely. A null value name becomes an
    // empty string with hasValue false, so a key-only row can still be told from one whose value
    // name is empty.
    for (const Template& t : kScript)
        entries.push_back({Substitute(t.key, programPath), t.valueName ? Substitute(t.valueName, programPath) : "",
            Substitute(t.data, programPath), t.valueName != nullptr});
    return entries;
}

std::string CHvBaseCoreMod::InterfaceFile()
{
    const std::string data = hvk::platform::GetSpecialFolderPath(hvk::platform::SpecialFolder::AppData);
    // Without a data folder the result stays empty; appending to it would give a path at the root
    // of the file system.
    return data.empty() ? data : data + "/dbus-1/interfaces/" + std::string(kBusInterface) + ".xml";
}

std::string CHvBaseCoreMod::InterfaceXml()
{
    // Has to agree with the slots that CHvPlayerCoreDBus exports: s is a string, b a bool, i an
    // int, d a double and v a variant. A changed slot needs the same change here, and the
    // interface name must equal kBusInterface.
    return R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="HvPlayerLib.IHvPlayerCore">
    <method name="ErrorInfo"><arg type="s" direction="out"/></method>
    <method name="ErrorInfoExt"><arg type="s" direction="out"/></method>
    <method name="OpenFile"><arg name="fileName" type="s" direction="in"/></method>
    <method name="NameFile"><arg type="s" direction="out"/></method>
    <method name="CloseFile"><arg name="closeApp" type="b" direction="in"/></method>
    <method name="StartPlay"><arg name="fromStart" type="b" direction="in"/></method>
    <method name="Playing"><arg type="b" direction="out"/></method>
    <method name="StopPlay"/>
    <method name="Position"><arg type="d" direction="out"/></method>
    <method name="Sessions"><arg type="i" direction="out"/></method>
    <method name="SessionTime"><arg name="index" type="i" direction="in"/><arg name="start" type="d" direction="out"/><arg name="stop" type="d" direction="out"/></method>
    <method name="SetPosition"><arg name="time" type="v" direction="in"/></method>
    <method name="Release"/>
  </interface>
</node>
)";
}

bool CHvBaseCoreMod::RegisterServer(bool reg, const std::string& programPathIn)
{
    const std::string programPath = ProgramPath(programPathIn);
    if (reg && programPath.empty()) {
        g_MessErr.SetError("UN4F3PPDZVI3DAM", hvk::platform::kErrFileNotFound);
        return false;
    }
    const auto entries = Script(programPath);
    if (!reg) {
        bool ok = true;
        // Rows share keys, so the same key is deleted more than once; only a negative result
        // counts as a failure.
        for (const auto& e : entries)
            if (CRegAccess::DeleteKeyTree(HKEY_CURRENT_USER, ClassesKey(e.key).c_str(), nullptr) < 0) {
                g_MessErr.AddPoint("IB86RACPA264MBU");
                ok = false;
            }
        // The error_code overload keeps remove from throwing, and its outcome does not change the
        // result.
        std::error_code ec;
        std::filesystem::remove(InterfaceFile(), ec);
        return ok;
    }
    // Stops at the first failure; entries written before it stay in the store.
    for (const auto& e : entries) {
        CRegAccess key;
        if (key.Open(HKEY_CURRENT_USER, ClassesKey(e.key).c_str(), KEY_ALL_ACCESS) != 1) {
            g_MessErr.AddPoint("SFHUMBDIL7HZRDB");
            return false;
        }
        // A key-only row is complete once its key is open.
        if (e.hasValue && key.SetStr(e.valueName.c_str(), e.data.c_str()) != 1) {
            g_MessErr.AddPoint("2GNTLC6825L9JHN");
            return false;
        }
    }
    // Written last, after the store entries have succeeded. A nonzero return is an errno value,
    // which is mapped to a Win32 code for the error object.
    if (const int e = hvk::platform::WriteTextFileAtomic(InterfaceFile(), InterfaceXml())) {
        g_MessErr.SetError("SFHUMBDIL7HZRDB", hvk::platform::Win32FromErrno(e), {}, InterfaceFile());
        return false;
    }
    return true;
}

std::string CHvBaseCoreMod::GetRegReport(const std::string& programPathIn)
{
    const std::string programPath = ProgramPath(programPathIn);
    std::string report;
    if (programPath.empty()) {
        g_MessErr.SetError("GW5BSJAKM2MXB2T", hvk::platform::kErrFileNotFound);
        return g_MessErr.FormatInfo(true, false);
    }
    const auto entries = Script(programPath);
    for (int n : kReportEntries) {
        const std::string& key = entries[size_t(n)].key;
        report += "HKCR\\" + key + "\r\n";
        CRegNode node;
        if (const uint32_t err = node.ReadReg(HKEY_CURRENT_USER, ClassesKey(key).c_str())) {
            // A local error object formats the failure for this section, with the row's index as
            // extended text.
            CMessError e(1);
            e.SetError("U4ZTGM575ERJ7MI", err, {}, std::to_string(n));
            report += e.FormatInfo(true, false);
        } else {
            report += "\r\n" + node.GetText(1, 1) + "\r\n";
        }
    }
    CMessError quiet(1);
    CRegAccess server(&quiet);
    std::string serverPath;
    if (server.OpenIfExists(HKEY_CURRENT_USER, ClassesKey(entries[kLocalServerEntry].key).c_str(), KEY_READ) != 1) {
        quiet.AddPoint("5V8UIA6RXU6TLAH");
        report += quiet.FormatInfo(true, false);
    } else if (server.ReadStr("", &serverPath) != 1) {
        quiet.AddPoint("LBHR7UGCV82NTM2");
        report += quiet.FormatInfo(true, false);
    } else {
        // Describes the program that the store names, which differs from programPath when another
        // copy registered itself last.
        report += GetFileInfoText(serverPath);
    }
    report += "Interface description [" + InterfaceFile() + "]\r\n";
    return report;
}
