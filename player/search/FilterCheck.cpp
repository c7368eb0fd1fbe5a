/*
 * Follows the registration of the search filter link by link: from the .hvk type to its handler,
 * from the handler to the filter, from the filter to its library file, and then on to the property
 * names stored in the index. Each link is read with the id found in the one before, and the first
 * that fails ends the check. A failure leaves two kinds of message: a technical line in the sink
 * and a text for the user in fault. CheckFilter is the entry point; it supplies a sink where none
 * is given and turns exceptions into a failed check.
 */
#include "FilterCheck.h"

#include "C_Exception.h"
#include "ErrDescr.h"
#include "RegistryStore.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"

#include <sys/stat.h>

#include <vector>

namespace hp = hvk::platform;

namespace {

constexpr const char* kNotRegistered
    = "The search filter is not registered for recordings (.hvk) in the program's settings store.";
constexpr const char* kRegisterAgain
    = "Run hvkinstall on the program's folder to register it again (scripts/run does so at every start).";
constexpr const char* kNoLibrary = "The search filter's library \"%s\" is missing.";
constexpr const char* kNoIndex = "The search index \"%s\" cannot be read (%s).";
constexpr const char* kOtherProps
    = "The search index \"%s\" names the recordings' properties otherwise than this program.";
constexpr const char* kMakeIndexAnew
    = "Remove that file and index the folders again from the folders dialog of the find window.";

// The handler and filter ids are the values expected in the registry and are compared without
// case; kIFilterId is part of a key's path. kOwnFmtid is kept without braces because the log
// prints it bare, and CheckProperties adds them for its query.
constexpr const char* kHandlerId = "{3A94E6C2-5B18-4D73-9F0E-84B2C7D51A69}";
constexpr const char* kFilterId = "{6F3B81D4-2E95-47A0-B6C8-D19A4E70325B}";
constexpr const char* kIFilterId = "{89BCB740-6119-101A-BCB7-00DD010655AF}";
constexpr const char* kOwnFmtid = "D61F0B38-9A27-4E54-8C93-2B7E4A1D6F05";
constexpr size_t kIdChars = 256;
constexpr size_t kPathChars = 4096;
constexpr int kGroups = 16;
constexpr int kRecDateGroup = 5;
// The position in this table is the group number from which CheckProperties works out a property's
// id, so the order must not change: Prop03 stands at 8 and has id 8.
const char* const kGroupNames[kGroups] = {"Contents", "Speaker", "PublNotes", "PrivNotes", "Comment", "RecDate",
    "Prop01", "Prop02", "Prop03", "Prop04", "Prop05", "Prop06", "Prop07", "Prop08", "Prop09", "Prop10"};

// Closes its key at the end of its scope, which lets CheckChain return early from anywhere. It
// must not be copied, or the same key would be closed twice.
struct KeyHandle {
    hp::RegKey h = nullptr;
    ~KeyHandle() { hp::RegCloseKey(h); }
};

void LogRegFailure(CReleaseModeDebug* sink, const char* call, const std::string& key, uint32_t code)
{
    ErPr_ERR_DESCR d;
    ErPr_SetErrDescr(&d, ERPR_KIND_SYSTEM, int(code), call, key.c_str(), __FILE__, __LINE__);
    PrintErrDescrLine(sink, "CheckFilter: ", d);
}

// Asks for the 64-bit view of the registry and for the right to read values only. A failure is
// logged here, so the caller has only to give up.
bool OpenKey(CReleaseModeDebug* sink, const std::string& path, KeyHandle* key)
{
    const uint32_t code
        = hp::RegOpenKey(hp::RegLocalMachine(), path.c_str(), hp::kKeyQueryValue | hp::kKeyWow64_64Key, &key->h);
    if (code == 0)
        return true;
    LogRegFailure(sink, "RegOpenKeyEx", path, code);
    return false;
}

// A text value cut to its largest length; 1 read, 0 missing (only when optional), -1 failed.
int ReadText(CReleaseModeDebug* sink, const KeyHandle& key, const std::string& path, const char* name, size_t most,
    bool optional, std::string* out)
{
    uint32_t type = 0;
    std::vector<uint8_t> data;
    uint32_t code = hp::RegGetValue(key.h, name, &type, &data);
    // A value of another type counts as a failed read, or as missing when it is optional.
    if (code == 0 && type != hp::kRegSz && type != hp::kRegExpandSz)
        code = 13; // not a text
    if (code != 0) {
        if (optional)
            return 0;
        LogRegFailure(sink, "QueryStringValue", path, code);
        return -1;
    }
    out->assign(data.begin(), data.end());
    // Registry texts may carry their closing zero, so the text ends at the first zero, at its own
    // end or at the limit, whichever comes first: the four bytes "abc" and zero give three
    // characters. When no zero is found, find returns the largest size and the other two decide.
    out->resize(std::min(out->find('\0'), std::min(out->size(), most)));
    return 1;
}

bool SameId(const std::string& a, const char* b)
{
    return EqualsNoCase(a, b);
}

// The recording set's properties as the index holds them.
bool CheckProperties(CReleaseModeDebug* sink, const std::string& indexPath, std::string* fault)
{
    CSearchIndexDb db;
    std::string why;
    if (!db.Open(indexPath, false, &why)) {
        ErPr_ERR_DESCR d;
        ErPr_SetErrDescr(&d, ERPR_KIND_OWN, 2, "OpenIndex", why.c_str(), __FILE__, __LINE__);
        PrintErrDescrLine(sink, "CheckFilter: ", d);
        *fault = FormatStr(kNoIndex, indexPath.c_str(), why.c_str()) + "\r\n" + kMakeIndexAnew;
        return false;
    }
    // Shared ending for each mismatch: the user gets the same advice whatever the difference was,
    // and the details go to the sink.
    auto otherProps = [&] {
        *fault = FormatStr(kOtherProps, indexPath.c_str()) + "\r\n" + kMakeIndexAnew;
        return false;
    };
    const std::string fmtid = std::string("{") + kOwnFmtid + "}";
    // Goes through each group in up to three variants: plain (0), "mp" (1) and "se" (2).
    for (int g = 0; g < kGroups; ++g)
        for (int v = 0; v < 3; ++v) {
            // Contents has no plain property here, and RecDate has only the plain one. Of the 48
            // combinations 45 are checked.
            if ((g == 0 && v == 0) || (g == kRecDateGroup && v != 0))
                continue;
            const std::string name = std::string("Varnel.HVK.") + (v == 1 ? "mp" : v == 2 ? "se" : "") + kGroupNames[g];
            // The variant shifts the id by 0x1000 or 0x2000, so mpProp03 is 0x1008 and seProp03 is
            // 0x2008.
            const unsigned pid = unsigned(g + (v == 1 ? 0x1000 : v == 2 ? 0x2000 : 0));
            const std::string registered
                = db.QueryText("SELECT name FROM props WHERE upper(fmtid) = upper(?) AND pid = ?",
                    {IndexBind::Text(fmtid), IndexBind::Int(pid)});
            if (registered == name)
                continue;
            // The id is taken by another name. An empty answer means that no name was found under
            // the id, and the lookup below then goes by name.
            if (!registered.empty()) {
                sink->Print(0, "CheckFilter: inv. prop name, need [%s], act [%s]", name.c_str(), registered.c_str());
                return otherProps();
            }
            // This second lookup serves the log only: it tells a name registered under another id
            // from one that is not there. Both end in the same failure.
            CIndexStmt st;
            if (st.Prepare(db.Handle(), "SELECT fmtid, pid FROM props WHERE name = ?", {IndexBind::Text(name)}, nullptr)
                && st.Step(nullptr) == 1) {
                std::string other = st.Text(0);
                // Takes off the braces so that both ids in the log line have the same form.
                if (other.size() > 2 && other.front() == '{' && other.back() == '}')
                    other = other.substr(1, other.size() - 2);
                sink->Print(0, "CheckFilter: Property [%s], guid=[%s], id=%u inv. registration (guid=[%s], id=%u)",
                    name.c_str(), kOwnFmtid, pid, other.c_str(), unsigned(st.Int(1)));
            } else {
                sink->Print(0, "CheckFilter: Property [%s], guid=[%s], id=%u not found", name.c_str(), kOwnFmtid, pid);
            }
            return otherProps();
        }
    return true;
}

bool CheckChain(CReleaseModeDebug* sink, const std::string& indexPath, std::string* fault)
{
    auto notRegistered = [fault] {
        *fault = std::string(kNotRegistered) + "\r\n" + kRegisterAgain;
        return false;
    };
    const std::string typeKey = "Software\\Classes\\.hvk\\PersistentHandler";
    std::string handler;
    {
        // The block closes this key before the next one is opened.
        KeyHandle k;
        if (!OpenKey(sink, typeKey, &k) || ReadText(sink, k, typeKey, "", kIdChars, false, &handler) < 0)
            return notRegistered();
    }
    if (!SameId(handler, kHandlerId)) {
        sink->Print(0, "CheckFilter: Unexp. HVK handler [%s]", handler.c_str());
        return notRegistered();
    }
    // The path uses the handler as read from the registry, which by now can differ from kHandlerId
    // in case only.
    const std::string addinKey = "Software\\Classes\\CLSID\\" + handler + "\\PersistentAddinsRegistered\\" + kIFilterId;
    std::string filter;
    {
        KeyHandle k;
        if (!OpenKey(sink, addinKey, &k) || ReadText(sink, k, addinKey, "", kIdChars, false, &filter) < 0)
            return notRegistered();
    }
    if (!SameId(filter, kFilterId)) {
        sink->Print(0, "CheckFilter: Unexp. HVK filter [%s]", filter.c_str());
        return notRegistered();
    }
    const std::string serverKey = "Software\\Classes\\CLSID\\" + filter + "\\InProcServer32";
    KeyHandle k;
    std::string library;
    if (!OpenKey(sink, serverKey, &k) || ReadText(sink, k, serverKey, "", kPathChars, false, &library) < 0)
        return notRegistered();
    struct stat st { };
    // A folder of that name does not count as the library.
    if (::stat(library.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        sink->Print(0, "CheckFilter: Filter file [%s] does not exist", library.c_str());
        *fault = FormatStr(kNoLibrary, library.c_str()) + "\r\n" + kRegisterAgain;
        return false;
    }
    // The debug settings are read only for the log line below. When they are missing, the file
    // name stays empty and the number 0, and the check goes on.
    std::string debugFile;
    ReadText(sink, k, serverKey, "NameDebug", kPathChars, true, &debugFile);
    uint32_t type = 0;
    std::vector<uint8_t> data;
    uint32_t debug = 0;
    // The number is stored with its lowest byte first: the bytes 1, 0, 0, 0 give 1.
    if (hp::RegGetValue(k.h, "EnableDebug", &type, &data) == 0 && type == hp::kRegDword && data.size() >= 4)
        debug = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    // This line speaks for the registry and the library alone; the property check that follows can
    // still fail.
    sink->Print(0, "CheckFilter Success: Filter file [%s] (debug=%u, debugfile=[%s])", library.c_str(), debug,
        debugFile.c_str());
    return CheckProperties(sink, indexPath, fault);
}

} // namespace

// Does nothing without a sink, so callers such as LogRegFailure need no test of their own.
void PrintErrDescrLine(CReleaseModeDebug* sink, const char* prefix, const ErPr_ERR_DESCR& d)
{
    if (sink)
        sink->Print(0, "%sErr. %i-%s, %s(%s), %s-%u, %s", prefix, int(d.kind), d.codeText, d.function, d.argument,
            d.fileName, unsigned(d.line), d.sysText);
}

bool CheckFilter(CReleaseModeDebug* sink, const std::string& indexPath, std::string* fault)
{
    // Takes the output when the caller gave no sink, so that the inner functions can print without
    // testing for null.
    CReleaseModeDebug none;
    CReleaseModeDebug* out = sink ? sink : &none;
    std::string own;
    std::string& why = fault ? *fault : own;
    // Cleared first, so that no text from an earlier check is left after a success.
    why.clear();
    try {
        return CheckChain(out, indexPath, &why);
    } catch (C_Exception* e) {
        out->Print(0, "CheckFilter: Unexp. except. %u: [%s], [%s]", unsigned(e->GetCode()), e->GetText().c_str(),
            e->GetTrace().c_str());
        // The exception comes as a pointer and is given up by Delete, so its text has to be read
        // before that.
        why = "The check of the search filter failed: " + e->GetText();
        e->Delete();
    } catch (...) {
        out->Print(0, "CheckFilter: Unexp. except.");
        why = "The check of the search filter failed.";
    }
    return false;
}
