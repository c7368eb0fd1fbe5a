// printf-style formatting in the program is independent of the user's locale (a French
// desktop must not write "1,50" into a file or log): for the life of the scope the calling
// thread formats numbers as the C locale does, and converts wide text as UTF-8.
#pragma once
#include <locale.h>

class CFormatLocaleScope {
public:
    CFormatLocaleScope() noexcept;
    ~CFormatLocaleScope();
    CFormatLocaleScope(const CFormatLocaleScope&) = delete;
    CFormatLocaleScope& operator=(const CFormatLocaleScope&) = delete;

private:
    locale_t m_old = nullptr;
};

// Frees the locale the scopes use; the next scope makes it again. Only for the end of a shared
// library that a host unloads, when no thread of the library formats any more: the program
// itself keeps the locale for its whole run, since its threads may format while it exits.
void ReleaseFormatLocale() noexcept;
