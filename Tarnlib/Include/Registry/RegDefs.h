// The registry vocabulary of the system's code (HKEY, the predefined roots, access rights and
// value types), over the registry store of platform/base/RegistryStore.h.
#pragma once
#include "RegistryStore.h"

#include <cstdint>

using HKEY = hvk::platform::RegKey;

// Each root name expands to a function call, run anew at every use. The leading :: anchors the
// lookup at the global namespace, so the macros work unchanged inside any namespace.
#define HKEY_CLASSES_ROOT (::hvk::platform::RegClassesRoot())
#define HKEY_CURRENT_USER (::hvk::platform::RegCurrentUser())
#define HKEY_LOCAL_MACHINE (::hvk::platform::RegLocalMachine())
#define HKEY_USERS (::hvk::platform::RegUsers())
#define HKEY_PERFORMANCE_DATA (::hvk::platform::RegPerformanceData())
#define HKEY_PERFORMANCE_TEXT (::hvk::platform::RegPerformanceText())
#define HKEY_PERFORMANCE_NLSTEXT (::hvk::platform::RegPerformanceNlsText())
#define HKEY_CURRENT_CONFIG (::hvk::platform::RegCurrentConfig())
#define HKEY_DYN_DATA (::hvk::platform::RegDynData())

// Rights are single bits taken straight from the store, so a mask ORed together from these names
// needs no translation on its way there.
inline constexpr uint32_t KEY_QUERY_VALUE = hvk::platform::kKeyQueryValue;
inline constexpr uint32_t KEY_SET_VALUE = hvk::platform::kKeySetValue;
inline constexpr uint32_t KEY_CREATE_SUB_KEY = hvk::platform::kKeyCreateSubKey;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = hvk::platform::kKeyEnumerateSubKeys;
// On Win32 the two view flags are 0x0100 and 0x0200, the pair that the 0x0300 of KEY_WOW64_RES
// covers; masking with its complement leaves only the rights.
inline constexpr uint32_t KEY_WOW64_64KEY = hvk::platform::kKeyWow64_64Key;
inline constexpr uint32_t KEY_WOW64_32KEY = hvk::platform::kKeyWow64_32Key;
inline constexpr uint32_t KEY_READ = hvk::platform::kKeyRead;
inline constexpr uint32_t KEY_WRITE = hvk::platform::kKeyWrite;
inline constexpr uint32_t KEY_ALL_ACCESS = hvk::platform::kKeyAllAccess;
// The view bits of an access mask.
inline constexpr uint32_t KEY_WOW64_RES = 0x0300;

inline constexpr uint32_t REG_NONE = hvk::platform::kRegNone;
inline constexpr uint32_t REG_SZ = hvk::platform::kRegSz;
// Text that may hold %NAME% references, stored unexpanded.
inline constexpr uint32_t REG_EXPAND_SZ = hvk::platform::kRegExpandSz;
inline constexpr uint32_t REG_BINARY = hvk::platform::kRegBinary;
inline constexpr uint32_t REG_DWORD = hvk::platform::kRegDword;
// By Win32 convention a run of null-terminated strings closed by an empty one, so a single string
// length does not give its size.
inline constexpr uint32_t REG_MULTI_SZ = hvk::platform::kRegMultiSz;
inline constexpr uint32_t REG_QWORD = hvk::platform::kRegQword;
