// Converts untrusted bytes (text fields of damaged or crafted recordings, server answers)
// between UTF-8, UTF-16 and windows-1252, and checks what the converters promise: the
// output is always well-formed, well-formed input survives a round trip, and every
// windows-1252 byte string comes back unchanged.
#include "CodePage.h"
#include "EscapeNonPrintable.h"
#include "STLHelper.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);

    std::u16string wide;
    if (!TryUtf8ToWide(in, wide))
        __builtin_trap();
    std::string utf8;
    if (!TryWideToUtf8(wide, utf8) || !hvk::platform::IsValidUtf8(utf8))
        __builtin_trap();
    if (hvk::platform::IsValidUtf8(in) && in.find('\0') == std::string::npos && utf8 != in)
        __builtin_trap();

    std::string fromCp, back;
    if (!TryCp1252ToUtf8(in, fromCp) || !TryUtf8ToCp1252(fromCp, back) || back != in)
        __builtin_trap();

    const std::string z = in.substr(0, in.find('\0'));
    char esc[512];
    EscapeNonPrintable(esc, sizeof esc, z.c_str());
    CSTLHelper::HexDump(data, static_cast<int64_t>(size), 5, 4096);
    return 0;
}
