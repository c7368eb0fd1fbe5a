/*
 * Turns stored options into ready answers: folders with their separator, remembered play
 * positions, the note font, the saved password and a certificate. The option functions work on the
 * store passed in and keep no state of their own. A read can also write, as when a vanished
 * temporary folder resets its option. The password is enciphered and deciphered by the same
 * in-place call, so both directions need the same key text, taken from the machine's registry or
 * else from the standard text.
 */
#include "MainOptFolders.h"

#include "CertCtx.h"
#include "CryptData.h"
#include "MainOpt.h"
#include "PathUtil.h"
#include "RegAccess.h"
#include "STLHelper.h"
#include "AppInfo.h"
#include "MessError.h"

#include <cctype>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char* kSecurPassKeyDefault = "UP6XQT2ZWR8MKV4";

// With the separator of its form, within 260 characters; empty when it does not fit.
std::string WithSeparator(const std::string& path)
{
    // A backslash anywhere or a colon as second character marks the Windows form, so "C:" counts
    // as one; anything else gets a forward slash.
    const bool windowsForm = path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
    const std::string out = windowsForm ? TrailBackslash(path, true, 260) : TrailSlash(path, true);
    // The separator counts too, so the longest result has 259 characters.
    return out.size() < 260 ? out : std::string();
}

} // namespace

std::string GetDefaultFolder(CMainOpt& opts)
{
    const std::string folder = opts.GetOptStr(opts.GetOptInt("FoldDefType") != 0 ? "FoldDefThis" : "FoldLastUse");
    // An empty option is returned as it is, so it does not turn into a bare separator.
    return folder.empty() ? folder : WithSeparator(folder);
}

std::string GetTempFolder(CMainOpt& opts)
{
    std::string folder;
    if (opts.GetOptInt("FoldTempType") != 0) {
        folder = opts.GetOptStr("FoldTempThis");
        if (!FolderExists(folder)) {
            // The call without arguments is another overload, not a recursion. The type is reset
            // in the store as well, so later calls no longer test the lost folder.
            folder = ::GetTempFolder();
            opts.SetOptInt("FoldTempType", 0, false);
        }
    } else {
        folder = ::GetTempFolder();
    }
    return WithSeparator(folder);
}

int32_t GetLastPos(CMainOpt& opts, const std::string& fileName)
{
    for (const std::string& entry : opts.GetOptStrList("PlayLastPosLst")) {
        const size_t comma = entry.find(',');
        if (comma == std::string::npos)
            continue;
        // An entry is "position,name", cut at the first comma only: "1500,a,b.wav" gives the name
        // "a,b.wav", and atoi stops at that comma with 1500.
        if (EqualsNoCase(entry.substr(comma + 1), fileName))
            return static_cast<int32_t>(std::atoi(entry.c_str()));
    }
    return 0;
}

void SetLastPos(CMainOpt& opts, int32_t position, const std::string& fileName)
{
    std::vector<std::string> list = opts.GetOptStrList("PlayLastPosLst");
    for (auto it = list.begin(); it != list.end();) {
        const size_t comma = it->find(',');
        // Entries without a comma are dropped on the way, but only those before the match, because
        // the loop ends there.
        if (comma == std::string::npos) {
            it = list.erase(it);
            continue;
        }
        if (EqualsNoCase(it->substr(comma + 1), fileName)) {
            list.erase(it);
            break;
        }
        ++it;
    }
    list.insert(list.begin(), std::to_string(position) + "," + fileName);
    // A limit of 0 or less counts as 1, so the entry just put in front survives the cut.
    const int32_t most = std::max<int32_t>(1, opts.GetOptInt("PlayLastPosCntMax"));
    if (list.size() > size_t(most))
        list.resize(size_t(most));
    opts.SetOptStrList("PlayLastPosLst", list, false);
}

bool GetNoteFont(CMainOpt& opts, LOGFONT& font)
{
    if (!opts.GetOptBool("ViewFontNoteUse"))
        return false;
    uint8_t bytes[60] = {};
    // Anything but a full 60 bytes gives the default font, so a half-filled structure is not used.
    if (opts.GetOptBin("ViewFontNoteLog", bytes, 60) == 60)
        font = CMainOpt::LogFontFromBytes(bytes);
    else
        font = CMainOpt::GetDefaultGuiFont();
    return true;
}

std::string GetMachineKeyText(const char* name, const char* standard)
{
    CMessError quiet(1);
    CRegAccess reg(&quiet);
    std::string key;
    // A missing key, an unreadable value and an empty value all end in the standard text.
    if (reg.OpenIfExists(HKEY_LOCAL_MACHINE, CAppInfo().GetRegistryRoot().c_str(), KEY_QUERY_VALUE) == 1
        && reg.ReadStr(name, &key) == 1 && !key.empty())
        return key;
    return standard;
}

std::string GetSecurPassKeyText()
{
    return GetMachineKeyText("SecurPassKey", kSecurPassKeyDefault);
}

void SetSecurPass(CMainOpt& opts, bool enable, const std::string& password)
{
    opts.SetOptBool("SecurEnab", enable ? 1 : 0, false);
    if (!enable || password.empty()) {
        opts.SetOptBin("SecurPassRec", nullptr, 0, false);
        return;
    }
    std::vector<uint8_t> bytes(password.begin(), password.end());
    // The cipher works in place and keeps the length, so the stored option is as long as the
    // password.
    CryptData_CryptOnceInPlace(GetSecurPassKeyText(), bytes.data(), int32_t(bytes.size()));
    opts.SetOptBin("SecurPassRec", bytes.data(), int(bytes.size()), false);
    std::fill(bytes.begin(), bytes.end(), 0);
}

std::string ReadSecurPass(CMainOpt& opts)
{
    if (!opts.GetOptBool("SecurEnab"))
        return {};
    std::vector<uint8_t> bytes = opts.GetOptBin("SecurPassRec");
    if (bytes.empty())
        return {};
    CryptData_CryptOnceInPlace(GetSecurPassKeyText(), bytes.data(), int32_t(bytes.size()));
    std::string plain(bytes.begin(), bytes.end());
    std::fill(bytes.begin(), bytes.end(), 0);
    return plain;
}

void GetOptBlob(CMainOpt& opts, const char* name, CCertCtx& cert)
{
    const std::vector<uint8_t> bytes = opts.GetOptBin(name);
    // Without a stored value the caller's certificate object is not touched.
    if (!bytes.empty())
        cert.CreateFromEncoded(bytes.data(), uint32_t(bytes.size()));
}

void SetOptBlob(CMainOpt& opts, const char* name, const CCertCtx& cert)
{
    const std::vector<uint8_t> bytes = cert.GetEncoded();
    opts.SetOptBin(name, bytes.empty() ? nullptr : bytes.data(), int(bytes.size()), false);
}
