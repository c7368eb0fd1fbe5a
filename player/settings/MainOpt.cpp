/*
 * Answers the option store's questions about single options by looking the name up in the option
 * table and acting on the definition found: validity tests, defaults, getter adjustments and dump
 * notes. Some rules and defaults read other options through the adjusted getters; the recursive
 * lock lets such nested reads run while it is already held. The plain password lives beside the
 * trees and is refreshed from them after a read or a change. The fallback font is one LOGFONT
 * shared by the whole process, with a lock of its own.
 */
#include "MainOpt.h"
#include "STLHelper.h"
#include "MainOptFolders.h"

#include "AppInfo.h"
#include "ErrTexts.h"
#include "HistOptNames.h"
#include "OptTable.h"
#include "PathUtil.h"
#include "WDevSchemes.h"
#include "WaveDevList.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr size_t kMaxPath = PATH_MAX;
constexpr int kLogFontBytes = 60;

// Folder texts end with one separator: '\\' for a Windows-form path (drive or backslashes,
// as settings imported from Windows hold them), '/' for a native one. A path that then no
// longer fits gives an empty text.
std::string WithTrailingSeparator(const std::string& folder)
{
    if (folder.empty())
        return folder;
    // "D:", "D:\Rec" and "a\b" count as Windows form, and so does a native path with a backslash
    // in it.
    const bool windowsForm = (folder.size() >= 2 && folder[1] == ':') || folder.find('\\') != std::string::npos;
    if (windowsForm)
        return TrailBackslash(folder, true, 260);
    std::string out = TrailSlash(folder, true);
    return out.size() < kMaxPath ? out : std::string();
}

std::mutex g_guiFontLock;
LOGFONT g_guiFont = [] {
    LOGFONT f;
    f.lfHeight = -12;
    f.lfWeight = 400;
    f.lfCharSet = 1;
    std::strcpy(f.lfFaceName, "Sans Serif");
    return f;
}();

// Works on the unsigned bits, so a negative number is stored in two's complement: -13 becomes F3
// FF FF FF.
void PutLe32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetLe32(const uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 80 hex or more would
    // not fit after the shift by 24.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8
        | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Without a device list nothing matches. The name is a writable reference, so a caller that must
// keep its text hands in a copy, as IsValidStr does.
bool DeviceMatches(std::string& name)
{
    const std::shared_ptr<const IWaveDevList> list = GetWaveDevList();
    if (!list)
        return false;
    const std::vector<WaveDevInfo> devs = list->OutputDevices();
    return MatchDevName(devs, name);
}

// The password leaves no copy behind in freed memory.
void WipeText(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

// The schemes object gets a pointer to a set still being built: members declared after
// m_devSchemes, such as m_automation, have no values yet at that point.
CMainOpt::CMainOpt() : m_devSchemes(std::make_unique<CWDevSchemes>(0, this))
{
    InitHistOptNames();
}

CMainOpt::~CMainOpt()
{
    WipeText(m_password);
}

void CMainOpt::CopyFrom(const COptProf& other)
{
    Guard g(Lock());
    COptProf::CopyFrom(other);
    // A set of another class has no password to give, and m_password then keeps its present text.
    if (const auto* o = dynamic_cast<const CMainOpt*>(&other))
        m_password = o->m_password;
}

void CMainOpt::DumpOptions(COptProf& options, std::string& out)
{
    CMainOpt copy;
    // COptProf::CopyFrom on purpose: the listing needs the trees, never the password.
    copy.COptProf::CopyFrom(options);
    out = copy.GetProfilesText();
}

// Needs loaded trees, because ReadSecurPass works from the options of this set.
bool CMainOpt::AfterRead()
{
    Guard g(Lock());
    WipeText(m_password);
    m_password = ReadSecurPass(*this);
    return true;
}

void CMainOpt::SetSecurPass(bool enable, const std::string& password)
{
    Guard g(Lock());
    ::SetSecurPass(*this, enable, password);
    WipeText(m_password);
    // Read back from the store rather than taken from the argument, so that m_password is filled
    // the same way here as in AfterRead.
    m_password = ReadSecurPass(*this);
}

// Validity.

bool CMainOpt::IsUserOptIfCommonRO(const char* name)
{
    return IsNameInList(name ? name : "", HistOptNames());
}

// A name that is not in the table or has another type meets no rule here and passes. A caller that
// must refuse unknown names checks that itself, as the import filter does.
bool CMainOpt::IsValidInt(const char* name, int32_t value)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || d->type != OptType::Int)
        return true;
    switch (d->check) {
    case OptCheck::Range: return value >= d->lo && value <= d->hi;
    case OptCheck::ZeroOrRange: return value == 0 || (value >= d->lo && value <= d->hi);
    case OptCheck::OneOf: return OptValueTextOf(*d, value) != nullptr;
    // The upper limit is the present value of another option: with ExpCDDALimitMax at 80, a value
    // of 81 fails.
    case OptCheck::CddaMax: return value >= d->lo && value <= GetOptInt("ExpCDDALimitMax");
    default: return true;
    }
}

