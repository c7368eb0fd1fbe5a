// Files described in text: version fields, sizes in bytes/KB/MB/GB with grouped digits, the
// program the desktop opens a file type with, and a folder listing. No state; any thread.
//
// Files of this system carry the build's version; other files have no version record here,
// so their version texts are the "not available" error text.
#pragma once
#include <array>
#include <cstdint>
#include <string>

class CMessError;
struct PathParts;

struct VersionFields {
    std::array<std::string, 12> field;
    std::string& operator[](int i) { return field.at(static_cast<size_t>(i)); }
    const std::string& operator[](int i) const { return field.at(static_cast<size_t>(i)); }
};

enum VersionFieldIndex : int {
    VF_Comments = 0,
    VF_InternalName = 1,
    VF_ProductName = 2,
    VF_CompanyName = 3,
    VF_LegalCopyright = 4,
    VF_ProductVersion = 5,
    VF_FileDescription = 6,
    VF_LegalTrademarks = 7,
    VF_PrivateBuild = 8,
    VF_FileVersion = 9,
    VF_OriginalFilename = 10,
    VF_SpecialBuild = 11,
};

// Win32 code reported for a file without a version record.
constexpr uint32_t kErrResourceTypeNotFound = 1813;

const char* VersionFieldName(int index);
bool GetVersionFields(
    VersionFields& out, const std::string& file, const int* indices, int count, std::string* errText = nullptr);
// " cm=[%s] pr=[%s] vp=%s fl=[%s] vf=%s" of the fields present, trimmed; or the error text.
std::string GetVersionSummary(const std::string& file);
std::string GetFileVersion(const std::string& file);

std::string GetSizeText(int64_t count, bool exact = false, bool noGB = false);
// Decimal digits in groups of three separated by one blank.
std::string GroupDigits(uint64_t value);

// Name and program file of the desktop's default application for a file extension (with
// its dot). False only for an empty extension or missing outputs; an unknown type leaves
// both outputs unchanged.
bool GetAssocApp(CMessError* err, const std::string& ext, std::string* progName, std::string* progFile);

// The parts of a path taken as a folder as a whole: the drive, the rest as Dir, the folder
// forms of the whole path; no name or extension.
PathParts SplitFolderPath(const std::string& path);

// Listing of a folder and its sub-folders (depth first, at most limit + 1 folders; negative:
// all), with attributes, sizes, dates and version summaries.
std::string GetFolderContentText(const std::string& folder, int limit);
