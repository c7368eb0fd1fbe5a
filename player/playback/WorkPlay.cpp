/*
 * Prepares the buffers of a play and passes results between its threads. Decode workers store
 * converted blocks in one queue per decoded channel, each backed by a temporary file. Played
 * blocks reach the window as one message at a time, with later ones added to it, so a slow window
 * gets no backlog. The window's handler brings messages and timers back to the engine and drops
 * position messages of an earlier play by their number. The threads share the play state, which
 * has separate locks for the played totals, the queues and the stop state.
 */
#include "WorkPlay.h"
#include "PlayDebugLog.h"
#include "VidDecDelay.h"

#include "WorkCad.h"

#include "AppInfo.h"
#include "BaseEqPlay.h"
#include "LowCutPlay.h"
#include "TonePlay.h"
#include "PlayStageDelay.h"
#include "SpeechPlay.h"
#include "TempoConv.h"
#include "FileException.h"
#include "IntermReusFile.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkChnl.h"
#include "WorkCodecs.h"
#include "WorkFile.h"
#include "WorkWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace {

class CWorkPlayback : public IWorkPlayback {
public:
    std::unique_ptr<IWorkChnl> CreateDecodeWorker() override { return std::make_unique<CWorkChnl>(); }
    std::unique_ptr<IWorkPlayEngine> CreateEngine(CWorkFile& wf) override { return std::make_unique<CWorkPlay>(wf); }
};

} // namespace

void InstallWorkPlayback()
{
    static CWorkPlayback playback;
    SetWorkPlayback(&playback);
    // From here on an open refuses a recording whose format no codec decodes.
    InstallWorkCodecs();
}

CWorkPlay::CWorkPlay(CWorkFile& wf) : m_wf(wf), m_ps(*wf.play)
{
    skipPlayArea = [this](int dir) { SkipPlayArea(dir); };
    activityJump = [this](int chnl, double from, double* found) { return CWorkCad::CadJump(m_wf, chnl, from, found); };
    if (CWorkWnd* w = m_wf.GetWnd())
        w->SetHandler(CWorkWnd::PlayHandler(
            [this](uint32_t msg, intptr_t wp, intptr_t lp, uint32_t no) { OnWndMessage(msg, wp, lp, no); }));
}

CWorkPlay::~CWorkPlay()
{
    m_ps.bPlayThreadStop = true;
    StopPlayThreads();
    ClearStages();
    // The handler captured this engine, so it is taken out before the engine's memory goes.
    if (CWorkWnd* w = m_wf.GetWnd())
        w->SetHandler(CWorkWnd::PlayHandler {});
    CloseWaveOut();
    FreeDecodedQueues();
}

CWorkPlay* CWorkPlay::Of(CWorkFile& wf)
{
    if (!wf.play->pEngine) {
        if (IWorkPlayback* pb = GetWorkPlayback())
            wf.play->pEngine = pb->CreateEngine(wf);
    }
    // Null when no playback is installed or the file holds an engine of another type.
    return dynamic_cast<CWorkPlay*>(wf.play->pEngine.get());
}

void CWorkPlay::Log(const char* format, ...) const
{
    va_list ap;
    va_start(ap, format);
    const std::string text = FormatStrV(format, ap);
    va_end(ap);
    PlayDebugLog(text);
}

void CWorkPlay::StopOnClose()
{
    if (m_nBusy)
        m_wf.GetLongOp().bCancel = true;
    m_ps.bStopRequested = true;
    m_ps.bPlayThreadStop = true;
    // The play thread writes to the device and feeds the workers: it ends first.
    StopPlayThreads();
    // The workers deliver into the decoded queues, so they close before the queues are freed.
    // bPlaying falls last, once everything above has ended.
    m_wf.CloseDecodeWorkers();
    CloseWaveOut();
    FreeDecodedQueues();
    {
        std::lock_guard lock(m_ps.csStopState);
        m_ps.bPlaying = false;
    }
}

void CWorkPlay::SetPlayFormat(const WAVEFORMATEX& playFmt, const WAVEFORMATEX& convOutFmt)
{
    m_playFmt = WFmtDup(&playFmt);
    m_convOut = WFmtDup(&convOutFmt);
    const uint32_t align = std::max<uint32_t>(playFmt.nBlockAlign, 1);
    // 30 ms of sound, rounded up to whole sample frames: 44100 bytes/s with an align of 4 gives
    // about 1323, so 1324 bytes. The align is held to at least 1 to keep the division valid.
    m_ps.nBlockBytes = (uint32_t(std::ceil(playFmt.nAvgBytesPerSec * 0.03)) + align - 1) / align * align;
    if (m_ps.nMaxOutBlock == 0)
        m_ps.nMaxOutBlock = m_ps.nBlockBytes * 2;
}

