// Libraries loaded by name at run time (dlopen), for features that switch off when a
// library is missing.
#pragma once
#include <cstdint>
#include <string>

namespace hvk::platform {

// Loads the library; null on failure with the Win32 code (126, module not found) and the
// loader's text in the outputs when given.
void* DynLoadLibrary(const std::string& name, uint32_t* err = nullptr, std::string* errText = nullptr);

// The address of a symbol of a loaded library, null when missing.
void* DynSymbol(void* lib, const char* name);

// Unloads a library loaded by DynLoadLibrary; null is ignored.
void DynFreeLibrary(void* lib);

} // namespace hvk::platform
