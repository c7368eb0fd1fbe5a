// Folder and file operations: create a folder with its missing parents, remove levels,
// delete a file or a folder's content, add up a folder's size, find a file whose extension
// was left out, and the file-kind bit set FileTypeMask with its extensions.
//
// Every failure is recorded with its error-site code, the Win32 code and bracket lines of the
// paths. Folder walks never follow symbolic links: a link is deleted or counted as itself.
// Paths are native ('/'); Windows-form paths are refused by CreateFolder and simply do not
// exist for the others.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CMessError;

// Set of file kinds; callers combine bits to say which kinds a dialog or a search accepts.
using FileTypeMask = uint32_t;
enum : FileTypeMask {
    FTM_WAV = 0x1,
    FTM_MP3 = 0x2,
    FTM_VOX = 0x4,
    FTM_DSS = 0x8,
    FTM_WMA = 0x10,
    FTM_HVK = 0x20,
    FTM_AVI = 0x40,
    FTM_WMV = 0x80,
    FTM_XML = 0x100,
    FTM_PDF = 0x200,
    FTM_KTB = 0x400,
    FTM_TXT = 0x800,
    FTM_XLS = 0x1000,
    FTM_DAT = 0x2000,
    FTM_CFG = 0x4000,
    FTM_LST = 0x8000,
    FTM_CSV = 0x10000,
    FTM_CHM = 0x20000,
    FTM_EXE = 0x40000,
    FTM_MP2 = 0x80000,
    FTM_BMP = 0x100000,
    FTM_JPG = 0x200000,
    FTM_PNG = 0x400000,
    FTM_M4A = 0x800000,
    FTM_MP4 = 0x1000000,
    FTM_MOV = 0x2000000,
    FTM_HVKN = 0x4000000,
};

// Creates the folder and every missing parent (each level tried 5 times, 100 ms apart). When a
// level fails, the levels this call made are removed again. levelsCreated is written only
// when levels were made. Records into err, else into g_MessErr.
bool CreateFolder(const std::string& path, int* levelsCreated = nullptr, CMessError* err = nullptr);

// Removes the folder and up to levels-1 of its parents (never the root).
bool RemoveFolderLevels(const std::string& path, int levels, CMessError* err = nullptr);

// Deletes one file (a link itself, never its target). True when it is gone or was not there;
// false, with the error recorded when err is given, when it could not be deleted.
bool DelFile(const std::string& path, CMessError* err = nullptr);

// Deletes everything inside the folder; the folder itself stays. True for a missing folder;
// false when anything (the listing included) failed. Records into err, else into g_MessErr.
bool DeleteFolder(const std::string& path, CMessError* err = nullptr);

// Adds the space the folder's files take (each rounded up to 2048 bytes) to *total, which the
// caller sets first. Sub-folders only when recursive; list (when given) receives every entry,
// each folder (with a trailing '/') before its content. Without err a private error object
// takes the failures (they still reach the debug log).
bool GetFolderSize(const std::string& path, bool recursive, uint64_t* total, CMessError* err = nullptr,
    std::vector<std::string>* list = nullptr);

// True when path names a file, or when path plus one of the mask's extensions (in bit order)
// does; found receives the path found (the path itself when nothing was found).
bool FindFileByTypes(const std::string& path, FileTypeMask mask, std::string* found = nullptr);

// The extension (without dot) of one mask bit; empty for a value that is not a single bit of
// the table. The video form differs for 0x10, 0x80, 0x800000 and 0x1000000.
std::string GetFileTypeExt(FileTypeMask bit, bool video);

// Size of the first file a name or pattern (with * and ?) finds; false and 0 when none.
bool FindFileSize(const std::string& nameOrPattern, uint64_t* size = nullptr);
