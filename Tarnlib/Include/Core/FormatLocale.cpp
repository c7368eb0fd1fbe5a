#include "FormatLocale.h"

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

locale_t FormatLocale() noexcept
{
    static const locale_t loc = MakeFormatLocale(); // kept for the program's run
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
