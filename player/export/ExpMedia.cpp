// The media export driver: the intervals are split into per-channel audio files and
// per-stream frame files, the audio is decoded, mixed and converted to the export format,
// and the media file writer makes the target file.
#include "AudioCodec.h"
#include "ExpDataProc.h"
#include "ExpMediaRun.h"
#include "ExpMediaSplit.h"
#include "ExpMetaXml.h"
#include "ExpTarget.h"
#include "ExpMp4Prm.h"
#include "ExpQuietSteps.h"
#include "File64.h"
#include "FileException.h"
#include "FpsMeterInterpolate.h"
#include "MessError.h"
#include "Mp4ElSrc.h"
#include "Mp4HvkNWr.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "VideoFilePrm.h"
#include "WFmtCodec.h"
#include "WorkPtc.h"
#include "WmWriterProfile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <unistd.h>
#include <cstdarg>
#include <filesystem>

namespace {

constexpr uint32_t kMbIconExclamation = 0x30;

// Tag 1 is integer PCM and tag 3 is IEEE float, so float samples count as PCM in every test below.
// A null format answers false.
bool IsPcm(const WAVEFORMATEX* f)
{
    return f && (f->wFormatTag == 1 || f->wFormatTag == 3);
}

// A negative end stands for an unknown one and its length prints as "?"; an interval from 1.5 to 4
// prints len=2.500.
std::string IntervalLines(const ExportArea::structExpPos& pos)
{
    std::string t = FormatStr("Export_intervals = %d:\r\n", pos.Count());
    for (int i = 0; i < pos.Count(); ++i) {
        const size_t k = size_t(i);
        const double b = pos.secBgn[k], e = pos.secEnd[k];
        const std::string len = e < 0 ? std::string("?") : FormatStr("%0.3f", e - b);
        t += FormatStr("%d: pos=%0.3f-%0.3f, len=%s, b=%llu, e=%llu, k=%llu\r\n", i, b, e, len.c_str(),
            (unsigned long long)pos.dataBgn[k], (unsigned long long)pos.dataEnd[k], (unsigned long long)pos.keyPos[k]);
    }
    return t;
}

} // namespace

void CExpDataProc::ProtMedia(const char* format, ...) const
{
    if (!m_pLog)
        return;
    // Longer text is cut at 4095 characters. ExpMediaTo puts the interval lines last, so a long
    // list loses its end and not the settings before it.
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    m_pLog->Output(0, buf);
}

// Exports with the audio in the recording's own format when that is PCM or float, else in the PCM
// format its codec suggests. There are no MP4 settings on this way, so the profile alone decides
// between WMV and AVI.
int CExpDataProc::ExpMediaPcm(const std::string& path, const CWmWriterProfile* profile, int32_t chnlMask,
    uint32_t streamMask, const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty* empty, bool decipher,
    const std::string& key)
{
    std::unique_ptr<WAVEFORMATEX> fmt;
    if (IsPcm(m_pWaveFmt.get())) {
        fmt = WFmtDup(m_pWaveFmt.get());
    } else if (m_pWaveFmt) {
        std::vector<uint8_t> pcm;
        const std::vector<uint8_t> fb = WFmtToBytes(*m_pWaveFmt);
        if (const uint32_t code = hvk::platform::AudioCodecSuggestPcm(fb.data(), fb.size(), pcm)) {
            m_pErr->SetError(
                "KTXS6TUBNSJI63D", code, "The recording's audio cannot be decoded.", WFmtErrText(m_pWaveFmt.get()));
            return -1;
        }
        fmt = WFmtFromBytes(pcm.data(), pcm.size());
    }
    // Reached with no format when the recording has none or when the suggested bytes gave none.
    if (!fmt) {
        m_pErr->SetError("KTXS6TUBNSJI63D", 13, "The recording has no audio format.");
        return -1;
    }
    const int res = ExpMedia(path, *fmt, profile, nullptr, chnlMask, streamMask, pos, empty, decipher, key);
    if (res < 0)
        m_pErr->AddPoint("Y0L4U71V4G6TRDK");
    return res;
}

