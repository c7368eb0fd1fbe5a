#include "PlayLoop.h"
#include "PlayDebugLog.h"

#include "FileException.h"
#include "IntermReusFile.h"
#include "LowCutPlay.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "SineTone.h"
#include "SpeechPlay.h"
#include "STLHelper.h"
#include "TempoConv.h"
#include "TonePlay.h"
#include "WorkChnl.h"
#include "WorkFile.h"
#include "WorkMsg.h"
#include "WorkPlay.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

namespace {

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Log(const std::string& text)
{
    PlayDebugLog(text);
}

// The recording-event marks: starts and pauses of the recording.
constexpr uint32_t kRecEventKinds = 0x181E;
constexpr int kMaxDrainPasses = 200;
// Reads of one read pass at most, where reading ahead is allowed.
constexpr int kReadsPerPass = 22;

} // namespace

void CWorkPlay::PlayLoop()
{
    CPlayLoop loop(*this, m_wf);
    if (!loop.Run())
        m_wf.PlayStopPost();
}

CPlayLoop::CPlayLoop(CWorkPlay& engine, CWorkFile& wf) : m_eng(engine), m_wf(wf), m_ps(*wf.play) { }

CPlayLoop::~CPlayLoop()
{
    HideOnlineWait();
    m_levelQueue.clear();
    m_ps.bLoopActive = false;
}

CWorkChnl* CPlayLoop::Worker(size_t slot) const
{
    return slot < m_workers.size() ? m_workers[slot] : nullptr;
}

void CPlayLoop::FindWorkers()
{
    // The workers live as long as the work file's play state: looked up once per play.
    m_workers.clear();
    for (const auto& w : m_ps.chnls)
        m_workers.push_back(dynamic_cast<CWorkChnl*>(w.get()));
}

void CPlayLoop::ReadStageOptions()
{
    m_stageOptsGen = m_ps.nStageOptsGen.load();
    CMainOpt& o = m_wf.Opts();
    m_stageParams.lowCutUse = o.GetOptInt("LowCutUse"), m_stageParams.lowCutFreq = o.GetOptInt("LowCutFreq");
    m_stageParams.lowCutSlope = o.GetOptInt("LowCutSlope");
    m_stageParams.toneUse = o.GetOptInt("ToneUse"), m_stageParams.toneLevel = o.GetOptInt("ToneLevel");
    m_mixMethod = o.GetOptInt("PlayMethMix");
}

void CPlayLoop::Failed(const char* site)
{
    if (site)
        g_MessErr.AddPoint(site);
    throw Fail {};
}

bool CPlayLoop::Run()
{
    try {
        SetUp();
        while (Pass()) { }
    } catch (const Fail&) {
        return false;
    }
    return true;
}

