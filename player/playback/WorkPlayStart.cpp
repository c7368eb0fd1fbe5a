// Start and stop of a play: the start fixes the positions, the speed and the formats, makes
// the processing stages, opens the device, starts the workers and the play thread; the stop
// ends them in the reverse order of their dependencies and frees what the start made. Both
// run on the user-interface thread; every other thread asks for a stop (PlayStopPost).
#include "AppInfo.h"
#include "C_Exception.h"
#include "IntermReusFile.h"
#include "MainOptFolders.h"
#include "LowCutPlay.h"
#include "MainOpt.h"
#include "MessError.h"
#include "OnlineQueueFile.h"
#include "SeTranslator.h"
#include "SpeechPlay.h"
#include "STLHelper.h"
#include "SysInfo.h"
#include "TempoConv.h"
#include "TonePlay.h"
#include "VPlayProc.h"
#include "WaveFmts.h"
#include "WFmtCodec.h"
#include "WorkChnl.h"
#include "WorkFile.h"
#include "WorkPlay.h"
#include "WorkWnd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

using ConvMaker = std::function<std::unique_ptr<DescPlayFmt>(const WAVEFORMATEX& src)>;

// The maker is empty until SetPlayConvOverride stores one. While it is empty, StartConversion asks
// the device tables instead.
ConvMaker& ConvOverride()
{
    static ConvMaker make;
    return make;
}

// The play formats of the machine's devices, asked on the user-interface thread only.
CWaveFmts& PlayFormats()
{
    static CWaveFmts fmts;
    return fmts;
}

// The option "PlayNeedFreq" (0: any rate) limits the device formats a play may take. The cached
// tables hold the formats of one such limit, so a change builds them again.
void UseRequiredRate(CWaveFmts& fmts, int rate)
{
    // Zero and negative rates both become 0, so moving between them does not throw the tables
    // away.
    const uint32_t need = rate > 0 ? uint32_t(rate) : 0;
    if (fmts.Tables().GetRequiredRate() == need)
        return;
    fmts.Reset();
    fmts.Tables().SetRequiredRate(need);
}

// Duplicates the four formats, so that m_conv does not depend on the cached tables, which
// UseRequiredRate may reset for a later play.
std::unique_ptr<DescPlayFmt> CopyConv(const DescPlayFmt& c)
{
    auto d = std::make_unique<DescPlayFmt>();
    d->pSrcFmt = WFmtDup(c.pSrcFmt.get()), d->pDecFmt = WFmtDup(c.pDecFmt.get());
    d->pDevFmt = WFmtDup(c.pDevFmt.get()), d->pOutFmt = WFmtDup(c.pOutFmt.get());
    return d;
}

// Writes the bytes in memory order, two capital digits each: a 4-byte 1 on a little-endian machine
// reads 01000000.
std::string HexOf(const void* p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += FormatStr("%02X", static_cast<const uint8_t*>(p)[i]);
    return s;
}

} // namespace

// Turns the option from milliseconds into seconds, so 1500 gives 1.5. The result is 0 when both
// speech options are off, which StartSpeech takes as no pre-roll.
double CWorkPlay::SpeechBackSec(CMainOpt& o)
{
    return (o.GetOptBool("SpeechUse") || o.GetOptBool("SpeechAgcUse")) ? o.GetOptInt("SpeechBackLen") / 1000.0 : 0;
}

// Cuts the speed to hundredths and keeps it within 0.5 to 3.0: 1.259 gives 1.25, 0.3 gives 0.5 and
// 3.7 gives 3.0. The callers sort out NaN and infinity first, because a clamp cannot put NaN in
// range.
double CWorkPlay::SpeedRule(double speed)
{
    if (speed == 1.0)
        return speed;
    speed = std::trunc(speed * 100.0) / 100.0;
    speed = std::clamp(speed, 0.5, 3.0);
    return std::trunc(speed * 100.0) / 100.0;
}

