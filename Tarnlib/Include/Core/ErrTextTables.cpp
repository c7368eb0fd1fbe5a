#include "ErrTextTables.h"

#include "ErrTexts.h"
#include "STLHelper.h"

#include <cstdio>
#include <cstring>

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

// The system's messages for the Win32 codes the program and its layers report.
const CodeText kWin32Texts[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {9, "The storage control block address is invalid."},
    {10, "The environment is incorrect."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {16, "The directory cannot be removed."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {23, "Data error (cyclic redundancy check)."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {121, "The semaphore timeout period has expired."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {299, "Only part of a ReadProcessMemory or WriteProcessMemory request was completed."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1004, "Invalid flags."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1347, "Either a required impersonation level was not provided, or the provided impersonation level is invalid."},
    {1359, "An internal error occurred."},
    {1392, "The file or directory is corrupted and unreadable."},
    {1460, "This operation returned because the timeout period expired."},
    {1764, "The requested operation is not supported."},
    // COM results.
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
    {0x8001FFFF, "An internal error occurred."},
};

const CodeText kWinInetTexts[] = {
    {12001, "No more handles could be generated at this time."},
    {12002, "The operation timed out."},
    {12003, "An extended error was returned from the server."},
    {12004, "An internal error occurred in the Internet extensions."},
    {12005, "The URL is invalid."},
    {12006, "The URL does not use a recognized protocol."},
    {12007, "The server name or address could not be resolved."},
    {12013, "The user name is incorrect."},
    {12014, "The password is incorrect."},
    {12015, "The logon to the server failed."},
    {12017, "The operation was canceled."},
    {12029, "A connection with the server could not be established."},
    {12030, "The connection with the server was terminated abnormally."},
    {12031, "The connection with the server was reset."},
    {12037, "The date in the certificate is invalid or has expired."},
    {12038, "The host name in the certificate is invalid or does not match."},
    {12044, "The server is requesting client authentication."},
    {12045, "The certificate authority is invalid or incorrect."},
    {12152, "The server returned an invalid or unrecognized response."},
    {12156, "The request was redirected too many times."},
    {12157, "An error occurred in the secure channel support."},
    {12169, "The certificate is invalid."},
    {12175, "A security error occurred."},
};

const char* const kAudioClientNames[] = {
    "AUDCLNT_E_NOT_INITIALIZED",                          // 0x88890001
    "AUDCLNT_E_ALREADY_INITIALIZED",                      // 02
    "AUDCLNT_E_WRONG_ENDPOINT_TYPE",                      // 03
    "AUDCLNT_E_DEVICE_INVALIDATED",                       // 04
    "AUDCLNT_E_NOT_STOPPED",                              // 05
    "AUDCLNT_E_BUFFER_TOO_LARGE",                         // 06
    "AUDCLNT_E_OUT_OF_ORDER",                             // 07
    "AUDCLNT_E_UNSUPPORTED_FORMAT",                       // 08
    "AUDCLNT_E_INVALID_SIZE",                             // 09
    "AUDCLNT_E_DEVICE_IN_USE",                            // 0A
    "AUDCLNT_E_BUFFER_OPERATION_PENDING",                 // 0B
    "AUDCLNT_E_THREAD_NOT_REGISTERED",                    // 0C
    nullptr,                                              // 0D has no name
    "AUDCLNT_E_EXCLUSIVE_MODE_NOT_ALLOWED",               // 0E
    "AUDCLNT_E_ENDPOINT_CREATE_FAILED",                   // 0F
    "AUDCLNT_E_SERVICE_NOT_RUNNING",                      // 10
    "AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED",                 // 11
    "AUDCLNT_E_EXCLUSIVE_MODE_ONLY",                      // 12
    "AUDCLNT_E_BUFDURATION_PERIOD_NOT_EQUAL",             // 13
    "AUDCLNT_E_EVENTHANDLE_NOT_SET",                      // 14
    "AUDCLNT_E_INCORRECT_BUFFER_SIZE",                    // 15
    "AUDCLNT_E_BUFFER_SIZE_ERROR",                        // 16
    "AUDCLNT_E_CPUUSAGE_EXCEEDED",                        // 17
    "AUDCLNT_E_BUFFER_ERROR",                             // 18
    "AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED",                  // 19
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, // 1A-1F have none
    "AUDCLNT_E_INVALID_DEVICE_PERIOD",                    // 20
};

template<size_t N> const char* Lookup(const CodeText (&table)[N], uint32_t code)
{
    for (const auto& e : table)
        if (e.code == code)
            return e.text;
    return nullptr;
}

std::string Hex8(const char* prefix, uint32_t code)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s0x%08X", prefix, code);
    return buf;
}

// Kind 1: the first source that knows the code, in the system's order. The message tables
// of the setup API, Windows Media, IMAPI2, Media Foundation and DirectShow do not exist
// here, so their codes fall through to the names and the SysErr form.
ErrTextFound SystemText(uint32_t code)
{
    if (const char* t = Win32MessageText(code))
        return {t, ""};
    if (code >= 0xE0000000u && code <= 0xE000FFFFu) {
        if (const char* t = Win32MessageText(0x800F0000u | (code & 0xFFFF)))
            return {t, ""};
    }
    uint32_t inet = code;
    if (code >= 0x80072EE0u && code <= 0x80072FA8u)
        inet = code & 0xFFFF;
    if (inet >= 12000 && inet <= 12200) {
        if (const char* t = WinInetMessageText(inet))
            return {t, "WININET.DLL"};
    }
    if (const char* t = AudioClientName(code))
        return {t, ""};
    return {Hex8("SysErr.", code), ""};
}

ErrTextFound MmText(uint32_t code)
{
    // The wave driver's texts (general and wave codes) are the string table's; joystick and
    // compression-manager codes have none there and fall to their names.
    if ((code >= 1 && code <= 21) || (code >= 32 && code <= 35)) {
        std::string t = MmErrText(code);
        if (t != "Unknown error." && !t.empty())
            return {t, "Winmm.dll"};
    }
    switch (code) {
    case 165: return {"JOYERR_PARMS", ""};
    case 166: return {"JOYERR_NOCANDO", ""};
    case 167: return {"JOYERR_UNPLUGGED", ""};
    case 512: return {"ACMERR_NOTPOSSIBLE", ""};
    case 513: return {"ACMERR_BUSY", ""};
    case 514: return {"ACMERR_UNPREPARED", ""};
    case 515: return {"ACMERR_CANCELED", ""};
    default: return {Hex8("MmErr.", code), ""};
    }
}

} // namespace

const char* Win32MessageText(uint32_t code)
{
    if (const char* t = Lookup(kWin32Texts, code))
        return t;
    // HRESULTs of Win32 codes carry the same message.
    if ((code & 0xFFFF0000u) == 0x80070000u && (code & 0xFFFF) != 0)
        return Lookup(kWin32Texts, code & 0xFFFF);
    return nullptr;
}

const char* WinInetMessageText(uint32_t code)
{
    return Lookup(kWinInetTexts, code);
}

const char* AudioClientName(uint32_t code)
{
    if (code == 0x87CC000Au)
        return "WMAAECMA_E_NO_ACTIVE_RENDER_STREAM";
    if (code >= 0x88890001u && code <= 0x88890020u)
        return kAudioClientNames[code - 0x88890001u];
    return nullptr;
}

const char* IcErrName(int code)
{
    switch (code) {
    case 1: return "ICERR_DONTDRAW";
    case 2: return "ICERR_NEWPALETTE";
    case 3: return "ICERR_GOTOKEYFRAME";
    case 4: return "ICERR_STOPDRAWING";
    case -1: return "ICERR_UNSUPPORTED";
    case -2: return "ICERR_BADFORMAT";
    case -3: return "ICERR_MEMORY";
    case -4: return "ICERR_INTERNAL";
    case -5: return "ICERR_BADFLAGS";
    case -6: return "ICERR_BADPARAM";
    case -7: return "ICERR_BADSIZE";
    case -8: return "ICERR_BADHANDLE";
    case -9: return "ICERR_CANTUPDATE";
    case -10: return "ICERR_ABORT";
    case -100: return "ICERR_ERROR";
    case -200: return "ICERR_BADBITDEPTH";
    case -201: return "ICERR_BADIMAGESIZE";
    default: return nullptr;
    }
}

ErrTextFound FindCodeText(uint32_t kind, uint32_t code)
{
    switch (kind) {
    case 1: return SystemText(code);
    case 2: return MmText(code);
    case 4: {
        char buf[256];
        const char* t = strerror_r(static_cast<int>(code), buf, sizeof buf);
        return {t ? t : "", ""};
    }
    case 5: {
        const int c = static_cast<int>(code);
        if (const char* t = IcErrName(c))
            return {t, ""};
        char buf[32];
        std::snprintf(buf, sizeof buf, "VfwErr.%i", c);
        return {buf, ""};
    }
    case 6: return {AvErrText(static_cast<int>(code)), "libavutil"};
    case 7: return {AlsaErrText(static_cast<int>(code)), "libasound"};
    default: return {};
    }
}
