/*
 * Reads and writes installation records in the registry through small public functions that put a
 * root, a subkey and an error site around shared helpers. QueryDword serves the single settings,
 * ReadVersionValues and WriteVersionValues the three-part version records. The helpers open their
 * own CRegAccess, so the key is closed on return and the next call starts afresh. On a failure the
 * inner function records the error and its callers add their own points, so the error shows the
 * path of calls. The install date is converted from its SYSTEMTIME fields by plain arithmetic.
 */
#include "InstallInfo.h"

#include "ErrTexts.h"
#include "MessError.h"
#include "RegAccess.h"
#include "Win32Error.h"

#include <vector>

namespace {

const char kProductVersion[] = "\\ProductVersion";

// 1/0/-1 of one REG_DWORD of a key that may be missing.
int QueryDword(HKEY root, const std::string& keyPath, const char* name, int* out, const char* site1, const char* site2)
{
    CRegAccess reg(&g_MessErr);
    const int opened = reg.OpenIfExists(root, keyPath.c_str(), KEY_QUERY_VALUE);
    if (opened < 0) {
        g_MessErr.AddPoint(site1);
        return -1;
    }
    if (opened == 0)
        return 0;
    uint32_t v = 0;
    const int read = reg.ReadDword(name, &v);
    if (read < 0) {
        g_MessErr.AddPoint(site2);
        return -1;
    }
    // Written only for a value that was read, so a caller's preset default survives a missing key
    // or value; GetInstallSettings relies on this for its -1.
    if (read > 0 && out)
        *out = static_cast<int>(v);
    return read;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Days from 1601-01-01 to the date.
int64_t DaysSince1601(int y, int m, int d)
{
    // Civil-date count (days since 0000-03-01), then shifted to the FILETIME epoch.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months count from March, so the leap day comes last in the year and needs no special case.
    // The first term is the number of days before the month: April (index 1) gives 31, May (2)
    // gives 61, January (10) gives 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe;
    // Traced for 1601-01-01: January belongs to year 1600, so era is 4, yoe 0 and doy 306, and 4 *
    // 146097 + 306 = 584694.
    constexpr int64_t kDays1601 = 584694; // the same count for 1601-01-01
    return days - kDays1601;
}

// SYSTEMTIME bytes (eight little-endian 16-bit fields) to a FILETIME; false for fields that
// name no time.
bool SystemTimeToFileTime(const uint8_t* st, uint64_t* ft)
{
    // Fields are joined from single bytes, so st needs no alignment and the host's byte order does
    // not matter. Field 2, the day of the week, is not used.
    auto field = [st](int i) { return static_cast<int>(st[2 * i] | (st[2 * i + 1] << 8)); };
    const int year = field(0), month = field(1), day = field(3), hour = field(4), minute = field(5), second = field(6),
              ms = field(7);
    static const int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The order matters: month is known to be 1 to 12 before it indexes kDaysIn. The upper year
    // limit keeps the count of 100 ns units below the signed 64-bit maximum.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1
        || day > kDaysIn[month - 1] + (month == 2 && IsLeap(year)) || hour > 23 || minute > 59 || second > 59
        || ms > 999)
        return false;
    // 1601-01-02 00:00:01.500 gives 86401 seconds, then (86401 * 1000 + 500) * 10000 =
    // 864015000000 units.
    const int64_t secs = DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    *ft = static_cast<uint64_t>((secs * 1000 + ms) * 10000);
    return true;
}

HKEY ProfRoot(int commonFlag)
{
    return commonFlag ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

} // namespace

int QueryCommonReg(HKEY root, const std::string& keyPath, int* out)
{
    return QueryDword(root, keyPath, "CommonReg", out, "F6CI3RNOVTQUZTY", "LXLF6SFNUPHLNPQ");
}

int QueryCommonSet(HKEY root, const std::string& keyPath, int* out)
{
    return QueryDword(root, keyPath, "CommonSet", out, "JQ382YGAVQHB86H", "XRZ0B3WWXRA4HXO");
}

int GetCommonReg(const std::string& productKey, int* out)
{
    const int r = QueryCommonReg(HKEY_LOCAL_MACHINE, productKey + kProductVersion, out);
    if (r < 0)
        g_MessErr.AddPoint("UXQHS8JDD8941GK");
    return r;
}

int GetCommonSet(const std::string& productKey, int* out)
{
    const int r = QueryCommonSet(HKEY_LOCAL_MACHINE, productKey + kProductVersion, out);
    if (r < 0)
        g_MessErr.AddPoint("FVYOTCTVQMNC0FH");
    return r;
}

int GetSetAccess(const std::string& productKey, int* out)
{
    const int r = QueryDword(
        HKEY_LOCAL_MACHINE, productKey + kProductVersion, "SetAccess", out, "NKJEGEA3CL2L4EX", "FCHT6KVO6KTSSW8");
    if (r < 0)
        g_MessErr.AddPoint("58DZCN3BNC9TIHT");
    return r;
}

bool GetInstallSettings(const std::string& productKey, int* commonReg, int* commonSet, int* setAccess)
{
    // Defaults for what is not read. With CommonReg 1 and CommonSet missing, for example, the
    // outputs are 1, 0 and -1 and the result is true.
    int reg = 0, set = 0, access = -1;
    bool ok = true;
    // The chain ends at the first failure or zero. The outputs are still copied below, so after a
    // failure they hold what was read up to then.
    if (GetCommonReg(productKey, &reg) < 0) {
        g_MessErr.AddPoint("7F7M7K7L6NOXXZX");
        ok = false;
    } else if (reg != 0 && GetCommonSet(productKey, &set) < 0) {
        g_MessErr.AddPoint("PLEXWTRFEMUD7IU");
        ok = false;
    } else if (reg != 0 && set != 0 && GetSetAccess(productKey, &access) < 0) {
        g_MessErr.AddPoint("WGGW4XWIOSZHCSA");
        ok = false;
    }
    if (commonReg)
        *commonReg = reg;
    if (commonSet)
        *commonSet = set;
    if (setAccess)
        *setAccess = access;
    return ok;
}

bool GetInstallDate(const std::string& productKey, uint64_t* fileTime)
{
    if (fileTime)
        *fileTime = 0;
    CRegAccess reg(&g_MessErr);
    if (!reg.Open(HKEY_LOCAL_MACHINE, productKey.c_str(), KEY_QUERY_VALUE)) {
        g_MessErr.AddPoint("2TSDYDH8U84JZ6Y");
        return false;
    }
    // A null buffer asks GetBin for the stored size. The second call must pass exactly that size,
    // since GetBin refuses a buffer of another length.
    const int size = reg.GetBin("InstDateLastVer", nullptr, 0);
    if (size < 0) {
        g_MessErr.AddPoint("ZJQZ0C8SZP4OIBS");
        return false;
    }
    if (size < 16) {
        const uint8_t b[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
        g_MessErr.SetError("WUHRDV03GRK32TQ", hvk::platform::kErrInvalidData, {}, BinToHexText(b, 4));
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (reg.GetBin("InstDateLastVer", data.data(), static_cast<uint32_t>(size)) < 0) {
        g_MessErr.AddPoint("IN97Z1X2H6D6HXS");
        return false;
    }
    // Without an output the value's presence, type and length have been checked, but not whether
    // its fields name a time.
    if (!fileTime)
        return true;
    if (!SystemTimeToFileTime(data.data(), fileTime)) {
        g_MessErr.SetError("ZYBAXJRWI3GFK86", hvk::platform::kErrInvalidData, {}, BinToHexText(data.data(), 16));
        return false;
    }
    return true;
}

int GetInstallPath(const std::string& productKey, std::string* out, CMessError* err)
{
    if (out)
        out->clear();
    // The key object is bound to the same target as the points added here, so the whole error ends
    // up in one place.
    CMessError& e = err ? *err : g_MessErr;
    CRegAccess reg(&e);
    const int opened = reg.OpenIfExists(HKEY_LOCAL_MACHINE, productKey.c_str(), KEY_QUERY_VALUE);
    if (opened < 0) {
        e.AddPoint("BU83FHJ66JVTBHM");
        return -1;
    }
    if (opened == 0)
        return 0;
    std::string path;
    // ReadStr does not expand environment variables, so an expandable path comes back with its
    // %NAME% parts as stored. Reading into a local lets out be null.
    const int read = reg.ReadStr("Path", &path);
    if (read < 0) {
        e.AddPoint("S5CK9DEQ5G86GC2");
        return -1;
    }
    if (read > 0 && out)
        *out = path;
    return read;
}

bool ReadVersionValues(HKEY root, const std::string& keyPath, unsigned* major, unsigned* minor, unsigned* build)
{
    unsigned* outs[3] = {major, minor, build};
    for (unsigned* o : outs)
        if (o)
            *o = 0;
    CRegAccess reg(&g_MessErr);
    const int opened = reg.OpenIfExists(root, keyPath.c_str(), KEY_QUERY_VALUE);
    if (opened < 0) {
        g_MessErr.AddPoint("WEIJAAMB6J2Q65C");
        return false;
    }
    if (opened == 0)
        return true;
    // A missing value reads 0 (the player writes all three together); one of another type fails.
    static const char* const kNames[3] = {"MajorVer", "MinorVer", "NumbBuild"};
    static const char* const kSites[3] = {"H0ZC4WQ0D2HV7QK", "MQ5G0B1X4L4WJZR", "T3B8ZP2C6V0RRKE"};
    for (int i = 0; i < 3; ++i) {
        uint32_t v = 0;
        // Read even when the caller passed null for this part, so a wrong type fails regardless. A
        // failure at MinorVer leaves major filled and the other two 0.
        if (reg.ReadDword(kNames[i], &v) < 0) {
            g_MessErr.AddPoint(kSites[i]);
            return false;
        }
        if (outs[i])
            *outs[i] = v;
    }
    return true;
}

bool GetInstalledVersion(const std::string& productKey, unsigned* major, unsigned* minor, unsigned* build)
{
    if (!ReadVersionValues(HKEY_LOCAL_MACHINE, productKey + kProductVersion, major, minor, build)) {
        g_MessErr.AddPoint("A7WQ2E0N9XK3LPM");
        return false;
    }
    return true;
}

bool GetOptionVersion(const std::string& productKey, unsigned* major, unsigned* minor, unsigned* build)
{
    if (!ReadVersionValues(HKEY_CURRENT_USER, productKey + "\\OptionVersion", major, minor, build)) {
        g_MessErr.AddPoint("R4JD8Q1VMZ6T0CU");
        return false;
    }
    return true;
}

bool GetProfVersion(int commonFlag, const std::string& productKey, unsigned* major, unsigned* minor, unsigned* build)
{
    if (!ReadVersionValues(ProfRoot(commonFlag), productKey + "\\ProfVersion", major, minor, build)) {
        g_MessErr.AddPoint("K9PE3XS7B2N5GQW");
        return false;
    }
    return true;
}

bool WriteVersionValues(HKEY root, const std::string& keyPath, unsigned major, unsigned minor, unsigned build)
{
    CRegAccess reg(&g_MessErr);
    // The Win32 KEY_WRITE includes KEY_CREATE_SUB_KEY, and with that bit Open creates a missing
    // key, so the first write needs no set-up.
    if (!reg.Open(root, keyPath.c_str(), KEY_WRITE)) {
        g_MessErr.AddPoint("Z1MC6V8F0HQ4RYD");
        return false;
    }
    if (!reg.SetDword("MajorVer", major)) {
        g_MessErr.AddPoint("E5XB9L2T7KQ0WSN");
        return false;
    }
    if (!reg.SetDword("MinorVer", minor)) {
        g_MessErr.AddPoint("V8NR3J6D1GZ4PCA");
        return false;
    }
    if (!reg.SetDword("NumbBuild", build)) {
        g_MessErr.AddPoint("C2HT7Y5M0WB9XKE");
        return false;
    }
    return true;
}

bool SetOptionVersion(const std::string& productKey, unsigned major, unsigned minor, unsigned build)
{
    if (!WriteVersionValues(HKEY_CURRENT_USER, productKey + "\\OptionVersion", major, minor, build)) {
        g_MessErr.AddPoint("N6QF1A8U3ZD5JVL");
        return false;
    }
    return true;
}

bool SetProfVersion(int commonFlag, const std::string& productKey, unsigned major, unsigned minor, unsigned build)
{
    if (!WriteVersionValues(ProfRoot(commonFlag), productKey + "\\ProfVersion", major, minor, build)) {
        g_MessErr.AddPoint("G0YK5S2R8PE1TXB");
        return false;
    }
    return true;
}

bool IsSameVersion(unsigned major1, unsigned minor1, unsigned build1, unsigned major2, unsigned minor2, unsigned build2)
{
    // Widened before multiplying: in 32 bits 42949673 * 100 would wrap to 4, and version
    // 42949673.0 would match 0.4.
    return static_cast<uint64_t>(major1) * 100 + minor1 == static_cast<uint64_t>(major2) * 100 + minor2
        && build1 == build2;
}