// Takes effect at the next StartConversion; an empty function brings the device tables back.
void CWorkPlay::SetPlayConvOverride(ConvMaker make)
{
    ConvOverride() = std::move(make);
}

// Hands out plain pointers that stay valid only until FreeStages. Some may be null: a backward
// play has no low-cut, tone or speech stage, and the right speed stage exists only with two sides.
StageChainStages CWorkPlay::GetStageChain() const
{
    StageChainStages s;
    s.lowCut = m_lowCut.get(), s.tone = m_tonePlay.get(), s.speech = m_speech.get();
    s.speedLeft = m_speed1.get(), s.speedRight = m_speed2.get();
    return s;
}

// Returns 1 when the play has started or one is already there, and 0 on failure with the reason in
// g_MessErr, unless the user cancelled. The order of the steps matters: each one uses positions,
// speed, formats or stages set by those before it.
int CWorkPlay::StartWPlay(const DescPlayDev* dev, double speed, int backwards, int pedal, const void* videoOuts)
{
    // A play that runs, or is still being stopped, is never rebuilt under its threads.
    if (m_ps.bPlaying || IsPlayThreadRunning())
        return 1;
    std::string args;
    if (dev)
        args = FormatStr("dev=%s/%s, ", HexOf(&dev->nDevId, 4).c_str(), HexOf(&dev->nDevId2, 4).c_str());
    args += FormatStr("sp=%s, back=%d, fc=%d [%s]", HexOf(&speed, sizeof speed).c_str(), backwards, pedal,
        dev ? dev->strName.c_str() : "");
    // One usable id is enough; the device is refused only when both are negative.
    if (!dev || (dev->nDevId < 0 && dev->nDevId2 < 0)) {
        g_MessErr.SetError("574KZDSKP8GVPPL", 87, {}, args);
        return 0;
    }
    m_ps.dev = *dev;
    const uint32_t playMask = m_ps.nChnlPlayMask;
    // All bits set means every channel. Another mask may name recorded channels only: with 0x3
    // recorded, a play mask of 0x4 leaves 0x4 & ~0x3 = 0x4 and is refused.
    if (playMask != ~0u && (playMask & ~m_wf.nChnlMask)) {
        g_MessErr.SetError("4J6WD5XTSN2GCJR", 87, {}, FormatStr("play=0x%X, rec=0x%X", playMask, m_wf.nChnlMask));
        return 0;
    }
    CMainOpt& o = m_wf.Opts();
    // Stereo needs two recorded channels to put on the two sides; with one, the option has no
    // effect.
    m_ps.bStereo = o.GetOptBool("PlayStereo") && std::popcount(m_wf.nChnlMask) >= 2;
    m_ps.nStereoLeft = m_ps.nStereoRight = 0;
    if (m_ps.bStereo) {
        int l = 0, r = 0;
        m_wf.GetStereoChnls(&l, &r);
        m_ps.nStereoLeft = l, m_ps.nStereoRight = r;
        o.SetOptInt("PlayStereLeft", l);
        o.SetOptInt("PlayStereRight", r);
    }
    Log("WFILE: StartWPlay>>(wave=%d, to_ch=%d, dev=[%s], sp=%.2f, back=%d, fc=%d, st=%d)\r\n", dev->nDevId,
        dev->nDevId2, dev->strName.c_str(), speed, backwards, pedal, m_ps.bStereo ? 2 : 1);
    m_ps.bFirstBufLog = true;
    m_ps.bUnderrun = false, m_ps.nUnderrunTick = 0;
    if (m_wf.IsProtected() && m_wf.bLocked) {
        uint64_t size = 0;
        if (!m_wf.GetFileSize(&size)) {
            g_MessErr.AddPoint("6ZGRKDBY7E2LSCL");
            return 0;
        }
        // The play has to wait when the file is still shorter than its data claims: with 1000
        // bytes on disk, an offset of 100 and a data end of 950, 1000 < 1050 sets the flag.
        m_ps.bWaitForData = size < m_wf.nDataOffset + m_wf.GetDataEnd(true);
    }

    // From here every failure leaves through the stop, which frees whatever was made.
    NewPlayNo();
    // Has to be set before the first StartFailed, because StopPlay returns at once while it is
    // false and would free nothing.
    m_ps.bPlaying = true;
    m_ps.bStopping = m_ps.bResetting = m_ps.bVideoPlay = m_ps.bPaused = false;
    m_ps.bStopRequested = m_ps.bPlayThreadStop = false;
    m_ps.nLastLevel = 0;
    {
        std::lock_guard lock(m_ps.csPlayOut);
        m_ps.nQueuedBlocks = 0, m_ps.nQueuedBytes = 0, m_ps.nQueuedBlocksPoll = 0;
    }
    m_ps.bEndOfData = false;
    m_wf.dAPausePlayed = 0;
    m_wf.PlayAPauseOff();
    m_ps.nPlayAPos = m_ps.nPlayXPos = m_ps.nAToCodec = m_ps.nVToCodec = m_ps.nVToDevice = 0;
    m_ps.dPreRoll = 0;
    m_ps.bBackwards = backwards != 0;
    m_bStopCancelAsked = false;
    stopPlay = [this] { StopPlay(0); };
    const bool network = m_wf.pIFile != nullptr;
    if (network) {
        // Stays on during the look-ups of the start and goes off once the file is placed;
        // StartFailed switches it off on the other way out.
        m_wf.pIFile->SetOnline(true);
        m_wf.pIFile->SetPlayBackwards(m_ps.bBackwards);
    }
    bool cancelled = false;
    if (!StartPosition(network, &cancelled))
        return StartFailed(args, cancelled);
    m_ps.nLastBookCheck = m_ps.nPlayAPos;
    StartSpeed(speed, pedal);
    {
        std::lock_guard lock(m_ps.csLevels);
        m_wf.playLevels.assign(size_t(std::max(m_wf.nDecCnt, 0)), 0);
    }
    if (m_wf.bOnline && !StartOnlineBufs())
        return StartFailed(args, false);
    if (!StartConversion())
        return StartFailed(args, false);
    // Needs the speed from StartSpeed and the play format from StartConversion.
    StartStages();
    if (!m_ps.bBackwards) {
        if (!StartSpeech(network, &cancelled))
            return StartFailed(args, cancelled);
    }
    m_ps.nBufCount = 65;
    if (!OpenWaveOut()) {
        g_MessErr.AddPoint("NL8PWRPTYJ9B9H2");
        return StartFailed(args, false);
    }
    if (videoOuts)
        StartVideoSlots();
    if (network) {
        // The block cache reads ahead from where the play reads.
        int64_t at = std::max<int64_t>(m_ps.nPlayXPos, 0);
        {
            // nPlayXPos counts from the start of the data, so the header offset is added for a
            // file position. The inner scope releases csPos before csFile is taken.
            std::lock_guard lock(m_wf.csPos);
            at += int64_t(m_wf.nDataOffset);
        }
        std::lock_guard lock(m_wf.csFile);
        m_wf.pIFile->Seek(at, IMPfFile::begin);
        m_wf.pIFile->SetOnline(false);
    }
    // The play thread comes last, when the stages, the device and the channel workers are in
    // place; if the workers fail, it is not started.
    if (!StartWorkers() || !StartPlayThread())
        return StartFailed(args, false);
    Log("WFILE: StartWPlay<<\r\n");
    return 1;
}

