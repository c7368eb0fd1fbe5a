/*
 * Reads and writes single profile values in the current user's registry, opening the section's key
 * anew for each call. Each call has its own local error object, handed to the registry access, and
 * turns a result other than 1 into false or the default. Reads open only an existing key, while
 * writes also ask for the right to create subkeys.
 */
#include "AppProfile.h"

#include "AppInfo.h"
#include "MessError.h"
#include "RegAccess.h"

#include <cstdint>

std::string CAppProfile::SectionKey(const std::string& section)
{
    return CAppInfo().GetRegistryRoot() + "\\" + section;
}

// The output is written only on success; on failure the caller's value stays as it was.
bool CAppProfile::ReadProfileInt(const std::string& section, const std::string& name, int* out)
{
    CMessError local(1);
    CRegAccess reg(&local);
    if (reg.OpenIfExists(HKEY_CURRENT_USER, SectionKey(section).c_str(), KEY_READ) != 1)
        return false;
    uint32_t v = 0;
    if (reg.ReadDword(name.c_str(), &v) != 1)
        return false;
    // Stored as a DWORD: coordinates left of the primary screen come back negative.
    *out = static_cast<int>(v);
    return true;
}

int CAppProfile::GetProfileInt(const std::string& section, const std::string& name, int def)
{
    int v = def;
    return ReadProfileInt(section, name, &v) ? v : def;
}

std::string CAppProfile::GetProfileString(const std::string& section, const std::string& name, const std::string& def)
{
    CMessError local(1);
    CRegAccess reg(&local);
    if (reg.OpenIfExists(HKEY_CURRENT_USER, SectionKey(section).c_str(), KEY_READ) != 1)
        return def;
    std::string v;
    return reg.ReadStr(name.c_str(), &v) == 1 ? v : def;
}

bool CAppProfile::WriteProfileInt(const std::string& section, const std::string& name, int value)
{
    CMessError local(1);
    CRegAccess reg(&local);
    // The value is set only after the key opened. A negative number goes in as its unsigned
    // pattern, -8 as 4294967288, and ReadProfileInt casts it back to -8.
    return reg.Open(HKEY_CURRENT_USER, SectionKey(section).c_str(), KEY_WRITE | KEY_CREATE_SUB_KEY) == 1
        && reg.SetDword(name.c_str(), static_cast<uint32_t>(value)) == 1;
}

bool CAppProfile::WriteProfileString(const std::string& section, const std::string& name, const std::string& value)
{
    CMessError local(1);
    CRegAccess reg(&local);
    return reg.Open(HKEY_CURRENT_USER, SectionKey(section).c_str(), KEY_WRITE | KEY_CREATE_SUB_KEY) == 1
        && reg.SetStr(name.c_str(), value.c_str()) == 1;
}
