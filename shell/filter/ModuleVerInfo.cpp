/*
 * Builds the log lines that describe a module, from its version fields and this build's own
 * version numbers. When the fields cannot be read, a single line with the error is returned
 * instead, so the result is never empty.
 */
#include "ModuleVerInfo.h"

#include "AppInfo.h"
#include "FileInfoText.h"
#include "STLHelper.h"

std::vector<std::string> ModuleVersionLines(const std::string& path, const char* indent)
{
    static constexpr int kFields[] = {VF_CompanyName, VF_LegalCopyright, VF_ProductName, VF_ProductVersion,
        VF_FileDescription, VF_FileVersion, VF_Comments};
    VersionFields f;
    std::string err;
    std::vector<std::string> lines;
    if (!GetVersionFields(f, path, kFields, int(std::size(kFields)), &err)) {
        lines.push_back(FormatStr("%sErr. %s", indent, err.c_str()));
        return lines;
    }
    // The dotted numbers are constants compiled into this library, whatever path is asked about;
    // only the bracketed texts come from the file.
    const unsigned v[4]
        = {unsigned(CAppInfo::kMajorVersion), unsigned(CAppInfo::kMinorVersion), unsigned(CAppInfo::kBuildNumber), 0};
    if (!f[VF_CompanyName].empty() || !f[VF_LegalCopyright].empty())
        lines.push_back(
            FormatStr("%sCompany=[%s] C=[%s]", indent, f[VF_CompanyName].c_str(), f[VF_LegalCopyright].c_str()));
    // This line and the next are added even when their fields are empty, unlike the company and
    // comment lines.
    lines.push_back(FormatStr("%sProduct=[%s] v=%u.%u.%u.%u [%s]", indent, f[VF_ProductName].c_str(), v[0], v[1], v[2],
        v[3], f[VF_ProductVersion].c_str()));
    lines.push_back(FormatStr("%sFile   =[%s] v=%u.%u.%u.%u [%s]", indent, f[VF_FileDescription].c_str(), v[0], v[1],
        v[2], v[3], f[VF_FileVersion].c_str()));
    if (!f[VF_Comments].empty())
        lines.push_back(FormatStr("%sComment=[%s]", indent, f[VF_Comments].c_str()));
    return lines;
}
