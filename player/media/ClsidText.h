// Class ids in their registry text form, and wide text to UTF-8: the small conversions the
// video and export code share.
#pragma once
#include <cstdint>
#include <string>

struct VidGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const VidGuid&) const = default;
    bool IsZero() const { return *this == VidGuid {}; }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (hexadecimal digits of either case); the zero id for
// any other text.
VidGuid StrToClsid(const std::string& text);
// The id a text holds in registry form, as options keep it; the zero id for any other text.
inline VidGuid NewTextItem(const std::string& text)
{
    return StrToClsid(text);
}
// The id with braces and upper-case digits.
std::string ClsidToStr(const VidGuid& id);
// UTF-8 of a wide text (UTF-32 here); empty for null. Values that are no characters become
// U+FFFD.
std::string WideToCStr(const wchar_t* text);
