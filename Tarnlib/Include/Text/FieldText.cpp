/*
 * Fills a caller's flat table of typed entries from name=value text and frees what the entries
 * come to own. A parse resets the table, then moves one cursor through the text while ParseValue
 * picks a routine by entry kind. Records and lists call back into ParseValue for their members, so
 * nesting in the text becomes recursion. Arrays, texts and byte strings are scanned twice, once to
 * size a buffer and once to fill it. The TXTF_GIVEN flag is shared by these steps: it tells a
 * filled entry from a blank one and exposes a repeated name, so the reset has to come first.
 */
#include "FieldText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

// entries is stored as given, and ParseRecord, Span and ResetTxtFields all walk by it. Two plain
// fields need 4: the record entry, the fields and the end entry. Nested entries count too, so a
// field added to an inner record raises the count of each record around it.
TXTFIELD_DESCR TXTFIELD_DESCR::Record(const char* name, uint32_t entries, uint8_t flags)
{
    TXTFIELD_DESCR e;
    e.kind = TXTF_RECORD;
    e.flags = flags;
    e.name = name;
    e.count = entries;
    return e;
}

// The member defaults already describe an end entry; its null name keeps it from matching a name
// or joining a group.
TXTFIELD_DESCR TXTFIELD_DESCR::End()
{
    return TXTFIELD_DESCR {};
}

TXTFIELD_DESCR TXTFIELD_DESCR::Field(char kind, const char* name)
{
    TXTFIELD_DESCR e;
    e.kind = kind;
    e.name = name;
    return e;
}

// With TXTF_RECORD as elemKind the template record must come directly after this entry, because
// Span and ParseArray read it at e + 1.
TXTFIELD_DESCR TXTFIELD_DESCR::Array(const char* name, char elemKind)
{
    TXTFIELD_DESCR e;
    e.kind = TXTF_ARRAY;
    e.elemKind = elemKind;
    e.name = name;
    return e;
}

