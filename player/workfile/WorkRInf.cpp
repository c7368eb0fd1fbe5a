/*
 * Keeps the list of recording sessions in memory and turns it into the stored record form,
 * positions, check values or report text. LoadRInf replaces the whole list from a CHvkRInf and
 * SaveRInf writes it back, while AddSession appends a session whose end, stop time and check value
 * are filled in afterwards through the SetLast methods. The public methods of CWorkRInf take m_cs,
 * which is not recursive, so none of them may call another while holding it. Lookups outside the
 * list answer 0 rather than failing.
 */
#include "WorkRInf.h"

#include "HvkRInf.h"
#include "MessError.h"
#include "STLHelper.h"
#include "TimeText.h"

#include <cinttypes>

const char* RInfAudioTypeText(int32_t type)
{
    static const char* const k[] = {"ASIO", "WAVE", "IPCAM", "PICO", "RAGENT", "KS"};
    // The bound is the number of names in the table, so a new name needs a new bound. Negative and
    // larger values fall through to the question marks.
    return type >= 0 && type < 6 ? k[type] : "????";
}

const char* RInfVideoTypeText(int32_t type)
{
    static const char* const k[] = {"ViCAM", "IPCAM", "RAGENT"};
    return type >= 0 && type < 3 ? k[type] : "????";
}

namespace {

const char* MirrModeText(int32_t m)
{
    // Mode 0 never gets here from GetText, which prints it as a reset instead.
    return m == 1 ? "real" : m == 2 ? "after" : "????";
}
const char* MirrDstText(int32_t d)
{
    return d == 1 ? "local" : d == 2 ? "cd" : d == 3 ? "net" : "????";
}
std::string TimeText(uint64_t ft)
{
    // A zero time means none was set and gives an empty text instead of a formatted date.
    return ft ? FileTimeToText(ft, FTT_DATE | FTT_TIME | FTT_NOLOCAL) : std::string();
}

std::unique_ptr<WorkRInfChan> ToChan(const HvkRInfChan& c)
{
    auto p = std::make_unique<WorkRInfChan>();
    p->nNumb = c.nNumb, p->nType = c.nType, p->strName = c.strName;
    p->nLine = c.nLine, p->nSynch = c.nSynch, p->strExt = c.strExt;
    return p;
}

HvkRInfChan FromChan(const WorkRInfChan& c)
{
    HvkRInfChan r;
    r.nNumb = c.nNumb, r.nType = c.nType, r.strName = c.strName;
    r.nLine = c.nLine, r.nSynch = c.nSynch, r.strExt = c.strExt;
    return r;
}

} // namespace

std::string WorkRInfSess::GetText(int number) const
{
    // Takes no lock, so the owner of the session must hold it, as GetInfoText does. PRId64 expects
    // a signed 64-bit argument, hence the casts of the unsigned positions.
    std::string s
        = FormatStr("%d start: %s (pos: %" PRId64 " bytes)\r\n", number, TimeText(ftStart).c_str(), int64_t(nPosBgn));
    for (const auto& c : audio)
        if (c)
            s += FormatStr("A:%d %s [%s] (line:%d synch:%d)\r\n", c->nNumb, RInfAudioTypeText(c->nType),
                c->strName.c_str(), c->nLine, c->nSynch);
    for (const auto& c : video)
        if (c)
            s += FormatStr("V:%d %s [%s] (line:%d synch:%d) %s\r\n", c->nNumb, RInfVideoTypeText(c->nType),
                c->strName.c_str(), c->nLine, c->nSynch, c->strExt.c_str());
    // After LoadRInf this part always exists, so a loaded session with mode 0 prints the reset
    // line. A session added without a mirror part prints nothing here.
    if (pMirr) {
        if (pMirr->nMode == 0)
            s += "MIRR reset\r\n";
        else
            s += FormatStr("MIRR %s %s [%s][%s]\r\n", MirrModeText(pMirr->nMode), MirrDstText(pMirr->nDstType),
                pMirr->strFile.c_str(), pMirr->strSubFold.c_str());
    }
    if (pSplit)
        s += FormatStr("SPLIT %d [%s]\r\n", pSplit->nNumb, pSplit->strFold.c_str());
    s += FormatStr("%d stop: %s (pos: %" PRId64 " bytes)\r\n", number, TimeText(ftStop).c_str(), int64_t(nPosEnd));
    return s;
}