void CPlayLoop::SetUp()
{
    const WAVEFORMATEX* play = m_eng.GetPlayFormat();
    const WAVEFORMATEX* conv = m_eng.GetConvOutFormat();
    if (!play || !conv) {
        g_MessErr.SetError("PL0NOPLAYFORMAT", 11, "no play format");
        Failed(nullptr);
    }
    m_chnlFmt = *conv;
    m_chnlFmt.cbSize = 0;
    m_block = m_ps.nBlockBytes;
    m_share = m_ps.bStereo ? m_block / 2 : m_block;
    m_slots.resize(size_t(std::max(m_wf.nDecCnt, 0)));
    size_t i = 0;
    for (uint32_t m = m_wf.nDecChnlMask; m && i < m_slots.size(); m &= m - 1, ++i) {
        m_slots[i].bit = m & (~m + 1);
        m_slots[i].buf.assign(m_share, 0);
    }
    CMainOpt& o = m_wf.Opts();
    MixLimiterSettings lmtr;
    lmtr.limiterDb = o.GetOptInt("LmtrCTreshLmtr");
    lmtr.gateDb = o.GetOptInt("LmtrCTreshGate");
    lmtr.attackMs = o.GetOptInt("LmtrCAttack");
    lmtr.releaseMs = o.GetOptInt("LmtrCRelease");
    lmtr.gateType = o.GetOptBool("LmtrCUseGate") ? o.GetOptInt("LmtrCTypeGate") + 1 : 0;
    m_mix = std::make_unique<CBlockMix>(m_chnlFmt, lmtr);
    ReadStageOptions();
    FindWorkers();
    m_direct = FeedsDirect();
    m_stages = m_eng.GetStageChain();
    m_chain = std::make_unique<CStageChain>(*play, m_block, m_stages);
    m_pass.block.reserve(size_t(m_block) * 2);
    SetUpTone();
    double online = 0;
    std::string text;
    m_stopRead = m_wf.GetPlayLimit(&online, &text, &m_stillDist);
    Log(FormatStr("PlayLimit: StopRead=%.2fs (%s), OnlineDelay=%.2fs)\r\n", m_stopRead, text.c_str(), online));
    const auto sink = [this](uint32_t bit, const uint8_t* d, uint32_t len, double t) { return Feed(bit, d, len, t); };
    m_fwd = std::make_unique<CPlayReadFwd>(m_wf, sink);
    m_bwd = std::make_unique<CPlayReadBwd>(m_wf, sink);
    m_ps.ClearVideoMarks();
    m_ps.bLoopActive = true;
    RestartReading();
}

void CPlayLoop::SetUpTone()
{
    CMainOpt& o = m_wf.Opts();
    m_notifyTone = o.GetOptBool("PlayNotifyBeep") && m_wf.book.FindItemInRange(INT64_MIN, INT64_MAX, kRecEventKinds);
    const WAVEFORMATEX* play = m_eng.GetPlayFormat();
    CSineTone tone;
    tone.Set(m_notifyTone ? 1 : 0, o.GetOptInt("PlayNotifyBeepFreq"), o.GetOptInt("PlayNotifyBeepAmpl"),
        o.GetOptInt("PlayNotifyBeepLen"), int(play->nSamplesPerSec), play->wBitsPerSample, 0, play->nChannels);
    if (m_notifyTone) {
        tone.Build();
        if (tone.GetData())
            m_eng.SetNotifyTone(std::vector<uint8_t>(tone.GetData(), tone.GetData() + tone.GetDataSize()));
    } else {
        m_eng.SetNotifyTone({});
    }
}

void CPlayLoop::RestartReading()
{
    const auto xpos = uint64_t(std::max<int64_t>(m_ps.nPlayXPos, 0));
    const auto aStart = uint64_t(std::max<int64_t>(m_ps.nPlayAPos, 0));
    uint64_t apos = aStart;
    double sec = 0;
    // Reading may start before the audio of the play position (a key frame of the video).
    if (m_ps.nPlayXPos != m_ps.nAToCodec && m_wf.XPosToSec(xpos, &sec))
        apos = std::min(aStart, m_wf.SecToPos(sec));
    if (m_ps.bBackwards)
        m_bwd->Start(xpos, aStart);
    else
        m_fwd->Start(xpos, apos, aStart);
    // The speech stage's look-back is processed, not heard: nor are its pictures shown.
    const double preRoll = std::max(0.0, m_ps.dPreRoll);
    if (!m_ps.bBackwards && preRoll > 0)
        m_fwd->ShowPicturesFrom(m_wf.SecToPos(m_wf.PosToSec(aStart) + preRoll));
    m_ps.bEndOfData = false;
    m_failAhead = false;
    m_drainPasses = 0;
    // Counted in bytes, not summed seconds: the first block heard starts exactly at the
    // position the play went on from.
    const WAVEFORMATEX* play = m_eng.GetPlayFormat();
    const uint32_t align = std::max<uint32_t>(play->nBlockAlign, 1);
    m_primeBytes = uint64_t(std::llround(std::max(0.0, m_ps.dPreRoll) * play->nAvgBytesPerSec / align)) * align;
    m_blockStart = m_wf.PosToSec(aStart);
}

