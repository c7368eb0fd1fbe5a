/*
 * Holds a shared handle on the drive layer and runs scans over it. Init copies the handle from
 * m_source into m_drives, and GetRecorder and ListDrives refuse to work while m_drives is null;
 * Free drops m_drives but keeps m_source, so Init can be called again. Both scans fetch the drive
 * ids and open them one by one through a short-lived CImDiscRecorder, which writes its failures
 * into the shared m_err. The scans then read the code back from m_err to decide whether to pass
 * over the drive or stop.
 */
#include "ImDiscMaster.h"

#include "ErrTexts.h"
#include "ImDiscRecorder.h"
#include "ImDiscStrings.h"
#include "PlayDebugLog.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "StringTable.h"

using namespace hvk::platform;

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

// The drive layer's own codes; everything else is a system code.
constexpr CodeText kCodeTexts[] = {
    {DiscCode::kFail, "The operation failed."},
    {DiscCode::kCancelled, "The request was cancelled."},
    {DiscCode::kNoMedia, "There is no disc in the drive."},
    {DiscCode::kBecomingReady, "The disc in the drive is becoming ready. Please try again shortly."},
    {DiscCode::kLocked, "The drive is in use by another program."},
    {DiscCode::kWriteFailed, "The drive did not complete writing the disc."},
    {DiscCode::kNotPrepared, "The disc is not prepared for writing."},
    {DiscCode::kMediaNotBlank, "The disc in the drive is not blank."},
    {DiscCode::kTrackLimit, "The disc cannot take more tracks."},
    {DiscCode::kNoSpace, "There is not enough space left on the disc."},
};

// A refusal can arrive as the drive layer's own code or in its HRESULT form. Both scans test with
// this and then store kAccessDenied, so callers have one value to compare.
bool AccessDenied(uint32_t code)
{
    return code == DiscCode::kAccessDenied || code == 0x80070005;
}

} // namespace

CImDiscMaster::CImDiscMaster(std::shared_ptr<IDiscDrives> drives, CReleaseModeDebug* log)
    : m_source(std::move(drives)), m_log(log)
{
    DiscStringsReady();
}

// Free writes to the log, so a log handed to the constructor must outlive this object.
CImDiscMaster::~CImDiscMaster()
{
    Free();
}

void CImDiscMaster::Log(const std::string& text) const
{
    (m_log ? *m_log : PlayDebugLog()).Output(0, text.c_str());
}

std::string CImDiscMaster::GetErrorText(uint32_t code, const char* const* args)
{
    // This is a static method and can run before any object's constructor has made sure of the
    // texts, so it does that itself.
    DiscStringsReady();
    for (const CodeText& c : kCodeTexts)
        if (c.code == code)
            return std::string(c.text) + "\r\n";
    // Code 0 is not passed to the system lookup; unless the table above holds it, it gets the
    // unknown-error text. A system answer equal to that text counts as no answer.
    const std::string sys = code ? SysErrText(code, args) : std::string();
    if (!sys.empty() && sys != LoadStr(IDS_UNKNOWN_ERROR))
        return sys + "\r\n";
    return LoadStr(IDS_UNKNOWN_ERROR) + "\r\n";
}

bool CImDiscMaster::Init()
{
    Log("CImDiscMaster:Init>>\r\n");
    // Dropping the old handle first means that a failed Init leaves m_drives null instead of
    // keeping the one from an earlier call.
    Free();
    if (m_source)
        m_drives = m_source;
    else
        m_err.SetError("MPEBJCJDNLU7ZC6", DiscCode::kFail, GetErrorText(DiscCode::kFail, nullptr),
            FormatStr("p=0x%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_drives.get()))));
    Log(FormatStr("CImDiscMaster:Init<<(p=0x%llX)\r\n",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_drives.get()))));
    return bool(m_drives);
}

void CImDiscMaster::Free()
{
    Log(FormatStr("CImDiscMaster:Free>>(p=0x%llX)\r\n",
        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(m_drives.get()))));
    m_drives.reset();
    Log("CImDiscMaster:Free<<\r\n");
}