void CWorkPlay::SetStages(
    CSpeechPlay* speech, CBaseEqPlay* lowCut, CBaseEqPlay* tone, CTempoConv* speedLeft, CTempoConv* speedRight)
{
    pSpeech = speech;
    m_speedLeft = speedLeft;
    m_speedRight = speedRight;
    std::vector<std::unique_ptr<CPlayStageDelay>> stages;
    auto make = [&](auto* stage, auto delay) -> IWorkProcStage* {
        if (!stage)
            return nullptr;
        // The member function is bound here, so stages of unrelated classes answer through one
        // delay interface. The wrapper keeps a plain pointer: the stage must stay alive until the
        // stages are set anew or cleared.
        stages.push_back(std::make_unique<CPlayStageDelay>([stage, delay] { return (stage->*delay)(); }));
        return stages.back().get();
    };
    m_wf.pSpeechStage = make(speech, &CSpeechPlay::Speech_GetDelaySec);
    m_wf.filterStages = {make(lowCut, &CBaseEqPlay::GetDelaySec), make(tone, &CBaseEqPlay::GetDelaySec)};
    m_wf.speedStages = {make(speedLeft, &CTempoConv::GetDelaySec), make(speedRight, &CTempoConv::GetDelaySec)};
    // The work file already points to the new wrappers; the old ones, now in the local vector, die
    // at the return with nothing in the file pointing to them.
    m_stages.swap(stages);
}

uint32_t CWorkPlay::NewPlayNo()
{
    {
        std::lock_guard lock(m_ps.csPlayedPos);
        // A message of the old play is ignored and never reaches TakePlayedPos, so the flags must
        // be cleared here. With bPlayedPosPosted left set, the new play would only add up bytes
        // and never post.
        m_ps.bPlayedPosPosted = m_ps.bPlayedBatchOpen = m_ps.bPlayedPosWaiting = false;
        m_ps.nPlayedSrc = m_ps.nPlayedOut = 0;
    }
    return ++m_ps.nPlayNo;
}

void CWorkPlay::PostPlayedPos(uint32_t srcBytes, uint32_t outBytes)
{
    {
        std::lock_guard lock(m_ps.csPlayedPos);
        // While a message is under way or the batch is open, bytes are only summed. In a batch of
        // three blocks the first is posted and the other two wait in the totals, even if the
        // window takes the message in between.
        if (m_ps.bPlayedPosPosted || m_ps.bPlayedBatchOpen) {
            m_ps.nPlayedSrc += srcBytes, m_ps.nPlayedOut += outBytes;
            m_ps.bPlayedPosWaiting = true;
            return;
        }
        m_ps.bPlayedPosPosted = m_ps.bPlayedBatchOpen = true;
    }
    PostWorkMsg(m_wf.GetWnd(), WMUSER_PlayedPos, srcBytes, outBytes, m_ps.nPlayNo);
}

// Posts the waiting rest of a batch when the window took the first message before the batch ended.
// The message carries 0 and 0 because TakePlayedPos adds the totals; if the first message is still
// queued, its handling picks them up instead.
void CWorkPlay::EndPlayedBatch()
{
    {
        std::lock_guard lock(m_ps.csPlayedPos);
        m_ps.bPlayedBatchOpen = false;
        // Taken already, or nothing came after the message: nothing waits.
        if (m_ps.bPlayedPosPosted || !m_ps.bPlayedPosWaiting)
            return;
        m_ps.bPlayedPosPosted = true;
    }
    PostWorkMsg(m_wf.GetWnd(), WMUSER_PlayedPos, 0, 0, m_ps.nPlayNo);
}

// Adds the waiting totals to the bytes the message brought and empties them under the same lock,
// so no block is counted twice or lost. Clearing bPlayedPosPosted allows the next message, unless
// a batch is still open.
void CWorkPlay::TakePlayedPos(uint32_t& srcBytes, uint32_t& outBytes)
{
    std::lock_guard lock(m_ps.csPlayedPos);
    srcBytes = uint32_t(std::min<uint64_t>(srcBytes + m_ps.nPlayedSrc, UINT32_MAX));
    outBytes = uint32_t(std::min<uint64_t>(outBytes + m_ps.nPlayedOut, UINT32_MAX));
    m_ps.nPlayedSrc = m_ps.nPlayedOut = 0;
    m_ps.bPlayedPosPosted = m_ps.bPlayedPosWaiting = false;
}