// Wraps ExpMediaTo in the target's Begin and Commit: the work is done on the target's work path,
// and only a result of 1 is committed. A commit that fails turns the 1 into -1; a cancel (0) or an
// error (-1) is returned as it is.
int CExpDataProc::ExpMedia(const std::string& path, const WAVEFORMATEX& fmt, const CWmWriterProfile* profile,
    CExpMp4Prm* mp4, int32_t chnlMask, uint32_t streamMask, const ExportArea::structExpPos& pos,
    const ExportArea::structExpEmpty* empty, bool decipher, const std::string& key, uint32_t* seconds)
{
    CExpTarget target(path);
    if (!target.Begin(SourcePath(), m_pErr))
        return -1;
    const int res = ExpMediaTo(target, fmt, profile, mp4, chnlMask, streamMask, pos, empty, decipher, key, seconds);
    return res == 1 && !target.Commit(m_pErr) ? -1 : res;
}

// Runs the steps in their fixed order: setup, split, audio, then the writing. Each step returns 1
// to go on, 0 for a cancel and -1 for a failure, and a step runs only after a 1. What one step
// leaves for the next is kept in r.
int CExpDataProc::ExpMediaTo(CExpTarget& target, const WAVEFORMATEX& fmt, const CWmWriterProfile* profile,
    CExpMp4Prm* mp4, int32_t chnlMask, uint32_t streamMask, const ExportArea::structExpPos& pos,
    const ExportArea::structExpEmpty* empty, bool decipher, const std::string& key, uint32_t* seconds)
{
    const std::string& path = target.Path();
    MediaRun r;
    r.path = target.WorkPath(), r.target = path;
    r.fmt = WFmtDup(&fmt), r.profile = profile, r.mp4 = mp4;
    r.chnlMask = chnlMask, r.streamMask = streamMask, r.pos = &pos, r.empty = empty;
    r.decipher = decipher, r.key = key;
    m_dWeight = 0, m_nBase = 0;
    std::string lines = IntervalLines(pos);
    if (empty && !empty->start.empty()) {
        lines += FormatStr("DCut_blackout = %d:\r\n", int(empty->start.size()));
        for (size_t i = 0; i < empty->start.size(); ++i)
            lines += FormatStr("%d: pos=%0.3f-%0.3f, len=%0.3f\r\n", int(i), empty->start[i],
                empty->start[i] + empty->length[i], empty->length[i]);
    }
    std::string mp4Text;
    if (mp4)
        mp4->GetText(mp4Text);
    ProtMedia("ExpMedia: t=%s, ach=%d, vch=%d, seal=%d, [%s], [%s]%s\r\npos=%s",
        profile   ? "WMV"
            : mp4 ? "MP4"
                  : "AVI",
        chnlMask, int(streamMask), decipher ? 1 : 0, path.c_str(), WFmtText(&fmt).c_str(), mp4Text.c_str(),
        lines.c_str());
    Pump(4);
    // The job and the log carry the final path, while the steps write to r.path, the work path.
    m_job.strFile = path;
    m_job.nChnlMask = chnlMask;
    m_job.nSealed = decipher ? 1 : 0;
    m_job.strKey = key;
    m_job.pOutFmt = WFmtDup(&fmt);

    int res = ExpMediaSetup(r);
    if (res == 1) {
        Exp::_MediaSplitPrm& sp = r.split;
        CExpMediaSplit split(*this, sp);
        // The splitter lives only in this block and r.splitter is a plain pointer to it, so every
        // step that reads its frame lists or files has to run before the block ends.
        r.splitter = &split;
        res = split.Run();
        if (res < 0)
            m_pErr->AddPoint("R7MZ2KQ9XW4TD1B");
        if (res == 1 && seconds)
            *seconds = split.Seconds();
        // The streams whose recorded key frames carry our encoder's parameter sets left the probe.
        if (res == 1 && mp4)
            mp4->probeMask = sp.probeMask;
        if (res == 1)
            res = ExpMediaAudio(r);
        if (res == 1) {
            // Only an MP4 with separate tracks or in the reversible form goes to ExpMediaMp4. Any
            // other MP4, like AVI and WMV, gets one combined picture, which needs its main stream
            // chosen before the file is made.
            if (mp4 && (mp4->multiStream || mp4->reversible)) {
                res = ExpMediaMp4(r);
                if (res < 0)
                    m_pErr->AddPoint("T4CUZ3T6VZBMCPY");
            } else {
                ExpMediaMainStream(r);
                res = ExpCreateMediaFile(r);
                if (res < 0)
                    m_pErr->AddPoint("T4CUZ3T6VZBMCPY");
            }
        }
        // A cancel that comes during the last step still counts: the result becomes 0 and the
        // finished work file is discarded instead of committed.
        if (res == 1 && IsCancelled())
            res = 0;
    }
    if (res != 1)
        target.Discard();
    if (res < 0)
        m_pErr->AddTextExt(
            FormatStr("%s, chnl=0x%X, slots=0x%X, %s, %s", m_job.strFile.c_str(), unsigned(std::popcount(m_nBaseMask)),
                unsigned(m_chnlList.size()), WFmtText(m_pWaveFmt.get()).c_str(), m_bVideo ? "TRUE" : "FALSE"));
    ProtMedia("ExpMedia: Result=%s\r\n", res == 1 ? "OK" : res == 0 ? "CANCEL" : "ERROR");
    return res;
}