// Always returns false, so a caller can return its result directly. A cancelled start leaves no
// error behind. Code 38, set when there is nothing left to play, keeps its plain text, while other
// errors get the arguments added.
bool CWorkPlay::StartFailed(const std::string& args, bool cancelled)
{
    if (cancelled)
        g_MessErr.Clear();
    else if (g_MessErr.GetCode() != 38)
        g_MessErr.AddTextExt(args);
    if (m_wf.pIFile)
        m_wf.pIFile->SetOnline(false);
    StopPlay(0);
    return false;
}

// Refuses a start with less than about half a second to play, then looks up where reading and
// decoding must begin. With the end at 10.00 s, a forward start at 9.60 fails (10.00 <= 10.09) and
// one at 9.50 passes (10.00 > 9.99). Network files skip the end test; backward plays are tested
// against zero instead.
bool CWorkPlay::StartPosition(bool network, bool* cancelled)
{
    const double cur = m_ps.dCurSec;
    const bool http = network;
    if (!m_ps.bBackwards) {
        const double end = m_wf.GetEndSec(true);
        if (end <= cur + 0.49 && !http) {
            g_MessErr.SetNoProt(1);
            g_MessErr.SetError("9T5SHR563SSWSXH", 38, {}, {}, 0x40);
            g_MessErr.RestoreNoProt();
            m_ps.dCurSec = end;
            return false;
        }
    } else if (cur - 0.49 <= 0) {
        g_MessErr.SetNoProt(1);
        g_MessErr.SetError("6BUX5HXKC9J6AMS", 38, {}, {}, 0x40);
        g_MessErr.RestoreNoProt();
        m_ps.dCurSec = 0.0;
        return false;
    }
    m_ps.nPlayAPos = int64_t(m_wf.GetCurPos());
    uint64_t data = 0, key = 0;
    const bool fwd = !m_ps.bBackwards;
    if (!LookUpXPos(cur, network, &data, &key, fwd ? "9XVCM7NCJTLZXH7" : "ZF79M49TKAJCM57",
            fwd ? "N32NU9B9BM0I7RT" : "DV4E7K5YS6CAXTU", cancelled)) {
        const uint32_t code = g_MessErr.GetCode();
        // The hint is put in front of the error text already there, and only for a locked,
        // protected recording whose look-up was not cancelled.
        if (!*cancelled && m_wf.IsProtected() && m_wf.bLocked && (code == 6 || code == 33 || code == 59)) {
            g_MessErr.SetText(std::string("The mirroring file is locked because there has been a change in the "
                                          "sealed sections of the recording. Repeat your attempt soon.")
                + "\r\n\r\n" + g_MessErr.GetText());
            g_MessErr.SetMsgType(0x30);
        }
        return false;
    }
    // A forward play reads and decodes video from the key position, while audio decoding starts at
    // the data position. A backward play takes the data position for reading and leaves the key
    // unused.
    if (fwd) {
        m_ps.nAToCodec = int64_t(data), m_ps.nPlayXPos = int64_t(key);
        m_ps.nVToCodec = m_ps.nPlayXPos, m_ps.nVToDevice = m_ps.nAToCodec;
        m_ps.dPreRoll = 0;
        Log("PlayStartPos_Init(Pos=%.2fs, XPos=%lld, APos=%lld, ACodec=%lld, ADelay=%.2fs, VCodec=%lld, VDev=%lld)\r\n",
            cur, (long long)m_ps.nPlayXPos, (long long)m_ps.nPlayAPos, (long long)m_ps.nAToCodec, m_ps.dPreRoll,
            (long long)m_ps.nVToCodec, (long long)m_ps.nVToDevice);
    } else {
        m_ps.nPlayXPos = int64_t(data);
        Log("PlayStartPos_Init(Pos=%.2fs, XPos=%lld, APos=%lld)\r\n", cur, (long long)m_ps.nPlayXPos,
            (long long)m_ps.nPlayAPos);
    }
    return true;
}

