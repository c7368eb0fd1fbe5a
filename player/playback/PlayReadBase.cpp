#include "PlayReadBase.h"

#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "SealArea.h"
#include "WorkFile.h"
#include "WorkPlay.h"
#include "WorkWnd.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t kErrNetRetry = 33;
constexpr int kMaxBackoffMs = 100;

} // namespace

CPlayReadBase::CPlayReadBase(CWorkFile& wf, Sink sink)
    : m_wf(wf),
      m_sink(std::move(sink)),
      m_walk(wf.nVerMajor * 100 + wf.nVerMinor, wf.HasVideoStreams(), wf.FrameSizeAt(0))
{
    m_block = std::max<uint32_t>(wf.BlockSize(), 1);
    m_chnls.resize(32);
    CryptData_Init(&m_crypt);
    // The content key is known only once a password was accepted; without it sealed audio
    // is skipped, never played enciphered.
    m_unlocked = wf.bPassword && !wf.key.GetKey().empty();
    if (m_unlocked)
        CryptData_SetKey(&m_crypt, std::string_view(wf.key.GetKey()));
}

bool CPlayReadBase::Stopping() const
{
    const CWorkPlayState& ps = *m_wf.play;
    return ps.bStopRequested || ps.bPlayThreadStop || ps.bHold;
}

void CPlayReadBase::SetChnlsAt(uint64_t xpos)
{
    m_mask = m_wf.IsVariableChnls() ? HvkFrameChnlMask(m_wf.nChnlMask, uint32_t(m_wf.ptc.GetChnlMaskAt(xpos)))
                                    : m_wf.nChnlMask;
    m_walk.SetFrameSize(m_wf.FrameSizeAt(xpos));
}

bool CPlayReadBase::IsSealedKind(int32_t state)
{
    // Areas built from seal marks, and areas met sealed; an area met unsealed plays.
    return state == SAS_MARKS || state == SAS_SEALED || state == SAS_OPEN_SEALED;
}

int CPlayReadBase::CutAt(uint64_t xpos, int32_t* state)
{
    if (!m_sealsHeld)
        return m_wf.book.GetCutAtPos(xpos, state);
    for (const BookArea& a : m_seals)
        if (a.HasData(xpos)) {
            *state = a.State;
            return 1;
        }
    *state = m_seals.empty() ? 0 : 1;
    return 0;
}

void CPlayReadBase::HoldSeals()
{
    m_seals = m_wf.book.GetSealMapCopy();
    m_sealsHeld = true;
}

bool CPlayReadBase::Sealed(uint64_t xpos)
{
    int32_t state = 0;
    return CutAt(xpos, &state) && IsSealedKind(state);
}

void CPlayReadBase::DecipherIfSealed(uint8_t* p, uint32_t len, uint64_t xpos)
{
    // One call per frame: the key stream restarts with each, as the recorder sealed them.
    if (m_unlocked && Sealed(xpos))
        CryptData_CryptInPlace(&m_crypt, p, int32_t(len));
}

bool CPlayReadBase::CheckLength(uint64_t at, uint64_t len, uint64_t dataEnd, const char* site) const
{
    if (len <= kMaxRecord && at + len <= dataEnd)
        return true;
    g_MessErr.SetError(site, 13);
    return false;
}

void CPlayReadBase::RequestSkip(int dir, uint64_t xpos, uint64_t apos)
{
    CWorkPlayState& ps = *m_wf.play;
    m_skipMet = true;
    m_skipXPos = xpos;
    std::lock_guard lock(ps.csSkip);
    if (ps.bSkipPending || ps.bSkipPosted)
        return;
    ps.nSkipKind = dir;
    ps.nSkipXPos = int64_t(xpos);
    ps.bSkipHandled = false;
    ps.dSkipSec = m_wf.PosToSec(apos);
    // Everything read before the area plays first: the skip is posted when the play reaches
    // the area (the played-position check, or the play loop once all has played).
    ps.bSkipPending = true;
}

bool CPlayReadBase::Backoff(int attempt) const
{
    // Short at first (a passing hiccup), growing to a tenth of a second; a stop or hold
    // ends the wait within a few milliseconds.
    const int total = std::min(1 << std::min(attempt, 7), kMaxBackoffMs);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(total);
    while (!Stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(total, 5)));
    return !Stopping();
}

uint64_t CPlayReadBase::DataStart() const
{
    std::lock_guard lock(m_wf.csPos);
    return m_wf.nDataOffset;
}

int CPlayReadBase::ReadLocked(uint64_t xpos, uint32_t n, const ReadUse& use)
{
    m_buf.resize(n);
    for (int attempt = 0;; ++attempt) {
        {
            std::lock_guard lock(m_wf.csFile);
            COneErrInfo err;
            const uint32_t got = m_wf.ReadFileAt(DataStart() + xpos, n, m_buf.data(), &err);
            if (!(m_wf.pIFile && err.IsError() && err.GetCode() == kErrNetRetry))
                return use(got, err);
        }
        // The network file lost its connection for a moment: others may use the file while
        // this reader waits.
        if (auto* eng = dynamic_cast<CWorkPlay*>(m_wf.play->pEngine.get()))
            eng->CheckIFileState();
        if (!Backoff(attempt))
            return 0;
    }
}

bool CPlayReadBase::HandChannels(uint32_t mask, double time)
{
    for (uint32_t m = mask; m; m &= m - 1) {
        const uint32_t bitNo = uint32_t(std::countr_zero(m));
        auto& data = m_chnls[bitNo];
        if (!data.empty() && !m_sink(1u << bitNo, data.data(), uint32_t(data.size()), time))
            return false;
    }
    return true;
}