bool CMainOpt::IsValidBool(const char* name, bool value)
{
    const OptDef* d = FindOptDef(name ? name : "");
    // False is never refused; true is valid while the option named by d->other is off.
    if (!d || d->check != OptCheck::FalseWhile || !value)
        return true;
    return !GetOptBool(d->other);
}

bool CMainOpt::IsValidDouble(const char* name, double value)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || d->type != OptType::Double || d->check != OptCheck::Range)
        return true;
    // A NaN fails the comparison and is refused.
    return value >= d->lo && value <= d->hi;
}

bool CMainOpt::IsValidStr(const char* name, const std::string& text)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || d->check != OptCheck::DevName)
        return true;
    // Passes whether or not a device is present; any other name depends on the output devices
    // listed now.
    if (text == kSystemDefaultDevice)
        return true;
    std::string copy = text;
    return DeviceMatches(copy);
}

bool CMainOpt::IsValidIntArray(const char* name, const int32_t* values, int count)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || d->check != OptCheck::ArrayShape)
        return true;
    if (count < d->minCount || count > d->maxCount)
        return false;
    // lo above hi switches the element check off; with null values the count alone is judged.
    if (d->lo <= d->hi && values)
        for (int i = 0; i < count; ++i)
            if (values[i] < d->lo || values[i] > d->hi)
                return false;
    return true;
}

bool CMainOpt::IsValidBin(const char* name, const uint8_t* bytes, int length)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d)
        return true;
    if (d->check == OptCheck::FontBlock)
        return IsUsableLogFont(bytes, length);
    if (d->check == OptCheck::ExactBytes)
        return length == d->minCount;
    return true;
}

// Getters with adjustments.

int32_t CMainOpt::GetOptInt(const char* name)
{
    Guard g(Lock());
    int32_t v = COptProf::GetOptInt(name);
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d)
        return v;
    // The bits of value 1 and 2 survive only with ExpWavNotesEnab on, those of value 4 and 8 are
    // added in both cases: a stored 3 reads as 15 with notes on and as 12 with notes off.
    if (d->adjust == OptAdjust::ExpWavBM) {
        if (!GetOptBool("ExpWavNotesEnab"))
            v &= ~3;
        v |= 12;
    } else if (d->adjust == OptAdjust::SetBit4) {
        v |= 4;
    }
    return v;
}

bool CMainOpt::GetOptBool(const char* name)
{
    Guard g(Lock());
    bool v = COptProf::GetOptBool(name);
    const OptDef* d = FindOptDef(name ? name : "");
    // ExpWavNotesEnab must not carry AndNotesEnab itself in the table, or this call would never
    // end.
    if (v && d && d->adjust == OptAdjust::AndNotesEnab)
        v = GetOptBool("ExpWavNotesEnab");
    return v;
}

std::string CMainOpt::GetOptStr(const char* name)
{
    Guard g(Lock());
    std::string v = COptProf::GetOptStr(name);
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d)
        return v;
    switch (d->adjust) {
    case OptAdjust::TrailBackslash: return WithTrailingSeparator(v);
    case OptAdjust::Trim: return TrimSpace(v);
    case OptAdjust::DevMatch:
        // A device that is gone reads as an empty text; the stored name is not changed by this.
        if (v != kSystemDefaultDevice && !DeviceMatches(v))
            v.clear();
        return v;
    default: return v;
    }
}

// Defaults.

