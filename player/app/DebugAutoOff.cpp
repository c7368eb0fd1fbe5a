/*
 * Decides whether a debug log has run past its allowed days: ReadDebugStart gathers the start date
 * from its two places, and DebugRunExpired compares the later one with today.
 */
#include "DebugAutoOff.h"

#include "DateNumber.h"
#include "MessError.h"
#include "OptProf.h"
#include "RegAccess.h"
#include "RegDefs.h"
#include "STLHelper.h"

#include <algorithm>
#include <climits>

bool DebugRunExpired(const DebugStart& start, int days, std::time_t now, const std::string& name,
    const std::function<void(const std::string&)>& log)
{
    if (days == 0)
        return false;
    const int64_t later = std::max<int64_t>(start.fromOptions, int64_t(start.fromUserKey));
    // A DWORD above INT32_MAX is capped here, so it reads as a date in the far future and ends in
    // the first expired case.
    const int32_t begin = int32_t(std::min<int64_t>(later, INT32_MAX));
    if (begin <= 0)
        return false;
    const int today = GetDateNumber(now);
    if (today < begin) {
        log(FormatStr("CheckExpiredDebug1_%s(%d > %d)", name.c_str(), begin, today));
        return true;
    }
    std::tm midnight {};
    midnight.tm_year = begin / 10000 - 1900;
    midnight.tm_mon = begin / 100 % 100 - 1;
    midnight.tm_mday = begin % 100;
    midnight.tm_isdst = -1;
    const std::time_t from = std::mktime(&midnight);
    // mktime normalizes impossible dates: 20240230 becomes March 1, so day 1 no longer equals 30
    // and the log counts as expired.
    if (from == std::time_t(-1) || midnight.tm_mday != begin % 100) {
        log(FormatStr("CheckExpiredDebug3_%s(%d)", name.c_str(), begin));
        return true;
    }
    const int64_t elapsed = int64_t(now - from) / 86400;
    // With days at 7, a log begun on March 1 still runs on March 8 (7 elapsed) and expires on
    // March 9 (8).
    if (elapsed <= days)
        return false;
    log(FormatStr("CheckExpiredDebug2_%s(%lld > %d)", name.c_str(), static_cast<long long>(elapsed), days));
    return true;
}

DebugStart ReadDebugStart(COptProf& options, const std::string& registryRoot, const char* name)
{
    DebugStart start;
    start.fromOptions = options.GetOptInt(name);
    CMessError quiet(1);
    quiet.SetIgnore(1);
    CRegAccess key(&quiet);
    // A missing key leaves fromUserKey at 0, so the option's date alone counts.
    if (key.OpenIfExists(HKEY_CURRENT_USER, (registryRoot + "\\OptionsUser").c_str(), KEY_READ) == 1)
        key.GetDword(name, &start.fromUserKey);
    return start;
}
