/*
 * Finds the part of an object that answers an interface.
 */
#include "ShellQi.h"

#include "ShellGuid.h"

HRESULT ShellQiSearch(const ShellQiEntry* table, const IID* iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!table || !iid)
        return E_POINTER;
    for (const ShellQiEntry* e = table; e->iid; ++e) {
        // IUnknown matches only the first entry, so one table gives one identity pointer, as COM
        // requires.
        if (GuidEqual(*e->iid, *iid) || (e == table && GuidEqual(*iid, IID_IUnknown))) {
            e->part->AddRef();
            *out = e->part;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}