CWorkRInf::CWorkRInf(CMessError* err)
{
    // An own error object is made only when the caller gives none. A passed one is merely pointed
    // to and has to outlive this object.
    if (!err)
        m_pOwnErr = std::make_unique<CMessError>();
    m_pErr = err ? err : m_pOwnErr.get();
}

// Defined here because the header only forward-declares CMessError, and unique_ptr needs the
// complete type to delete it.
CWorkRInf::~CWorkRInf() = default;

// Copies the record into a new list first and takes the lock only to swap it in, so other threads
// see either the old sessions or the new ones, never a half-filled list.
void CWorkRInf::LoadRInf(const CHvkRInf& rec)
{
    structHvkRInf r;
    rec.Get(&r);
    std::vector<std::unique_ptr<WorkRInfSess>> sessions;
    sessions.reserve(r.sessions.size());
    for (const auto& rs : r.sessions) {
        auto s = std::make_unique<WorkRInfSess>();
        s->ftStart = rs.ftStart, s->ftStop = rs.ftStop;
        s->nPosBgn = uint64_t(rs.nPosBgn), s->nPosEnd = uint64_t(rs.nPosEnd);
        s->nCtrlSum = rs.nCtrlSum;
        for (const auto& c : rs.audio)
            s->audio.push_back(ToChan(c));
        for (const auto& c : rs.video)
            s->video.push_back(ToChan(c));
        // Both parts are created for each loaded session even if the record holds nothing in them,
        // so "absent" does not survive a save and reload.
        s->pMirr = std::make_unique<WorkRInfMirr>(
            WorkRInfMirr {rs.mirr.nMode, rs.mirr.nDstType, rs.mirr.strFile, rs.mirr.strSubFold});
        s->pSplit = std::make_unique<WorkRInfSplit>(WorkRInfSplit {rs.split.nNumb, rs.split.strFold});
        sessions.push_back(std::move(s));
    }
    std::lock_guard lock(m_cs);
    m_strSubFold = r.strSubFold;
    m_sessions = std::move(sessions);
}

// The reverse of LoadRInf. Null sessions and channels are left out, and a missing mirror or split
// part keeps the values a new HvkRInfSess starts with. A null target is ignored.
void CWorkRInf::SaveRInf(CHvkRInf* rec) const
{
    if (!rec)
        return;
    structHvkRInf r;
    {
        // The inner block ends the lock before rec->Set, so the record is written from a private
        // copy without holding up other threads.
        std::lock_guard lock(m_cs);
        r.strSubFold = m_strSubFold;
        for (const auto& s : m_sessions) {
            if (!s)
                continue;
            HvkRInfSess rs;
            rs.ftStart = s->ftStart, rs.ftStop = s->ftStop;
            rs.nPosBgn = int64_t(s->nPosBgn), rs.nPosEnd = int64_t(s->nPosEnd);
            rs.nCtrlSum = s->nCtrlSum;
            for (const auto& c : s->audio)
                if (c)
                    rs.audio.push_back(FromChan(*c));
            for (const auto& c : s->video)
                if (c)
                    rs.video.push_back(FromChan(*c));
            if (s->pMirr) {
                rs.mirr.nMode = s->pMirr->nMode, rs.mirr.nDstType = s->pMirr->nDstType;
                rs.mirr.strFile = s->pMirr->strFile, rs.mirr.strSubFold = s->pMirr->strSubFold;
            }
            if (s->pSplit)
                rs.split.nNumb = s->pSplit->nNumb, rs.split.strFold = s->pSplit->strFold;
            r.sessions.push_back(std::move(rs));
        }
    }
    rec->Set(r);
}

// Takes ownership of the channel lists and parts. End position, stop time and check value stay 0
// until the SetLast methods fill them, and a null ftStart stores 0 as the start time.
void CWorkRInf::AddSession(std::vector<std::unique_ptr<WorkRInfChan>> audio,
    std::vector<std::unique_ptr<WorkRInfChan>> video, std::unique_ptr<WorkRInfMirr> mirr,
    std::unique_ptr<WorkRInfSplit> split, uint64_t posBgn, const uint64_t* ftStart)
{
    auto s = std::make_unique<WorkRInfSess>();
    s->audio = std::move(audio);
    s->video = std::move(video);
    s->pMirr = std::move(mirr);
    s->pSplit = std::move(split);
    s->nPosBgn = posBgn;
    s->ftStart = ftStart ? *ftStart : 0;
    std::lock_guard lock(m_cs);
    m_sessions.push_back(std::move(s));
}

