/*
 * Writes the version values under the ProductVersion key, then the folder and date under the root
 * key, both in the machine-wide hive. It stops at the first failure and returns false; values
 * written before that stay, so a failed call can leave a partial record.
 */
#include "InstallRecord.h"

#include "AppInfo.h"
#include "RegAccess.h"
#include "RegDefs.h"

#include <cstdint>
#include <ctime>

namespace {
// SYSTEMTIME of today: year, month, day of week, day, hour, minute, second, milliseconds.
void TodaySystemTime(uint16_t out[8])
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    // The date is UTC. A tm_year of 125 and tm_mon of 0 become 2025 and 1, and the day of week
    // comes before the day.
    gmtime_r(&now, &tm);
    const uint16_t v[8] = {uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_wday),
        uint16_t(tm.tm_mday), uint16_t(tm.tm_hour), uint16_t(tm.tm_min), uint16_t(tm.tm_sec), 0};
    for (int i = 0; i < 8; ++i)
        out[i] = v[i];
}
} // namespace

bool WriteInstallRecord(const CAppInfo& app, const std::string& folder, CMessError* err)
{
    const std::string root = app.GetRegistryRoot();
    {
        // The inner scope ends this accessor's life before the root key is opened.
        CRegAccess reg(err);
        if (reg.Open(HKEY_LOCAL_MACHINE, (root + "\\ProductVersion").c_str(), KEY_ALL_ACCESS) != 1)
            return false;
        if (reg.SetDword("MajorVer", uint32_t(app.m_majorVersion)) != 1
            || reg.SetDword("MinorVer", uint32_t(app.m_minorVersion)) != 1
            || reg.SetDword("NumbBuild", uint32_t(app.m_buildNumber)) != 1 || reg.SetDword("CommonReg", 0) != 1
            || reg.SetDword("CommonSet", 0) != 1 || reg.SetDword("SetAccess", 1) != 1)
            return false;
    }
    CRegAccess reg(err);
    if (reg.Open(HKEY_LOCAL_MACHINE, root.c_str(), KEY_ALL_ACCESS) != 1)
        return false;
    uint16_t date[8];
    TodaySystemTime(date);
    return reg.SetStr("Path", folder.c_str()) == 1 && reg.SetBin("InstDateLastVer", date, sizeof date) == 1;
}