// Checks the selection and fills r and the split's parameters from it. The test encodes, the work
// format and the native-information file come before BeginOp, because the number of passes depends
// on the formats found here.
int CExpDataProc::ExpMediaSetup(MediaRun& r)
{
    // Only channels that are both selected and in the channel list count. With a mask of -1 and
    // the list {1, 2} the slot mask is 3 and nA is 2.
    uint32_t slotMask = 0;
    for (uint32_t c : m_chnlList)
        slotMask |= c;
    r.nA = std::popcount(uint32_t(r.chnlMask) & slotMask);
    if (r.nA < 1) {
        m_pErr->SetError("V2KQ8ZD5XN1TW7M", 87, "No channel is selected for the export.");
        return -1;
    }
    // A selected stream without a description is dropped here. The split's stream mask is built
    // from this list further down, so it can have fewer bits than r.streamMask.
    for (int s = 0; s < 32 && s < m_nVideoCnt; ++s)
        if ((r.streamMask >> s & 1) && GetVideo(s))
            r.streams.push_back(s);
    r.nV = int(r.streams.size());
    m_mediaMeta = std::make_unique<Exp::_ExpMetaData>();
    m_mediaMeta->strFile = r.target;
    m_mediaMeta->nFileVersion = m_nVersion;
    m_mediaMeta->nEditVersion = std::max(m_nEditVersion, 1);
    m_mediaMeta->nVideoMask = -1;
    // The mask stays -1 unless the file holds a choice of streams: several as tracks of one MP4,
    // or one out of several recorded. Two streams combined into one AVI picture leave it at -1.
    if ((r.nV > 1 && r.mp4 && r.mp4->multiStream) || (r.nV == 1 && m_nVideoCnt > 1))
        m_mediaMeta->nVideoMask = int32_t(r.streamMask);

    // The split's parameters hold plain pointers to the sequence headers, test heads, rate meter,
    // spans and work format in r, so r has to stay in place and outlive the splitter.
    Exp::_MediaSplitPrm& sp = r.split;
    sp.bgn = r.pos->dataBgn, sp.end = r.pos->dataEnd, sp.key = r.pos->keyPos;
    sp.chnlMask = r.chnlMask;
    sp.streamMask = 0;
    for (int s : r.streams)
        sp.streamMask |= 1u << s;
    sp.decipher = r.decipher;
    sp.password = r.key;
    if (r.mp4) {
        sp.multiStream = r.mp4->multiStream != 0;
        sp.reencode = r.mp4->reencode;
        sp.probeMask = r.mp4->probeMask;
        // The sequence headers of streams that may pass through are learnt on the way.
        if (!r.mp4->reencode) {
            r.seqHeads.Init(32);
            sp.seqHeaders = &r.seqHeads;
        }
        // Test heads matter only where copied and encoded parts may share a track, so nothing is
        // encoded here without separate tracks, without element sources, with everything
        // re-encoded anyway or with no stream in the probe.
        if (r.mp4->multiStream && r.mp4->useElemSrc && !r.mp4->reencode && r.mp4->probeMask) {
            if (const int res = ExpMediaTestHeads(r); res != 1)
                return res;
            sp.testHeads = &r.testHeads;
        }
    }
    // Without video there is no rate meter, and ExpMediaMainStream then takes every rate as 0.
    if (r.nV > 0) {
        r.fps = std::make_unique<CFpsMeterInterpolate>();
        r.fps->Init(32);
        sp.fps = r.fps.get();
    }
    // The size limit or a picture with an inset: every picture is drawn again.
    r.redraw = (!m_bVideoUnlimited && m_videoLimit[0] != 0 && m_videoLimit[1] != 0)
        || (r.nV >= 2 && r.mp4 && r.mp4->GetPipCount() > 0);
    ExpMediaSpans(r);

    // The audio plan: nothing to do for one channel already in the export format.
    r.same = WFmtIsEqual(r.fmt.get(), m_pWaveFmt.get()) && r.nA == 1 && (!r.empty || r.empty->start.empty());
    // The work format is the PCM step between the recorded audio and the export format: the
    // channels are brought together in it, and ExpMediaAudio converts the result when the export
    // format differs.
    if (IsPcm(m_pWaveFmt.get())) {
        r.work = WFmtDup(m_pWaveFmt.get());
    } else {
        std::vector<uint8_t> pcm;
        const std::vector<uint8_t> fb = WFmtToBytes(*m_pWaveFmt);
        if (const uint32_t code = hvk::platform::AudioCodecSuggestPcm(fb.data(), fb.size(), pcm)) {
            m_pErr->SetError(
                "SFYIW8GMSS3SFNP", code, "The recording's audio cannot be decoded.", WFmtErrText(m_pWaveFmt.get()));
            return -1;
        }
        r.work = WFmtFromBytes(pcm.data(), pcm.size());
    }
    // Whatever the container, the audio handed to the writer is PCM or float, so a compressed
    // export format is refused.
    if (!IsPcm(r.fmt.get())) {
        m_pErr->SetError("2429UPLWL9KAHJS", 512, "The export format cannot be written.", WFmtErrText(r.fmt.get()));
        return -1;
    }
    sp.workFmt = r.work.get();
    if (r.mp4 && r.mp4->reversible && r.mp4->nativeWriter) {
        // The native-information file in the temporary folder; its owner copies it beside the
        // MP4 and deletes it.
        static std::atomic<int> serial {0};
        const std::string folder
            = m_strTempFolder.empty() ? std::filesystem::temp_directory_path().string() : m_strTempFolder;
        // The process id keeps two running programs apart and the atomic serial two exports of one
        // program, as in hvk1234_1.hvkn and hvk1234_2.hvkn.
        const std::string hvkn = (std::filesystem::path(folder)
            / FormatStr(
                "%s%d_%d.hvkn", m_strTempPrefix.empty() ? "hvk" : m_strTempPrefix.c_str(), int(getpid()), ++serial))
                                     .string();
        uint64_t length = 0;
        if (!FileLength(&length)) {
            m_pErr->AddPoint("H4SHG8I7R850XET");
            return -1;
        }
        if (!r.mp4->nativeWriter->Open(hvkn, uint32_t(std::max(m_nEditVersion, 1)), length)) {
            m_pErr->SetError("NV7KJ0BHTUH228H", 5, FormatStr("The file \"%s\" cannot be created.", hvkn.c_str()));
            return -1;
        }
        sp.native = r.mp4->nativeWriter;
        ProtMedia("ExpMedia: init HvkN\r\n");
    }
    // This count has to follow the BeginPass calls of ExpMediaAudio. Audio taken over unchanged
    // makes 2 passes, mixing or decoding makes 3, and a conversion from the work format to another
    // export format makes 4.
    int passes = 2; // the split, the writing
    if (!r.same)
        passes += WFmtIsEqual(r.work.get(), r.fmt.get()) ? 1 : 2;
    BeginOp(passes);
    Pump(1);
    return 1;
}

