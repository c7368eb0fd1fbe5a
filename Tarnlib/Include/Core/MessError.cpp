/*
 * Keeps one error record per object and writes what happens to it to a process-wide debug log.
 * File exceptions, filled descriptions and plain codes are turned into texts and pass through
 * SetError into SetErrorLocked, while a ready-made record is copied by SetFromOneErr. Callers then
 * add their place, text or code on the way out, and the getters or FormatInfo read the result. The
 * object's mutex must be recursive, because methods that hold it call Prot, SetText and other
 * locking methods. Whether an error exists depends on a non-empty site chain, not on the code.
 */
#include "MessError.h"

#include "ErrTexts.h"
#include "Exception.h"
#include "FileException.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "TracePoint.h"
#include "WaveFormatText.h"
#include "Win32Error.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// Not owned, and null until SetProt is called. Prot loads it once into a local, so its null check
// and the call use the same pointer.
std::atomic<IDebugLogTarget*> g_protLog {nullptr};
// Copied into a record's channel at construction, so a later change reaches only objects built
// afterwards and the one SetProt is called on.
std::atomic<CReleaseModeDebug*> g_defaultChannel {nullptr};

// The size test comes first because s[size - 2] would lie outside a shorter string. A lone line
// feed does not count as a line end.
bool EndsWithCrLf(const std::string& s)
{
    return s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n';
}

// Built byte by byte, so p needs no alignment: the bytes 12 00 (hex) give 0x0012, which is 18.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

CMessError& CMessError::App()
{
    static CMessError app(0);
    return app;
}

CMessError::CMessError(int noProt) : m_noProt(noProt ? 1u : 0u)
{
    m_data.info.SetChannel(g_defaultChannel.load());
}

CMessError::CMessError(Switches sw) : m_keepFirst(sw.keepFirst), m_ignore(sw.ignore), m_noProt(sw.noProt)
{
    m_data.info.SetChannel(g_defaultChannel.load());
}

CMessError::~CMessError() = default;

void CMessError::SetError(const char* site, uint32_t code, const CTextOrId& text, const CTextOrId& textExt,
    uint32_t msgType, const CTextOrId& caption)
{
    HVK_TRACE();
    // The ignore switch is tested here and not in SetErrorLocked, so an ignored error costs no
    // text lookup and writes no log line.
    if (GetIgnore())
        return;
    std::string t = text.Resolve();
    // Code 0 has no system text to fall back on, so an empty text then stays empty.
    if (t.empty() && code != 0)
        t = SysErrText(code);
    // The texts are resolved before the lock is taken, which keeps string lookups out of the
    // locked section.
    SetErrorLocked(site, code, t, textExt.Resolve(), msgType, caption.Resolve());
}

// Takes the recursive lock itself, so it may be called with or without the lock held. The texts
// must already be resolved.
void CMessError::SetErrorLocked(const char* site, uint32_t code, const std::string& text, const std::string& textExt,
    uint32_t msgType, const std::string& caption)
{
    std::lock_guard lk(m_lock);
    if (m_keepFirst && m_data.info.IsError()) {
        // The first error stays; the later one still reaches the log as a full block.
        CMessError later(static_cast<int>(m_noProt));
        // The temporary object has keep-first off, so this call runs the full path and does not
        // come back here. It inherits the no-log switch, and it needs no caption because the log
        // block does not show one.
        later.SetErrorLocked(site, code, text, textExt, msgType, std::string());
        return;
    }
    COneErrInfo& r = m_data.info;
    ErPr_SetErrDescr(&r.m_descr, code != 0 ? ERPR_KIND_SYSTEM : ERPR_KIND_OWN, static_cast<int>(code), nullptr, nullptr,
        __FILE__, 154);
    // A null site leaves the chain empty, and IsError is then false, so pass a real site code if
    // the record is to count as an error and be protected by keep-first.
    r.m_point = site ? site : "";
    r.m_text = text;
    r.m_textExt = textExt;
    r.m_time = FileTimeNow();
    r.m_logged = false;
    m_msgType = msgType;
    m_data.caption = caption;
    // Formatted without the prefix because ProtInfo puts "ERRORINFO>> " in front.
    ProtInfo(FormatInfoLocked(false, false));
}

