// The query text of one index scope in the system index's SQL, and the conversion of the
// values it answers into file paths. The text is what the search log shows of a query; the
// statement that runs over our own index is BuildIndexQuery's.
#include "FFindProc.h"

#include "MatchField.h"
#include "STLHelper.h"
#include "TimeText.h"

#include <cstdio>

namespace {

// The loop in BuildQuery runs over entries 0 to 10, and this is its upper end.
constexpr int kDockEntries = 10;
constexpr int64_t kDaySec = 86400;
constexpr int64_t kDailyMaxSec = 345600;     // four days
constexpr int64_t kMonthlyMaxSec = 10368000; // 120 days
// File times count steps of 100 nanoseconds, so differences are divided by this to get seconds.
constexpr int64_t kFileTimePerSec = 10000000;

// SQL string contents: an apostrophe written twice.
std::string Sql(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

// Gives the part of a property name that stands for one text entry: entry 0 is "Contents", entry 3
// is "Prop03". The names have to agree with kGroupNames in FilterCheck.cpp.
std::string GroupName(int entry)
{
    return entry == 0 ? std::string("Contents") : FormatStr("Prop%02d", entry);
}

// False when the fields make no usable time. Milliseconds are not carried over, so the spans in
// DateValues are worked out from whole seconds.
bool ToFileTime(const hvk::platform::SYSTEMTIME& st, uint64_t& ft)
{
    FileTimeFields f;
    f.year = st.wYear;
    f.month = st.wMonth;
    f.day = st.wDay;
    f.hour = st.wHour;
    f.minute = st.wMinute;
    f.second = st.wSecond;
    return FieldsToFileTime(f, ft);
}

// Turns the date criteria into search terms for the RecDate property. Mode 1 gives the one day of
// stDate1, mode 2 the range from stDate1 to stDate2; other modes, unusable dates and a range that
// ends before it starts give an empty list, and BuildQuery then adds no date condition.
std::vector<std::string> DateValues(const CFFindProc::FindPrm& prm)
{
    std::vector<std::string> values;
    const auto& a = prm.stDate1;
    const auto& b = prm.stDate2;
    if (prm.nDateMode == 1) {
        values.push_back(FormatStr("%04d%02d%02d", a.wYear, a.wMonth, a.wDay));
        return values;
    }
    if (prm.nDateMode != 2)
        return values;
    uint64_t fa = 0, fb = 0;
    if (!ToFileTime(a, fa) || !ToFileTime(b, fb))
        return values;
    const int64_t span = (int64_t(fb) - int64_t(fa)) / kFileTimePerSec;
    if (span < 0)
        return values;
    // The longer the range, the coarser its terms, which keeps the list short: days up to four
    // days, months up to 120 days, years beyond.
    if (span <= kDailyMaxSec) {
        // The end is compared as a day number, such as 20240402, so the time of day cannot drop
        // the last day. From 30 March 18:00 to 2 April 06:00 the loop reaches 2 April 18:00, later
        // than the end, and still lists that day.
        const int last = b.wYear * 10000 + b.wMonth * 100 + b.wDay;
        for (uint64_t t = fa;; t += uint64_t(kDaySec * kFileTimePerSec)) {
            FileTimeFields f;
            if (!FileTimeToFields(t, f) || f.year * 10000 + f.month * 100 + f.day > last)
                break;
            values.push_back(FormatStr("%04d%02d%02d", f.year, f.month, f.day));
        }
    } else if (span <= kMonthlyMaxSec) {
        // 15 November 2023 to 10 February 2024 is 87 days and gives 202311*, 202312*, 202401* and
        // 202402*. The first and last months are taken whole, so the terms cover more than the
        // range itself.
        for (int y = a.wYear, m = a.wMonth; y < b.wYear || (y == b.wYear && m <= b.wMonth);) {
            values.push_back(FormatStr("%04d%02d*", y, m));
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    } else {
        for (int y = a.wYear; y <= b.wYear; ++y)
            values.push_back(FormatStr("%04d*", y));
    }
    return values;
}

} // namespace

// Null criteria give an empty text. Folder, pattern, words and dates pass through Sql, as an
// apostrophe in one of them would otherwise end its SQL string early.
std::string CFFindProc::BuildQuery(const FindPrm* prm, const std::string& scope)
{
    if (!prm)
        return std::string();
    const bool phonetic = prm->nPhonAlg == 1 || prm->nPhonAlg == 2;
    const std::string phonPrefix = prm->nPhonAlg == 1 ? "mp" : "se";
    std::string folder = scope;
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // LIKE has its own wildcards: "*.hvk" becomes "%.hvk" and "rec?.hvk" becomes "rec_.hvk".
    std::string pattern = prm->strPattern;
    for (char& c : pattern)
        c = c == '*' ? '%' : c == '?' ? '_' : c;

    std::string q = "SELECT PATH FROM SystemIndex ";
    q += FormatStr(prm->bSubFolders ? "WHERE SCOPE='file:%s' " : "WHERE DIRECTORY='file:%s' ", Sql(folder).c_str());
    q += FormatStr("AND FILENAME LIKE '%s' ", Sql(pattern).c_str());
    // Entry 0 is the text, entries 1 to 10 the docket field texts (empty beyond their count).
    for (int e = 0; e <= kDockEntries; ++e) {
        const std::string* text = e == 0 ? &prm->strText : e <= prm->DockCount() ? &prm->strDockFld[e - 1] : nullptr;
        if (!text)
            continue;
        CMatchField field;
        // An entry that parses to no words adds no condition.
        field.Parse(int(prm->nPhonAlg), text->c_str(), 0);
        std::vector<CMatchField::VarWord> words;
        field.GetWords(&words);
        if (words.empty())
            continue;
        const std::string index = e == 0 ? std::string("System.Search.Contents") : "Varnel.HVK." + GroupName(e);
        const std::string phon = "Varnel.HVK." + phonPrefix + GroupName(e);
        // Each word gets a bracketed condition of its own, met by its spelling or by its phonetic
        // code. Without the brackets the OR would reach across the other conditions.
        if (phonetic) {
            for (const CMatchField::VarWord& w : words) {
                q += FormatStr("AND (CONTAINS(%s,'\"%s%s%s\"')", index.c_str(), "*", Sql(w.strText).c_str(), "*");
                if (!w.strCode.empty())
                    q += FormatStr("OR CONTAINS(%s,'\"%s%s%s\"')", phon.c_str(), "*", Sql(w.strCode).c_str(), "*");
                q += ") ";
            }
        } else {
            // Without phonetics one CONTAINS is enough, with all the words of the entry joined by
            // AND.
            q += FormatStr("AND CONTAINS(%s,'", index.c_str());
            for (size_t i = 0; i < words.size(); ++i)
                q += (i ? " AND " : "") + FormatStr("\"%s%s%s\"", "*", Sql(words[i].strText).c_str(), "*");
            q += "') ";
        }
    }
    const std::vector<std::string> dates = DateValues(*prm);
    if (!dates.empty()) {
        q += FormatStr("AND CONTAINS(%s,'", "Varnel.HVK.RecDate");
        // The dates are alternatives, so they are joined by OR, unlike the words.
        for (size_t i = 0; i < dates.size(); ++i)
            q += (i ? " OR " : "") + FormatStr("\"%s\"", Sql(dates[i]).c_str());
        q += "')";
    }
    return q;
}

void ConvertFoundPaths(std::vector<std::string>& values)
{
    for (std::string& v : values) {
        // The prefix has to go before the loop below, as its colon would otherwise count as a
        // drive's.
        if (StartsWithNoCase(v, "file:"))
            v.erase(0, 5);
        bool colon = false;
        for (char& c : v) {
            // Slashes turn only after a colon, so a path without a drive, such as /home/a/b.hvk,
            // keeps its own.
            if (c == ':')
                colon = true;
            else if (c == '/' && colon)
                c = '\\';
        }
    }
}