// When channels come and go, a stream with gaps shows "is not active" outside the spans its
// channel (the first extra channel whose description names the stream) is present in.
void CExpDataProc::ExpMediaSpans(MediaRun& r)
{
    // All 32 entries exist even when no channel comes and goes, so later steps can index by stream
    // number. An entry that keeps a negative channel bit has no spans.
    r.spans.assign(32, {});
    if (!m_nExtraMask || !m_pPtc)
        return;
    for (int s : r.streams) {
        const CVideoFilePrm* v = GetVideo(s);
        // A flag of 0 marks a continuous stream, which has no gaps to label.
        if (!v || v->m_nFlag == 0)
            continue;
        for (int b = 0; b < 32; ++b) {
            const int32_t bit = int32_t(1u << b);
            if (!(m_nExtraMask & uint32_t(bit)) || m_pPtc->GetVideoStrm(bit) != s)
                continue;
            // Only the channel bit and the text are set here. The list of positions is still empty
            // at this point, and the split receives the table by pointer.
            Exp::CPtcPos& sp = r.spans[size_t(s)];
            sp.nChnlBit = bit;
            sp.nTextSize = m_nTextSize;
            sp.strText = m_pPtc->GetChnlName(bit) + "\r\nis not active";
            break;
        }
    }
    r.split.spans = &r.spans;
}