int32_t CMainOpt::BookTextMask()
{
    // Starting from 1, the mask is never 0. With BookShowPriv and ViewShowAuto off, columns {0, 1}
    // visible and BookShowDate on, the result is 1 + 8 + 64 + 16 = 89.
    int32_t m = 1;
    if (GetOptBool("BookShowPriv"))
        m |= 2;
    if (GetOptBool("ViewShowAuto"))
        m |= 4;
    for (int32_t col : GetOptIntArray("BookVisibleCol")) {
        switch (col) {
        case 0: m |= 8; break;
        case 1: m |= 64; break;
        case 3: m |= 2; break;
        case 4: m |= 32; break;
        default: break;
        }
    }
    // The date bit depends on column 0, so this test has to come after the loop.
    if ((m & 8) && GetOptBool("BookShowDate"))
        m |= 16;
    return m;
}

int32_t CMainOpt::DefOptInt(const char* name)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || (d->type != OptType::Int && d->type != OptType::Bool))
        return 0;
    if (d->def == OptDefault::BookTextMask) {
        Guard g(Lock());
        return BookTextMask();
    }
    return static_cast<int32_t>(d->num);
}

bool CMainOpt::DefOptBool(const char* name)
{
    const OptDef* d = FindOptDef(name ? name : "");
    return d && (d->type == OptType::Int || d->type == OptType::Bool) && d->num != 0;
}

double CMainOpt::DefOptDouble(const char* name)
{
    const OptDef* d = FindOptDef(name ? name : "");
    return d && d->type == OptType::Double ? d->num : 0.0;
}

std::string CMainOpt::DefOptStr(const char* name)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || d->type != OptType::Text)
        return {};
    switch (d->def) {
    case OptDefault::DocumentsFolder: {
        std::string docs;
        return GetSpecialFolder(CSIDL_PERSONAL, docs) ? docs : std::string();
    }
    case OptDefault::DebugFile: {
        const CAppInfo app;
        return GetDebugFilePath(app.GetAppName(), d->text + app.GetShortName());
    }
    default: return d->text;
    }
}

// The result is the full count, not the number written, so a caller can ask with a null buffer
// first. With fillCount 8 and maximum 5, five values are written and 8 is returned.
int CMainOpt::DefOptIntArray(const char* name, int32_t* buffer, int maximum)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || d->type != OptType::IntArray)
        return 0;
    if (d->def == OptDefault::Fill) {
        if (buffer)
            std::fill_n(buffer, std::clamp(maximum, 0, d->fillCount), d->fillValue);
        return d->fillCount;
    }
    const int n = static_cast<int>(d->list.size());
    if (buffer && maximum > 0)
        std::copy_n(d->list.begin(), std::min(maximum, n), buffer);
    return n;
}

void CMainOpt::DefOptIntArrayFix(const char* name, int32_t* buffer, int count)
{
    if (!buffer || count < 0)
        return;
    const OptDef* d = FindOptDef(name ? name : "");
    // Without the flag the buffer is left untouched, so the caller must have filled it before.
    if (d && (d->flags & kOptFixMinus1))
        std::fill_n(buffer, count, -1);
}

int CMainOpt::DefOptBin(const char* name, uint8_t* buffer, int maximum)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d || (d->def != OptDefault::FontCourier && d->def != OptDefault::FontGui))
        return 0;
    // A null buffer asks for the size. With a buffer, maximum must be exactly 60; a larger one
    // also gets 0 and stays unwritten.
    if (!buffer)
        return kLogFontBytes;
    if (maximum != kLogFontBytes)
        return 0;
    LOGFONT f;
    if (d->def == OptDefault::FontCourier) {
        f.lfHeight = -13;
        f.lfWeight = 400;
        f.lfCharSet = 1;
        std::strcpy(f.lfFaceName, "Courier New");
    } else {
        f = GetDefaultGuiFont();
    }
    LogFontToBytes(f, buffer);
    return kLogFontBytes;
}

// Fonts.

void CMainOpt::SetDefaultGuiFont(const LOGFONT& font)
{
    std::lock_guard<std::mutex> g(g_guiFontLock);
    g_guiFont = font;
    // Forces an end on a face name that fills its field; the block DefOptBin makes from this font
    // would otherwise fail IsUsableLogFont.
    g_guiFont.lfFaceName[sizeof g_guiFont.lfFaceName - 1] = 0;
}

