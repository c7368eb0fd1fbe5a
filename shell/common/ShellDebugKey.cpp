/*
 * Collects a class's debug switches from the registry and derives a .txt name from a file name.
 */
#include "ShellDebugKey.h"

#include "MessError.h"
#include "RegAccess.h"
#include "ShellGuid.h"

ShellDebugKey ShellDebugKey::Read(const GUID& clsid)
{
    ShellDebugKey k;
    CMessError quiet(1);
    CRegAccess reg(&quiet);
    const std::string key = "CLSID\\" + GuidToText(clsid) + "\\InprocServer32";
    // Any result but 1 returns the defaults, with keyOpened still false.
    if (reg.OpenIfExists(HKEY_CLASSES_ROOT, key.c_str(), KEY_READ) != 1)
        return k;
    k.keyOpened = true;
    uint32_t on = 0;
    k.enabled = reg.ReadDword("EnableDebug", &on) == 1 && on != 0;
    k.nameRead = reg.ReadStr("NameDebug", &k.name) >= 0;
    k.modulePathRead = reg.ReadStr("", &k.modulePath) >= 0;
    return k;
}

std::string ShellDebugKey::WithTxtExtension(const std::string& file)
{
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    // A dot in a folder name is no extension: "/a.b/log" becomes "/a.b/log.txt", "/a/log.old"
    // becomes "/a/log.txt".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? file.substr(0, dot) : file) + ".txt";
}
