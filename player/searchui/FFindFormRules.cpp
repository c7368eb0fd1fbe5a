/*
 * Turns the find form's input into search parameters and keeps the rules for its folder list,
 * dates, history and docket fields. The functions hold no state and touch no controls.
 * BuildFindPrm() fills an FFindPrm from the form, and WantsIndex() then looks at that to decide
 * whether the index should be used.
 */
#include "FFindFormRules.h"

#include "STLHelper.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

using hvk::platform::SYSTEMTIME;

namespace {

// Changes ASCII letters only, so history entries "smith" and "Smith" match but "é" and "É" do not.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

} // namespace

// Drops empty parts: "/a; /b;;" gives "/a" and "/b", and an empty text gives an empty list.
std::vector<std::string> SplitFolderList(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = TrimSpace(std::string_view(text).substr(start, end - start));
        if (!part.empty())
            out.push_back(std::move(part));
        start = end + 1;
    }
    return out;
}

// SplitFolderList() trims the two blanks after the semicolon off again.
std::string JoinFolderList(const std::vector<std::string>& folders)
{
    std::string out;
    for (size_t i = 0; i < folders.size(); ++i)
        out += (i ? ";  " : "") + folders[i];
    return out;
}

// Keeps the first of equal entries and their order. The comparison is exact, so "/a" and "/a/"
// both stay.
void DropRepeatedFolders(std::vector<std::string>& folders)
{
    std::vector<std::string> kept;
    for (std::string& f : folders)
        if (std::find(kept.begin(), kept.end(), f) == kept.end())
            kept.push_back(std::move(f));
    folders = std::move(kept);
}

// Only mode 2 compares the dates. The same day twice is valid, and the time of day is ignored.
bool IsDateRangeValid(int dateMode, const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    if (dateMode != 2)
        return true;
    return std::tie(from.wYear, from.wMonth, from.wDay) <= std::tie(to.wYear, to.wMonth, to.wDay);
}

std::string DockDateText(const SYSTEMTIME& day)
{
    char buf[16];
    // The remainders hold each number to its digits, so the text is eight characters long: 5 March
    // 2024 gives "20240305".
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", day.wYear % 10000, day.wMonth % 100, day.wDay % 100);
    return buf;
}

void SystemTimeToInts(const SYSTEMTIME& t, int32_t out[4])
{
    // Two fields share one int, the first in the low half: 2024 and month 3 give 2024 + 3 * 65536
    // = 198632. IntsToSystemTime() relies on this same order.
    const uint16_t f[8] = {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
    for (int i = 0; i < 4; ++i)
        out[i] = int32_t(uint32_t(f[2 * i]) | (uint32_t(f[2 * i + 1]) << 16));
}

SYSTEMTIME IntsToSystemTime(const int32_t in[4])
{
    uint16_t f[8];
    for (int i = 0; i < 4; ++i) {
        f[2 * i] = uint16_t(uint32_t(in[i]) & 0xFFFF);
        f[2 * i + 1] = uint16_t(uint32_t(in[i]) >> 16);
    }
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]};
}

SYSTEMTIME DayOnly(SYSTEMTIME t)
{
    t.wHour = t.wMinute = t.wSecond = t.wMilliseconds = 0;
    return t;
}

// Moves the value to the front in its new spelling. Returns -1 only for an empty value not yet in
// the history. The value must not refer to an element of the history, since erase() shifts those.
int PushHistory(std::vector<std::string>& history, const std::string& value)
{
    const std::string key = Upper(value);
    const auto same
        = std::find_if(history.begin(), history.end(), [&](const std::string& e) { return Upper(e) == key; });
    if (same != history.end()) {
        history.erase(same);
        history.insert(history.begin(), value);
        return 0;
    }
    if (value.empty())
        return -1;
    history.insert(history.begin(), value);
    if (history.size() > size_t(kFFindHistMost))
        history.pop_back();
    return 0;
}

// An empty entry at the front records that the field was left empty; HistoryForShow() turns it
// back into an empty value.
void HistoryForSave(std::vector<std::string>& history, const std::string& value)
{
    if (!value.empty() || (!history.empty() && history.front().empty()))
        return;
    history.insert(history.begin(), std::string());
    if (history.size() > size_t(kFFindHistMost))
        history.pop_back();
}

// Only the front entry may be empty: {"", "a", "", "b"} gives an empty value and the list "a",
// "b".
std::vector<std::string> HistoryForShow(const std::vector<std::string>& stored, std::string* value)
{
    std::vector<std::string> shown;
    for (size_t i = 0; i < stored.size(); ++i)
        if (i == 0 || !stored[i].empty())
            shown.push_back(stored[i]);
    *value = shown.empty() ? std::string() : shown.front();
    if (!shown.empty() && shown.front().empty())
        shown.erase(shown.begin());
    return shown;
}

FFindPrm BuildFindPrm(const FFindFormInput& in)
{
    FFindPrm p;
    p.strPattern = in.pattern;
    p.arrFolders = in.folders;
    p.bSubFolders = in.subfolders ? 1 : 0;
    p.nPhonAlg = in.usePhonetic ? uint32_t(in.phoneticAlg) : 0;
    p.strText = in.text;
    if (in.docketRows) {
        p.nDockCnt = kFFindDockTexts;
        for (int n = 0; n < kFFindDockDefs; ++n) {
            const FFindDockInput& d = in.dock[n];
            if (!d.used)
                continue;
            // A date field in use without a date set stays empty, so it does not count in
            // WantsIndex().
            if (!d.isDate)
                p.strDockFld[n] = d.text;
            else if (d.dateUsed)
                p.strDockFld[n] = DockDateText(d.date);
        }
    }
    p.nDateMode = uint32_t(in.dateMode);
    p.stDate1 = DayOnly(in.from);
    p.stDate2 = DayOnly(in.to);
    return p;
}

// A name pattern or folders alone do not ask for the index; a text, a date mode or a filled docket
// field does.
bool WantsIndex(bool useIndexOpt, const FFindPrm& prm)
{
    if (!useIndexOpt)
        return false;
    if (!prm.strText.empty() || prm.nDateMode != 0)
        return true;
    for (int n = 0; n < prm.DockCount(); ++n)
        if (!prm.strDockFld[n].empty())
            return true;
    return false;
}

std::string SearchEndStatus(bool stopped, int count)
{
    return FormatStr(
        stopped ? "Search stopped. %d object(s) found." : "Search is complete. %d object(s) found.", count);
}

void AssignDocketSlots(const bool used[kFFindDockDefs], int ruleSlots[kFFindDockDefs])
{
    int n = 0;
    for (int i = 0; i < kFFindDockDefs; ++i)
        n += used[i] ? 1 : 0;
    // The first half, rounded up, gets slots from 0 and the rest from 5: five used fields get 0,
    // 1, 2, 5, 6. The slots stay distinct for up to ten used fields; unused ones get -1.
    const int h = (n + 1) / 2;
    int k = 0;
    for (int i = 0; i < kFFindDockDefs; ++i) {
        ruleSlots[i] = -1;
        if (!used[i])
            continue;
        ruleSlots[i] = k < h ? k : 5 + (k - h);
        ++k;
    }
}
