// Texts that describe the machine, the process and the recent log: the system block that
// heads every debug log, file information and loaded-modules blocks for error and exception
// details, and the clock text of a number of seconds. Pure text builders: they write nothing
// and record into private error objects only.
#pragma once
#include <string>
#include <string_view>

// Six lines: PCID, OS, CPU, RAM, User and Membership, each ending in CR LF.
std::string GetSystemText();
// Computer name, local volumes and adapter addresses, joined by blanks.
std::string GetPcId();
std::string GetOsLineText();
// The distribution's own identification "(%s;%s;%s)" (ID, VERSION_ID, kernel version), or
// empty when unknown.
std::string GetWinVerRegText();
std::string GetCpuText();
// The processor line from the text of /proc/cpuinfo: "%s (%d MHz)" with the model name, else
// "%s, %s (%d MHz)" with vendor and family/model identification ("???" when missing).
std::string CpuTextFromCpuInfo(std::string_view cpuinfo);
std::string GetRamText();
// True for root and for members of the administration groups (sudo, wheel, admin).
bool IsUserAdmin();
// "[name (gid)] " for the primary group, then for every supplementary group.
std::string GetMembershipText();
// File-information block of one file (looked up on PATH when the name has no '/').
std::string GetFileInfoText(const std::string& fileName);
// "LOADED MODULES >> ..." block, one line per module sorted by address.
std::string GetModulesText();
// Clock text of seconds (decimals 0 to 3), at least minWidth characters before the point.
std::string SecToTimeText(double seconds, int decimals, int minWidth);