// Builds the message as the caller's text, a line end and the exception's own message, then hands
// everything to SetError, which applies the ignore and keep-first switches.
void CMessError::SetFileError(const char* site, const CFileException* e, const CTextOrId& text,
    const CTextOrId& textExt, uint32_t msgType, const CTextOrId& caption)
{
    if (!e)
        return;
    std::string t = text.Resolve();
    if (!t.empty())
        t += "\r\n";
    t += ExcMessageText(e);
    const std::string ext = FileExcText(e) + textExt.Resolve();
    // A negative OS code means there is none to report: -1 becomes 0, and the record then gets the
    // kind for own errors.
    const uint32_t code = e->m_lOsError < 0 ? 0u : static_cast<uint32_t>(e->m_lOsError);
    SetError(site, code, t, ext, msgType, caption);
}

// Only the code of the description is passed on to the new record. Function, argument and source
// place survive solely because they are written into the text here, for example "Text\r\n(5 in
// Open(a.wav), File.cpp-12)".
void CMessError::SetFromDescr(const char* site, const ErPr_ERR_DESCR* d, const CTextOrId& text,
    const CTextOrId& textExt, uint32_t msgType, const CTextOrId& caption)
{
    if (!d)
        return;
    std::string t = text.Resolve();
    if (!t.empty())
        t += "\r\n\r\n";
    t += CSTLHelper::Format("%s\r\n(%u in %s(%s), %s-%u)", d->sysText, d->code, d->function, d->argument,
        d->fileName ? d->fileName : "", static_cast<unsigned>(d->line));
    SetError(site, d->code, t, textExt, msgType, caption);
}

// Copies from r without taking ownership; a caller that caught the pointer must still delete it.
void CMessError::SetFromOneErr(const char* site, const COneErrInfo* r, uint32_t msgType, const CTextOrId& caption)
{
    HVK_TRACE();
    if (!r || GetIgnore())
        return;
    const std::string cap = caption.Resolve();
    std::lock_guard lk(m_lock);
    // The new site goes in front: "A1" over a record with "B2:C3" gives "A1:B2:C3". A null or
    // empty site leaves the chain as it was, without a leading colon.
    const std::string chain = (site && *site) ? std::string(site) + ":" + r->m_point : r->m_point;
    if (m_keepFirst && m_data.info.IsError()) {
        CMessError later(static_cast<int>(m_noProt));
        later.SetErrorLocked(chain.c_str(), r->GetCode(), r->m_text, r->m_textExt, msgType, std::string());
        return;
    }
    // Keeps this object's channel and the time of the original failure. The longer chain must be
    // set after this call, which overwrites m_point.
    m_data.info.CopyFrom(*r);
    m_data.info.m_point = chain;
    m_msgType = msgType;
    m_data.caption = cap;
    ProtInfo(FormatInfoLocked(false, false));
}

// Replaces the record whatever the keep-first and ignore switches say.
void CMessError::SetFrom(CMessError& other)
{
    if (&other == this || !other.IsError())
        return;
    // The other object is copied out under its own lock before ours is taken. The two locks are
    // not held together, so two threads that take over from each other cannot deadlock.
    CMessErrSnapshot s;
    other.CopyTo(s);
    // Taken over without a second log block, and without touching our no-log switch, which
    // other threads may be relying on.
    std::lock_guard lk(m_lock);
    // Assigning m_data also overwrites the channel pointer, so our own is saved and put back.
    CReleaseModeDebug* channel = m_data.info.GetChannel();
    m_data = s.data;
    m_data.info.SetChannel(channel);
    m_msgType = s.msgType;
}