bool CWorkPlay::StartOnlineBufs()
{
    m_ps.onlineFiles.clear();
    // Each pass clears the lowest set bit, so a mask of 0xA opens channels 1 and 3. Files opened
    // before a failure are dropped by StopPlayThreads during the stop.
    for (uint32_t m = m_wf.nChnlMask; m; m &= m - 1)
        if (!OnlineQueueFile(m_wf, size_t(std::countr_zero(m)), "9WUVV7UKHSJUMNP"))
            return false;
    return true;
}

// A speed of 0 or a non-finite one means that the caller asks for none: the last speed is used if
// the option keeps it, otherwise 1.0. A pedal speed is not stored in dSpeedKept, so StopPlay goes
// back to the speed before it.
void CWorkPlay::StartSpeed(double speed, int pedal)
{
    if (speed == 0 || !std::isfinite(speed)) {
        const double now = m_ps.dSpeed;
        speed = m_wf.Opts().GetOptBool("PlayKeepSpeed") && now != 0 ? now : 1.0;
    } else if (!pedal) {
        m_ps.dSpeedKept = SpeedRule(speed);
    }
    m_ps.dSpeed = SpeedRule(speed);
}

// Fills m_conv with the formats from the recording to the device, then sets the play format. On
// failure m_conv is empty and g_MessErr holds a reason.
bool CWorkPlay::StartConversion()
{
    auto src = WFmtFromBytes(m_wf.pWaveFmt.data(), m_wf.pWaveFmt.size());
    if (!src) {
        g_MessErr.SetError("5UHRN95BR2VLZK4", 13, "The recording has no sound format.");
        return false;
    }
    if (ConvOverride()) {
        m_conv = ConvOverride()(*src);
    } else {
        CMessError err;
        UseRequiredRate(PlayFormats(), m_wf.Opts().GetOptInt("PlayNeedFreq"));
        // nDevId may be negative when only nDevId2 was given; device 0 is then asked.
        const DescPlayFmt* c = PlayFormats().GetPlayFmt(WaveDevId(std::max(m_ps.dev.nDevId, 0)), 0, src.get(), &err);
        if (c)
            m_conv = CopyConv(*c);
        else if (err.GetCode() == 3)
            g_MessErr.SetError(
                "5UHRN95BR2VLZK4", 3, FormatStr("The \"%s\" wave device is not enabled.", m_ps.dev.strName.c_str()));
        else if (err.GetCode() == 0)
            g_MessErr.SetError("5UHRN95BR2VLZK4", 0,
                FormatStr("The \"%s\" device does not support the \"%s\" sound format.\r\nChoose another format for "
                          "recording.",
                    m_ps.dev.strName.c_str(), WFmtText(src.get()).c_str()));
        else {
            g_MessErr.SetFrom(err);
            g_MessErr.AddPoint("5UHRN95BR2VLZK4");
        }
    }
    // Also catches an override that returned nothing. An error that is already set is kept, as it
    // says more than the general text.
    if (!m_conv || !m_conv->pOutFmt) {
        if (!g_MessErr.IsError())
            g_MessErr.SetError("5UHRN95BR2VLZK4", 0, "No play format for the recording.");
        m_conv.reset();
        return false;
    }
    WAVEFORMATEX play = *m_conv->pOutFmt;
    // The copy holds only the fixed structure, so it must not announce extra format bytes behind
    // it.
    play.cbSize = 0;
    // In stereo, a mono output is widened to two channels: 16-bit mono at 8000 Hz goes from 2
    // bytes a frame and 16000 bytes a second to 4 and 32000.
    if (play.nChannels == 1) {
        const int n = m_ps.bStereo ? 2 : 1;
        play.nChannels = uint16_t(n);
        play.nBlockAlign = uint16_t(play.nBlockAlign * n);
        play.nAvgBytesPerSec *= uint32_t(n);
    }
    m_ps.nMaxOutBlock = 0;
    SetPlayFormat(play, *m_conv->pOutFmt);
    return true;
}

