// The accounts of this machine (the password database: /etc/passwd, NSS) and the name of a
// user id, for the reports that list what each user has.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hvk::platform {

struct AccountEntry {
    uint32_t uid = 0;
    bool hasName = false; // false: the entry carries no readable name
    std::string name;
    std::string home;
};

// Every account, in the database's order.
std::vector<AccountEntry> ListAccounts();
// The account name of a user id; false when no account has it.
bool AccountName(uint32_t uid, std::string* name);

} // namespace hvk::platform