void CWorkPlay::OnWndMessage(uint32_t msg, intptr_t w, intptr_t l, uint32_t playNo)
{
    switch (msg) {
    case WMUSER_PlayedPos:
        if (playNo == m_ps.nPlayNo) {
            uint32_t src = uint32_t(w), out = uint32_t(l);
            TakePlayedPos(src, out);
            OnPlayedPos(src, out);
        }
        break;
    case WMUSER_SkipArea:
        // No lock held around the skip: it reads the file under the file-access lock, and the
        // window's lock is taken under that one when an engine is made.
        if (playNo == m_ps.nPlayNo && skipPlayArea)
            skipPlayArea(int(w));
        break;
    case 0: // a timer
        if (w == 1) {
            if (m_ps.bPaused)
                PlayPause(1);
            // Timer 1 fires once for its purpose and is removed even when the play is no longer
            // paused; timer 4 keeps running here.
            m_wf.GetWnd()->KillTimer(1);
        } else if (w == 4) {
            PlayCheckPlayed();
        }
        break;
    default: break;
    }
}

void CWorkPlay::CheckIFileState()
{
    if (!m_wf.pIFile)
        return;
    const int st = m_wf.pIFile->GetState();
    // The exchange stores the new state and yields the old one in a single step, so a change is
    // reported once.
    if (m_ps.nLastIFileState.exchange(st) != st)
        m_wf.PostToView(WMUSER_UpdateStatus);
}

// Sizes the decoded-picture buffer of one stream and starts its slot. Returns 0 without starting
// when the index is out of range or the slot, its video, the picture header or the frame size is
// missing.
int CWorkPlay::InitVPlayBuf(int index)
{
    if (index < 0 || index >= m_wf.GetVideoCnt() || index >= 32)
        return 0;
    CVPlayProc* slot = m_wf.videoPlay[size_t(index)].get();
    const CVideoFilePrm* prm = m_wf.GetVideoPrm(index);
    const CBitmapInfo::Header* h = prm ? prm->GetBmiHeader() : nullptr;
    if (!slot || !slot->pVideo || !h)
        return 0;
    const int32_t width = h->biWidth, height = h->biHeight;
    const int bits = h->biBitCount;
    // Bitmap rows are padded to 4 bytes: 101 pixels of 24 bits take 304 bytes, not 303. The height
    // may be negative for top-down pictures, hence abs.
    const uint64_t frame = uint64_t((int64_t(bits) * width + 31) / 32) * 4 * uint64_t(std::abs(int64_t(height)));
    if (frame == 0)
        return 0;
    CMainOpt& o = m_wf.Opts();
    double bufTime = o.GetOptInt("PlayVBufAftDecMax") / 1000.0;
    // The lower bound of 1 ms also keeps the division by bufTime below valid.
    bufTime = std::max(0.001, std::min(bufTime, m_wf.GetPlayLimit(nullptr, nullptr, nullptr)));
    const bool back = m_ps.bBackwards;
    int rate = std::max(prm->m_nFrameRate, 1);
    double total = 0;
    if (!back) {
        total = double(frame) * bufTime * rate;
    } else {
        int keyInterv = o.GetOptInt("MiddleKeyInterv");
        const auto* vr = m_wf.videoRate[size_t(index)].get();
        if (vr && vr->nKeyInterv > 0 && !(prm->m_nFlag & 1)) {
            keyInterv = vr->nKeyInterv;
            rate = std::max(vr->nRateEst > 0 ? vr->nRateEst : vr->nRate, 1);
        }
        // Backward play must decode forward from a key frame, so a whole key interval has to fit
        // besides the buffered time: 25 fps, 0.5 s and an interval of 50 make room for 62.5
        // frames.
        total = (rate * bufTime + keyInterv) * double(frame);
    }
    const int areas = AreaCountForSize(uint64_t(total));
    // Rounded up to whole frames, with at least two frames in an area.
    uint64_t areaSize = (uint64_t(total / areas) + frame - 1) / frame * frame;
    areaSize = std::max<uint64_t>(areaSize, 2 * frame);
    // The share of the areas that covers the minimum time: 12 areas for 2 s and a minimum of 1000
    // ms keep 6 in memory, never fewer than 2.
    const int inMem = std::max(2, int(areas / bufTime * (o.GetOptInt("PlayVBufAftDecMin") / 1000.0)));
    VPlayBufPrm p;
    p.nAreaSize = uint32_t(std::min<uint64_t>(areaSize, UINT32_MAX));
    p.nAreas = areas, p.nAreasInMem = inMem;
    p.nCheckFps = o.GetOptInt("PlayVBufDecCheckFps");
    p.nDelta = o.GetOptInt("PlayVBufAftDecDelta");
    p.nFramesAhead = int(areaSize * uint64_t(inMem - 1) / frame);
    // The time the frames ahead last, less the delta: 50 frames at 25 fps give 2000 ms minus
    // nDelta, but at least 100 ms.
    p.nDecDelayMs = std::max(100, p.nFramesAhead * 1000 / rate - p.nDelta);
    p.bBackwards = back;
    if (auto f = WFmtFromBytes(m_wf.pWaveFmt.data(), m_wf.pWaveFmt.size()))
        p.dBlockSec = WFmtBlockSec(f.get());
    p.pEndCallback = [](void* wf) { static_cast<CWorkFile*>(wf)->PlayStopPost(); };
    p.pEndCtx = &m_wf;
    Log("VPLAP[%d]: ReusFile[?] bef play (size=%u*%d (inMem=%d) (%0.3fs*%di*%dfps) dec_delay_ms=%d\r\n", index,
        p.nAreaSize, areas, inMem, bufTime, back ? o.GetOptInt("MiddleKeyInterv") : 0, rate, p.nDecDelayMs);
    return slot->InitPlay(p);
}

