// Interface look-up of the shell libraries' objects: a table of the interfaces an object
// answers, each with that interface's part of the object. The first entry also answers
// IUnknown. The table ends with a null id.
#pragma once
#include "HvkShellApi.h"

struct ShellQiEntry {
    const IID* iid;
    IUnknown* part;
};

// Sets *out to the part (with one reference added through it) and answers S_OK, or null and
// E_NOINTERFACE; E_POINTER for null arguments.
HRESULT ShellQiSearch(const ShellQiEntry* table, const IID* iid, void** out);