LOGFONT CMainOpt::GetDefaultGuiFont()
{
    std::lock_guard<std::mutex> g(g_guiFontLock);
    return g_guiFont;
}

// Five 32-bit numbers at 0 to 19, eight single bytes at 20 to 27 and the face name at 28 to 59
// make 60 bytes. Writing field by field keeps the block independent of byte order and struct
// padding. LogFontFromBytes must keep to the same offsets.
void CMainOpt::LogFontToBytes(const LOGFONT& f, uint8_t out[60])
{
    PutLe32(out + 0, f.lfHeight);
    PutLe32(out + 4, f.lfWidth);
    PutLe32(out + 8, f.lfEscapement);
    PutLe32(out + 12, f.lfOrientation);
    PutLe32(out + 16, f.lfWeight);
    out[20] = f.lfItalic;
    out[21] = f.lfUnderline;
    out[22] = f.lfStrikeOut;
    out[23] = f.lfCharSet;
    out[24] = f.lfOutPrecision;
    out[25] = f.lfClipPrecision;
    out[26] = f.lfQuality;
    out[27] = f.lfPitchAndFamily;
    std::memcpy(out + 28, f.lfFaceName, 32);
}

LOGFONT CMainOpt::LogFontFromBytes(const uint8_t in[60])
{
    LOGFONT f;
    f.lfHeight = GetLe32(in + 0);
    f.lfWidth = GetLe32(in + 4);
    f.lfEscapement = GetLe32(in + 8);
    f.lfOrientation = GetLe32(in + 12);
    f.lfWeight = GetLe32(in + 16);
    f.lfItalic = in[20];
    f.lfUnderline = in[21];
    f.lfStrikeOut = in[22];
    f.lfCharSet = in[23];
    f.lfOutPrecision = in[24];
    f.lfClipPrecision = in[25];
    f.lfQuality = in[26];
    f.lfPitchAndFamily = in[27];
    std::memcpy(f.lfFaceName, in + 28, 32);
    // Ends the name even when the bytes did not pass through IsUsableLogFont; a 32nd character is
    // lost.
    f.lfFaceName[31] = 0;
    return f;
}

bool CMainOpt::IsUsableLogFont(const uint8_t* bytes, int length)
{
    if (!bytes || length != kLogFontBytes)
        return false;
    // A face name without its terminating zero inside the 32-byte field makes no font.
    return std::memchr(bytes + 28, 0, 32) != nullptr;
}

// Dump texts.

std::string CMainOpt::BinaryDigits(uint32_t value)
{
    std::string digits;
    // The lowest bit is taken first and later ones go in front: 6 gives 0, then 10, then 110. The
    // test comes after the first round, so 0 still yields one digit.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 1)));
        value >>= 1;
    } while (value);
    return "0b" + digits;
}

std::string CMainOpt::GetOptValueText(const char* name, int32_t value)
{
    const OptDef* d = FindOptDef(name ? name : "");
    if (!d)
        return {};
    // Any negative value reads as "all", not just -1; 5 gives 0b101.
    if (d->flags & kOptBitSet)
        return value < 0 ? std::string("all") : BinaryDigits(static_cast<uint32_t>(value));
    if (d->check == OptCheck::FontBlock) {
        uint8_t bytes[kLogFontBytes] = {};
        // The value argument plays no part for a font: the block is read from the set by name, and
        // a size other than 60 gives no text.
        if (COptProf::GetOptBin(d->name, bytes, kLogFontBytes) != kLogFontBytes)
            return {};
        const LOGFONT f = LogFontFromBytes(bytes);
        // One line: the form with blanks between the fields, without the last blank.
        return TrimSpace(LogFontText(&f, 1));
    }
    return {};
}

