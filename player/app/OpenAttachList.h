// The copies of attachments the player extracted for viewing are deleted when the program
// starts and when it ends. Only what the list names and what is still the player's own copy
// goes: a regular file directly in the private attachment folder whose size and modification
// time are those it had when it was extracted. A changed copy is kept (the user may still work
// on it) and stays listed; an entry that names anything else is dropped without touching it.
#pragma once
#include <string>
#include <vector>

class COpenAttachList {
public:
    // The key of the list below the product key of the current user.
    static std::string KeyPath();
    // Deletes the copies of the list; the kept ones (changed since) in kept.
    static int Clear(const std::string& privateFolder, std::vector<std::string>* kept = nullptr);
};