void CMessError::SetFrom(CMessError* other)
{
    if (other)
        SetFrom(*other);
}

void CMessError::SetFromData(const CMessErrSnapshot& s)
{
    std::lock_guard lk(m_lock);
    CReleaseModeDebug* channel = m_data.info.GetChannel();
    m_data = s.data;
    m_data.info.SetChannel(channel);
    m_msgType = s.msgType;
    ProtInfo(FormatInfoLocked(false, false));
}

void CMessError::CopyTo(CMessErrSnapshot& s)
{
    std::lock_guard lk(m_lock);
    s.data = m_data;
    s.msgType = m_msgType;
    // Set after the copy, so the snapshot carries the flag as it was before.
    m_data.info.m_logged = true;
}

// Rethrows the stored exception to sort it by type. The thrown pointers belong to the catcher, so
// each is freed after its content has been copied into the record.
bool CMessError::SetFromException(const char* site, std::exception_ptr e)
{
    if (!e)
        return false;
    try {
        std::rethrow_exception(e);
    } catch (COneErrInfo* r) {
        SetFromOneErr(site, r, 0);
        delete r;
    } catch (ErPr_ERR_DESCR* d) {
        SetFromDescr(site, d);
        ErPr_FreeErrDescr(d);
    } catch (const ErPr_RARE_ERR_EXC& x) {
        ErPr_ERR_DESCR d;
        // This exception carries only a code and a source place, so a local description is filled
        // from them and takes the same path as a thrown one.
        ErPr_SetErrDescr(
            &d, ERPR_KIND_SYSTEM, static_cast<int>(x.code), nullptr, nullptr, x.sourceFile, static_cast<int>(x.line));
        SetFromDescr(site, &d);
    } catch (CFileException* fe) {
        SetFileError(site, fe);
        fe->Delete();
    } catch (const CFileException& fe) {
        SetFileError(site, &fe);
    } catch (CException* ce) {
        SetError(site, 0, ExcMessageText(ce));
        ce->Delete();
    } catch (const std::bad_alloc&) {
        // With no text given, SetError takes the system text of the code. This handler must stay
        // above the one for std::exception, its base class, which would otherwise catch it.
        SetError(site, hvk::platform::kErrOutOfMemory);
    } catch (const std::exception& x) {
        SetError(site, hvk::platform::kErrInternalError, ExcMessageText(&x));
    } catch (...) {
        return false;
    }
    // True means the type was recognised and freed where needed, not that something was recorded:
    // with ignore on, the record stays as it was.
    return true;
}

// The log line is written even while ignoring; only the chain is then left alone. Call it after an
// error has been recorded, because a non-empty chain alone makes IsError true.
void CMessError::AddPoint(const char* site)
{
    std::lock_guard lk(m_lock);
    const std::string s = site ? site : "";
    ProtInfo("AddPoint(" + s + ")\r\n");
    if (!m_ignore)
        m_data.info.m_point = s + ":" + m_data.info.m_point;
}

void CMessError::AddTextExt(const CTextOrId& text)
{
    std::string t = text.Resolve();
    if (!EndsWithCrLf(t))
        t += "\r\n";
    std::lock_guard lk(m_lock);
    m_data.info.m_textExt += t;
    ProtInfo("AddTextExt: " + t);
}

// Changes the code only; kind and text keep describing the error as first recorded.
void CMessError::SetCode(uint32_t code)
{
    std::lock_guard lk(m_lock);
    ProtInfo(CSTLHelper::Format("SetCode(%d (0x%X))\r\n", static_cast<int>(code), code));
    if (!m_ignore)
        m_data.info.m_descr.code = code;
}

// An empty text is ignored, so this cannot be used to erase the message.
void CMessError::SetText(const std::string& text)
{
    if (text.empty())
        return;
    std::lock_guard lk(m_lock);
    ProtInfo("SetText(" + text + ")\r\n");
    if (!m_ignore)
        m_data.info.m_text = text;
}

