/*
 * Fills, extends, copies and prints a single error record. The setters store time, description,
 * chain and texts first and log last, because the log line is built from the finished record by
 * GetText. Output goes to the record's channel, and m_logged remembers that the full record was
 * written, so that CopyFrom does not print it again. Nothing here locks; an object shared between
 * threads has to guard its record itself.
 */
#include "OneErrInfo.h"

#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "TracePoint.h"

#include <chrono>
#include <ctime>

namespace {

constexpr uint64_t kEpochDiff100ns = 116444736000000000ull; // 1601-01-01 to 1970-01-01

bool InfoEndsWithCrLf(const std::string& s)
{
    return s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n';
}

// The second character is read only when the first is a carriage return, so an empty string is not
// read past its terminator.
bool StartsWithCrLf(const char* s)
{
    return s[0] == '\r' && s[1] == '\n';
}

} // namespace

uint64_t FileTimeNow()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto t100 = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return kEpochDiff100ns + static_cast<uint64_t>(t100);
}

std::string FileTimeLocalText(uint64_t fileTime)
{
    // Times before 1970 are rounded away from zero, so the second is the one the moment lies in:
    // one 100 ns unit before 1970 gives -1, not 0.
    const int64_t unixSec = fileTime >= kEpochDiff100ns
        ? static_cast<int64_t>((fileTime - kEpochDiff100ns) / 10000000ull)
        : -static_cast<int64_t>((kEpochDiff100ns - fileTime + 9999999) / 10000000ull);
    const std::time_t t = static_cast<std::time_t>(unixSec);
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return "0000.00.00 00:00:00 (GMT+0:00)";
    // The zone in effect at that time, summer time included.
    const long off = tm.tm_gmtoff;
    // The sign is split off so that the minutes come out positive: an offset of -12600 seconds
    // prints as GMT-3:30.
    const long a = off < 0 ? -off : off;
    return CSTLHelper::Format("%04i.%02i.%02i %02i:%02i:%02i (GMT%c%li:%02li)", tm.tm_year + 1900, tm.tm_mon + 1,
        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
}

COneErrInfo::COneErrInfo(CReleaseModeDebug* channel) : m_channel(channel) { }

// The channel is kept, so a cleared record can be used again for logging.
void COneErrInfo::Clear()
{
    m_descr.Clear();
    m_point.clear();
    m_text.clear();
    m_textExt.clear();
    m_time = 0;
    m_logged = false;
}

void COneErrInfo::SetError(const char* pointChain, int code, const char* text, const char* textExt)
{
    HVK_TRACE();
    m_time = FileTimeNow();
    ErPr_SetErrDescr(
        &m_descr, code != 0 ? ERPR_KIND_SYSTEM : ERPR_KIND_OWN, code, nullptr, nullptr, __FILE__, __LINE__);
    m_point = pointChain ? pointChain : "";
    // Needs the description filled above, since its system text stands in for a null or empty
    // message.
    m_text = (text && *text) ? text : m_descr.sysText;
    m_textExt = textExt ? textExt : "";
    m_logged = false;
    ProtError(nullptr, "ERRORINFO>>");
}

// m_descr must be filled before the call. The message becomes the given text, an empty line and
// the system text; code name, function, argument and source place go to the extended text,
// followed by the caller's own.
void COneErrInfo::SetErrorFromDescr(const char* pointChain, const char* text, const char* textExt)
{
    HVK_TRACE();
    const std::string given = text ? text : "";
    const std::string givenExt = textExt ? textExt : "";
    m_time = FileTimeNow();
    m_point = pointChain ? pointChain : "";
    m_text = given + (given.empty() ? "" : "\r\n\r\n") + m_descr.sysText;
    m_textExt = CSTLHelper::Format("%s in %s(%s), %s-%u%s%s", m_descr.codeText, m_descr.function, m_descr.argument,
        m_descr.fileName, static_cast<unsigned>(m_descr.line), givenExt.empty() ? "" : "\r\n", givenExt.c_str());
    m_logged = false;
    ProtError(nullptr, "ERRORINFO>>");
}

void COneErrInfo::SetFromDescr(
    const char* pointChain, const ErPr_ERR_DESCR* descr, const char* text, const char* textExt)
{
    // Copied by value, so the caller keeps its description and frees it itself. Null leaves a
    // cleared one, and the record is still written.
    if (descr)
        m_descr = *descr;
    else
        m_descr.Clear();
    SetErrorFromDescr(pointChain, text, textExt);
}

void COneErrInfo::SetCode(int code)
{
    m_descr.kind = ERPR_KIND_OWN;
    m_descr.code = static_cast<uint32_t>(code);
}

void COneErrInfo::AddPoint(const char* site)
{
    if (!site || !*site)
        return;
    // The newest site comes first: adding "B2" to "A1" gives "B2:A1".
    m_point = std::string(site) + ":" + m_point;
    ProtLine(CSTLHelper::Format("AddPoint(%s)", site).c_str());
}

void COneErrInfo::AddTextExt(const char* text)
{
    if (!text || !*text)
        return;
    const std::string t = text;
    // A line end is put between old and new text only if neither side brings one, so no blank line
    // arises. After "x\r\n", adding "y" gives "x\r\ny\r\n".
    const bool sep = !InfoEndsWithCrLf(m_textExt) && !StartsWithCrLf(text);
    m_textExt += (sep ? "\r\n" : "") + t + (InfoEndsWithCrLf(t) ? "" : "\r\n");
    ProtLine(("AddTextExt:\r\n" + t).c_str());
}

void COneErrInfo::CopyFrom(const COneErrInfo& other)
{
    if (&other == this)
        return;
    m_descr = other.m_descr;
    m_point = other.m_point;
    m_text = other.m_text;
    m_textExt = other.m_textExt;
    // Copied before the call below, which uses the flag to decide whether the text still has to be
    // written.
    m_logged = other.m_logged;
    m_time = other.m_time;
    ProtErrorOnce(nullptr, "ERRORINFO>>");
}

// Time, kind and the logged flag are left out, so the same failure happening again compares as
// equal.
bool COneErrInfo::IsSame(const COneErrInfo& o) const
{
    return m_descr.code == o.m_descr.code && m_point == o.m_point && m_text == o.m_text && m_textExt == o.m_textExt;
}

std::string COneErrInfo::GetText() const
{
    if (!IsError())
        return {};
    std::string s = CSTLHelper::Format("Point: %s\r\nText: %s\r\nCode: %i (0x%X)\r\nTime: %s", m_point.c_str(),
        m_text.c_str(), static_cast<int>(m_descr.code), m_descr.code, FileTimeLocalText(m_time).c_str());
    if (!m_textExt.empty())
        s += "\r\nExt : " + m_textExt;
    return s;
}

void COneErrInfo::ProtLine(const char* text)
{
    if (m_channel)
        m_channel->Print(0, "ERRORINFO>> %s", text ? text : "");
}

void COneErrInfo::ProtError(CReleaseModeDebug* channel, const char* prefix)
{
    CReleaseModeDebug* ch = channel ? channel : m_channel;
    if (!ch)
        return;
    // Recognised by address. Because m_logged stays false, a real channel can still receive the
    // record later.
    if (ch == &g_ReleaseModeDebProt)
        return;
    ch->Print(0, "%s %s", prefix ? prefix : "", GetText().c_str());
    m_logged = true;
}

void COneErrInfo::ProtErrorOnce(CReleaseModeDebug* channel, const char* prefix)
{
    if (!m_logged)
        ProtError(channel, prefix);
}

// Hands the text over without formatting, so percent signs in it stay as they are.
void COneErrInfo::Prot(const char* text)
{
    if (m_channel && text)
        m_channel->Output(0, text);
}

// Throws a heap pointer that the catcher must delete. If filling the record throws, the record is
// freed here and that exception goes on instead.
void COneErrInfo::ThrowFromDescr(CReleaseModeDebug* channel, const char* pointChain, const ErPr_ERR_DESCR* descr,
    const char* text, const char* textExt)
{
    auto* r = new COneErrInfo(channel);
    try {
        r->SetFromDescr(pointChain, descr, text, textExt);
    } catch (...) {
        delete r;
        throw;
    }
    throw r;
}
