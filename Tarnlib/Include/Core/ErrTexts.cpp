#include "ErrTexts.h"

#include "ErrTextTables.h"
#include "Exception.h"
#include "FileException.h"
#include "LogFont.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TracePoint.h"
#include "Win32Error.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::string UnknownErrorText()
{
    const char* s = FindStr(IDS_UNKNOWN_ERROR);
    return s ? s : "Unknown error.";
}

// Fills %1..%99 inserts from args (null: inserts stay as they are).
std::string FillInserts(const char* text, const char* const* args)
{
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (args && p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
            int n = p[1] - '0';
            const char* q = p + 2;
            if (*q >= '0' && *q <= '9')
                n = n * 10 + (*q++ - '0');
            // Only as many inserts as the caller gave: the array ends with a null entry.
            int i = 0;
            while (i < n - 1 && args[i])
                ++i;
            if (i == n - 1 && args[i]) {
                out += args[i];
                p = q - 1;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

void TrimTrailingBlanks(std::string& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
        s.pop_back();
}

bool IsKnownMmId(unsigned id)
{
    return (id >= 64545 && id <= 64564) || (id >= 64576 && id <= 64579) || (id >= 64592 && id <= 64599)
        || (id >= 64705 && id <= 64711) || (id >= 64720 && id <= 64723) || (id >= 64736 && id <= 64738);
}

// The network layer's last response of this thread: its text, or the code of the failure
// that kept it from getting one.
struct InetLastResponse {
    std::string text;
    uint32_t error = 0;
};
thread_local InetLastResponse t_inetLastResponse;

// The extended error's text (the server's own words) and the note on why it is missing.
std::string InetResponseText(std::string* note)
{
    if (t_inetLastResponse.error) {
        *note = FormatStr("Unable to get Internet error. Error: 0x%X", t_inetLastResponse.error);
        return {};
    }
    try {
        return t_inetLastResponse.text;
    } catch (const std::bad_alloc&) {
        *note = FormatStr(
            "Unable to allocate memory to display. Error: 0x%X", unsigned(hvk::platform::kErrNotEnoughMemory));
        return {};
    }
}

} // namespace

std::string SysErrText(uint32_t code, const char* const* args)
{
    HVK_TRACE();
    std::string text;
    if (code != 0) {
        if (const char* t = Win32MessageText(code))
            text = FillInserts(t, args);
    }
    // No line breaks of its own, like a message formatted to one line.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    TrimTrailingBlanks(text);
    if (text.empty())
        return UnknownErrorText();
    return text;
}

std::string SysCodeText(uint32_t code)
{
    ErPr_ERR_DESCR d;
    d.kind = ERPR_KIND_SYSTEM;
    d.code = code;
    ErPr_SetCodeTexts(&d);
    return d.sysText;
}

std::string AmErrText(uint32_t hr)
{
    // The DirectShow run time also answers with the system's messages.
    if (const char* t = Win32MessageText(hr))
        return t;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Unknown Error: 0x%x", hr);
    return buf;
}

void InetSetLastResponseInfo(const std::string& text)
{
    t_inetLastResponse = {text, 0};
}

void InetSetLastResponseError(uint32_t error)
{
    t_inetLastResponse = {{}, error};
}

std::string InetErrText(uint32_t code)
{
    HVK_TRACE();
    std::string text, note;
    if (code == 12003) {
        text = InetResponseText(&note);
    } else if (code != 0) {
        if (const char* t = WinInetMessageText(code))
            text = t;
        else if (const char* t2 = Win32MessageText(code))
            text = t2;
    }
    TrimTrailingBlanks(text);
    if (text.empty())
        text = UnknownErrorText();
    if (text.back() != '.')
        text += '.';
    if (!note.empty())
        text += "\r\n\r\n" + note;
    return text;
}

unsigned MmErrStrId(uint32_t mmResult)
{
    // 64-bit arithmetic: a code near the top of the range must not wrap onto a known id.
    int64_t id;
    const int64_t c = static_cast<int32_t>(mmResult);
    if (c >= 0 && (c <= 63 || (c >= 160 && c <= 255)))
        id = 64544 + c;
    else if (c >= 64 && c <= 95)
        id = 64528 + c;
    else if (c >= 512 && c <= 1023)
        id = 64208 + c;
    else if ((c >= 96 && c <= 159) || (c >= 256 && c <= 511))
        return 0;
    else
        id = 63712 + c;
    if (id < 0 || id > 0xFFFF || !IsKnownMmId(static_cast<unsigned>(id)))
        return 0;
    return static_cast<unsigned>(id);
}

std::string MmErrText(uint32_t mmResult)
{
    const unsigned id = MmErrStrId(mmResult);
    const char* s = id ? FindStr(id) : nullptr;
    if (!s || !*s)
        return UnknownErrorText();
    return s;
}

uint32_t IcErrToSysCode(int icErr)
{
    switch (icErr) {
    case 1: return 0x80040140u;
    case -1: return 1764;
    case -2: return 10;
    case -3: return 14;
    case -4: return 0x8001FFFFu;
    case -5: return 1004;
    case -6: return 87;
    case -7: return 9;
    case -8: return 6;
    case -10: return 0x80004004u;
    case -100: return 1;
    default: return static_cast<uint32_t>(icErr); // 2, 3, 4, -9 and others unchanged
    }
}

std::string IcErrText(int icErr)
{
    return SysErrText(IcErrToSysCode(icErr));
}

std::string WmErrText(uint32_t hr)
{
    // No Windows Media message tables here: their codes take the system's text.
    return SysErrText(hr);
}

// A function of a library the process has loaded, or null. FFmpeg's and ALSA's texts come from
// their libraries this way: the player's codec and sound layers link them, this layer does not,
// so that what is built on it alone (the shell libraries a desktop host loads) brings neither
// into its host; a process without them has no code that returns their codes.
template<class Fn> Fn LoadedFunction(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

std::string AvErrText(int averr)
{
    char buf[128]; // FFmpeg's longest text is 64 bytes
    const auto strError = LoadedFunction<int (*)(int, char*, size_t)>("av_strerror");
    if (!strError || strError(averr, buf, sizeof buf) < 0)
        std::snprintf(buf, sizeof buf, "AvErr.%i", averr);
    return buf;
}

std::string AlsaErrText(int alsaErr)
{
    const auto strError = LoadedFunction<const char* (*)(int)>("snd_strerror");
    const char* t = strError ? strError(alsaErr) : nullptr;
    if (!t || !*t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "AlsaErr.%i", alsaErr);
        return buf;
    }
    return t;
}

std::string ExcMessageText(const std::exception* e)
{
    if (!e)
        return {};
    std::string msg;
    if (const auto* ce = dynamic_cast<const CException*>(e)) {
        if (!ce->GetErrorMessage(msg))
            msg.clear();
    } else if (const char* w = e->what()) {
        msg = w;
    }
    // The system's exception texts were limited to 515 characters.
    if (msg.size() > 515)
        msg.resize(515);
    if (msg.empty())
        return UnknownErrorText();
    return msg;
}

bool ExpandEnvText(const char* text, std::string& out, CMessError* err)
{
    HVK_TRACE();
    out.clear();
    if (!text || !*text)
        return true;
    // The system's expansion limit: results longer than this were refused.
    constexpr size_t kMaxExpanded = 32767;
    std::string res;
    const char* p = text;
    while (*p) {
        const char* pct = std::strchr(p, '%');
        if (!pct) {
            res += p;
            break;
        }
        res.append(p, static_cast<size_t>(pct - p));
        const char* end = std::strchr(pct + 1, '%');
        if (!end) {
            res += pct;
            break;
        }
        const std::string name(pct + 1, static_cast<size_t>(end - pct - 1));
        const char* val = name.empty() ? nullptr : std::getenv(name.c_str());
        if (val) {
            res += val;
            p = end + 1;
        } else {
            // An undefined name stays as written; its closing '%' may open the next one.
            res.append(pct, static_cast<size_t>(end - pct));
            p = end;
        }
        if (res.size() > kMaxExpanded)
            break;
    }
    if (res.size() > kMaxExpanded) {
        CErrTarget target(err);
        target->SetError("JYGOPJ3GAI1H3R9", 122, nullptr, BracketLine(text));
        return false;
    }
    out = std::move(res);
    return true;
}

const char* RegRootKeyShortName(uint64_t hkey)
{
    switch (hkey) {
    case 0x80000000u: return "HKCR";
    case 0x80000001u: return "HKCU";
    case 0x80000002u: return "HKLM";
    case 0x80000003u: return "HKUS";
    case 0x80000004u: return "HKPD";
    case 0x80000050u: return "HKPT";
    case 0x80000060u: return "HKPN";
    case 0x80000005u: return "HKCC";
    case 0x80000006u: return "HKDD";
    default: return nullptr;
    }
}

std::string HKeyText(uint64_t hkey)
{
    char buf[64];
    if (const char* root = RegRootKeyShortName(hkey))
        std::snprintf(buf, sizeof buf, "HKEY: %s\r\n", root);
    else
        std::snprintf(buf, sizeof buf, "HKEY: 0x%08llX\r\n", static_cast<unsigned long long>(hkey));
    return buf;
}

std::string LogFontText(const LOGFONT* f, int mode)
{
    const char* sep = mode == 1 ? " " : "\r\n";
    if (!f)
        return std::string("LOGFONT = NULL") + sep;
    // The face name need not be terminated in stored data.
    const std::string face(f->lfFaceName, strnlen(f->lfFaceName, sizeof f->lfFaceName));
    std::string s;
    s += CSTLHelper::Format("Height=%d%s", f->lfHeight, sep);
    s += CSTLHelper::Format("Width=%d%s", f->lfWidth, sep);
    s += CSTLHelper::Format("Escapement=%d%s", f->lfEscapement, sep);
    s += CSTLHelper::Format("Orientation=%d%s", f->lfOrientation, sep);
    s += CSTLHelper::Format("Weight=%d%s", f->lfWeight, sep);
    s += CSTLHelper::Format("Italic=%d%s", f->lfItalic, sep);
    s += CSTLHelper::Format("Underline=%d%s", f->lfUnderline, sep);
    s += CSTLHelper::Format("StrikeOut=%d%s", f->lfStrikeOut, sep);
    s += CSTLHelper::Format("CharSet=%d%s", f->lfCharSet, sep);
    s += CSTLHelper::Format("OutPrecision=%d%s", f->lfOutPrecision, sep);
    s += CSTLHelper::Format("ClipPrecision=%d%s", f->lfClipPrecision, sep);
    s += CSTLHelper::Format("Quality=%d%s", f->lfQuality, sep);
    s += CSTLHelper::Format("PitchAndFamily=%d%s", f->lfPitchAndFamily, sep);
    s += CSTLHelper::Format("FaceName=[%s]%s", face.c_str(), sep);
    return s;
}

std::string FileExcText(const CFileException* e)
{
    if (!e)
        return BracketLine("NULL");
    std::string s;
    s += CSTLHelper::Format("FE:cause=%d [%s]\r\n", e->m_cause, ExcMessageText(e).c_str());
    s += CSTLHelper::Format(
        "FE:error=%d [%s]\r\n", e->m_lOsError, SysErrText(static_cast<uint32_t>(e->m_lOsError)).c_str());
    s += CSTLHelper::Format("FE:file=[%s]\r\n", e->m_strFileName.c_str());
    return s;
}

std::string BinToHexText(const void* data, int64_t len, int)
{
    if (!data || len <= 0)
        return BracketLine("NULL");
    const int n = static_cast<int>(len > 0xFFFF ? 0xFFFF : len);
    const int size = CSTLHelper::HexDumpToBuffer(5, data, n, nullptr, 0);
    if (size <= 1)
        return {};
    std::string s(static_cast<size_t>(size), '\0');
    CSTLHelper::HexDumpToBuffer(5, data, n, s.data(), size);
    s.resize(static_cast<size_t>(size - 1));
    return s;
}

std::string BracketLine(const char* text)
{
    return std::string("[") + (text ? text : "") + "]\r\n";
}
