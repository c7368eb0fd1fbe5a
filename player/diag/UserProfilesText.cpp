/*
 * Collects the product's settings of the listed accounts in one text. GetUserProfilesText runs
 * ProfileText for each account, and its helpers append their error lines to the same string, so
 * the lines stand where the failure happened. ProfileText finds the home, loads another user's
 * store where needed, reads the tree and unloads the store again. The whole text passes through
 * SecretFilter before it is returned.
 */
#include "UserProfilesText.h"

#include "AppInfo.h"
#include "ErrTexts.h"
#include "OptProf.h"
#include "RegistryStore.h"
#include "STLHelper.h"
#include "SecretFilter.h"
#include "Win32Error.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using hvk::platform::AccountEntry;
using hvk::platform::RegCurrentUser;
using hvk::platform::RegUsers;

namespace {

// Longest account name the section takes as it stands.
constexpr size_t kMaxNameLength = 260;

// "<site> err=%d, %s" with the code's system text, then " (%s)" when an argument is given.
std::string ErrLine(const char* site, uint32_t code, const std::string* arg = nullptr)
{
    std::string line = FormatStr("%s err=%d, %s", site, static_cast<int>(code), SysErrText(code).c_str());
    if (arg)
        line += " (" + *arg + ")";
    return line + "\r\n";
}

} // namespace

// The real uid says whose settings are the running user's, while the effective uid decides about
// root, so the two can differ in a program started with setuid.
CUserProfilesText::CUserProfilesText()
    : CUserProfilesText(hvk::platform::ListAccounts(), static_cast<uint32_t>(::getuid()), ::geteuid() == 0,
        CAppInfo().GetRegistryRoot())
{ }

CUserProfilesText::CUserProfilesText(
    std::vector<AccountEntry> accounts, uint32_t currentUid, bool isRoot, std::string productKey)
    : m_accounts(std::move(accounts)), m_currentUid(currentUid), m_isRoot(isRoot), m_productKey(std::move(productKey))
{ }

std::string CUserProfilesText::UserStoreFile(const std::string& home)
{
    return home + "/.config/Varnel/HalvernPlayer/registry.db";
}

bool CUserProfilesText::GetProfilePath(const AccountEntry& account, std::string* path, std::string* report)
{
    // PATH_MAX counts the closing null, so a home of PATH_MAX characters is already too long.
    if (account.home.size() >= PATH_MAX) {
        *report += ErrLine("Z2F6OILNL9X0AS4", hvk::platform::kErrFilenameExcedRange);
        return false;
    }
    // A relative home would make the store's path depend on the current folder.
    if (account.home.empty() || account.home[0] != '/') {
        *report += ErrLine("Z2F6OILNL9X0AS4", hvk::platform::kErrDirectory);
        return false;
    }
    *path = account.home;
    return true;
}

// The caller prints its line even with an empty name, so the profile's path and settings are still
// shown.
std::string CUserProfilesText::GetAccountName(const AccountEntry& account, std::string* report)
{
    const std::string id = std::to_string(account.uid);
    if (!account.hasName) {
        *report += ErrLine("XPOVMHOUT9K28PV", hvk::platform::kErrNoneMapped, &id);
        return {};
    }
    if (account.name.size() > kMaxNameLength) {
        *report += ErrLine("XPOVMHOUT9K28PV", hvk::platform::kErrFilenameExcedRange, &id);
        return {};
    }
    return account.name;
}

void CUserProfilesText::ProfileText(const AccountEntry& account, bool sort, std::string* text)
{
    const std::string id = std::to_string(account.uid);
    std::string home;
    if (!GetProfilePath(account, &home, text))
        return;
    // The running user's settings are read where the program reads them; anyone else's only
    // from the store file in their home, opened read-only, and only by root.
    const bool mustLoad = account.uid != m_currentUid;
    bool loaded = false;
    if (mustLoad) {
        const std::string file = UserStoreFile(home);
        struct stat st { };
        if (::stat(file.c_str(), &st) != 0)
            return; // no store (or none this user may see): nothing to show
        // Tested after stat, so an account without a store adds no error line for a plain user
        // either.
        if (!m_isRoot) {
            *text += ErrLine("9LNXOKBX1ZB7RWP", hvk::platform::kErrAccessDenied, &file);
            return;
        }
        // The store is mounted under the uid as its name, which is why keyPath begins with the
        // same id.
        if (const uint32_t err = hvk::platform::RegLoadKey(RegUsers(), id.c_str(), file); err != 0) {
            *text += ErrLine("9LNXOKBX1ZB7RWP", err, &file);
            return;
        }
        // There must be no return from here to RegUnLoadKey, or the store stays loaded.
        loaded = true;
    }
    const std::string keyPath = id + "\\" + m_productKey;
    std::string tree;
    const uint32_t rc = mustLoad ? COptProf::ReadRegTreeText(RegUsers(), keyPath, sort, &tree)
                                 : COptProf::ReadRegTreeText(RegCurrentUser(), m_productKey, sort, &tree);
    if (rc == 0) {
        *text += "HKUS\\" + keyPath + "\r\n";
        // Looked up after the heading, so an error line about the name falls between the heading
        // and the path.
        const std::string name = GetAccountName(account, text);
        *text += FormatStr("%s (ProfilePath=%s)\r\n", name.c_str(), home.c_str());
        *text += tree + "\r\n";
    } else if (rc != hvk::platform::kErrFileNotFound) {
        *text += ErrLine("SUK9JJ3HMELSNR8", rc, &keyPath);
    }
    if (loaded && hvk::platform::RegUnLoadKey(RegUsers(), id.c_str()) != 0)
        *text += ErrLine("V0YR7K5EIVOWHPA", hvk::platform::kErrInvalidParameter, &id);
}

std::string CUserProfilesText::GetUserProfilesText(bool sort)
{
    std::string text;
    for (const AccountEntry& account : m_accounts)
        ProfileText(account, sort, &text);
    // Values registered as secrets by their holders never leave in the clear either.
    SecretFilter::Scrub(text);
    return text;
}
