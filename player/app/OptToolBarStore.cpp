/*
 * Stores toolbar settings in the player's options, with the older profile store as a fallback for
 * arrays only. Texts go through one string interface, but the name that IsNumber accepts is
 * converted to and from an integer option.
 */
#include "OptToolBarStore.h"

#include "MenuBarState.h"
#include "OptProf.h"

#include <charconv>

namespace {

// The menu-bar bits are a number option; the toolbar's other texts are text options.
bool IsNumber(const std::string& name)
{
    return name == kHideMenuOption;
}

} // namespace

bool COptToolBarStore::ReadArray(const std::string& name, std::vector<int32_t>& out) const
{
    out = m_opts.GetOptIntArray(name.c_str());
    // An empty array counts as not stored. One found in the older store is copied to the options,
    // so the next read ends here.
    if (!out.empty())
        return true;
    if (!m_older.ReadArray(name, out) || out.empty())
        return false;
    m_opts.SetOptIntArray(name.c_str(), out.data(), int(out.size()));
    return true;
}

void COptToolBarStore::WriteArray(const std::string& name, const std::vector<int32_t>& values)
{
    m_opts.SetOptIntArray(name.c_str(), values.data(), int(values.size()));
}

std::string COptToolBarStore::ReadText(const std::string& name, const std::string& def) const
{
    // The number comes back as decimal text; def is used for text options only.
    if (IsNumber(name))
        return std::to_string(m_opts.GetOptInt(name.c_str()));
    std::string text = m_opts.GetOptStr(name.c_str());
    return text.empty() ? def : text;
}

void COptToolBarStore::WriteText(const std::string& name, const std::string& value)
{
    if (!IsNumber(name)) {
        m_opts.SetOptStr(name.c_str(), value);
        return;
    }
    // The whole text must be a number that fits 32 bits: "12" is stored, while "", "12x" and an
    // overflowing value leave the option as it was.
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    if (ec == std::errc() && end == value.data() + value.size())
        m_opts.SetOptInt(name.c_str(), v);
}