// The main stream of a combined picture: among the continuous streams (no gaps) when there
// are any, else among all with every picture drawn again; the highest measured rate wins.
// Without a continuous stream the main stream's frames are counted over the audio: its
// recorded frames plus its rate over what its active spans leave out.
void CExpDataProc::ExpMediaMainStream(MediaRun& r)
{
    // Needs r.withFrames from ExpMediaAudio, so it cannot run earlier. The ordinal it sets is an
    // index into that list and not a stream number: with streams {2, 5} at rates 25 and 30 it
    // becomes 1, which is stream 5.
    const size_t n = r.withFrames.size();
    bool anyContinuous = false;
    for (int s : r.withFrames)
        anyContinuous = anyContinuous || GetVideo(s)->m_nFlag == 0;
    r.noContinuous = n && !anyContinuous;
    if (r.noContinuous)
        r.redraw = true;
    uint32_t best = 0;
    for (size_t i = 0; i < n; ++i) {
        const int s = r.withFrames[i];
        if (anyContinuous && GetVideo(s)->m_nFlag != 0)
            continue;
        const uint32_t f = r.fps ? r.fps->GetFps(uint32_t(s)) : 0;
        // The first candidate is taken even at rate 0, and the strict comparison keeps the earlier
        // stream when two rates are equal.
        if (r.mainOrdinal < 0 || f > best)
            r.mainOrdinal = int(i), best = f;
    }
    // No stream has frames, so the ordinal stays negative and the frame count is left alone.
    if (r.mainOrdinal < 0)
        return;
    const int s = r.withFrames[size_t(r.mainOrdinal)];
    r.frameCount = int(r.splitter->FrameLists()[size_t(s)].size());
    Exp::CPtcPos& sp = r.spans[size_t(s)];
    const int rate = GetVideo(s)->m_nFrameRate;
    if (r.noContinuous && sp.nChnlBit >= 0 && rate > 0) {
        // Times are in units of 100 ns, so 25 frames a second give a period of 400000.
        sp.nPeriod = 10000000 / rate;
        double active = 0;
        // A span whose end is still 0 adds no active time.
        for (const Exp::_PosPrm& p : sp.pos)
            active += double((p.end ? p.end : p.begin) - p.begin) / 1e7;
        // The audio length in seconds; the lower bound of 1 prevents a division by zero. At 25
        // frames a second, 60 s of audio with 40 s active adds 25 * 20 = 500 frames. When the
        // spans cover more than the audio, nothing is taken off.
        const double d = double(r.audioLen) / std::max<uint32_t>(r.fmt->nAvgBytesPerSec, 1);
        r.frameCount += std::max(0, int(rate * (d - active)));
    }
}