void CMessError::PrefixText(unsigned strId, int blankLines, const CTextOrId& arg)
{
    std::lock_guard lk(m_lock);
    const std::string old = m_data.info.m_text;
    std::string a = arg.Resolve();
    std::string next;
    if (!old.empty()) {
        // With blankLines 2 the separator is a blank and two CR LF pairs; a negative count adds
        // none.
        std::string sep = " ";
        for (int i = 0; i < std::min(blankLines, 10); ++i)
            sep += "\r\n";
        // An argument such as a file name that the old text already contains is dropped, so it
        // does not appear twice.
        if (!a.empty() && old.find(a) != std::string::npos)
            a.clear();
        // The blank travels with the argument, so a dropped or empty one leaves no gap in the
        // loaded string.
        if (!a.empty())
            a = " " + a;
        next = LoadStr(strId, a.c_str()) + sep + old;
    } else {
        if (!a.empty())
            a = " " + a;
        next = LoadStr(strId, a.c_str());
    }
    // Goes through SetText for the ignore check and the log line, locking a second time on the
    // same thread.
    SetText(next);
}

void CMessError::SetMsgType(uint32_t msgType)
{
    std::lock_guard lk(m_lock);
    if (!m_ignore)
        m_msgType = msgType;
}

// Resets record, caption and box type; the switches, their saved values and the log channel stay.
void CMessError::Clear()
{
    std::lock_guard lk(m_lock);
    m_data.info.Clear();
    m_data.caption.clear();
    m_msgType = 0;
}

bool CMessError::IsError() const
{
    std::lock_guard lk(m_lock);
    return m_data.info.IsError();
}

uint32_t CMessError::GetCode() const
{
    std::lock_guard lk(m_lock);
    return m_data.info.GetCode();
}

uint32_t CMessError::GetKind() const
{
    std::lock_guard lk(m_lock);
    return m_data.info.m_descr.kind;
}

std::string CMessError::GetPoint() const
{
    std::lock_guard lk(m_lock);
    return m_data.info.m_point;
}

std::string CMessError::GetText() const
{
    std::lock_guard lk(m_lock);
    return m_data.info.m_text;
}

std::string CMessError::GetTextExt() const
{
    std::lock_guard lk(m_lock);
    return m_data.info.m_textExt;
}

uint32_t CMessError::GetMsgType() const
{
    std::lock_guard lk(m_lock);
    return m_msgType;
}

std::string CMessError::GetCaption() const
{
    std::lock_guard lk(m_lock);
    return m_data.caption;
}

uint32_t CMessError::GetKeepFirst() const
{
    std::lock_guard lk(m_lock);
    return m_keepFirst;
}

uint32_t CMessError::GetIgnore() const
{
    std::lock_guard lk(m_lock);
    return m_ignore;
}

uint32_t CMessError::GetNoProt() const
{
    std::lock_guard lk(m_lock);
    return m_noProt;
}

COneErrInfo CMessError::GetInfo() const
{
    std::lock_guard lk(m_lock);
    return m_data.info;
}

std::string CMessError::FormatInfo(bool withPrefix, bool withTime) const
{
    std::lock_guard lk(m_lock);
    return FormatInfoLocked(withPrefix, withTime);
}

// Takes no lock, so the caller must hold it. A record with site "A1:B2", code 5 and text "Denied"
// gives "Point: A1:B2\r\nCode: 5 (0x5) Denied".
std::string CMessError::FormatInfoLocked(bool withPrefix, bool withTime) const
{
    const COneErrInfo& r = m_data.info;
    if (!r.IsError())
        return {};
    std::string s = withPrefix ? "ERRORINFO>> " : "";
    s += "Point: " + r.m_point + "\r\n";
    s += CSTLHelper::Format("Code: %d (0x%X) %s", static_cast<int>(r.GetCode()), r.GetCode(), r.m_text.c_str());
    if (withTime)
        s += "\r\nTime: " + FileTimeLocalText(r.m_time);
    if (!r.m_textExt.empty())
        s += "\r\nExt : " + r.m_textExt;
    return s;
}

