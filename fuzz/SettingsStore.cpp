// Reads any bytes as the user's settings store (its SQLite file): every key and value the store
// finds is listed, a value is written and removed again, and the same file is loaded read-only
// under HKEY_USERS and listed there. A damaged file gives the store's error codes.
#include "RegistryStore.h"
#include "fuzz/FuzzRamFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace reg = hvk::platform;

namespace {

// Lists a key's values and, to a bounded depth and breadth, its subkeys.
void Walk(reg::RegKey key, int depth)
{
    reg::RegKeyInfo info;
    reg::RegQueryInfoKey(key, &info);
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> value;
    for (uint32_t i = 0; i < 64 && reg::RegEnumValue(key, i, &name, &type, &value) == 0; ++i) {
        uint32_t size = 0;
        reg::RegQueryValue(key, name.c_str(), &type, nullptr, &size);
    }
    for (uint32_t i = 0; depth < 6 && i < 64 && reg::RegEnumKey(key, i, &name) == 0; ++i) {
        reg::RegKey sub = nullptr;
        if (reg::RegOpenKey(key, name.c_str(), reg::kKeyRead, &sub) == 0) {
            Walk(sub, depth + 1);
            reg::RegCloseKey(sub);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = [] {
        const std::string dir = FuzzRamFile("settings") + ".d";
        std::filesystem::create_directories(dir + "/user");
        ::setenv("HVK_CONFIG_ROOT", dir.c_str(), 1);
        return dir;
    }();
    const std::string file = root + "/user/registry.db";
    reg::regtest::CloseStores();
    std::filesystem::remove(file + "-journal");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    Walk(reg::RegCurrentUser(), 0);
    reg::RegKey key = nullptr;
    if (reg::RegCreateKey(reg::RegCurrentUser(), "Software\\Varnel\\HalvernPlayer\\Fuzz", reg::kKeyAllAccess, &key)
        == 0) {
        const uint32_t v = 7;
        reg::RegSetValue(key, "Probe", reg::kRegDword, reinterpret_cast<const uint8_t*>(&v), sizeof v);
        reg::RegDeleteValue(key, "Probe");
        reg::RegCloseKey(key);
    }
    reg::regtest::CloseStores();

    if (reg::RegLoadKey(reg::RegUsers(), "fuzz", file) == 0) {
        reg::RegKey loaded = nullptr;
        if (reg::RegOpenKey(reg::RegUsers(), "fuzz", reg::kKeyRead, &loaded) == 0) {
            Walk(loaded, 0);
            reg::RegCloseKey(loaded);
        }
        reg::RegUnLoadKey(reg::RegUsers(), "fuzz");
    }
    return 0;
}