// Returns the first session whose half-open range holds pos: with a range of 100 to 200, position
// 199 is found and 200 is not. A session whose end is still 0 matches nothing. On false, *index is
// left unchanged.
bool CWorkRInf::FindSession(uint64_t pos, uint32_t* index) const
{
    if (!index)
        return false;
    std::lock_guard lock(m_cs);
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        const auto& s = m_sessions[i];
        if (s && s->nPosBgn <= pos && s->nPosEnd > pos) {
            *index = uint32_t(i);
            return true;
        }
    }
    return false;
}

uint32_t CWorkRInf::GetCount() const
{
    std::lock_guard lock(m_cs);
    return uint32_t(m_sessions.size());
}

uint64_t CWorkRInf::GetBeginPos(uint32_t i) const
{
    std::lock_guard lock(m_cs);
    // The bound is checked under the same lock as the access, since LoadRInf may swap in a shorter
    // list between GetCount and this call. The 0 for a bad index looks the same as a real position
    // 0.
    return i < m_sessions.size() ? m_sessions[i]->nPosBgn : 0;
}
uint64_t CWorkRInf::GetEndPos(uint32_t i) const
{
    std::lock_guard lock(m_cs);
    return i < m_sessions.size() ? m_sessions[i]->nPosEnd : 0;
}
int32_t CWorkRInf::GetCtrlSum(uint32_t i) const
{
    std::lock_guard lock(m_cs);
    return i < m_sessions.size() ? m_sessions[i]->nCtrlSum : 0;
}
uint64_t CWorkRInf::GetLastBeginPos() const
{
    std::lock_guard lock(m_cs);
    return m_sessions.empty() ? 0 : m_sessions.back()->nPosBgn;
}
uint64_t CWorkRInf::GetLastEndPos() const
{
    std::lock_guard lock(m_cs);
    return m_sessions.empty() ? 0 : m_sessions.back()->nPosEnd;
}
int32_t CWorkRInf::GetLastCtrlSum() const
{
    std::lock_guard lock(m_cs);
    return m_sessions.empty() ? 0 : m_sessions.back()->nCtrlSum;
}
void CWorkRInf::SetCtrlSum(uint32_t i, int32_t v)
{
    std::lock_guard lock(m_cs);
    // An index past the end is ignored without a report.
    if (i < m_sessions.size())
        m_sessions[i]->nCtrlSum = v;
}
void CWorkRInf::SetLastCtrlSum(int32_t v)
{
    std::lock_guard lock(m_cs);
    if (!m_sessions.empty())
        m_sessions.back()->nCtrlSum = v;
}
void CWorkRInf::SetLastEndPos(uint64_t v)
{
    std::lock_guard lock(m_cs);
    if (!m_sessions.empty())
        m_sessions.back()->nPosEnd = v;
}
void CWorkRInf::SetLastStopTime(const uint64_t* ft)
{
    std::lock_guard lock(m_cs);
    // Writes to whichever session is last at this moment, so it belongs after the AddSession it
    // completes. A null time clears the stop time to 0.
    if (!m_sessions.empty())
        m_sessions.back()->ftStop = ft ? *ft : 0;
}

std::string& CWorkRInf::GetMirrSubFolder(std::string& out) const
{
    std::lock_guard lock(m_cs);
    // The record-wide sub-folder counts only while there are no sessions. Once there are some, the
    // newest one with a mirror part decides, even if its text is empty, and if none has such a
    // part the result is empty.
    if (m_sessions.empty())
        return out = m_strSubFold;
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it)
        if ((*it)->pMirr)
            return out = (*it)->pMirr->strSubFold;
    out.clear();
    return out;
}

std::string& CWorkRInf::GetInfoText(std::string& out) const
{
    std::lock_guard lock(m_cs);
    out = FormatStr("MIRRSUB [%s]\r\n", m_strSubFold.c_str());
    int n = 0;
    for (const auto& s : m_sessions) {
        // Counted before the null test, so a printed number is always the list index plus one,
        // even after a skipped slot.
        ++n;
        if (!s)
            continue;
        out += "--------------\r\n";
        out += s->GetText(n);
    }
    return out;
}
