// Installation information under the product key ("Software\\Varnel\\HalvernPlayer"): the
// installed version, the installation kind, the option scope and access, the folder and date,
// and the version records the player keeps of its options and profiles. Every function opens
// one key with a CRegAccess bound to g_MessErr; 1/0/-1 means read, absent (nothing recorded),
// error (recorded in g_MessErr).
#pragma once
#include "RegDefs.h"

#include <cstdint>
#include <string>

class CMessError;

// The three outputs are written in every case (0, 0, -1 or what was read); false when a read
// failed. CommonSet is read only when CommonReg is not 0, SetAccess only when CommonSet is not 0.
bool GetInstallSettings(const std::string& productKey, int* commonReg, int* commonSet, int* setAccess);
int GetCommonReg(const std::string& productKey, int* out);
int GetCommonSet(const std::string& productKey, int* out);
int GetSetAccess(const std::string& productKey, int* out);
int QueryCommonReg(HKEY root, const std::string& keyPath, int* out);
int QueryCommonSet(HKEY root, const std::string& keyPath, int* out);

// "InstDateLastVer" (a SYSTEMTIME, 16 bytes or more) as a FILETIME (100 ns units since 1601,
// zeroed first). The product key must exist.
bool GetInstallDate(const std::string& productKey, uint64_t* fileTime);
// "Path" under the product key: 1 read, 0 missing, -1 failed (recorded in err, g_MessErr when null).
int GetInstallPath(const std::string& productKey, std::string* out, CMessError* err = nullptr);

// Version records (outputs zeroed first; a missing key or value reads 0).
bool GetInstalledVersion(const std::string& productKey, unsigned* major, unsigned* minor, unsigned* build);
bool GetOptionVersion(const std::string& productKey, unsigned* major, unsigned* minor, unsigned* build);
// Under HKEY_LOCAL_MACHINE for any non-zero flag, else HKEY_CURRENT_USER.
bool GetProfVersion(int commonFlag, const std::string& productKey, unsigned* major, unsigned* minor, unsigned* build);
bool ReadVersionValues(HKEY root, const std::string& keyPath, unsigned* major, unsigned* minor, unsigned* build);
bool SetOptionVersion(const std::string& productKey, unsigned major, unsigned minor, unsigned build);
bool SetProfVersion(int commonFlag, const std::string& productKey, unsigned major, unsigned minor, unsigned build);
bool WriteVersionValues(HKEY root, const std::string& keyPath, unsigned major, unsigned minor, unsigned build);

// Versions compare as major * 100 + minor and build: 2.0 and 1.100 of one build are the same.
bool IsSameVersion(
    unsigned major1, unsigned minor1, unsigned build1, unsigned major2, unsigned minor2, unsigned build2);
