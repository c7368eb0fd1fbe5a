/*
 * Holds the application's names, version numbers, program files and window classes, and composes
 * longer strings from them. The constructor sets the values from constants and build macros, and
 * the getters join them when called. The version texts build on one another: GetVersionText
 * extends GetNameVersion, which takes its number from GetVersion.
 */
#include "AppInfo.h"

#include <cstdio>

// The two registry keys are copied from m_companyKey and m_productKey, so those must stay declared
// before them in the class.
CAppInfo::CAppInfo()
    : m_majorVersion(kMajorVersion),
      m_minorVersion(kMinorVersion),
      m_buildNumber(kBuildNumber),
      m_productName("Halvern Player"),
      m_companyName("Varnel, Inc."),
      m_companyKey("Varnel"),
      m_productKey("HalvernPlayer"),
      m_regCompanyKey(m_companyKey),
      m_regProductKey(m_productKey),
      m_editionId("EDITION_Hv1PE"),
      m_versionSuffix("(build " + std::to_string(kBuildNumber) + ")"),
      m_installKindFlag(1),
      m_shortName("hvp"),
      m_files {{"hvplayer.exe", 1}, {"hvkfilt.dll", 4}},
      m_wndClasses {{"Varnel_Hv1PE_Class", 1}, {"Varnel_Hv1PEThinView_Class", 2}}
{ }

std::string CAppInfo::GetProductName(bool withoutBlanks) const
{
    if (!withoutBlanks)
        return m_productName;
    std::string s;
    for (char c : m_productName)
        if (c != ' ')
            s += c;
    return s;
}

std::string CAppInfo::GetVersion(int major, int minor) const
{
    // Major 0 selects the object's own version and drops the minor passed in. The stored minor has
    // two digits, so 80 is shown as 8.
    if (major == 0) {
        major = m_majorVersion;
        minor = m_minorVersion / 10;
    }
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string CAppInfo::GetNameVersion() const
{
    return m_productName + " " + GetVersion(0, 0);
}

std::string CAppInfo::GetVersionText() const
{
    std::string s = GetNameVersion();
    if (!m_versionSuffix.empty())
        s += " " + m_versionSuffix;
    return s + ", 64 bit";
}

static std::string KeyOrUnknown(const std::string& key)
{
    return key.empty() ? std::string("???") : key;
}

std::string CAppInfo::GetRegistryRoot() const
{
    return "Software\\" + KeyOrUnknown(m_regCompanyKey) + "\\" + KeyOrUnknown(m_regProductKey);
}

std::string CAppInfo::GetCompanyRoot() const
{
    return "Software\\" + KeyOrUnknown(m_regCompanyKey);
}

std::string CAppInfo::GetWndClass(int id) const
{
    for (const auto& c : m_wndClasses)
        if (c.id == id)
            return c.name;
    return {};
}

// Roles are bit sets, and the first file that shares a bit with the mask wins: mask 4 gives index
// 1, mask 5 gives 0 and mask 2 gives -1.
int CAppInfo::FindFileByRole(int mask) const
{
    if (mask == 0)
        return -1;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i].role & mask)
            return static_cast<int>(i);
    return -1;
}

std::string CAppInfo::GetFileByRole(int mask) const
{
    const int i = FindFileByRole(mask);
    return i < 0 ? std::string() : m_files[static_cast<size_t>(i)].name;
}

std::string CAppInfo::GetProgId() const
{
    return m_productKey + ".File.HVK";
}
