#include "FormatLocale.h"

#include <atomic>

namespace {

locale_t MakeFormatLocale() noexcept
{
    // Numbers as in C; character conversions (%ls) as UTF-8, the text of the program.
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    if (!c)
        return nullptr;
    if (locale_t u = newlocale(LC_CTYPE_MASK, "C.UTF-8", c))
        return u;
    return c;
}

std::atomic<locale_t> g_formatLocale {nullptr};

locale_t FormatLocale() noexcept
{
    locale_t loc = g_formatLocale.load();
    if (loc)
        return loc;
    locale_t made = MakeFormatLocale();
    if (g_formatLocale.compare_exchange_strong(loc, made))
        return made;
    if (made)
        freelocale(made); // another thread made it first
    return loc;
}

} // namespace

CFormatLocaleScope::CFormatLocaleScope() noexcept
{
    if (locale_t loc = FormatLocale())
        m_old = uselocale(loc);
}

CFormatLocaleScope::~CFormatLocaleScope()
{
    if (m_old)
        uselocale(m_old);
}

void ReleaseFormatLocale() noexcept
{
    if (locale_t loc = g_formatLocale.exchange(nullptr))
        freelocale(loc);
}