void CWorkPlay::StartStages()
{
    FreeStages();
    CMainOpt& o = m_wf.Opts();
    const WAVEFORMATEX& play = *GetPlayFormat();
    // Each side has its own speed stage, so the format is divided among the sides: 16-bit stereo
    // at 8000 Hz gives each stage one channel, 2 bytes a frame and 16000 bytes a second.
    const uint32_t sides = uint32_t(Sides());
    WAVEFORMATEX side = play;
    side.nChannels = uint16_t(play.nChannels / sides);
    side.nBlockAlign = uint16_t(play.nBlockAlign / sides);
    side.nAvgBytesPerSec = play.nAvgBytesPerSec / sides;
    const bool pitch = o.GetOptBool("PlaySpeedTone");
    const double speed = m_ps.dSpeed;
    m_speed1 = std::make_unique<CTempoConv>(&side, pitch);
    uint32_t in = m_ps.nBlockBytes / sides, out = 0;
    // The buffers are sized for the whole range that SpeedRule allows, because SetPlaySpeed later
    // changes the speed without sizing them again.
    m_speed1->CalcBufLens(in, out, 0.5, 3.0);
    m_speed1->SetChunkLimits(m_ps.nBlockBytes / sides, out);
    m_speed1->SetSpeed(speed, false);
    // Slow speeds make blocks grow. With blocks of 1600 bytes, two sides and an out of 1700, the
    // limit is 3400; it never falls below the unconverted block.
    m_ps.nMaxOutBlock = std::max(sides * out, m_ps.nBlockBytes);
    if (sides == 2) {
        m_speed2 = std::make_unique<CTempoConv>(&side, pitch);
        m_speed2->SetChunkLimits(m_ps.nBlockBytes / sides, out);
        m_speed2->SetSpeed(speed, false);
    }
    if (!m_ps.bBackwards) {
        m_lowCut = std::make_unique<CLowCutPlay>();
        m_lowCut->Init(&play, 0);
        m_lowCut->SetPlayLen(int(m_ps.nBlockBytes));
        m_tonePlay = std::make_unique<CTonePlay>();
        std::vector<int32_t> bands = o.GetOptIntArray("ToneBandsVal");
        // Missing bands count as 0 and extra ones are dropped, as Init reads exactly three values:
        // a list of just 5 becomes 5, 0, 0.
        bands.resize(3, 0);
        const std::vector<int> b(bands.begin(), bands.end());
        m_tonePlay->Init(&play, 3, b.data(), o.GetOptInt("ToneAccur"));
        m_tonePlay->SetPlayLen(int(m_ps.nBlockBytes));
        m_speech = std::make_unique<CSpeechPlay>();
    }
    // Only plain pointers are passed on; the unique_ptr members keep ownership, so FreeStages
    // clears these pointers first.
    SetStages(m_speech.get(), m_lowCut.get(), m_tonePlay.get(), m_speed1.get(), m_speed2.get());
}