namespace {

bool IsWs(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c)
{
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

int HexVal(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Kinds whose value is a pointer. ParseArray clears these when it copies a template, so that no
// element points at storage of the template entry.
bool OwnsPointer(char kind)
{
    return kind == TXTF_TEXT || kind == TXTF_PLAIN || kind == TXTF_BINARY || kind == TXTF_ARRAY;
}

// Number of entries an entry covers in its table.
uint64_t Span(const TXTFIELD_DESCR* e)
{
    if (e->kind == TXTF_RECORD)
        return e->count > 0 ? e->count : 1;
    // The template belongs to the array entry, so it is stepped over and not taken for a sibling
    // field. A template of 5 entries gives a span of 6.
    if (e->kind == TXTF_ARRAY && e->elemKind == TXTF_RECORD)
        return 1 + Span(e + 1);
    return 1;
}

bool SameName(const TXTFIELD_DESCR* a, const TXTFIELD_DESCR* b)
{
    return a->name && b->name && std::strcmp(a->name, b->name) == 0;
}

// Members of the group that starts at p (1 for a lone field) and the next step after it.
struct Step {
    TXTFIELD_DESCR* first;
    uint32_t members;
    bool isGroup;
    TXTFIELD_DESCR* next;
};

// Neighbouring entries of one kind and name take their values from a single list: three integer
// entries named x are filled by x=(1,2,3). Records join only when flagged TXTF_REPEAT.
Step StepAt(TXTFIELD_DESCR* p, TXTFIELD_DESCR* end)
{
    Step st {p, 1, false, p + Span(p)};
    const bool repeatRecord = p->kind == TXTF_RECORD && (p->flags & TXTF_REPEAT);
    if (p->kind == TXTF_RECORD && !repeatRecord)
        return st;
    while (st.next < end && st.next->kind == p->kind && SameName(st.next, p)
        && (p->kind != TXTF_RECORD || (st.next->flags & TXTF_REPEAT))) {
        ++st.members;
        st.next += Span(st.next);
    }
    // A repeat record is a group even when alone, so its text needs the extra parentheses:
    // r=((a=1)), not r=(a=1).
    st.isGroup = st.members > 1 || repeatRecord;
    return st;
}

void FreeOwned(TXTFIELD_DESCR* e)
{
    if (e->flags & TXTF_OWNED) {
        switch (e->kind) {
        case TXTF_ARRAY:
            if (e->value.elems) {
                // delete[] on the table does not free the texts, bytes and inner tables its
                // elements own, so these go first.
                ResetTxtFields(e->value.elems);
                delete[] e->value.elems;
            }
            break;
        case TXTF_BINARY: delete[] e->value.bytes; break;
        default: delete[] e->value.text; break;
        }
        // Writing i64 clears all 8 bytes of the union and so nulls whichever pointer it held.
        // count is cleared only for owned values, because a record's count is its layout and must
        // survive.
        e->value.i64 = 0;
        e->count = 0;
    }
    e->flags &= static_cast<uint8_t>(~(TXTF_OWNED | TXTF_GIVEN));
}

class CFieldTextParser {
public:
    CFieldTextParser(const char* text, size_t length) : m_s(text), m_n(length) { }

    size_t Pos() const { return m_pos; }

    // One value for the entry: false on a syntax error.
    bool ParseValue(TXTFIELD_DESCR* e)
    {
        SkipWs();
        // A blank value is accepted and leaves the entry not given. Past this test m_pos is below
        // m_n, which lets the record, array and number routines read m_s[m_pos] without a check of
        // their own.
        if (AtValueEnd())
            return true;
        bool ok = true;
        switch (e->kind) {
        case TXTF_RECORD: ok = ParseRecord(e); break;
        case TXTF_ARRAY: ok = ParseArray(e); break;
        // The number routines return no error. They stop at the first character they cannot use,
        // and the check after the switch turns that into a syntax error, as for 12x.
        case TXTF_INT32: ParseInt(e, false); break;
        case TXTF_INT64: ParseInt(e, true); break;
        case TXTF_FLOAT:
        case TXTF_DOUBLE: ParseDecimal(e); break;
        case TXTF_TEXT:
        case TXTF_PLAIN: ok = ParseText(e); break;
        case TXTF_BINARY: ok = ParseBinary(e); break;
        default: SkipValue(); break; // a table entry of no known kind takes nothing
        }
        if (!ok)
            return false;
        SkipWs();
        return AtValueEnd();
    }

private:
    void SkipWs()
    {
        while (m_pos < m_n && IsWs(m_s[m_pos]))
            ++m_pos;
    }

    bool AtValueEnd() const { return m_pos >= m_n || m_s[m_pos] == ',' || m_s[m_pos] == ')'; }

    // Everything up to the next ',' or ')' outside parentheses.
    void SkipValue()
    {
        // Raw parentheses can be counted because a text value writes a lone one as an escape, \L
        // or \R. With (1,2),b at the cursor the scan stops at the second comma.
        int depth = 0;
        while (m_pos < m_n) {
            const char c = m_s[m_pos];
            if (depth == 0 && (c == ',' || c == ')'))
                break;
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            ++m_pos;
        }
    }

    // After a value inside a list: ',' goes on (true, more), ')' ends it (true, !more).
    bool ListSeparator(bool& more)
    {
        // The end of the text here means that a list was not closed, which is an error.
        if (m_pos >= m_n)
            return false;
        if (m_s[m_pos] == ',') {
            ++m_pos;
            more = true;
            return true;
        }
        if (m_s[m_pos] == ')') {
            ++m_pos;
            more = false;
            return true;
        }
        return false;
    }

    // Names may come in a different order from the table and unknown ones are skipped, but at
    // least one is required: () is a syntax error for a record, though not for an array.
    bool ParseRecord(TXTFIELD_DESCR* e)
    {
        if (m_s[m_pos] != '(')
            return false;
        ++m_pos;
        e->flags |= TXTF_GIVEN;
        TXTFIELD_DESCR* const first = e + 1;
        // end is the record's closing entry and stays out of the lookup. A count of 2 or less
        // leaves no fields, and the names are then skipped as unknown.
        TXTFIELD_DESCR* const end = e->count >= 2 ? e + (e->count - 1) : first;
        TXTFIELD_DESCR* start = first;
        for (bool more = true; more;) {
            SkipWs();
            const size_t nameBegin = m_pos;
            while (m_pos < m_n && IsNameChar(m_s[m_pos]))
                ++m_pos;
            const size_t nameLen = m_pos - nameBegin;
            if (nameLen == 0)
                return false;
            SkipWs();
            if (m_pos >= m_n || m_s[m_pos] != '=')
                return false;
            ++m_pos;
            SkipWs();

            Step found {};
            if (first < end) {
                // The search begins after the last match and wraps round to first, so text in
                // table order finds its field at the first comparison. start must be the first
                // entry of a step, or the loop would not meet it again.
                TXTFIELD_DESCR* p = start;
                do {
                    const Step st = StepAt(p, end);
                    // The terminator test makes the match exact: without it Id in the text would
                    // also match a field called Idle.
                    if (p->name && std::strncmp(p->name, m_s + nameBegin, nameLen) == 0 && p->name[nameLen] == '\0') {
                        found = st;
                        break;
                    }
                    p = st.next < end ? st.next : first;
                } while (p != start);
            }
            if (found.first) {
                TXTFIELD_DESCR* m = found.first;
                // The flags decide this, so a name whose first value was blank may come again:
                // a=,a=5 passes while a=1,a=5 fails.
                for (uint32_t k = 0; k < found.members; ++k, m += Span(m))
                    if (m->flags & TXTF_GIVEN)
                        return false; // a name appears once in a record
                if (found.isGroup) {
                    if (!ParseGroup(found.first, found.members))
                        return false;
                    // ParseGroup stops right behind its closing parenthesis; the whitespace and
                    // end checks that ParseValue makes for a lone field are made here.
                    SkipWs();
                    if (!AtValueEnd())
                        return false;
                } else if (!ParseValue(found.first)) {
                    return false;
                }
                start = found.next < end ? found.next : first;
            } else {
                SkipValue();
            }
            if (!ListSeparator(more))
                return false;
        }
        return true;
    }

    // A parenthesised list of values into the members, in order; extra values are skipped.
    bool ParseGroup(TXTFIELD_DESCR* first, uint64_t members)
    {
        SkipWs();
        if (AtValueEnd())
            return true;
        if (m_s[m_pos] != '(')
            return false;
        ++m_pos;
        TXTFIELD_DESCR* m = first;
        uint64_t k = 0;
        // Too few values leave the remaining members not given, and a blank keeps its place: (,7)
        // fills only the second member.
        for (bool more = true; more;) {
            if (k < members) {
                if (!ParseValue(m))
                    return false;
                m += Span(m);
                ++k;
            } else {
                SkipValue();
            }
            if (!ListSeparator(more))
                return false;
        }
        return true;
    }

    // Reads the list twice: the first pass counts the elements so that one table can hold them,
    // the second goes back to the opening parenthesis and fills it through ParseGroup. The result
    // is itself a record table, from elems[0] to an end entry at need - 1, so ResetTxtFields can
    // be called on it directly.
    bool ParseArray(TXTFIELD_DESCR* e)
    {
        if (m_s[m_pos] != '(')
            return false;
        const size_t valueStart = m_pos;
        ++m_pos;
        uint64_t elements = 0;
        SkipWs();
        if (m_pos < m_n && m_s[m_pos] == ')') {
            ++m_pos;
        } else {
            for (bool more = true; more;) {
                SkipValue();
                // A trailing comma adds a blank element: (1,2,) counts 3, the last one not given.
                ++elements;
                if (!ListSeparator(more))
                    return false;
            }
        }

        const bool recordElems = e->elemKind == TXTF_RECORD;
        const uint64_t span = recordElems ? Span(e + 1) : 1;
        constexpr uint64_t kMaxEntries = uint64_t(1) << 28;
        // Bounds elements * span before it is multiplied, which keeps need within a record's
        // 32-bit entry count and the rounded capacity at 2^28 or below.
        if (span != 0 && elements > (kMaxEntries - 65) / span)
            throw std::bad_alloc();
        const uint64_t need = elements * span + 2;

        TXTFIELD_DESCR* elems = nullptr;
        if ((e->flags & TXTF_OWNED) && e->value.elems && e->count >= need) {
            elems = e->value.elems;
            ResetTxtFields(elems);
        } else {
            // Rounds need up to a multiple of 64: 3 integers need 5 entries and get 64, 63
            // integers need 65 and get 128.
            const uint64_t capacity = (elements * span + 65) / 64 * 64;
            // Allocated before the old value is released, so a throw leaves the entry as it was.
            // FreeOwned then has to precede the assignments, since it zeroes value and count.
            elems = new TXTFIELD_DESCR[capacity];
            FreeOwned(e);
            e->value.elems = elems;
            e->count = capacity;
            e->flags |= TXTF_OWNED;
        }
        for (uint64_t i = 0; i < need; ++i) {
            elems[i] = TXTFIELD_DESCR {};
            elems[i].kind = 0;
        }
        elems[0] = TXTFIELD_DESCR::Record(e->name, static_cast<uint32_t>(need));
        for (uint64_t k = 0; k < elements; ++k) {
            TXTFIELD_DESCR* dst = elems + 1 + k * span;
            if (!recordElems) {
                *dst = TXTFIELD_DESCR::Field(e->elemKind, e->name);
                continue;
            }
            // Each element starts as a copy of the template. Scalar values come along and serve as
            // defaults for fields the text leaves out, and nested record counts are kept because
            // they are layout. A nested array starts empty with its own template behind it, so
            // inner lists parse the same way.
            for (uint64_t i = 0; i < span; ++i) {
                dst[i] = e[1 + i];
                dst[i].flags &= static_cast<uint8_t>(~(TXTF_OWNED | TXTF_GIVEN));
                if (OwnsPointer(dst[i].kind)) {
                    dst[i].value.i64 = 0;
                    dst[i].count = 0;
                }
            }
        }
        elems[need - 1] = TXTFIELD_DESCR::End();
        // Set even for (), so an empty list can be told from a blank value.
        e->flags |= TXTF_GIVEN;

        m_pos = valueStart;
        return ParseGroup(elems + 1, elements);
    }

    void ParseInt(TXTFIELD_DESCR* e, bool wide)
    {
        const size_t begin = m_pos;
        bool neg = false;
        if (m_s[m_pos] == '-') {
            neg = true;
            ++m_pos;
        }
        // The largest magnitude for this sign and width, one higher on the negative side:
        // 2147483647 against 2147483648 for 32 bits.
        const uint64_t limit
            = wide ? (neg ? uint64_t(1) << 63 : uint64_t(INT64_MAX)) : (neg ? uint64_t(1) << 31 : uint64_t(INT32_MAX));
        uint64_t v = 0;
        int digits = 0;
        while (m_pos < m_n && IsDigit(m_s[m_pos])) {
            const unsigned d = static_cast<unsigned>(m_s[m_pos] - '0');
            // Tests v * 10 + d > limit without computing it. For 2147483648 in 32 bits v is
            // 214748364 and (2147483647 - 8) / 10 is 214748363, so the 8 stays unread and
            // ParseValue fails. With a minus sign the quotient is 214748364 and the number is
            // accepted.
            if (v > (limit - d) / 10)
                break; // the digit that would overflow ends the number (and so the parse)
            v = v * 10 + d;
            ++m_pos;
            ++digits;
        }
        if (digits == 0) {
            // Going back leaves a lone minus sign unread, which ParseValue then rejects.
            m_pos = begin;
            return;
        }
        // Negated in unsigned arithmetic, because the magnitude of the smallest int64 does not fit
        // the signed type.
        const uint64_t bits = neg ? 0 - v : v;
        if (wide)
            e->value.i64 = static_cast<int64_t>(bits);
        else
            e->value.i32 = static_cast<int32_t>(static_cast<int64_t>(bits));
        e->flags |= TXTF_GIVEN;
    }

    // Collects the digits as one integer and only tracks how many followed the point, so that
    // rounding happens once. 12.5e-3 gives mantissa 125, afterPoint 1 and exponent -3, hence the
    // string 125E-4 and the value 0.0125.
    void ParseDecimal(TXTFIELD_DESCR* e)
    {
        const size_t begin = m_pos;
        bool neg = false;
        if (m_s[m_pos] == '+' || m_s[m_pos] == '-') {
            neg = m_s[m_pos] == '-';
            ++m_pos;
        }
        int64_t mantissa = 0;
        int digits = 0, afterPoint = 0;
        bool point = false;
        while (m_pos < m_n) {
            const char c = m_s[m_pos];
            if (IsDigit(c)) {
                // 17 digits, leading zeros included, fit the int64 mantissa. An 18th stays unread
                // and makes the value a syntax error, as a fourth exponent digit does.
                if (digits == 17)
                    break;
                mantissa = mantissa * 10 + (c - '0');
                ++digits;
                if (point)
                    ++afterPoint;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
            ++m_pos;
        }
        int exponent = 0;
        if (digits > 0 && m_pos < m_n && (m_s[m_pos] == 'E' || m_s[m_pos] == 'e')) {
            const size_t at = m_pos++;
            bool expNeg = false;
            if (m_pos < m_n && (m_s[m_pos] == '+' || m_s[m_pos] == '-')) {
                expNeg = m_s[m_pos] == '-';
                ++m_pos;
            }
            int expDigits = 0;
            while (m_pos < m_n && expDigits < 3 && IsDigit(m_s[m_pos])) {
                exponent = exponent * 10 + (m_s[m_pos] - '0');
                ++m_pos;
                ++expDigits;
            }
            if (expDigits == 0) {
                // An E without digits is handed back, and ParseValue fails on it.
                m_pos = at;
                exponent = 0;
            } else if (expNeg) {
                exponent = -exponent;
            }
        }
        if (m_pos == begin)
            return;

        // Assembled as the digits say, then converted to the nearest double.
        char buf[48];
        const int len = std::snprintf(
            buf, sizeof buf, "%lliE%i", static_cast<long long>(neg ? -mantissa : mantissa), exponent - afterPoint);
        double d = 0;
        const auto res = std::from_chars(buf, buf + len, d);
        // from_chars leaves d unmodified in this case, so the result is chosen here: 1E400 becomes
        // infinity and -1E-400 negative zero.
        if (res.ec == std::errc::result_out_of_range) {
            if (mantissa == 0)
                d = 0;
            else if (exponent - afterPoint > 0)
                d = neg ? -HUGE_VAL : HUGE_VAL;
            else
                d = neg ? -0.0 : 0.0;
        }
        if (e->kind == TXTF_FLOAT)
            e->value.f = static_cast<float>(d);
        else
            e->value.d = d;
        e->flags |= TXTF_GIVEN;
    }

    // One pass over a text value from m_pos: counts (out null) or fills what it yields.
    // Leaves the end of the value in end.
    bool ScanText(bool escapes, char* out, uint64_t skipFirst, uint64_t limit, uint64_t& yielded, bool& wrapped,
        bool& emptyMark, size_t& end) const
    {
        // Whitespace is dropped for both text kinds: Main Street yields MainStreet, and a wanted
        // space is written \S. On false the output arguments are not set.
        size_t p = m_pos;
        int depth = 0;
        uint64_t cnt = 0;
        bool firstOpen = false, lastClose = false, yMark = false;
        // cnt advances for characters outside the wanted window too, so both passes arrive at the
        // same total. plainParen is false for escapes, so \La\R keeps its parentheses where (a) in
        // an escaped text loses them.
        auto emit = [&](char c, bool plainParen) {
            if (yMark)
                return false;
            if (out && cnt >= skipFirst && cnt - skipFirst < limit)
                out[cnt - skipFirst] = c;
            if (cnt == 0)
                firstOpen = plainParen && c == '(';
            lastClose = plainParen && c == ')';
            ++cnt;
            return true;
        };
        while (p < m_n) {
            const char c = m_s[p];
            if (IsWs(c)) {
                ++p;
                continue;
            }
            if (depth == 0 && (c == ',' || c == ')'))
                break;
            // Escapes are resolved before the depth count, so \R neither closes a parenthesis nor
            // ends the value.
            if (c == '\\' && escapes) {
                ++p;
                while (p < m_n && IsWs(m_s[p]))
                    ++p;
                if (p >= m_n)
                    return false;
                const char k = m_s[p++];
                char v = 0;
                switch (k) {
                case 'H': v = '\\'; break;
                case 'L': v = '('; break;
                case 'R': v = ')'; break;
                case 'M': v = ','; break;
                case 'Q': v = '='; break;
                case 'S': v = ' '; break;
                // An explicit empty text: \Y alone yields a given value of length 0, whereas a
                // blank value is not given. Other characters before or after it are an error.
                case 'Y':
                    if (cnt != 0 || yMark)
                        return false;
                    yMark = true;
                    continue;
                // Two hex digits, as in \41 for A. The letters handled above lie outside A to F,
                // so the two forms cannot clash.
                default: {
                    const int hi = HexVal(k);
                    if (hi < 0)
                        return false;
                    while (p < m_n && IsWs(m_s[p]))
                        ++p;
                    const int lo = p < m_n ? HexVal(m_s[p]) : -1;
                    if (lo < 0)
                        return false;
                    ++p;
                    v = static_cast<char>(hi * 16 + lo);
                    break;
                }
                }
                if (!emit(v, false))
                    return false;
                continue;
            }
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            if (!emit(c, true))
                return false;
            ++p;
        }
        // depth cannot be negative, since a closing parenthesis at depth 0 ends the value; what
        // remains to refuse is one left open.
        if (p >= m_n && depth > 0)
            return false;
        yielded = cnt;
        wrapped = escapes && cnt >= 2 && firstOpen && lastClose;
        emptyMark = yMark;
        end = p;
        return true;
    }

    bool ParseText(TXTFIELD_DESCR* e)
    {
        const bool escapes = e->kind == TXTF_TEXT;
        uint64_t cnt = 0;
        bool wrapped = false, emptyMark = false;
        size_t end = m_pos;
        if (!ScanText(escapes, nullptr, 0, 0, cnt, wrapped, emptyMark, end))
            return false;
        if (cnt == 0 && !emptyMark) {
            m_pos = end;
            return true;
        }
        // Outer parentheses only shield the commas inside: (a,b) yields 5 characters, of which the
        // second pass skips 1 and keeps 3, giving a,b.
        const uint64_t chars = wrapped ? cnt - 2 : cnt;
        char* buf = new char[chars + 1];
        if (cnt > 0)
            ScanText(escapes, buf, wrapped ? 1 : 0, chars, cnt, wrapped, emptyMark, end);
        buf[chars] = '\0';
        FreeOwned(e);
        e->value.text = buf;
        // The length is count - 1. strlen may stop earlier, since \00 puts a NUL inside the text.
        e->count = chars + 1;
        e->flags |= TXTF_OWNED | TXTF_GIVEN;
        m_pos = end;
        return true;
    }

    // Next hex digit, whitespace allowed before it; -1 when there is none.
    int NextHex(size_t& p) const
    {
        while (p < m_n && IsWs(m_s[p]))
            ++p;
        if (p >= m_n)
            return -1;
        const int v = HexVal(m_s[p]);
        if (v >= 0)
            ++p;
        return v;
    }

    // Hex pairs mixed with run tokens whose counts are hex as well: R takes one count digit and a
    // byte to repeat, Y three count digits and Z one, both writing zeros. 0AR5FFZ4 is 0A, five
    // times FF and four zeros: 10 bytes from 3 tokens. With out null it only counts.
    bool ScanBinary(uint8_t* out, uint64_t& bytes, uint64_t& tokens, size_t& end) const
    {
        size_t p = m_pos;
        uint64_t cnt = 0;
        tokens = 0;
        auto put = [&](uint8_t b, uint64_t n) {
            if (out)
                std::memset(out + cnt, b, n);
            cnt += n;
        };
        while (p < m_n) {
            const char c = m_s[p];
            if (IsWs(c)) {
                ++p;
                continue;
            }
            if (c == ',' || c == ')')
                break;
            ++tokens;
            if (HexVal(c) >= 0) {
                const int hi = NextHex(p);
                const int lo = NextHex(p);
                // hi is valid because c was a hex digit; an odd number of digits shows up as a
                // missing lo.
                if (lo < 0)
                    return false;
                put(static_cast<uint8_t>(hi * 16 + lo), 1);
            } else if (c == 'R') {
                ++p;
                const int n = NextHex(p);
                const int hi = NextHex(p);
                const int lo = hi < 0 ? -1 : NextHex(p);
                // A run below 3 is refused here, and Z refuses 1 but takes 0.
                if (n < 3 || lo < 0)
                    return false;
                put(static_cast<uint8_t>(hi * 16 + lo), static_cast<uint64_t>(n));
            } else if (c == 'Y') {
                ++p;
                const int a = NextHex(p);
                const int b = a < 0 ? -1 : NextHex(p);
                const int d = b < 0 ? -1 : NextHex(p);
                if (d < 0)
                    return false;
                put(0, static_cast<uint64_t>(a * 256 + b * 16 + d));
            } else if (c == 'Z') {
                ++p;
                const int n = NextHex(p);
                if (n < 0 || n == 1)
                    return false;
                put(0, static_cast<uint64_t>(n));
            } else {
                return false;
            }
        }
        bytes = cnt;
        end = p;
        return true;
    }

    bool ParseBinary(TXTFIELD_DESCR* e)
    {
        uint64_t bytes = 0, tokens = 0;
        size_t end = m_pos;
        if (!ScanBinary(nullptr, bytes, tokens, end))
            return false;
        if (tokens == 0) {
            m_pos = end;
            return true;
        }
        FreeOwned(e);
        // Z0 is a token that yields no bytes: the entry is then given, with count 0 and a null
        // pointer, unlike a blank value.
        if (bytes > 0) {
            uint8_t* buf = new uint8_t[bytes];
            ScanBinary(buf, bytes, tokens, end);
            e->value.bytes = buf;
            e->flags |= TXTF_OWNED;
        }
        e->count = bytes;
        e->flags |= TXTF_GIVEN;
        m_pos = end;
        return true;
    }

private:
    // Not owned, and need not end in NUL, as reads are bounded by m_n.
    const char* m_s;
    size_t m_n;
    // First unread character. The const scan methods work on a copy of it, so a pass can be
    // repeated before the cursor moves.
    size_t m_pos = 0;
};

} // namespace

// Parsing ends without error at a top-level comma or closing parenthesis: (a=1),(a=2) returns 5. A
// caller that expects one value in the whole text has to compare the result with the length.
int64_t ParseTxtFields(TXTFIELD_DESCR* table, const char* text, int64_t length)
{
    if (!table)
        return -1;
    // Runs even when text is null, so old values do not pass for new ones. Without it the flags of
    // the last parse would make names look repeated.
    ResetTxtFields(table);
    if (!text)
        return 0;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    CFieldTextParser parser(text, n);
    if (!parser.ParseValue(table))
        return -1;
    return static_cast<int64_t>(parser.Pos());
}

// Since scalars survive, a later parse that lacks a field leaves its earlier number in place; only
// Given() tells the two cases apart.
void ResetTxtFields(TXTFIELD_DESCR* table)
{
    if (!table)
        return;
    // Nested records lie inline within the count, so one flat loop reaches them. Element tables
    // lie elsewhere and are reached through FreeOwned.
    const uint64_t n = table->kind == TXTF_RECORD && table->count > 0 ? table->count : 1;
    for (uint64_t i = n; i-- > 0;)
        FreeOwned(table + i);
}