void CMainOpt::AnnotateEnumOpts(std::string& dump)
{
    for (const OptDef& d : AllOptDefs()) {
        if (d.texts.empty() && !(d.flags & kOptBitSet))
            continue;
        // The quotes keep a name from matching inside a longer one.
        const std::string quoted = std::string("\"") + d.name + "\"";
        size_t pos = 0;
        while ((pos = dump.find(quoted, pos)) != std::string::npos) {
            pos += quoted.size();
            const size_t eq = dump.find('=', pos);
            const size_t cr = dump.find('\r', pos);
            // The '=' must come before the end of the line; otherwise this is no assignment, and
            // the search goes on behind the name.
            if (eq == std::string::npos || cr == std::string::npos || cr < eq)
                continue;
            const std::string number = TrimSpace(dump.substr(eq + 1, cr - eq - 1));
            int32_t value = 0;
            const char* first = number.data();
            const char* last = first + number.size();
            // from_chars takes a minus sign but no plus.
            if (first != last && *first == '+')
                ++first;
            if (std::from_chars(first, last, value).ec != std::errc())
                continue;
            std::string note;
            if (!d.texts.empty()) {
                const char* t = OptValueTextOf(d, value);
                note = t ? t : "";
            } else {
                note = GetOptValueText(d.name, value);
            }
            const std::string insert = " (" + note + ")";
            dump.insert(cr, insert);
            // The note has shifted the rest of the text, so the search resumes behind it. For a
            // bit set, "=6" has become "=6 (0b110)".
            pos = cr + insert.size();
        }
    }
}

void CMainOpt::AnnotateTextOpts(std::string& dump)
{
    for (const char* name : {"ViewFontNoteLog", "PrintLogFont"}) {
        const std::string quoted = std::string("\"") + name + "\"";
        size_t pos = 0;
        while ((pos = dump.find(quoted, pos)) != std::string::npos) {
            pos += quoted.size();
            const size_t eq = dump.find('=', pos);
            // With no '=' from here on, a later match could not have one either, so the search for
            // this name ends.
            if (eq == std::string::npos)
                break;
            const size_t crlf = dump.find("\r\n", eq);
            if (crlf == std::string::npos)
                break;
            const std::string insert = " (" + GetOptValueText(name, 0) + ")";
            dump.insert(crlf, insert);
            pos = crlf + insert.size();
        }
    }
}

void CMainOpt::AnnotateDump(std::string& dump)
{
    AnnotateEnumOpts(dump);
    AnnotateTextOpts(dump);
}

// Command line.

void CMainOpt::ParseCmdLine(int argc, const char* const* argv)
{
    Guard g(Lock());
    bool filesOnly = false;
    // Starts at 1, since argv[0] is the program. Switch names ignore case and unknown switches are
    // skipped. "-pf Work a.wav b.wav" selects the profile Work and the file a.wav; b.wav is
    // ignored.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (!filesOnly && arg == "--") {
            filesOnly = true;
            continue;
        }
        if (filesOnly || arg.empty() || arg[0] != '-') {
            // The first file wins, and its three values are set together.
            if (!HasCmdLineValue("SULoadFile")) {
                SetCmdLineInt("SULoadThis", 1);
                SetCmdLineStr("SULoadFile", arg);
                SetCmdLineInt("SULoadLast", 0);
            }
            continue;
        }
        if (arg.size() == 1)
            continue;
        const std::string sw = arg.substr(arg[1] == '-' ? 2 : 1);
        const bool hasNext = i + 1 < argc;
        if (EqualsNoCase(sw, "play") || EqualsNoCase(sw, "p")) {
            SetCmdLineInt("SUPlay", 1);
        } else if (EqualsNoCase(sw, "Embedding") || EqualsNoCase(sw, "Automation")) {
            m_automation = 1;
        } else if (EqualsNoCase(sw, "RegServer")) {
            m_regServer = 1;
        } else if (EqualsNoCase(sw, "UnregServer")) {
            m_unregServer = 1;
        } else if (EqualsNoCase(sw, "DebugFile1")) {
            // Exactly this switch: a longer one would turn on the log and hide its path under a
            // name no lookup reads.
            if (hasNext) {
                SetCmdLineInt("DebugUse1", 1);
                SetCmdLineStr("DebugFile1", argv[i + 1] ? argv[i + 1] : "");
                // The next argument is used up as the path, even if it starts with '-', and must
                // not be parsed again.
                ++i;
            }
        } else if (EqualsNoCase(sw, "profile") || EqualsNoCase(sw, "pf")) {
            if (hasNext) {
                SetStartProfName(argv[i + 1] ? argv[i + 1] : "");
                ++i;
            }
        } else if (EqualsNoCase(sw, "minimize") || EqualsNoCase(sw, "m")) {
            SetCmdLineInt("SUMin", 1);
        }
    }
}