// Starts the audio earlier than the asked position, so that the speech stage has sound to settle
// on. Needs the positions from StartPosition and the stage from StartStages, and is called for
// forward plays only.
bool CWorkPlay::StartSpeech(bool network, bool* cancelled)
{
    CMainOpt& o = m_wf.Opts();
    const double cur = m_ps.dCurSec;
    m_speech->Speech_Init(GetPlayFormat(), int(m_ps.nBlockBytes), o.GetOptInt("SpeechKeepLen"),
        o.GetOptInt("SpeechBackLen"), o.GetOptInt("SpeechLowReleaseLen"));
    m_speech->Speech_SetParam(m_ps.nSpeechUse, m_ps.nSpeechReduc, m_ps.nSpeechAgc, m_ps.nSpeechVad);
    m_speech->Speech_SetPos(cur);
    const double pre = SpeechBackSec(o);
    if (pre <= 0)
        return true;
    // If the stage still keeps what it needs within 0.045 s of the position, no pre-roll is made.
    if (m_speech->Speech_KeepFound(cur, 1.5 * 0.03)) {
        Log("PlayStartPos_Init2(Pos=%.2fs, KeepPos)\r\n", cur);
        return true;
    }
    m_speech->Speech_SetRelease1();
    // The pre-roll cannot reach before the recording: at 0.8 s with 1.5 s wanted, it starts at 0
    // and dPreRoll becomes 0.8.
    const double start = std::max(0.0, cur - pre);
    m_speech->Speech_SetPos(start);
    uint64_t data = 0, key = 0;
    if (!LookUpXPos(start, network, &data, &key, "IJ2JICBP6A4LL8A", "YV5GHGFQJ0MTP9W", cancelled))
        return false;
    m_ps.dPreRoll = cur - start;
    m_ps.nPlayAPos = int64_t(m_wf.SecToPos(start));
    m_ps.nAToCodec = int64_t(data);
    // Reading must begin at the earliest point needed by audio or video: with 5000 for reading and
    // video and 3000 for audio, it moves to 3000. Video decoding keeps its own start.
    m_ps.nPlayXPos = std::min({m_ps.nPlayXPos, m_ps.nAToCodec, m_ps.nVToCodec});
    Log("PlayStartPos_Init2(Pos=%.2fs, XPos=%lld, APos=%lld, ACodec=%lld, ADelay=%.2fs, VCodec=%lld, VDev=%lld)\r\n",
        start, (long long)m_ps.nPlayXPos, (long long)m_ps.nPlayAPos, (long long)m_ps.nAToCodec, m_ps.dPreRoll,
        (long long)m_ps.nVToCodec, (long long)m_ps.nVToDevice);
    return true;
}

