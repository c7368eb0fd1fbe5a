// The results the automation members return, with the numbers their clients know.
#pragma once
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);

inline bool FAILED(HRESULT hr)
{
    return hr < 0;
}
// A system error as a failure result (facility Win32).
inline HRESULT HResultFromWin32(uint32_t code)
{
    return code == 0 ? S_OK : HRESULT((code & 0xFFFFu) | 0x80070000u);
}
// The name clients see for a failure ("E_ABORT", ..., or the number in hexadecimal).
const char* HResultName(HRESULT hr);