// The parameter sets this program's H.264 encoder writes for each probed stream, learnt from a
// test part of the stream's title picture made as its encoded parts are made: a stream whose
// recorded key frames carry the same sets can mix copied and encoded parts in one track. A
// test encode that fails leaves the stream's entry empty (its parts are all encoded then).
int CExpDataProc::ExpMediaTestHeads(MediaRun& r)
{
    // One entry for each possible stream, so the split can index by stream number; an empty entry
    // means that no parameter sets are known.
    r.testHeads.assign(32, {});
    const QuietSteps quiet(*this);
    const std::string folder
        = m_strTempFolder.empty() ? std::filesystem::temp_directory_path().string() : m_strTempFolder;
    const std::string prefix = m_strTempPrefix.empty() ? std::string("hvk") : m_strTempPrefix;
    for (int s = 0; s < 32 && s < m_nVideoCnt; ++s) {
        if (!(r.mp4->probeMask >> s & 1) || !GetVideo(s))
            continue;
        ProtMedia("ExpMedia vch[%d]: create test mp4 to get H264 head\r\n", s);
        CMp4ElRepeat part(m_pErr, this, CMp4ElSrc::stpRepeat);
        const int res = part.CreateTitlePart(folder, prefix, r.fmt.get(), GetVideo(s), r.mp4, nullptr);
        // A cancel ends the whole export, unlike a failed test encode, which only costs this
        // stream its entry.
        if (res == 0)
            return 0;
        std::vector<uint8_t> head;
        if (res == 1 && part.GetSpsPps(&head)) {
            r.testHeads[size_t(s)].data = std::move(head);
            continue;
        }
        ProtMedia(
            "ExpMedia vch[%d]: no test head (NITDS34HKEC7C42:7P851D1ISO022B2): %s\r\n", s, m_pErr->GetText().c_str());
        // The export goes on after a failed test, so its error must not stay behind and be taken
        // for the export's own.
        m_pErr->Clear();
    }
    return 1;
}

// A stream whose frames in the intervals are all shown, but for the lead-in frames before a key
// frame, needs no encoded part: without the native-information file and blacked-out spans its
// lead-in goes and it leaves the probe, so that its recorded frames pass through.
void CExpDataProc::ExpMediaCancelReencode(MediaRun& r)
{
    if (r.mp4->nativeWriter || !r.empty || !r.empty->start.empty())
        return;
    for (int s : r.withFrames) {
        const uint32_t bit = 1u << s;
        // A stream tied to a channel that comes and goes is left in the probe, since its gaps need
        // pictures that were not recorded.
        if (!(r.mp4->probeMask & bit) || (size_t(s) < r.spans.size() && r.spans[size_t(s)].nChnlBit >= 0))
            continue;
        Exp::SrcCadrList& list = r.splitter->FrameLists()[size_t(s)];
        // Walks backwards so that erasing does not disturb the entries still to be visited. Only
        // skipped frames without a time directly before a shown key frame go; after each one the
        // key frame has moved down by one and i follows it. From {skip, skip, key} only the key
        // frame remains.
        for (size_t i = list.size(); i-- > 1;)
            if (list[i].key && !list[i].skip)
                while (i > 0 && list[i - 1].skip && list[i - 1].time == Exp::_SrcCadrInf::kNoTime) {
                    list.erase(list.begin() + std::ptrdiff_t(i - 1));
                    --i;
                }
        // A skipped frame anywhere else, or one that has a time, keeps the stream in the probe.
        // The lead-in erased above stays erased in that case too.
        if (std::none_of(list.begin(), list.end(), [](const Exp::_SrcCadrInf& f) { return f.skip != 0; })) {
            r.mp4->probeMask &= ~bit;
            ProtMedia("ExpMedia vch[%d]: re-encoding canceled\r\n", s);
        }
    }
}