bool CPlayLoop::Pass()
{
    if (m_ps.bStopRequested || m_ps.bPlayThreadStop)
        return false;
    if (m_ps.bHold) {
        if (!m_ps.bHoldAck) {
            ResetForHold();
            m_restart = true;
            m_ps.bHoldAck = true;
        }
        Sleep(10);
        return true;
    }
    if (m_restart) {
        m_restart = false;
        RestartReading();
    }
    if (m_eng.GetBufsInUse() >= int(m_ps.nBufCount)) {
        Sleep(10);
        return true;
    }
    const bool back = m_ps.bBackwards;
    bool input = false;
    if (m_chain->AllHaveRoom(back, m_ps.dSpeed)) {
        Collect();
        AlignLateChannels();
        if (NeedsRead()) {
            ReadPass();
            return true;
        }
        input = true;
    }
    Process(input);
    if (m_notifyTone && m_eng.WriteNotifyBeep(0) < 0)
        Failed("W9ZYUDWAUL9XTXN");
    return true;
}

void CPlayLoop::ResetForHold()
{
    for (size_t i = 0; i < m_ps.chnls.size(); ++i)
        if (m_ps.chnls[i])
            m_ps.chnls[i]->SetPause(true);
    for (size_t i = 0; i < m_ps.chnls.size(); ++i) {
        const CWorkChnl* w = Worker(i);
        while (w && w->IsRunning() && !w->IsPauseAcked() && !m_ps.bPlayThreadStop && !m_ps.bStopRequested)
            Sleep(1);
    }
    {
        std::lock_guard lock(m_ps.csDecodeBufs);
        for (auto& q : m_ps.decoded) {
            std::lock_guard ql(q->cs);
            q->file->FreeAll();
            q->blocks.clear();
            q->nBytes = 0;
        }
    }
    for (Slot& s : m_slots) {
        s.fill = 0, s.readOfs = 0;
        s.started = false;
    }
    m_mix->Reset();
    for (CTempoConv* c : {m_stages.speedLeft, m_stages.speedRight})
        if (c)
            c->Reset();
    m_levelQueue.clear();
    if (m_wf.bOnline)
        HideOnlineWait();
    m_lastRead = 1;
    // The end of the data met before the hold is no end of what comes after it: a worker
    // resumed before the reading restarts must not report itself drained on it.
    m_ps.bEndOfData = false;
    {
        std::lock_guard lock(m_ps.csSkip);
        m_ps.bSkipPending = m_ps.bSkipPosted = false;
        m_ps.dSkipSec = 0;
    }
    m_ps.nFirstWriteTick = 0;
}

void CPlayLoop::CollectSlot(size_t i, DescDecodedQueue& q)
{
    Slot& s = m_slots[i];
    const bool empty = s.fill == 0;
    std::lock_guard lock(q.cs);
    while (s.fill < m_share && !q.blocks.empty()) {
        const DescAudioBlk& b = q.blocks.front();
        if (i == 0 && empty && s.fill == 0)
            m_blockStart = b.dTime + WFmtBytesToSec(&m_chnlFmt, s.readOfs, -1);
        const uint32_t n = std::min(m_share - s.fill, b.nLen - s.readOfs);
        try {
            // The piece goes straight into the slot: a block's bytes lie in one area of the
            // file, so the id of its first byte plus the offset names the piece.
            q.file->ReadBlk(b.nId + s.readOfs, s.buf.data() + s.fill, n);
        } catch (CFileException* e) {
            g_MessErr.SetFileError("YISP8BVA8IMLZJI", e);
            delete e;
            Failed(nullptr);
        }
        s.started = s.started || n > 0;
        s.fill += n, s.readOfs += n;
        if (s.readOfs >= b.nLen) {
            q.file->FreeBlk(b.nId);
            q.nBytes -= std::min<uint64_t>(q.nBytes, b.nLen);
            q.blocks.erase(q.blocks.begin());
            s.readOfs = 0;
        }
    }
}

