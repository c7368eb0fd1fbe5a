// Reading and writing single values of the machine store in the shell libraries' tests.
#pragma once
#include "RegistryStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shelltest {

// The text value, or "<none>" when the key or the value is missing.
inline std::string RegText(const std::string& key, const char* name = "")
{
    namespace hp = hvk::platform;
    hp::RegKey k = nullptr;
    if (hp::RegOpenKey(hp::RegLocalMachine(), key.c_str(), hp::kKeyRead, &k) != 0)
        return "<none>";
    std::vector<uint8_t> data;
    const uint32_t e = hp::RegGetValue(k, name, nullptr, &data);
    hp::RegCloseKey(k);
    return e ? "<none>" : std::string(reinterpret_cast<const char*>(data.data()));
}

inline void SetRegValue(const std::string& key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    namespace hp = hvk::platform;
    hp::RegKey k = nullptr;
    ASSERT_EQ(hp::RegCreateKey(hp::RegLocalMachine(), key.c_str(), hp::kKeyAllAccess, &k), 0u);
    ASSERT_EQ(hp::RegSetValue(k, name, type, static_cast<const uint8_t*>(data), size), 0u);
    hp::RegCloseKey(k);
}

} // namespace shelltest
