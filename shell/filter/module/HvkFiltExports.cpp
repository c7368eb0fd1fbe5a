// The four entries of libhvkfilt.so, the only symbols it exports (HvkFilt.map).
#include "FilterDll.h"
#include "ShellExports.h"

HVK_SHELL_EXPORTS(FilterDllGetClassObject, FilterDllCanUnloadNow, FilterDllRegisterServer, FilterDllUnregisterServer)