void CPlayLoop::Collect()
{
    const bool late = HasLateChannels();
    std::lock_guard lock(m_ps.csDecodeBufs);
    for (size_t i = 0; i < m_slots.size() && i < m_ps.decoded.size(); ++i) {
        // A late channel's first data waits for its alignment: collected here it would start
        // at the block's beginning instead of at its own time.
        const Slot& s = m_slots[i];
        if (late && i > 0 && !(s.bit & m_wf.nChnlMask) && !s.started)
            continue;
        CollectSlot(i, *m_ps.decoded[i]);
    }
}

bool CPlayLoop::HasLateChannels() const
{
    return m_wf.nVerMajor >= 20 && (m_wf.bOnline || m_wf.pIFile || m_wf.IsVariableChnls());
}

void CPlayLoop::AlignLateChannels()
{
    if (!HasLateChannels() || m_slots.empty())
        return;
    const uint32_t ref = m_slots[0].fill;
    const uint8_t silence = m_chnlFmt.wBitsPerSample == 8 ? 128 : 0;
    const uint32_t align = std::max<uint32_t>(m_chnlFmt.nBlockAlign, 1);
    const uint32_t described = RecordedMask();
    for (size_t i = 1; i < m_slots.size(); ++i) {
        Slot& s = m_slots[i];
        if ((s.bit & m_wf.nChnlMask) || !(s.bit & described))
            continue;
        const CWorkChnl* w = Worker(i);
        const bool running = w && w->IsRunning();
        // Silence stands for the channel while it has no data, and before its first data
        // reaches the block: the fill so far counts, so the data starts at its own time.
        uint32_t target = 0;
        if (!running) {
            target = ref;
        } else if (!s.started && w->GetFirstTime() > m_blockStart) {
            // The whole gap, whatever the first channel holds yet: a channel that is behind
            // would otherwise let the late data in early.
            const uint64_t gap = WFmtSecToBytes(&m_chnlFmt, w->GetFirstTime() - m_blockStart, 1) / align * align;
            target = uint32_t(std::min<uint64_t>(gap, m_share));
        }
        const uint32_t pad = target > s.fill ? std::min(target - s.fill, m_share - s.fill) : 0;
        std::fill_n(s.buf.begin() + s.fill, pad, silence);
        s.fill += pad;
        if (running && !s.started && s.fill >= target) {
            std::lock_guard lock(m_ps.csDecodeBufs);
            if (i < m_ps.decoded.size())
                CollectSlot(i, *m_ps.decoded[i]);
        }
    }
}

uint32_t CPlayLoop::RecordedMask() const
{
    return m_wf.nChnlMask | m_wf.ptc.GetChnlMaskAll();
}

uint32_t CPlayLoop::ActiveMask() const
{
    const uint32_t m = m_ps.bBackwards ? m_bwd->GetActiveMask() : m_fwd->GetActiveMask();
    return m ? m : m_wf.nChnlMask;
}

uint64_t CPlayLoop::ReadAPos() const
{
    return m_ps.bBackwards ? m_bwd->GetAPos() : m_fwd->GetAPos();
}

bool CPlayLoop::SkipPending() const
{
    std::lock_guard lock(m_ps.csSkip);
    return m_ps.bSkipPending || m_ps.bSkipPosted;
}

bool CPlayLoop::NeedsRead() const
{
    // Backward, the reader keeps ahead of the played position by the stop-read distance.
    if (m_ps.bBackwards && !m_ps.bEndOfData && !BackwardAtStart() && ReadAPos() > 0 && !SkipPending()
        && m_ps.dCurSec - m_wf.PosToSec(ReadAPos()) < m_stopRead)
        return true;
    const uint32_t active = ActiveMask();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& s = m_slots[i];
        if (!(s.bit & active) || s.fill >= m_share)
            continue;
        // A short last block is played as it is, but only once nothing more can come for any
        // of its channels: a worker still converting its last input would otherwise be mixed
        // in short (seen under load).
        if (!m_ps.bEndOfData || s.fill == 0 || SlotCanGrow(i))
            return true;
    }
    return false;
}