void CWorkPlay::StartVideoSlots()
{
    const double cur = m_ps.dCurSec;
    CVPlayProc::SetSyncPos(cur, cur, 0);
    CVidDecDelay::SetPlayTime(cur);
    bool any = false;
    for (int i = 0; i < std::min(m_wf.GetVideoCnt(), 32); ++i) {
        m_wf.CreateVideoSlot(i);
        // A stream that cannot start does not hold back the others; video counts as playing if one
        // of them started.
        if (InitVPlayBuf(i) != 0)
            any = true;
    }
    m_ps.bVideoPlay = any;
}

// ---- decoded-block queues ---------------------------------------------------------------

bool CWorkPlay::InitDecodedQueues()
{
    FreeDecodedQueues();
    std::vector<std::unique_ptr<DescDecodedQueue>> q;
    const std::string folder = GetTempFolder(m_wf.Opts());
    for (int i = 0; i < m_wf.nDecCnt; ++i) {
        auto d = std::make_unique<DescDecodedQueue>();
        d->file = std::make_unique<CIntermReusFile>();
        const uint32_t code = d->file->CreateUniqueFile(folder, CAppInfo().GetShortName(), ".tmp", 5, false);
        if (code != 0) {
            g_MessErr.SetError("7BQ0TJ3XWYS2KQ4", code, {}, folder);
            // The queues made so far are still local, so their files go with them and the play
            // state keeps no queues.
            return false;
        }
        q.push_back(std::move(d));
    }
    std::lock_guard lock(m_ps.csDecodeBufs);
    m_ps.decoded = std::move(q);
    return true;
}

void CWorkPlay::FreeDecodedQueues()
{
    // Declared outside the lock's scope: the queues are only swapped out under the lock, and their
    // files are closed after it is released.
    std::vector<std::unique_ptr<DescDecodedQueue>> q;
    {
        std::lock_guard lock(m_ps.csDecodeBufs);
        q.swap(m_ps.decoded);
    }
}

int CWorkPlay::PutDecodedBlock(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time)
{
    const int slot = m_wf.GetChnlIndex(chnlBit);
    // A block that comes while no loop runs or during a hold is dropped as a success, since 0
    // would mark the worker's delivery as failed.
    if (!m_ps.bLoopActive || m_ps.bHold)
        return 1;
    if (m_ps.bFirstBufLog.exchange(false))
        Log("WFILE: FIRST buf chnl->play\r\n");
    // Held until the block is stored, so FreeDecodedQueues cannot take the queue away meanwhile.
    // The queue's own lock is taken second; other code needing both must keep this order.
    std::lock_guard lock(m_ps.csDecodeBufs);
    if (slot < 0 || size_t(slot) >= m_ps.decoded.size())
        return 1;
    DescDecodedQueue& q = *m_ps.decoded[size_t(slot)];
    std::lock_guard qlock(q.cs);
    try {
        const uint64_t id = q.file->WriteBlk(data, len);
        if (id == CIntermReusFile::kNoRoom) {
            g_MessErr.SetError("LSRP4A7I0A3MIUJ", 14, {}, FormatStr("len=%u, chnl=0x%X", len, chnlBit));
            return 0;
        }
        // Queued after the write succeeded, so a failed write leaves no entry without data.
        q.blocks.push_back({id, len, time, chnlBit});
        q.nBytes += len;
    } catch (CFileException* e) {
        g_MessErr.SetFileError("JYTLNNKLR58W9HH", e);
        // The exception arrives as a pointer, so it is deleted here, after the error text has been
        // taken from it.
        delete e;
        return 0;
    }
    return 1;
}