// Separate tracks or the reversible form: the engine's own MP4 assembly.
int CExpDataProc::ExpMediaMp4(MediaRun& r)
{
    // Has to come before the lists are gathered, because it may erase frames from them and change
    // the probe mask that ExpMp4 receives in prm.
    ExpMediaCancelReencode(r);
    CExpMediaSplit& split = *r.splitter;
    CExpMp4Prm& prm = *r.mp4;
    std::vector<CFile64*> files;
    std::vector<const Exp::SrcCadrList*> lists;
    std::vector<const CVideoFilePrm*> descs;
    prm.seqHeaders.clear();
    // The four lists run in parallel, indexed by stream number, so streams without frames keep
    // their place. The files stay owned by the splitter, and a stream without a learnt header, or
    // any stream when all is encoded again, gets an empty one.
    for (size_t s = 0; s < split.FrameFiles().size(); ++s) {
        files.push_back(split.FrameFiles()[s].get());
        lists.push_back(&split.FrameLists()[s]);
        descs.push_back(GetVideo(int(s)));
        prm.seqHeaders.push_back(
            !prm.reencode && s < r.seqHeads.heads.size() ? r.seqHeads.heads[s].data : std::vector<uint8_t>());
    }
    // The assembly writes to the work path. The metadata taken back afterwards therefore gets the
    // final path again, so that it names the file the user asked for.
    SetOutFileName(r.path);
    SetMp4AudioFmt(*r.fmt);
    MetaRec().nFileVersion = m_nVersion;
    MetaRec().nEditVersion = std::max(m_nEditVersion, 1);
    MetaRec().nVideoMask = int32_t(r.streamMask);
    // Stands in when the caller gave no blacked-out spans, as ExpMp4 takes a reference.
    const ExportArea::structExpEmpty none;
    const int res
        = ExpMp4(r.audio.get(), files, lists, descs, prm, *r.pos, r.empty ? *r.empty : none, &r.spans, r.redraw);
    *m_mediaMeta = MetaRec();
    m_mediaMeta->strFile = r.target;
    return res;
}

int CExpDataProc::ExpMediaAudio(MediaRun& r)
{
    CExpMediaSplit& split = *r.splitter;
    // Keeps only the streams that have frames in the intervals; choosing the main stream and
    // cancelling the re-encoding both work from this list.
    for (int s : r.streams)
        if (size_t(s) < split.FrameLists().size() && !split.FrameLists()[size_t(s)].empty())
            r.withFrames.push_back(s);
    std::vector<std::unique_ptr<CFile64>>& files = split.ChnlFiles();
    int res = 1;
    // A single channel already in the export format is taken over without a pass, but only when
    // the split has mixed nothing itself.
    if (r.same && !split.Mixed() && files.size() == 1) {
        r.audio = std::move(files[0]);
    } else {
        BeginPass();
        // What the split has already mixed becomes the start of the audio, and the channel files
        // left over are brought in by ExpEndSegment in the work format.
        r.audio = std::move(split.Mixed());
        res = ExpEndSegment(files, r.audio, r.work.get());
        if (res < 0)
            m_pErr->AddPoint("08EAHK5HSKT3AHM");
        // A pass that does not end properly counts as a cancel and not as a failure, so no error
        // is recorded.
        if (res == 1 && !EndPass())
            res = 0;
        if (res == 1 && r.audio && !WFmtIsEqual(r.work.get(), r.fmt.get())) {
            BeginPass();
            res = ExpConvFile(r.audio, r.work.get(), r.fmt.get(), true);
            if (res < 0)
                m_pErr->AddPoint("6H7G8TZYUJYFC94");
            if (res == 1 && !EndPass())
                res = 0;
        }
    }
    if (res != 1)
        return res;
    uint64_t len = 0;
    try {
        len = r.audio ? r.audio->GetLength64() : 0;
    } catch (CFileException* e) {
        m_pErr->SetFileError("U3PL6F0ONUVQ93G", e);
        delete e;
        return -1;
    }
    // Less than one sample block counts as no data, as does a missing file, whose length is 0.
    // With 16-bit stereo a block is 4 bytes, so 3 bytes are refused. The message tells whether
    // sealed parts were left out.
    if (len < r.fmt->nBlockAlign) {
        m_pErr->SetError("U3PL6F0ONUVQ93G", 0,
            split.SkippedSeal() ? "There is no data to export because sealed segments are skipped."
                                : "There is no data to export.",
            {}, kMbIconExclamation);
        return -1;
    }
    // ExpMediaMainStream works out the duration from this length, which is in bytes of the export
    // format.
    r.audioLen = len;
    return 1;
}