bool CPlayLoop::SlotCanGrow(size_t i) const
{
    const CWorkChnl* w = Worker(i);
    if (w && w->IsRunning() && !w->IsDrained())
        return true;
    std::lock_guard lock(m_ps.csDecodeBufs);
    if (i >= m_ps.decoded.size())
        return false;
    std::lock_guard ql(m_ps.decoded[i]->cs);
    return !m_ps.decoded[i]->blocks.empty();
}

bool CPlayLoop::Feed(uint32_t chnlBit, const uint8_t* data, uint32_t len, double time)
{
    const int slot = m_wf.GetChnlIndex(chnlBit);
    CWorkChnl* w = slot >= 0 ? Worker(size_t(slot)) : nullptr;
    // A worker that failed in this play has reported it and asked for the stop.
    if (!w || w->IsFailed())
        return true;
    HideOnlineWait();
    if (m_direct) {
        if (m_eng.PutDecodedBlock(chnlBit, data, len, time) == 0) {
            g_MessErr.AddPoint("Q4HT7ZK2WMB9RXE");
            return false;
        }
        return true;
    }
    if (!w->IsRunning()) {
        w->Stop();
        if (!w->Init(m_eng.GetPlayConv())) {
            g_MessErr.AddPoint("CMLOUDB1QC80LM2");
            g_MessErr.AddTextExt(FormatStr("chnl=%d", slot));
            return false;
        }
    }
    // Woken after the read pass (WakeWorkers): one wake for all the pass hands on.
    if (!w->PutBlock(data, len, &time, false)) {
        g_MessErr.AddPoint("WV7648P24EE5ELC");
        return false;
    }
    return true;
}

bool CPlayLoop::FeedsDirect() const
{
    // A worker would only copy such audio through its own queue and thread. Channels that
    // join later are aligned by their worker's first time, so they keep the workers.
    const DescPlayFmt* conv = m_eng.GetPlayConv();
    return conv && conv->pSrcFmt && conv->pOutFmt && conv->IsDirect() && !HasLateChannels();
}

void CPlayLoop::CloseInactiveWorkers(uint32_t mask)
{
    if (!m_wf.IsVariableChnls())
        return;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        CWorkChnl* w = Worker(i);
        if (w && !(m_slots[i].bit & mask) && w->IsRunning())
            w->Close();
    }
}

int CPlayLoop::ReadOnce()
{
    if (m_ps.bBackwards) {
        const int r = m_bwd->ReadBackward();
        if (r == 1)
            CloseInactiveWorkers(m_bwd->GetActiveMask());
        return r;
    }
    // A recording in progress: what waited in the online queue goes first.
    const int drained = m_fwd->DrainOnline();
    if (drained < 0)
        return drained;
    const int r = m_fwd->ReadForward();
    if (r == 1)
        CloseInactiveWorkers(m_fwd->GetActiveMask());
    return r < 0 ? r : std::max(r, drained);
}

bool CPlayLoop::IsReadFar() const
{
    const double read = m_wf.PosToSec(ReadAPos());
    const double played = m_ps.dCurSec;
    const double limit = m_ps.bStillFrame ? m_stillDist : m_stopRead;
    return m_ps.bBackwards ? played - read >= limit : read - played >= limit;
}

bool CPlayLoop::ReadFar() const
{
    if (!IsReadFar())
        return false;
    const double read = m_wf.PosToSec(ReadAPos());
    const double played = m_ps.dCurSec;
    Log(FormatStr("%s: StopRead(PlayPos=%.2fs, CurrPos=%.2fs)\r\n", m_ps.bStillFrame ? "PlayVideoInPause" : "PlayLimit",
        read, played));
    return true;
}

void CPlayLoop::CheckEndOfData()
{
    if (m_ps.bEndOfData)
        return;
    // Audio of a recording in progress that still waits in the online queue plays first.
    const bool end = m_ps.bBackwards ? BackwardAtStart()
                                     : !m_fwd->IsOnlineQueued()
            && (m_fwd->IsEnd() || m_fwd->GetAPos() >= m_wf.GetEndPos(true)
                || m_fwd->GetXPos() >= m_wf.GetEndXPos(true));
    if (end)
        DataEnded();
}

