/*
 * Holds the values entered in a docket as strings, the slots first and then the notes, and turns
 * them into labelled text and back. A date is a string too, marked by a closing asterisk:
 * FormatDate writes it, ParseDate recognises it and GetDateText shows it in the user's locale.
 * FormatText can report the offsets of what it writes, and ParseText finds values again by fixed
 * labels. LocateDocketFields runs these two in a row for the offsets, which MapDocketTextPos uses
 * to turn a text position into a field and a position within it.
 */
#include "HvkDockVal.h"

#include "HvkDockDef.h"
#include "StringTable.h"
#include "STLHelper.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <clocale>
#include <ctime>
#include <locale.h>
#include <vector>

namespace {

// ParseText searches for exactly these texts, so with a changed label existing text would no
// longer be split. They are not the default slot names of CHvkDockDef: kind 1 has "Subject" here
// and "Subject Name" there.
const char* const kLabels0[kHvkDockValues] = {"Docket No.", "Judge", "Plaintiff Attorney", "Plaintiff",
    "Defense Attorney", "Defendant", "Field07", "Field08", "Field09", "Field10", "Notes"};
const char* const kLabels1[kHvkDockValues] = {"Case No.", "Officer", "Subject", "Occurrence", "Incident Date",
    "Legal Reporter", "Field07", "Field08", "Field09", "Field10", "Notes"};

// Leading decimal number of a text, as the runtime's conversion reads it; 0 when none.
unsigned ToNum(const std::string& s)
{
    std::string t = TrimSpace(s);
    unsigned v = 0;
    // Stops at the first character that is no digit, so "12ab" gives 12. A sign in front or a
    // number too large for unsigned gives 0, which ParseDate refuses for month, day and year
    // alike.
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// A month of 1-12 and a day that month has in that year.
bool IsCalendarDate(unsigned y, unsigned m, unsigned d)
{
    // The range test comes first because the chrono month and day types are only dependable for
    // small numbers. ok() then settles month lengths and leap years: 2/29/2024 passes, 2/29/2023
    // does not.
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    return std::chrono::year_month_day(std::chrono::year(int(y)), std::chrono::month(m), std::chrono::day(d)).ok();
}

} // namespace

const char* CHvkDockVal::DefaultLabel(int kind, int i)
{
    if (i < 0 || i >= kHvkDockValues)
        return "";
    return kind == 1 ? kLabels1[i] : kLabels0[i];
}

// m_nKind is kept; only the texts and m_nSealReq are cleared.
void CHvkDockVal::Clear()
{
    for (auto& s : m_str)
        s.clear();
    m_nSealReq = 0;
}

std::string CHvkDockVal::FormatDate(const HvkSysTime* pDate)
{
    if (!pDate)
        return {};
    // March 7, 2024 becomes "3/7/2024*". Without the asterisk ParseDate would take it for ordinary
    // text.
    return std::to_string(pDate->wMonth) + "/" + std::to_string(pDate->wDay) + "/" + std::to_string(pDate->wYear) + "*";
}

// The date in *pDate is zeroed before the text is examined, so a failure leaves no old date
// behind. A null pDate just tests the text. wDayOfWeek remains 0 even on success.
bool CHvkDockVal::ParseDate(const std::string& text, HvkSysTime* pDate)
{
    HvkSysTime t {};
    if (pDate) {
        t = *pDate;
        t.wYear = t.wMonth = t.wDayOfWeek = t.wDay = t.wHour = t.wMinute = 0;
        *pDate = t;
    }
    std::string s = TrimSpace(text);
    if (s.empty() || s.back() != '*')
        return false;
    size_t a = s.find('/');
    if (a == std::string::npos)
        return false;
    size_t b = s.find('/', a + 1);
    if (b == std::string::npos)
        return false;
    // Always found, because the text ends in an asterisk. In "3/7/2024*" a is 1, b is 3 and star
    // is 8, which cuts out 3, 7 and 2024.
    size_t star = s.find('*', b + 1);
    unsigned m = ToNum(s.substr(0, a)), d = ToNum(s.substr(a + 1, b - a - 1)), y = ToNum(s.substr(b + 1, star - b - 1));
    if (!y || y > 0xFFFF || !IsCalendarDate(y, m, d))
        return false;
    if (pDate) {
        pDate->wYear = uint16_t(y);
        pDate->wMonth = uint16_t(m);
        pDate->wDay = uint16_t(d);
    }
    return true;
}

HvkSysTime CHvkDockVal::LocalDate(std::time_t t)
{
    std::tm tm {};
    localtime_r(&t, &tm);
    HvkSysTime d {};
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    d.wYear = uint16_t(tm.tm_year + 1900);
    d.wMonth = uint16_t(tm.tm_mon + 1);
    d.wDay = uint16_t(tm.tm_mday);
    d.wDayOfWeek = uint16_t(tm.tm_wday);
    return d;
}

std::string CHvkDockVal::FormatLocalDate(const HvkSysTime* pDate)
{
    if (!pDate)
        return {};
    std::tm tm {};
    tm.tm_year = pDate->wYear - 1900;
    tm.tm_mon = pDate->wMonth - 1;
    tm.tm_mday = pDate->wDay;
    tm.tm_wday = pDate->wDayOfWeek;
    char buf[64];
    size_t n = 0;
    // The user's locale without touching the process-wide one.
    locale_t loc = newlocale(LC_TIME_MASK, "", nullptr);
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", nullptr);
    if (loc) {
        // When the result does not fit the buffer, n is 0 and the caller gets an empty string,
        // never a cut one.
        n = strftime_l(buf, sizeof buf, "%x", &tm, loc);
        freelocale(loc);
    }
    return std::string(buf, n);
}

bool CHvkDockVal::GetDate(int slot, HvkSysTime* pDate) const
{
    if (pDate) {
        // Needed for a slot out of range, where ParseDate is not reached to zero the date.
        pDate->wYear = pDate->wMonth = pDate->wDayOfWeek = pDate->wDay = pDate->wHour = pDate->wMinute = 0;
    }
    if (slot < 0 || slot >= kHvkDockSlots)
        return false;
    return ParseDate(m_str[slot], pDate);
}

std::string CHvkDockVal::GetFieldText(int slot, int type) const
{
    if (slot < 0 || slot >= kHvkDockSlots)
        return {};
    if (type == 3)
        return GetDateText(slot);
    return m_str[slot];
}

bool CHvkDockVal::IsEmpty(int slot) const
{
    return slot < 0 || slot >= kHvkDockSlots || m_str[slot].empty();
}

// Text that is not a marked date gives false, even if it reads like today's date.
bool CHvkDockVal::IsEmptyOrToday(int slot, const HvkSysTime& today) const
{
    if (IsEmpty(slot))
        return true;
    HvkSysTime d {};
    return ParseDate(m_str[slot], &d) && d.wYear == today.wYear && d.wMonth == today.wMonth && d.wDay == today.wDay;
}

void CHvkDockVal::SetText(int slot, const char* text)
{
    if (slot < 0 || slot >= kHvkDockSlots)
        return;
    m_str[slot] = text ? text : "";
}

void CHvkDockVal::SetDate(int slot, const HvkSysTime* pDate)
{
    if (slot < 0 || slot >= kHvkDockSlots || !pDate)
        return;
    m_str[slot] = FormatDate(pDate);
}

// Text that does not parse as a date is returned as it stands, so free text in a date slot still
// shows.
std::string CHvkDockVal::GetDateText(int slot) const
{
    if (slot < 0 || slot >= kHvkDockSlots)
        return {};
    HvkSysTime t {};
    if (ParseDate(m_str[slot], &t))
        return FormatLocalDate(&t);
    return m_str[slot];
}

std::string CHvkDockVal::GetPlainText(int slot) const
{
    if (slot < 0 || slot >= kHvkDockSlots)
        return {};
    return m_str[slot];
}

void CHvkDockVal::TrimAll()
{
    for (auto& s : m_str)
        s = TrimSpace(s);
}

// Appends "label: value" and a line end for each listed value. Both offset arrays are optional but
// need kHvkDockValues elements; values left out keep -1.
std::string CHvkDockVal::FormatText(
    const CHvkDockDef* pDef, bool filledOnly, char lead, int* pValStart, int* pLineStart) const
{
    std::string out;
    for (int i = 0; i < kHvkDockValues; ++i) {
        if (pValStart)
            pValStart[i] = -1;
        if (pLineStart)
            pLineStart[i] = -1;
        bool used = false;
        if (pDef)
            used = i < kHvkDockSlots ? pDef->m_slots[i].nUse != 0 : pDef->m_notes.nId != 0;
        // A filled value is listed even if its slot is unused. An empty one appears only with a
        // definition that uses it and without filledOnly.
        if (m_str[i].empty() && !(pDef && used && !filledOnly))
            continue;
        std::string label;
        if (pDef)
            label = i < kHvkDockSlots ? pDef->m_slots[i].strName : pDef->m_notes.str1;
        else
            label = DefaultLabel(m_nKind, i);
        label += ':';
        if (lead)
            out += lead;
        // Taken after lead, so it points at the label. With "A" as Judge in the first line, line
        // and value start at 0 and 7 without lead, and at 1 and 8 with it.
        if (pLineStart)
            pLineStart[i] = int(out.size());
        out += label;
        out += ' ';
        if (pValStart)
            pValStart[i] = int(out.size());
        if (pDef && i < kHvkDockSlots && pDef->m_slots[i].nType == 3)
            out += GetDateText(i);
        else
            out += m_str[i];
        out += "\r\n";
    }
    return out;
}

void CHvkDockVal::ParseText(unsigned strId, int kind)
{
    const char* s = FindStr(strId);
    ParseText(std::string(s ? s : ""), kind);
}

// Finds where each label starts, then takes as value what lies between a label and the next one
// found. Unknown labels are therefore part of the value before them. Empty text clears the values
// but leaves m_nKind alone.
void CHvkDockVal::ParseText(const std::string& text, int kind)
{
    Clear();
    if (text.empty())
        return;
    m_nKind = kind;
    long long p[kHvkDockValues];
    for (auto& x : p)
        x = -1;
    std::string notesLabel;
    const long long len = (long long)text.size();
    // The first pass expects the labels in their usual order and searches behind the last one
    // found. The second looks from the start for those still missing: in "Judge: A\r\nDocket No.:
    // 5" the first pass finds Docket No. at 10 and goes on from 21, so only the second finds Judge
    // at 0.
    for (int pass = 0; pass < 2; ++pass) {
        long long s = 0;
        auto find = [&](const std::string& what) -> long long {
            if (s < 0 || s > len)
                return -1;
            size_t f = text.find(what, size_t(s));
            return f == std::string::npos ? -1 : (long long)f;
        };
        for (int i = 0; i < kHvkDockValues; ++i) {
            if (p[i] != -1)
                continue;
            std::string lab = std::string(DefaultLabel(kind, i)) + ":";
            long long f = find(lab);
            if (f < 0)
                continue;
            p[i] = f;
            if (pass == 0)
                s = f + (long long)lab.size();
            if (i == kHvkDockNotes)
                notesLabel = DefaultLabel(kind, i);
        }
        // "Comment:" is accepted in place of the notes label. notesLabel remembers which one
        // matched, since its length decides where the value starts.
        if (p[kHvkDockNotes] == -1) {
            long long f = find("Comment:");
            if (f >= 0) {
                p[kHvkDockNotes] = f;
                notesLabel = "Comment";
            }
        }
    }
    for (int i = 0; i < kHvkDockValues; ++i) {
        if (p[i] < 0)
            continue;
        // The nearest label further on ends the value, whatever its index, because labels may be
        // out of order.
        long long end = len;
        for (int k = 0; k < kHvkDockValues; ++k)
            if (p[k] > p[i] && p[k] < end)
                end = p[k];
        std::string lab = i == kHvkDockNotes ? notesLabel : std::string(DefaultLabel(kind, i));
        long long start = p[i] + (long long)lab.size() + 1;
        if (start < end)
            m_str[i] = text.substr(size_t(start), size_t(end - start));
    }
    TrimAll();
}

// The offsets belong to the text that FormatText builds anew from the parsed values, so they fit
// the given text only if it has that same layout and the definition's names. Without text or
// definition they are all -1.
void LocateDocketFields(int kind, const CHvkDockDef* pDef, const std::string& text, int valStart[kHvkDockValues],
    int lineStart[kHvkDockValues])
{
    std::fill(valStart, valStart + kHvkDockValues, -1);
    std::fill(lineStart, lineStart + kHvkDockValues, -1);
    if (text.empty() || !pDef)
        return;
    CHvkDockVal values(kind);
    values.ParseText(text, kind);
    values.FormatText(pDef, false, 0, valStart, lineStart);
}

// Field numbers start at 5 for slot 0. If only slots 0 and 1 are in use, "Docket No.: 5\r\nJudge:
// A\r\n" has lines at 0 and 15 and values at 12 and 22, so position 23 gives field 6 and position
// 1. A position inside a label gives 0.
void MapDocketTextPos(int kind, const CHvkDockDef* pDef, const std::string& text, int* pField, int* pPos)
{
    if ((kind != 0 && kind != 1) || !pField || !pPos)
        return;
    int valStart[kHvkDockValues], lineStart[kHvkDockValues];
    LocateDocketFields(kind, pDef, text, valStart, lineStart);
    struct Entry {
        int line, value, field;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < kHvkDockValues; ++i)
        entries.push_back({lineStart[i], valStart[i], 5 + i});
    // Fields without a line have -1 and go to the front; the stable sort keeps them in index
    // order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.line < b.line; });
    // An end mark, so that the last real entry also has a following line to compare with; the loop
    // stops before choosing the mark itself.
    entries.push_back({INT_MAX, 0, 0});
    size_t chosen = 0;
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        if (entries[i + 1].line > *pPos) {
            chosen = i;
            break;
        }
    *pField = entries[chosen].field;
    *pPos = *pPos < entries[chosen].value ? 0 : *pPos - entries[chosen].value;
}