bool CWorkPlay::StartWorkers()
{
    // The channels present from the start of the data; the others start when their data
    // first arrives.
    auto src = WFmtFromBytes(m_wf.pWaveFmt.data(), m_wf.pWaveFmt.size());
    const size_t initial = src ? size_t(std::max<int>(src->nChannels, 1)) : 0;
    for (size_t i = 0; i < m_ps.chnls.size(); ++i) {
        auto* w = dynamic_cast<CWorkChnl*>(m_ps.chnls[i].get());
        if (!w)
            continue;
        // Stops every worker and clears its failure mark, even where Init is left for later, so
        // nothing carries over from the last play. With a two-channel source, only workers 0 and 1
        // are set up here.
        w->Stop();
        w->ResetFailed();
        if (i < initial && !w->Init(m_conv.get())) {
            g_MessErr.AddPoint("CMLOUDB1QC80LM2");
            return false;
        }
    }
    return true;
}

int CWorkPlay::StartPlayThread()
{
    if (IsPlayThreadRunning())
        return 0;
    // The queues must exist before the thread that uses them; if they fail, StopPlayThreads clears
    // up without a thread to join.
    if (!InitDecodedQueues()) {
        g_MessErr.AddPoint("ZEATDJVUULBPGW3");
        StopPlayThreads();
        return 0;
    }
    m_ps.bPlayThreadStop = false, m_ps.bStopRequested = false;
    m_ps.bHold = false, m_ps.bHoldAck = false;
    {
        std::lock_guard lock(m_ps.csSkip);
        m_ps.bSkipPending = m_ps.bSkipPosted = m_ps.bSkipHandled = false;
        m_ps.dSkipSec = 0;
    }
    // The loop counts as active from here: a hold asked before its first pass waits for it.
    m_ps.bLoopActive = true;
    // Read here on the calling thread and applied inside the new one.
    const int level = GetThreadPriorityLevel();
    try {
        m_playThread = std::thread([this, level] {
            ApplyThreadPriorityLevel(level);
            ThreadPlay();
        });
    } catch (const std::system_error&) {
        // No loop will run, so a hold must not wait for one.
        m_ps.bLoopActive = false;
        g_MessErr.SetError("ZEATDJVUULBPGW3", 8, "The play thread could not be started.");
        StopPlayThreads();
        return 0;
    }
    return 1;
}

