// The user-profile section of the system trace: the product's settings of every account of
// the machine whose home holds the product's user store. The running user's store is read as
// the program reads it; another user's only when running as root, and then opened read-only
// (loaded under HKEY_USERS for the time of reading). Every failure becomes one line of the
// text, beginning with its error-site code, and the walk goes on; secret options are shown as
// "(secret, N bytes)".
#pragma once
#include "AccountList.h"

#include <cstdint>
#include <string>
#include <vector>

class CUserProfilesText {
public:
    // The machine's accounts, the running user and the product key of the application
    // identity.
    CUserProfilesText();
    // Tests hand in the account list, who runs and whether that is root.
    CUserProfilesText(
        std::vector<hvk::platform::AccountEntry> accounts, uint32_t currentUid, bool isRoot, std::string productKey);

    std::string GetUserProfilesText(bool sort);

    // The home folder of an account; false with its error line appended.
    bool GetProfilePath(const hvk::platform::AccountEntry& account, std::string* path, std::string* report);
    // The account's name; empty with its error line appended when it has none to show.
    std::string GetAccountName(const hvk::platform::AccountEntry& account, std::string* report);

    // Where an account keeps its user store below its home.
    static std::string UserStoreFile(const std::string& home);

private:
    void ProfileText(const hvk::platform::AccountEntry& account, bool sort, std::string* text);

    std::vector<hvk::platform::AccountEntry> m_accounts;
    uint32_t m_currentUid;
    bool m_isRoot;
    std::string m_productKey;
};
