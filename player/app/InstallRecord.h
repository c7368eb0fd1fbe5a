// The installation record in the machine-wide settings: the installed version with the
// installation kind, options scope and access, the program's folder and the date. Start-up
// refuses to run without a record of its own version; the installer (hvkinstall) writes it.
#pragma once
#include <string>

class CAppInfo;
class CMessError;

// A single-user installation (options per user, full access) of this version in folder.
bool WriteInstallRecord(const CAppInfo& app, const std::string& folder, CMessError* err);
