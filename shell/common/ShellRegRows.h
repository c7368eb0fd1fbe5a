// The registration rows of a shell library in the machine's registry (HKEY_LOCAL_MACHINE):
// written all or none, and removed key tree by key tree.
#pragma once
#include "HvkShellApi.h"

#include <string>
#include <vector>

struct ShellRegRow {
    std::string key;
    std::string value; // empty: the key's default value
    std::string data;  // a text value (REG_SZ)
    // Left as it is when the value exists already (a value other programs own too).
    bool keepExisting = false;
};

class CShellRegRows {
public:
    // Writes the rows in order in one transaction: when one fails, none of them stays and the
    // failure is returned (HRESULT_FROM_WIN32 of the registry's code).
    static HRESULT Write(const std::vector<ShellRegRow>& rows);
    // Deletes each key with everything below it, in order; a missing key counts as deleted.
    // The first other failure stops the list and is returned.
    static HRESULT DeleteTrees(const std::vector<std::string>& keys);
    // True when every row's value holds its data (a kept value only has to exist).
    static bool AreWritten(const std::vector<ShellRegRow>& rows);
};
