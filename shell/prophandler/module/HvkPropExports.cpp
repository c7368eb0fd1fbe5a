// The four entries of libhvkprop.so, the only symbols it exports (HvkProp.map).
#include "PropDll.h"
#include "ShellExports.h"

HVK_SHELL_EXPORTS(PropDllGetClassObject, PropDllCanUnloadNow, PropDllRegisterServer, PropDllUnregisterServer)
