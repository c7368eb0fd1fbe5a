/*
 * Checks a text against a mask of literals, letters and digits and builds its normalised form.
 * CompileFormatMask makes one element per mask character, except that a run of n becomes one.
 * MatchFormatMask then walks text and elements together without backing up, and both must end
 * together. Mask aann with text ab7 gives AB07.
 */
#include "FormatMask.h"

namespace {

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsMaskDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// The elements point into mask, which must outlive them.
bool CompileFormatMask(const char* mask, std::vector<FormatMaskElem>& elems)
{
    elems.clear();
    if (!mask)
        return false;
    for (const char* p = mask; *p;) {
        if (*p == 'n') {
            const char* run = p;
            while (*p == 'n')
                ++p;
            elems.push_back({FormatMaskKind::Digits, static_cast<uint32_t>(p - run), run});
            continue;
        }
        // Only lower-case a, n and z are special; as literals they are written in upper case,
        // since literals match either case.
        const FormatMaskKind kind = *p == 'a' ? FormatMaskKind::Letter
            : *p == 'z'                       ? FormatMaskKind::LetterOrDigit
                                              : FormatMaskKind::Literal;
        elems.push_back({kind, 1, p});
        ++p;
    }
    return !elems.empty();
}

// text and mask must not point into *normalised, which is cleared before they are read and may
// hold a partial result on failure.
bool MatchFormatMask(const char* text, const char* mask, std::string* normalised)
{
    std::string local;
    std::string& out = normalised ? *normalised : local;
    out.clear();
    std::vector<FormatMaskElem> elems;
    if (!CompileFormatMask(mask, elems))
        return false;
    const char* t = text ? text : "";
    for (const FormatMaskElem& el : elems) {
        switch (el.kind) {
        case FormatMaskKind::Literal:
            if (*t == '\0' || Upper(*t) != Upper(*el.at))
                return false;
            out += *t++;
            break;
        case FormatMaskKind::Letter:
            if (!IsLetter(*t))
                return false;
            out += *t++;
            break;
        case FormatMaskKind::LetterOrDigit:
            if (!IsLetter(*t) && !IsMaskDigit(*t))
                return false;
            out += *t++;
            break;
        case FormatMaskKind::Digits: {
            uint32_t taken = 0;
            while (taken < el.length && IsMaskDigit(t[taken]))
                ++taken;
            if (taken == 0)
                return false;
            // Missing digits become leading zeros: nnnn with 42 gives 0042.
            out.append(el.length - taken, '0');
            out.append(t, taken);
            t += taken;
            break;
        }
        }
    }
    if (*t != '\0')
        return false;
    for (char& c : out)
        c = Upper(c);
    return true;
}