void CPlayLoop::DataEnded()
{
    m_ps.bEndOfData = true;
    // The workers convert what they hold now, less than their usual portion.
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (CWorkChnl* w = Worker(i))
            w->Wake();
}

bool CPlayLoop::WorkersBusy() const
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const CWorkChnl* w = Worker(i);
        if (w && w->IsRunning() && !w->IsDrained())
            return true;
    }
    return false;
}

bool CPlayLoop::DecodedLeft() const
{
    std::lock_guard lock(m_ps.csDecodeBufs);
    for (const auto& q : m_ps.decoded) {
        std::lock_guard ql(q->cs);
        if (!q->blocks.empty())
            return true;
    }
    return false;
}

bool CPlayLoop::StagesHold() const
{
    const auto held = [](const auto* s) { return s && s->GetInHeld() + s->GetOutHeld() > 0; };
    return held(m_stages.lowCut) || held(m_stages.speech) || held(m_stages.tone) || held(m_stages.speedLeft)
        || held(m_stages.speedRight);
}

bool CPlayLoop::EndOfDataPass()
{
    // Audio still on its way from the workers.
    if (WorkersBusy()) {
        Sleep(1);
        return true;
    }
    // Converted audio still waiting goes into the slots first (the next pass collects it):
    // mixing the slots now would mix a channel short.
    if (DecodedLeft())
        return true;
    // The last blocks, short or of channels that ran longer, are mixed as they are.
    const bool collected = std::any_of(m_slots.begin(), m_slots.end(), [](const Slot& s) { return s.fill > 0; });
    if (collected) {
        Process(true);
        return true;
    }
    // The stages' last samples are flushed and played too (a stage that never lets go is
    // given up on after a while).
    if (StagesHold() && m_drainPasses < kMaxDrainPasses) {
        ++m_drainPasses;
        Process(false);
        return true;
    }
    // The polled count drops only after the device thread has moved the played position by
    // the block: the end set below is the last write of the position in this play.
    if (m_ps.nQueuedBlocksPoll.load() > 0) {
        Sleep(1);
        return true;
    }
    if (SkipPending()) {
        // Everything before the area has played: the skip is posted (once) and its reset
        // restarts the reading behind the area.
        m_eng.SkipAreaCheck(m_ps.bBackwards ? -HUGE_VAL : HUGE_VAL);
        Sleep(1);
        return true;
    }
    if (m_notifyTone && m_eng.WriteNotifyBeep(1) == 1)
        return true;
    if (m_failAhead) {
        if (!g_MessErr.IsError())
            g_MessErr.SetFromData(m_failError);
        Failed(nullptr);
    }
    m_ps.dCurSec = m_ps.bBackwards ? 0.0 : m_wf.GetEndSec(true);
    m_wf.PlayStopPost();
    Sleep(10);
    return false;
}

void CPlayLoop::ShowOnlineWait()
{
    if (m_waitShown)
        return;
    m_waitShown = true;
    m_wf.PostToFrame(WMUSER_OnlineWait, 1, m_wf.pIFile && m_wf.bOnline ? 1 : 0);
}

void CPlayLoop::HideOnlineWait()
{
    if (!m_waitShown)
        return;
    m_waitShown = false;
    m_wf.PostToFrame(WMUSER_OnlineWait, 0, 0);
}

bool CPlayLoop::ProbeFile()
{
    for (;;) {
        COneErrInfo err;
        uint8_t byte = 0;
        {
            std::lock_guard lock(m_wf.csFile);
            m_wf.ReadFileAt(8, 1, &byte, &err);
        }
        if (!err.IsError()) {
            m_wf.bFileUnavail = false;
            return true;
        }
        if (!CPlayReadBase::IsGrowingError(err.GetCode())) {
            g_MessErr.SetFromOneErr("E0SIBQMFH5BZ002", &err);
            Failed(nullptr);
        }
        // The recorder holds the file: wait until it can be read again.
        m_wf.bFileUnavail = true;
        if (m_ps.bStopRequested || m_ps.bPlayThreadStop || m_ps.bHold)
            return false;
        Sleep(1);
    }
}

