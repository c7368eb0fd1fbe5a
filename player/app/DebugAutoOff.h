// When the debug log has run longer than it may: the log's start date is kept as the number
// year * 10000 + month * 100 + day, under the option of that name and under the user's
// options key; the later of the two counts.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class COptProf;

struct DebugStart {
    int32_t fromOptions = 0;
    uint32_t fromUserKey = 0;
};

// True when the log started on that date has run more than days whole days by now (local
// time), or when the date lies in the future or cannot be read; log gets the reason.
bool DebugRunExpired(const DebugStart& start, int days, std::time_t now, const std::string& name,
    const std::function<void(const std::string&)>& log);

// The start date of an option as the program keeps it: the option and the DWORD of the same
// name under the current user's "<registry root>\OptionsUser".
DebugStart ReadDebugStart(COptProf& options, const std::string& registryRoot, const char* name);