// Catches everything, because an exception leaving a thread function ends the process. After an
// error the stop is only posted: StopPlay joins this thread, which cannot join itself.
void CWorkPlay::ThreadPlay()
{
    const SeTranslatorRestore thr(SE_THR_PLAY);
    try {
        PlayLoop();
        return;
    } catch (C_Exception* e) {
        g_MessErr.SetError("ZFR2KO01KAUTJW9", uint32_t(e->GetCode()), e->GetText(), e->GetTrace());
        // The exception is thrown as a pointer, so it is freed here once its text has been copied
        // into the error.
        delete e;
    } catch (...) {
        if (!g_MessErr.SetFromException("JL8Q8WRET175GX2"))
            g_MessErr.SetError("JL8Q8WRET175GX2", uint32_t(errno), "Unspecified error.");
    }
    m_ps.bLoopActive = false;
    m_wf.PlayStopPost();
}

// Joins before freeing the queues, as the loop may use them until it ends. A thread that has
// already returned is still joinable and is joined too. Can be called when no thread was started.
void CWorkPlay::StopPlayThreads()
{
    if (m_playThread.joinable()) {
        m_ps.bPlayThreadStop = true;
        m_playThread.join();
    }
    m_ps.bLoopActive = false;
    FreeDecodedQueues();
    m_ps.onlineFiles.clear();
}

// The plain pointers go before the objects they point to. Call it only when the play thread is not
// running.
void CWorkPlay::FreeStages()
{
    ClearStages();
    m_speed1.reset(), m_speed2.reset();
    m_tonePlay.reset(), m_lowCut.reset(), m_speech.reset();
}

// Does nothing without a play, so it may be called twice. The argument is not used.
void CWorkPlay::StopPlay(int)
{
    if (!m_ps.bPlaying)
        return;
    m_ps.bStopping = true;
    // A wait for network data is cancelled first (the look-up's own cancel flag, and the
    // file's wait); the look-up then ends the play. A second stop ends it at once.
    if (m_wf.pIFile && m_wf.GetLongOp().nKind == 18) {
        if (!m_bStopCancelAsked) {
            m_bStopCancelAsked = true;
            m_wf.GetLongOp().bCancel = true;
            m_wf.pIFile->CancelWait();
            // bPlaying and bStopping stay true here, so StartWPlay makes no new play until a later
            // call completes the stop.
            return;
        }
        m_wf.GetLongOp().nKind = 0;
    }
    Log("WFILE: StopPlay>>\r\n");
    {
        std::lock_guard lock(m_ps.csStopState);
        m_ps.bPlaying = false;
    }
    m_ps.bStopping = false;
    // Played-position messages of this play are ignored from here on.
    NewPlayNo();
    m_ps.bPaused = false;
    if (CWorkWnd* w = m_wf.GetWnd())
        w->KillTimer(1);
    m_ps.bPlayThreadStop = true;
    // Must come before the stages, the device and m_conv are released below, because the play
    // thread works with them.
    StopPlayThreads();
    m_wf.CloseDecodeWorkers();
    if (m_ps.bVideoPlay)
        for (auto& slot : m_wf.videoPlay)
            if (slot)
                slot->StopPlay();
    m_ps.bVideoPlay = false;
    m_ps.nLastLevel = 0;
    FreeStages();
    // A pedal speed ends with the play; the next start finds the kept speed.
    m_ps.dSpeed = m_ps.dSpeedKept;
    CloseWaveOut();
    {
        std::lock_guard lock(m_ps.csLevels);
        m_wf.playLevels.clear();
    }
    m_conv.reset();
    m_bStopCancelAsked = false;
    Log("WFILE: StopPlay<<\r\n");
}
