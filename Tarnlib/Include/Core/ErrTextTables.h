// Code-to-text tables behind the error texts, shared by the description filler and the text
// functions.
#pragma once
#include <cstdint>
#include <string>

struct ErrTextFound {
    std::string text;
    const char* source = ""; // library whose table gave the text; "" for the system's own
};

// The system text of a code by the kind's lookup order.
ErrTextFound FindCodeText(uint32_t kind, uint32_t code);

// The description of a Win32 code or HRESULT (the C library's text where the code is an
// errno's), or null.
const char* Win32MessageText(uint32_t code);
// WinINet message of 12000..12200, or null.
const char* WinInetMessageText(uint32_t code);
// Name of an audio-client or echo-cancellation HRESULT, or null.
const char* AudioClientName(uint32_t code);
// Name of a video codec (ICERR) result, or null.
const char* IcErrName(int code);