void CPlayLoop::DataRanShort()
{
    if (!m_wf.pIFile && !ProbeFile())
        return;
    ShowOnlineWait();
}

void CPlayLoop::ReadPass()
{
    // The reader stopped at an area to skip: what was read before it plays out as at the end
    // of the data, and the skip follows once it has played.
    if (!m_ps.bEndOfData && SkipPending())
        DataEnded();
    CheckEndOfData();
    // Nothing came of the last read of a growing recording: it has caught up with the data.
    if (!m_ps.bBackwards && !m_ps.bEndOfData && m_lastRead == 0 && m_fwd->IsShort())
        DataRanShort();
    if (m_ps.bEndOfData) {
        EndOfDataPass();
        return;
    }
    if (ReadFar()) {
        Sleep(50);
        return;
    }
    // A recording that is not growing is read ahead a few reads at a time: the workers are
    // woken once for them all and convert them in one go. A read of it that fails lets what
    // was read before play out.
    const bool ahead = ReadsAhead();
    int r = ReadOnce();
    for (int n = 1; r == 1 && ahead && n < kReadsPerPass && MayReadOn(); ++n)
        r = ReadOnce();
    if (r < 0 && ahead)
        FailAhead();
    WakeWorkers();
    if (m_failAhead)
        return;
    m_lastRead = r;
    if (r < 0)
        Failed(m_ps.bBackwards ? "CR76X5I2S7HMFT4" : nullptr);
    if (r == 1)
        Sleep(10);
    else
        CheckEndOfData();
}

bool CPlayLoop::ReadsAhead() const
{
    return !m_ps.bBackwards && !m_wf.bOnline && !m_wf.pIFile;
}

bool CPlayLoop::MayReadOn() const
{
    return !m_ps.bStopRequested && !m_ps.bPlayThreadStop && !m_ps.bHold && !SkipPending() && !IsReadFar()
        && !m_fwd->IsEnd();
}

void CPlayLoop::FailAhead()
{
    // What was read before the damage plays first, as at the end of the data; the play then
    // stops with the error.
    g_MessErr.CopyTo(m_failError);
    m_failAhead = true;
    DataEnded();
}

void CPlayLoop::WakeWorkers()
{
    for (CWorkChnl* w : m_workers)
        if (w)
            w->WakeIfReady();
}

void CPlayLoop::LogDelay()
{
    const uint32_t rate = std::max<uint32_t>(m_chnlFmt.nAvgBytesPerSec, 1);
    uint64_t decoded = 0;
    size_t blocks = 0;
    {
        std::lock_guard lock(m_ps.csDecodeBufs);
        if (!m_ps.decoded.empty()) {
            std::lock_guard ql(m_ps.decoded[0]->cs);
            blocks = m_ps.decoded[0]->blocks.size();
            decoded = m_ps.decoded[0]->nBytes;
        }
    }
    const int inUse = m_eng.GetBufsInUse();
    const int decMs = int(decoded * 1000 / rate);
    const int mixMs = int(uint64_t(m_share) * 1000 / rate);
    const int drvMs = int(uint64_t(inUse) * m_share * 1000 / rate);
    const int delay = decMs + mixMs + drvMs;
    if (delay > m_lastDelayMs + 300) {
        Log(FormatStr("Play_Delay1(blks(%zu/%dms) + drv(%d/%dms) - last(%dms) = %dms)\r\n", blocks, decMs, inUse, drvMs,
            m_lastDelayMs, delay - m_lastDelayMs));
        m_lastDelayMs = delay;
    } else if (delay < m_lastDelayMs) {
        m_lastDelayMs = delay;
    }
}

