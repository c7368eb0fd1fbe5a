/*
 * Maps the listed result codes to their names; another value gives null, which the caller must
 * handle.
 */
#include "HResult.h"

const char* HResultName(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "S_OK";
    case E_ABORT: return "E_ABORT";
    case E_FAIL: return "E_FAIL";
    case E_POINTER: return "E_POINTER";
    case E_INVALIDARG: return "E_INVALIDARG";
    case E_ACCESSDENIED: return "E_ACCESSDENIED";
    default: return nullptr;
    }
}
