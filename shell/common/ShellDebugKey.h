// The debug switches of a shell library, kept beside its registration: the values
// "EnableDebug" (DWORD, on when not 0) and "NameDebug" (the log file) and the default value
// (the library's file) of the class's InprocServer32 key, read through HKEY_CLASSES_ROOT.
#pragma once
#include "HvkShellApi.h"

#include <string>

struct ShellDebugKey {
    bool keyOpened = false;
    bool enabled = false;
    bool nameRead = false;
    std::string name;
    bool modulePathRead = false;
    std::string modulePath;

    // Reads the values of the class's key; what cannot be read stays empty.
    static ShellDebugKey Read(const GUID& clsid);
    // The file name with its extension replaced by ".txt" (appended when it has none).
    static std::string WithTxtExtension(const std::string& file);
};