std::vector<int> CPlayLoop::TakeLevelRow()
{
    if (m_levelFree.empty())
        return std::vector<int>(m_slots.size(), 0);
    std::vector<int> row = std::move(m_levelFree.back());
    m_levelFree.pop_back();
    row.assign(m_slots.size(), 0);
    return row;
}

void CPlayLoop::Process(bool input)
{
    m_pass.len = 0;
    if (input) {
        std::vector<int> levels = TakeLevelRow();
        m_mixSlots.resize(m_slots.size());
        for (size_t i = 0; i < m_slots.size(); ++i) {
            Slot& s = m_slots[i];
            m_mixSlots[i] = {s.bit, s.buf.data(), s.fill};
            if (s.fill) {
                PcmLevels lv;
                PcmLevelStats(s.buf.data(), s.fill, &m_chnlFmt, lv, PCM_LEVEL_PEAK);
                levels[i] = int(lv.peak);
            }
        }
        m_levelQueue.push_back(std::move(levels));
        m_eng.GetMixChoice(m_choice);
        // Reserved slots of channels that never came hold nothing: mixed in, an empty one would
        // end the average before the described channels behind it.
        m_choice.mask &= RecordedMask();
        m_choice.method = m_mixMethod;
        m_pass.len = m_mix->Mix(m_mixSlots, m_choice, m_pass.block);
        for (Slot& s : m_slots)
            s.fill = 0;
        LogDelay();
    }
    // The stages are flushed only once nothing more can reach them: the reading ends before
    // the workers have handed on their last blocks.
    m_pass.endOfData = m_ps.bEndOfData && !WorkersBusy() && !DecodedLeft();
    m_pass.backward = m_ps.bBackwards;
    m_pass.speed = m_ps.dSpeed;
    if (m_ps.nStageOptsGen.load() != m_stageOptsGen)
        ReadStageOptions();
    if (!m_chain->Run(m_pass, m_stageParams))
        return;
    Output();
}

bool CPlayLoop::SkipPrime()
{
    // The speech stage's look-back is processed but not heard; at normal speed a block that
    // reaches beyond it is heard from there on.
    const uint32_t src = m_pass.srcLen;
    if (src <= m_primeBytes || m_pass.speed != 1.0 || src != m_pass.len) {
        m_primeBytes -= std::min<uint64_t>(src, m_primeBytes);
        return false;
    }
    const auto skip = uint32_t(m_primeBytes);
    std::copy(m_pass.block.begin() + skip, m_pass.block.begin() + m_pass.len, m_pass.block.begin());
    m_pass.len -= skip, m_pass.srcLen -= skip;
    m_primeBytes = 0;
    return true;
}

void CPlayLoop::Output()
{
    if (m_levelQueue.empty())
        m_levelQueue.push_back(TakeLevelRow());
    // The row goes back to the free rows however the block ends.
    struct Recycle {
        CPlayLoop& loop;
        ~Recycle()
        {
            loop.m_levelFree.push_back(std::move(loop.m_levelQueue.front()));
            loop.m_levelQueue.pop_front();
        }
    } recycle {*this};
    const std::vector<int>& levels = m_levelQueue.front();
    if (m_primeBytes > 0 && !SkipPrime())
        return;
    if (!m_firstWriteLogged) {
        m_firstWriteLogged = true;
        Log("waveOutWrite_FIRST\r\n");
    }
    if (m_ps.bStillFrame)
        std::fill_n(m_pass.block.begin(), m_pass.len, m_chnlFmt.wBitsPerSample == 8 ? 128 : 0);
    const int r
        = m_eng.WritePlayBlock(m_pass.block.data(), m_pass.len, m_pass.srcLen, levels.data(), "F7ZU2VNVWH3SZPX");
    if (r < 0)
        Failed(nullptr);
    if (r == 1 && m_ps.bUnderrun && m_ps.nQueuedBlocksPoll <= 1) {
        const uint64_t since = hvk::platform::WaveOutTicks() - m_ps.nUnderrunTick;
        Log(FormatStr("Play968(space=%dms)\r\n", int(since)));
        m_ps.bUnderrun = false;
    }
}
