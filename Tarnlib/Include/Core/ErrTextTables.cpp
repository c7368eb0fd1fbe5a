/*
 * Turns an error code into readable text, with the library named as its source in some cases.
 * FindCodeText picks the way by the kind of code: system codes run through a chain of tables,
 * multimedia and video codec codes have names of their own, and C library, FFmpeg and ALSA codes
 * go to separate text functions. A table lookup that misses returns null, which sends the caller
 * on to its next source. System, multimedia and codec codes end, at the latest, in the number
 * itself behind a prefix.
 */
#include "ErrTextTables.h"

#include "ErrTexts.h"
#include "STLHelper.h"
#include "Win32Error.h"

#include <cstdio>
#include <cstring>

namespace {

// One row of a text table. The texts are static, so lookups hand out the pointer and nobody frees
// it.
struct CodeText {
    uint32_t code;
    const char* text;
};

// Our descriptions of the Win32 codes the program and its layers report that are not simply
// an errno's (those show the C library's text, see Win32MessageText), and of a few COM results.
const CodeText kWin32Texts[] = {
    {1, "The function is not valid for this object."},
    {3, "A folder on the path does not exist."},
    {9, "A memory control block is damaged."},
    {10, "The environment settings are not valid."},
    {13, "The data is not in the expected form."},
    {14, "There is not enough memory for the operation."},
    {15, "The drive does not exist."},
    {16, "This folder cannot be removed."},
    {18, "No further files match."},
    {23, "The device reported a checksum (CRC) error in the data."},
    {29, "Writing to the device failed."},
    {30, "Reading from the device failed."},
    {31, "A device or system service failed."},
    {32, "The file is open elsewhere in a way that does not share this access."},
    {33, "A range of the file is locked by another user of the file."},
    {38, "The end of the file was reached."},
    {39, "No space is left on the disk."},
    {122, "The buffer given is too small for the data."},
    {123, "The name of the file, folder or volume is not valid."},
    {126, "A library the program needs was not found."},
    {127, "A function was not found in its library."},
    {161, "The path is not valid."},
    {183, "A file or key of that name exists already."},
    {193, "%1 is not a program this system can run."},
    {234, "More data is waiting to be read."},
    {258, "The wait reached its time limit."},
    {259, "There are no more items."},
    {267, "The name is not that of a folder."},
    {288, "The lock is not held by the caller."},
    {299, "Only part of the memory could be read or written."},
    {997, "The input or output is still in progress."},
    {1004, "The flags are not valid."},
    {1168, "The item was not found."},
    {1223, "The user cancelled the operation."},
    {1332, "No mapping between account names and security IDs was done."},
    {1347, "The impersonation level is missing or not valid."},
    {1359, "The program met an internal error."},
    {1392, "The file or folder is damaged and cannot be read."},
    {1460, "The operation ran out of time."},
    {1764, "The operation is not available here."},
    // COM results.
    {0x80004001, "The function is not implemented."},
    {0x80004002, "The object does not offer the requested interface."},
    {0x80004003, "A pointer is not valid."},
    {0x80004004, "The operation was stopped."},
    {0x80004005, "The operation failed without a specific cause."},
    {0x8000FFFF, "An unexpected failure occurred."},
    {0x8001FFFF, "The program met an internal error."},
};

// Keyed by the plain code; SystemText reduces the HRESULT form to it before looking here.
const CodeText kWinInetTexts[] = {
    {12001, "No more connection handles are available now."},
    {12002, "The server did not answer in time."},
    {12003, "The server answered with an error of its own."},
    {12004, "The network layer met an internal error."},
    {12005, "The address (URL) is not valid."},
    {12006, "The address (URL) names a protocol the program does not know."},
    {12007, "The server's name could not be found."},
    {12013, "The user name was refused."},
    {12014, "The password was refused."},
    {12015, "The server refused the logon."},
    {12017, "The network operation was cancelled."},
    {12029, "No connection to the server could be made."},
    {12030, "The server closed the connection unexpectedly."},
    {12031, "The server reset the connection."},
    {12037, "The server's certificate has expired or is not yet valid."},
    {12038, "The server's certificate is for another host name."},
    {12044, "The server asks for a client certificate."},
    {12045, "The server's certificate comes from an authority that is not trusted."},
    {12152, "The server's answer could not be understood."},
    {12156, "The server redirected the request too many times."},
    {12157, "The secure connection failed."},
    {12169, "The server's certificate is not valid."},
    {12175, "A security check of the connection failed."},
};

// The position is the code minus 0x88890001, so the null entries must stay to keep the later names
// in place: 0x88890020 is entry 31, the last. A name added at the end also needs the upper limit
// in AudioClientName raised.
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

// Returns the first matching row, so the rows need no order. The array reference supplies the row
// count.
template<size_t N> const char* Lookup(const CodeText (&table)[N], uint32_t code)
{
    for (const auto& e : table)
        if (e.code == code)
            return e.text;
    return nullptr;
}

// Pads the code to eight digits: prefix "MmErr." and code 22 give "MmErr.0x00000016".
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
    // The order of the steps decides which text wins when several sources know a code.
    if (const char* t = Win32MessageText(code))
        return {t, ""};
    // A code 0xE000nnnn is tried in its HRESULT form 0x800Fnnnn, so 0xE0000203 is looked up as
    // 0x800F0203. On a miss the steps below go on with the code as given.
    if (code >= 0xE0000000u && code <= 0xE000FFFFu) {
        if (const char* t = Win32MessageText(0x800F0000u | (code & 0xFFFF)))
            return {t, ""};
    }
    // Network codes 12000 to 12200 may also come as HRESULTs 0x80072EE0 to 0x80072FA8, whose low
    // 16 bits are the plain code: 0x80072EE7 becomes 12007. The reduced value is kept apart from
    // code, so the later steps and the numeric fallback still see the original.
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
        // The text "Unknown error." counts as a miss. Such a code matches no case below, as those
        // start at 165, and ends in the numeric form.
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

namespace {
// A code that has an errno is answered by the C library alone and does not reach the table, so a
// row in kWin32Texts for it would have no effect. strerrordesc_np is a glibc function whose texts
// are static and untranslated.
const char* Win32CodeText(uint32_t code)
{
    // An errno's own code reads as the C library describes that errno.
    if (const int err = hvk::platform::ErrnoOfWin32(code); err >= 0)
        return strerrordesc_np(err);
    return Lookup(kWin32Texts, code);
}
} // namespace

// The whole value is tried first, because the table holds COM results such as 0x80004005 under
// their full code. Then a 0x8007nnnn HRESULT is reduced to its low 16 bits, so 0x80070020 is
// looked up as 32. 0x80070000 is left out, as it would otherwise be looked up as code 0.
const char* Win32MessageText(uint32_t code)
{
    if (const char* t = Win32CodeText(code))
        return t;
    // HRESULTs of Win32 codes carry the same message.
    if ((code & 0xFFFF0000u) == 0x80070000u && (code & 0xFFFF) != 0)
        return Win32CodeText(code & 0xFFFF);
    return nullptr;
}

const char* WinInetMessageText(uint32_t code)
{
    return Lookup(kWinInetTexts, code);
}

const char* AudioClientName(uint32_t code)
{
    // This code lies outside the run the table covers, so it is matched by itself.
    if (code == 0x87CC000Au)
        return "WMAAECMA_E_NO_ACTIVE_RENDER_STREAM";
    if (code >= 0x88890001u && code <= 0x88890020u)
        return kAudioClientNames[code - 0x88890001u];
    return nullptr;
}

// Takes a signed code, since the errors are negative while the positive values are results other
// than failures. Null lets the caller show the number instead.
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

// The case numbers are the values of ErrPrKind. A kind without a case, such as 0 or 255, gives an
// empty result, and the description's system text stays empty.
ErrTextFound FindCodeText(uint32_t kind, uint32_t code)
{
    switch (kind) {
    case 1: return SystemText(code);
    case 2: return MmText(code);
    case 4: {
        char buf[256];
        // The GNU form of strerror_r returns the address of the text, which need not be buf, so
        // the returned pointer is used and not the buffer.
        const char* t = strerror_r(static_cast<int>(code), buf, sizeof buf);
        return {t ? t : "", ""};
    }
    case 5: {
        // Codes are carried unsigned and the cast brings the sign back: 0xFFFFFFFD is -3 and reads
        // ICERR_MEMORY, while -50 has no name and gives "VfwErr.-50".
        const int c = static_cast<int>(code);
        if (const char* t = IcErrName(c))
            return {t, ""};
        char buf[32];
        std::snprintf(buf, sizeof buf, "VfwErr.%i", c);
        return {buf, ""};
    }
    // FFmpeg and ALSA codes are negative too and get their sign back the same way: 0xFFFFFFEA is
    // passed on as -22.
    case 6: return {AvErrText(static_cast<int>(code)), "libavutil"};
    case 7: return {AlsaErrText(static_cast<int>(code)), "libasound"};
    default: return {};
    }
}
