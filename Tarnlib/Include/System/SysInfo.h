// Short texts and numbers that describe the computer, the operating system and the user:
// the log header's "OS:" line, the machine identification, the user line, the time-zone
// text of the log start, the priority of new worker threads and key-combination labels.
// No state; any thread; nothing here throws.
#pragma once
#include <cstdint>
#include <string>

class CMessError;

// The operating-system version record of Windows, kept for the version texts
// recordings and reports carry. Sizes: 156 for the extended record, 148 for the plain one.
struct OsVersionInfo {
    uint32_t size = 156;
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0; // 1 Windows 9x, 2 NT
    std::string servicePack; // szCSDVersion
    uint16_t suiteMask = 0;
    uint8_t productType = 0;         // 1 workstation, 2 domain controller, 3 server
    uint32_t productInfoType = 0;    // what GetProductInfo answered; 0 when it is missing
    uint16_t nativeArchitecture = 0; // processor architecture of the machine
};

constexpr uint16_t PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr uint16_t PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr uint16_t PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr uint16_t PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr uint16_t PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

// Texts of a version record: "%s%s, %s, %d%s" (name, edition, bits, build, service pack) or
// the raw numbers for an unknown version; empty for null.
std::string GetOsText(const OsVersionInfo* vi);
std::string GetOsEditionText(const OsVersionInfo* vi);
std::string GetProductInfoText(const OsVersionInfo* vi);
// Name of a GetProductInfo product type ("" for types without a name).
std::string ProductTypeText(uint32_t type);

// "64-bit" (the program runs on 64-bit systems only).
std::string GetOsBitsText();
uint16_t GetNativeProcessorArchitecture();

// The running system: "<distribution>, 64-bit, kernel <release> (<machine>)".
std::string GetLinuxOsText();

// "[name]" of the host, "[???]" when unknown.
std::string GetComputerNameText();
// Up to two local disk volumes, "<mount point>-%08X" with the file system's id, joined by
// one blank; empty without any.
std::string GetFixedVolumesText();
// Up to two adapters, "mac%d-%02x%02x%02x%02x%02x%02x", joined by one blank; "mac_err1:0x%X"
// when the adapters cannot be listed.
std::string GetMacAddressText();
// Name of the user; on failure records into err (null: g_MessErr) and returns false.
bool GetUserNameText(std::string& out, CMessError* err = nullptr);
// True when the process runs without a terminal or desktop session (shown as "hide").
bool IsServiceProcess();

// Offset of local time from UTC in minutes (east positive) in force now; -9999 when unknown.
int GetUtcOffsetMinutes();
// "(GMT%c%d:%02d)": the sign of the whole offset, hours and minutes of the offset now.
std::string GetUtcOffsetText();
std::string UtcOffsetText(int minutes);

// The PDF export runs on our own PDF writer, so this always holds.
bool IsDotNet20Installed();

// Nice value for a new worker thread: one step below the calling thread, never below the
// lowest (19).
int GetThreadPriorityLevel();
// Starts the calling thread's work at that level (not an error when the system refuses).
void ApplyThreadPriorityLevel(int level);

// Modifier names of the high byte ("Ctrl+", "Shift+", "Alt+") and the character of the low
// byte ("&&" for '&', ", Space" for a blank); empty for 0.
std::string GetKeyComboText(uint16_t keyCode);