// Copies the other record out first, so both locks are not held at once. As a side effect CopyTo
// marks the other record as logged.
bool CMessError::IsSameError(CMessError& other)
{
    CMessErrSnapshot s;
    other.CopyTo(s);
    std::lock_guard lk(m_lock);
    return m_data.info.IsSame(s.data.info);
}

// There is one saved value, so set and restore pairs must not nest: from 0, two calls with 1 leave
// 1 in the slot, and restoring then gives 1. The same holds for the other two switches.
void CMessError::SetIgnore(int on)
{
    std::lock_guard lk(m_lock);
    m_ignoreSaved = m_ignore;
    m_ignore = on ? 1u : 0u;
}

void CMessError::SetKeepFirst(int on)
{
    std::lock_guard lk(m_lock);
    m_keepFirstSaved = m_keepFirst;
    m_keepFirst = on ? 1u : 0u;
}

void CMessError::SetNoProt(int on)
{
    std::lock_guard lk(m_lock);
    m_noProtSaved = m_noProt;
    m_noProt = on ? 1u : 0u;
}

void CMessError::RestoreIgnore()
{
    std::lock_guard lk(m_lock);
    m_ignore = m_ignoreSaved;
}

void CMessError::RestoreKeepFirst()
{
    std::lock_guard lk(m_lock);
    m_keepFirst = m_keepFirstSaved;
}

void CMessError::RestoreNoProt()
{
    std::lock_guard lk(m_lock);
    m_noProt = m_noProtSaved;
}

// The lock is held during WriteLog, so a log target must not wait for another thread that needs
// this object.
uint32_t CMessError::Prot(const std::string& text, bool stamp, bool deferred) const
{
    std::lock_guard lk(m_lock);
    if (m_noProt || text.empty())
        return 0;
    IDebugLogTarget* log = g_protLog.load();
    if (!log || !log->IsLogSetUp())
        return 0;
    if (EndsWithCrLf(text))
        return log->WriteLog(text, stamp, deferred);
    return log->WriteLog(text + "\r\n", stamp, deferred);
}

void CMessError::ProtInfo(const std::string& text) const
{
    Prot("ERRORINFO>> " + text, true, false);
}

// Log and default channel change for the whole process, but of the existing records only this
// object's gets the new channel.
void CMessError::SetProt(IDebugLogTarget* log, CReleaseModeDebug* channel)
{
    g_protLog = log;
    g_defaultChannel = channel;
    std::lock_guard lk(m_lock);
    m_data.info.SetChannel(channel);
}

IDebugLogTarget* CMessError::GetProtLog()
{
    return g_protLog.load();
}

CReleaseModeDebug* CMessError::GetDefaultChannel()
{
    return g_defaultChannel.load();
}

std::string CMessError::WfmtText(const uint8_t* wfx, size_t len)
{
    if (!wfx)
        return "WFMT: []\r\n";
    std::string name, details;
    size_t dump = len;
    // The 18-byte header must be complete, since the extra size is read from bytes 16 and 17.
    // Shorter input keeps name and details empty and is dumped in full.
    if (len >= 18) {
        FormatTagName(wfx, len, name);
        FormatDetailsText(wfx, len, details);
        const uint16_t tag = Le16(wfx);
        // Tag 1 ignores the extra size field. For another tag with an extra size of 12, want is
        // 30: 40 given bytes are dumped up to 30, and 20 given bytes up to 20.
        const size_t want = tag == 1 ? 18 : 18 + static_cast<size_t>(Le16(wfx + 16));
        // Never past the bytes we were given.
        dump = std::min(want, len);
    }
    return "WFMT: [" + name + "][" + details + "]\r\n" + BinToHexText(wfx, static_cast<int64_t>(dump));
}
