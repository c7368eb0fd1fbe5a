/*
 * Turns arrays of 32-bit integers into comma-separated decimal text and back, and passes plain
 * text straight through, with both kinds under one profile section. Writing an empty array stores
 * empty text, which reading then reports as a missing option.
 */
#include "ToolBarStore.h"

#include "AppProfile.h"

#include <charconv>

namespace {
constexpr const char* kSection = "Toolbars";
}

bool CProfileToolBarStore::ReadArray(const std::string& name, std::vector<int32_t>& out) const
{
    out.clear();
    const std::string text = CAppProfile::GetProfileString(kSection, name, "");
    if (text.empty())
        return false;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        int32_t v = 0;
        auto [next, ec] = std::from_chars(p, end, v);
        // A number counts only when a comma or the end follows it: "4,-1" gives 4 and -1, while
        // "4, 1", "4,,1" or a value beyond 32 bits drops everything read so far.
        if (ec != std::errc() || (next < end && *next != ',')) {
            out.clear();
            return false;
        }
        out.push_back(v);
        p = next < end ? next + 1 : end;
    }
    return true;
}

void CProfileToolBarStore::WriteArray(const std::string& name, const std::vector<int32_t>& values)
{
    std::string text;
    for (int32_t v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    CAppProfile::WriteProfileString(kSection, name, text);
}

std::string CProfileToolBarStore::ReadText(const std::string& name, const std::string& def) const
{
    return CAppProfile::GetProfileString(kSection, name, def);
}

void CProfileToolBarStore::WriteText(const std::string& name, const std::string& value)
{
    CAppProfile::WriteProfileString(kSection, name, value);
}