bool CImDiscMaster::GetRecorder(const std::string& drive, std::string* uniqueId)
{
    if (!m_drives || drive.empty() || !uniqueId) {
        m_err.SetError("OU04QSIF7A2K3ST", DiscCode::kInvalidParameter,
            GetErrorText(DiscCode::kInvalidParameter, nullptr),
            FormatStr("drive=[%s], out=%d, master=%d", drive.c_str(), uniqueId ? 1 : 0, m_drives ? 1 : 0));
        return false;
    }
    // Cleared before the scan because an empty id afterwards is the sign that no drive matched.
    uniqueId->clear();
    std::vector<std::string> ids;
    if (const uint32_t rc = m_drives->Scan(&ids)) {
        m_err.SetError("RTZINAIZCQYF435", rc, GetErrorText(rc, nullptr) + m_drives->LastMessage());
        return false;
    }
    if (ids.empty()) {
        m_err.SetError("JUVK7NGWQOE7B1O", 15, LoadStr(60525));
        return false;
    }
    for (const std::string& id : ids) {
        // A fresh recorder for each id closes the drive again at the end of the pass, before the
        // next one is opened.
        CImDiscRecorder rec(&m_err, m_drives);
        if (rec.Init(id)) {
            if (rec.MatchesDrive(drive)) {
                *uniqueId = id;
                break;
            }
        } else if (AccessDenied(m_err.GetCode())) {
            // Other failures just move on to the next drive. A refusal ends the search, because
            // going on could finish with the "not a recordable drive" text and hide the real
            // cause.
            m_err.SetCode(DiscCode::kAccessDenied);
            m_err.AddPoint("U1ZNM1JMNSXRQ69");
            return false;
        }
    }
    if (uniqueId->empty()) {
        m_err.SetError("GH3K0JQ1ITRPJP2", 15, LoadStr(60519, drive.c_str()));
        return false;
    }
    // Success is told by the return value alone: a drive passed over earlier may have left its
    // error in m_err.
    return true;
}

bool CImDiscMaster::ListDrives(std::vector<std::string>* drives, std::string* report)
{
    if (!m_drives || (!drives && !report)) {
        m_err.SetError("9V5RKWGW4ZTW1EX", DiscCode::kInvalidParameter,
            GetErrorText(DiscCode::kInvalidParameter, nullptr),
            FormatStr("drives=%d, report=%d, master=%d", drives ? 1 : 0, report ? 1 : 0, m_drives ? 1 : 0));
        return false;
    }
    std::string text = "\r\nIMAPI2 list of drives>>\r\n";
    std::vector<std::string> found;
    std::vector<std::string> ids;
    bool ok = true;
    if (const uint32_t rc = m_drives->Scan(&ids)) {
        const std::string t = GetErrorText(rc, nullptr);
        text += FormatStr("IMAPI2: get_Count ERR(%X, %s)\r\n", rc, t.c_str());
        m_err.SetError("H22KXO9HARK2SUD", rc, t + m_drives->LastMessage());
        ok = false;
    } else {
        text += FormatStr("IMAPI2: count drives %d\r\n", int(ids.size()));
    }
    // A failed Scan clears ok, so the loop is skipped but the report is still closed, logged and
    // handed out.
    for (size_t i = 0; ok && i < ids.size(); ++i) {
        Log(FormatStr("IMAPI2: analyze drive[%d]\r\n", int(i)));
        CImDiscRecorder rec(&m_err, m_drives);
        const char* marker = "";
        if (!rec.Init(ids[i])) {
            const uint32_t code = m_err.GetCode();
            text += FormatStr("IMAPI2: drive[%d] Initialize ERR(0x%X)\r\n", int(i), code);
            if (AccessDenied(code)) {
                m_err.SetCode(DiscCode::kAccessDenied);
                m_err.AddPoint("L8FH4NYK1QJ5PFT");
                ok = false;
                break;
            }
            // A locked drive stays in the list, marked in the report. A drive that failed in
            // another way leaves just its error line there and does not reach the drives result.
            if (code != DiscCode::kLocked)
                continue;
            marker = "LOCKED";
        }
        // A drive that could not be opened still has its address as its path.
        const std::string first = rec.GetVolume(false).empty() ? ids[i] : rec.GetVolume(false);
        const std::string all = rec.GetVolumes().empty() ? ids[i] : rec.GetVolumes();
        text += FormatStr(
            "IMAPI2: drive = [%d], path = [%s], devId = [%s] %s\r\n", int(i), all.c_str(), ids[i].c_str(), marker);
        if (!first.empty() && !ids[i].empty())
            found.push_back(first);
    }
    text += "IMAPI2 list of drives<<\r\n";
    Log(text);
    if (report)
        *report = text;
    // The report is handed out even on failure, while the caller's drive list is replaced only
    // when the whole scan succeeded.
    if (ok && drives)
        *drives = std::move(found);
    return ok;
}
