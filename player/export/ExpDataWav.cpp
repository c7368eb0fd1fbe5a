// The audio extraction: the job's intervals read straight from the recording's data stream,
// the in-band records stepped over (their lengths checked), sealed frames deciphered or left
// out, and the exported channels mixed into the job's output file. PCM and float recordings
// are mixed straight from the frames as they are read; compressed ones have their exported
// channels split into one temporary file each, decoded, then mixed.
//
// A channel layout change that touches an exported channel ends a segment: the channel files
// written so far are converted, mixed (or, for one channel, taken as they are) and appended
// to the result, so channels that come and go stay aligned and every segment lands in stream
// order. Mixed from the frames, a segment's end only starts the limiter anew, as each
// segment's mixdown of the files does.
#include "ExpDataProc.h"

#include "CryptData.h"
#include "ExpChnlMix.h"
#include "ExpQuietSteps.h"
#include "ExpTarget.h"
#include "File64.h"
#include "FileException.h"
#include "HvkInBand.h"
#include "HvkPtc.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "SealArea.h"
#include "SmplMinMax.h"
#include "STLHelper.h"
#include "WFmtCodec.h"
#include "WorkBook.h"
#include "WorkPtc.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>

namespace {
constexpr uint32_t kWavReadSize = 65535;
// The longest channel-layout record taken; longer ones are damage.
constexpr uint64_t kMaxPtcRecord = 16u << 20;
constexpr uint32_t kMbIconExclamation = 0x30;

// PCM or float samples: what the sample converter and the mixdown read.
bool IsPcmLike(const WAVEFORMATEX* f)
{
    return f && SmplTypeOf(f) != 0;
}
} // namespace

struct CExpDataProc::WavRun {
    int cdMode = 0;
    int weight = 1;
    uint32_t exported = 0; // the exported channel bits
    int c = 0;             // channel files
    std::unique_ptr<WAVEFORMATEX> inter;
    std::vector<std::unique_ptr<CFile64>> chnl;
    std::vector<std::vector<uint8_t>> chnlBuf;
    std::unique_ptr<CFile64> result; // the segments so far
    bool segmentData = false;        // the channel files hold audio of the open segment
    bool sealedLeftOut = false;
    bool decipher = false;
    CryptDataCtx crypt {};
    std::vector<BookArea> sealed;
    CHvkRecWalk walk {0, false, 1};
    uint32_t curMask = 0;
    bool layoutMade = false;
    uint32_t block = 1;
    bool variable = false;
    uint64_t done = 0, total = 0;
    std::vector<uint8_t> buf;
    // Mixed from the frames (no channel needs decoding): the mix of the read so far.
    bool direct = false;
    std::unique_ptr<CExpChnlMix> mix; // also the frame layout's channel table
    std::vector<uint8_t> mixed;
    size_t mixedLen = 0;
};

std::unique_ptr<CFile64> CExpDataProc::NewTempFile(const char* site)
{
    auto f = std::make_unique<CFile64>();
    const std::string folder
        = m_strTempFolder.empty() ? std::filesystem::temp_directory_path().string() : m_strTempFolder;
    const std::string prefix = m_strTempPrefix.empty() ? std::string("hvk") : m_strTempPrefix;
    if (const uint32_t code = f->CreateUniqueFile(folder, prefix, ".tmp", CFile64::uniqueDeleteOnClose, false)) {
        m_pErr->SetError(site, code, {}, folder);
        return nullptr;
    }
    return f;
}

int CExpDataProc::ExpWavData(int cdMode, int passWeight, bool withHeader)
{
    Pump(4);
    WavRun r;
    r.cdMode = cdMode;
    r.weight = std::max(passWeight, 1);
    const WAVEFORMATEX* src = m_pWaveFmt.get();
    const WAVEFORMATEX* out = m_job.pOutFmt.get();
    if (!src || !out || m_job.strFile.empty() || !m_nBlockSize) {
        m_pErr->SetError("5QK0RZ8DVE3MWTN", 87, {}, m_job.GetText());
        return -1;
    }
    CExpTarget target(m_job.strFile);
    if (!target.Begin(SourcePath(), m_pErr))
        return -1;
    for (uint32_t bit : m_chnlList)
        if (m_job.nChnlMask == -1 || (uint32_t(m_job.nChnlMask) & bit))
            r.exported |= bit;
    r.c = std::popcount(r.exported);
    if (!r.c) {
        m_pErr->SetError("F7WQ1NDZ0KXT4RB", 87, "No channel of the recording is selected for the export.",
            FormatStr("mask=0x%X", uint32_t(m_job.nChnlMask)));
        return -1;
    }
    // Passes the view counts: reading, the conversion to the output format, writing. The
    // decoding and mixing of each segment run as quiet steps of the reading.
    int passes = 2;
    if (!IsPcmLike(src)) {
        std::vector<uint8_t> pcm;
        const std::vector<uint8_t> fb = WFmtToBytes(*src);
        if (const uint32_t code = hvk::platform::AudioCodecSuggestPcm(fb.data(), fb.size(), pcm)) {
            m_pErr->SetError("W9I5KWDBZ27CFXI", code, "The recording's audio cannot be decoded.", WFmtErrText(src));
            return -1;
        }
        r.inter = WFmtFromBytes(pcm.data(), pcm.size());
    } else {
        r.inter = WFmtDup(src);
    }
    if (!WFmtIsEqual(r.inter.get(), out)) {
        if (!IsPcmLike(out) && out->wFormatTag != WAVE_FORMAT_MPEGLAYER3) {
            m_pErr->SetError("I3MNSGT4ZG3U8BW", 512, "The export format cannot be written.", WFmtErrText(out));
            return -1;
        }
        // A compressed output is encoded from the PCM of its own rate and channels.
        const WAVEFORMATEX pcm = WFmtPcm(out->nChannels, int(out->nSamplesPerSec), 16);
        passes += IsPcmLike(out) || WFmtIsEqual(r.inter.get(), &pcm) ? 1 : 2;
    }
    BeginOp(passes * r.weight);
    if (m_job.nSealed) {
        r.decipher = true;
        CryptData_Init(&r.crypt);
        CryptData_SetKey(&r.crypt, std::string_view(m_job.strKey));
    }
    r.direct = IsPcmLike(src);
    r.mix = std::make_unique<CExpChnlMix>(*r.inter, r.c, m_mix);
    if (r.direct && !(r.result = NewTempFile("9KGG5RMZ7LSC6IH")))
        return -1;
    for (int i = 0; i < r.c && !r.direct; ++i) {
        r.chnl.push_back(NewTempFile("CSYGA9RN2YR5AAI"));
        if (!r.chnl.back())
            return -1;
    }
    r.chnlBuf.resize(size_t(r.c));
    r.block = m_nBlockSize;
    r.variable = m_chnlList.size() != size_t(m_nBaseCnt);
    r.walk = CHvkRecWalk(uint32_t(m_nVersion), m_nVideoCnt > 0, r.block * uint32_t(std::max(m_nBaseCnt, 1)));
    WavSetMask(r, m_nBaseMask);
    r.sealed = m_pBook ? m_pBook->GetSealMapCopy() : std::vector<BookArea> {};
    for (int i = 0; i < m_job.nPos; ++i) {
        const uint64_t b = m_job.posBgn[size_t(i)], e = m_job.posEnd[size_t(i)];
        if (b > e || e > m_nDataEnd) {
            m_pErr->SetError("M8YB3TFQ0ZLW5KE", 87, "The export interval lies outside the recording.",
                FormatStr("[bpX/epX=%llu/%llu] data=%llu", (unsigned long long)b, (unsigned long long)e,
                    (unsigned long long)m_nDataEnd));
            return -1;
        }
        r.total += e - b;
    }
    BeginPass();
    int res = 1;
    for (int i = 0; i < m_job.nPos && res == 1; ++i)
        res = WavInterval(r, m_job.posBgn[size_t(i)], m_job.posEnd[size_t(i)]);
    if (res == 1 && !EndPass())
        res = 0;
    if (res == 1)
        res = WavEndSegment(r);
    if (res == 1)
        res = WavFinish(r);
    if (res == 1) {
        res = cdMode && out->wFormatTag == WAVE_FORMAT_MPEGLAYER3
            ? ExpWriteMp3(r.result.get(), target.WorkPath())
            : ExpWriteWav(r.result.get(), target.WorkPath(), cdMode != 0, withHeader);
        if (res < 0)
            m_pErr->AddPoint("YGTSFANZYW352IW");
        if (res == 1 && IsCancelled())
            res = 0;
        if (res == 1 && !target.Commit(m_pErr))
            res = -1;
    }
    return res;
}

// One interval: 1 on, 0 cancelled, -1 failed.
int CExpDataProc::WavInterval(WavRun& r, uint64_t b, uint64_t w)
{
    uint64_t v = b;
    const uint64_t before = r.done;
    while (v < w) {
        if (!BeforeBlock(Percent(before + (v - b), r.total)))
            return 0;
        if (r.variable)
            WavSetMask(r, HvkFrameChnlMask(m_nBaseMask, m_pPtc ? m_pPtc->GetChnlMaskAt(v) : 0));
        const uint32_t want = uint32_t(std::min<uint64_t>(std::max<size_t>(r.buf.size(), kWavReadSize), w - v));
        r.buf.resize(std::max<size_t>(r.buf.size(), want));
        uint32_t got = 0;
        if (!ReadData(v, r.buf.data(), want, &got)) {
            m_pErr->AddPoint("VP4TJ4MZBRSBDL6");
            return -1;
        }
        if (got == 0) {
            // The data ends before the interval does (a shorter file than its table).
            m_pErr->SetError("4LPPFMEFWB3K75L", 30, "The recording's data ends early.",
                FormatStr("at %llu of %llu", (unsigned long long)v, (unsigned long long)w));
            return -1;
        }
        size_t used = 0;
        uint64_t skipTo = 0;
        const int pr = WavParse(r, v, got, w, &used, &skipTo);
        if (pr < 0)
            return pr;
        if (!WavFlushBuffers(r))
            return -1;
        if (pr == 2) { // a layout change of an exported channel: the segment ends here
            const int s = WavEndSegment(r);
            if (s != 1)
                return s;
        }
        const uint64_t next = skipTo ? skipTo : v + used;
        if (next == v) {
            // Nothing could be taken: a record longer than the buffer is read whole next time
            // (bounded by the checks of WavParse), a partial frame at the end is dropped.
            if (v + got >= w)
                break;
            if (r.buf.size() >= kMaxPtcRecord + 12) {
                m_pErr->SetError("K1DV8QZT4MXW7NE", 13, "The recording's data is damaged.",
                    FormatStr("record at %llu", (unsigned long long)v));
                return -1;
            }
            r.buf.resize(std::min<size_t>(r.buf.size() * 2, kMaxPtcRecord + 12));
            continue;
        }
        v = next;
    }
    r.done = before + (w - b);
    return 1;
}

// Parses the bytes read at x: 1 go on, 2 stop for a segment end (the record at the stop
// point is taken already), -1 failed. used: bytes taken; skipTo: where to go on when a record
// reaches past the read.
int CExpDataProc::WavParse(WavRun& r, uint64_t x, size_t have, uint64_t w, size_t* used, uint64_t* skipTo)
{
    size_t at = 0;
    const bool atEnd = x + have >= w;
    // The mix of a frame is no longer than the frame.
    if (r.direct && r.mixed.size() < r.mixedLen + have)
        r.mixed.resize(r.mixedLen + have);
    while (at < have) {
        const uint64_t px = x + at;
        HvkRecStep st;
        if (r.walk.IsPlainFrame(r.buf.data() + at, have - at))
            st.kind = HvkRecKind::Audio, st.length = r.walk.FrameSize();
        else
            st = r.walk.Step(r.buf.data() + at, have - at);
        if (st.kind == HvkRecKind::NeedMore) {
            if (atEnd)
                at = have; // a partial frame at the end of the interval is dropped
            break;
        }
        if (st.kind == HvkRecKind::Damaged || (st.kind != HvkRecKind::Audio && px + st.length > m_nDataEnd)) {
            m_pErr->SetError("K1DV8QZT4MXW7NE", 13, "The recording's data is damaged.",
                FormatStr("record at %llu, length %llu", (unsigned long long)px, (unsigned long long)st.length));
            return -1;
        }
        if (st.kind == HvkRecKind::DataEnd) {
            at = have;
            *skipTo = w;
            break;
        }
        if (st.kind == HvkRecKind::Attach || st.kind == HvkRecKind::Video) {
            if (at + st.length > have) {
                *skipTo = std::min(w, px + st.length);
                break;
            }
            at += size_t(st.length);
            continue;
        }
        if (st.kind == HvkRecKind::PtcStart || st.kind == HvkRecKind::PtcStop) {
            if (st.length > kMaxPtcRecord) {
                m_pErr->SetError("K1DV8QZT4MXW7NE", 13, "The recording's data is damaged.",
                    FormatStr(
                        "layout record at %llu, length %llu", (unsigned long long)px, (unsigned long long)st.length));
                return -1;
            }
            if (!st.payload)
                break; // read again whole (the buffer grows)
            bool split = false;
            if (WavHasOutput(r)) {
                const HvkWaveFields wf {
                    m_pWaveFmt->nSamplesPerSec, m_pWaveFmt->nAvgBytesPerSec, m_pWaveFmt->nBlockAlign};
                HvkPtcItem item;
                COneErrInfo e;
                if (!CHvkPtc::ParseItem(uint32_t(m_nVersion), wf, st.payload, st.payloadLen, item, &e)) {
                    m_pErr->SetFromOneErr("Y5RV0I10K1EZDMM", &e);
                    return -1;
                }
                split = (uint32_t(item.nChnlMask) & r.exported) != 0;
            }
            at += size_t(st.length);
            WavSetMask(r, HvkFrameChnlMask(m_nBaseMask, m_pPtc ? m_pPtc->GetChnlMaskAt(x + at) : 0));
            if (split) {
                *used = at;
                return 2;
            }
            continue;
        }
        if (st.kind != HvkRecKind::Audio) { // seal marks
            at += size_t(st.length);
            continue;
        }
        uint8_t* frame = r.buf.data() + at;
        const uint32_t fs = r.walk.FrameSize();
        const bool sealed = std::any_of(
            r.sealed.begin(), r.sealed.end(), [px](const BookArea& a) { return a.HasData(px) && a.IsSealed(); });
        at += fs;
        if (sealed && !r.decipher) {
            r.sealedLeftOut = true;
            continue;
        }
        if (sealed)
            CryptData_CryptInPlace(&r.crypt, frame, int32_t(fs)); // the key stream restarts per frame
        bool black = false;
        for (int k = 0; k < m_job.nEmpty && !black; ++k)
            black = px >= m_job.emptyBgn[size_t(k)] && px < m_job.emptyEnd[size_t(k)];
        if (r.direct) {
            r.mixedLen += r.mix->AddFrame(frame, black, r.mixed.data() + r.mixedLen);
            continue;
        }
        // Compressed blocks are decoded before the mix: each goes to its channel's buffer.
        for (const CExpChnlMix::Slot& s : r.mix->Slots()) {
            auto& cb = r.chnlBuf[size_t(s.output)];
            if (black)
                cb.insert(cb.end(), r.block, 0);
            else
                cb.insert(cb.end(), frame + s.offset, frame + s.offset + r.block);
        }
    }
    *used = at;
    return 1;
}

// The frame layout of the channel bits mask: the frame size and the channel table.
void CExpDataProc::WavSetMask(WavRun& r, uint32_t mask)
{
    if (r.layoutMade && r.curMask == mask)
        return;
    r.layoutMade = true;
    r.curMask = mask;
    r.walk.SetFrameSize(r.block * uint32_t(std::max(std::popcount(mask), 1)));
    r.mix->SetLayout(mask, r.exported, r.block);
}

// Whether audio of the open segment was taken (in the buffers or written out).
bool CExpDataProc::WavHasOutput(const WavRun& r)
{
    return r.segmentData || r.mixedLen
        || std::any_of(r.chnlBuf.begin(), r.chnlBuf.end(), [](auto& b) { return !b.empty(); });
}

// The mix so far goes to the result, or every channel buffer that holds bytes to its file.
bool CExpDataProc::WavFlushBuffers(WavRun& r)
{
    try {
        if (r.mixedLen) {
            r.result->Write(r.mixed.data(), uint32_t(r.mixedLen));
            r.mixedLen = 0;
            r.segmentData = true;
        }
        for (size_t i = 0; i < r.chnlBuf.size(); ++i) {
            auto& b = r.chnlBuf[i];
            if (b.empty())
                continue;
            r.chnl[i]->Write(b.data(), uint32_t(b.size()));
            b.clear();
            r.segmentData = true;
        }
    } catch (CFileException* e) {
        m_pErr->SetFileError("J8PDHGV5IFSWNJN", e);
        delete e;
        return false;
    }
    return true;
}

// The open segment's channel files converted to the working format and mixed (one channel:
// taken as it is), appended to the result; the channel files start again empty.
int CExpDataProc::WavEndSegment(WavRun& r)
{
    if (!r.segmentData)
        return 1;
    if (r.direct) {
        r.mix->Restart();
        r.segmentData = false;
        return 1;
    }
    const int res = ExpEndSegment(r.chnl, r.result, r.inter.get());
    if (res == 1)
        r.segmentData = false;
    return res;
}

int CExpDataProc::ExpEndSegment(
    std::vector<std::unique_ptr<CFile64>>& files, std::unique_ptr<CFile64>& result, const WAVEFORMATEX* fmt)
{
    QuietSteps quiet(*this);
    int res = ExpConvChnlFiles(files, fmt);
    if (res < 0)
        m_pErr->AddPoint("NTOFDZ93B56B4IY");
    if (res != 1)
        return res;
    try {
        if (files.size() == 1 && !result) {
            // The first segment of one channel becomes the result; a new channel file follows.
            result = std::move(files[0]);
            files[0] = NewTempFile("CSYGA9RN2YR5AAI");
            return files[0] ? 1 : -1;
        }
        if (files.size() == 1) {
            CFile64& in = *files[0];
            result->SeekToEnd64();
            in.SeekToBegin64();
            std::vector<uint8_t> buf(kWavReadSize);
            while (const uint32_t n = in.Read(buf.data(), uint32_t(buf.size())))
                result->Write(buf.data(), n);
        } else {
            res = ExpMixChnlFiles(files, result, fmt);
            if (res < 0)
                m_pErr->AddPoint("6E078V2E0OMG2PO");
            if (res != 1)
                return res;
        }
        for (auto& f : files)
            f->SetLength64(0);
    } catch (CFileException* e) {
        m_pErr->SetFileError("J8PDHGV5IFSWNJN", e);
        delete e;
        return -1;
    }
    return 1;
}

// The result brought to the output format; no data is an error with its reason.
int CExpDataProc::WavFinish(WavRun& r)
{
    uint64_t len = 0;
    try {
        len = r.result ? r.result->GetLength64() : 0;
    } catch (CFileException* e) {
        m_pErr->SetFileError("J8PDHGV5IFSWNJN", e);
        delete e;
        return -1;
    }
    if (!len) {
        m_pErr->SetError("ZSOORF1HNKOSQM6", 0,
            r.sealedLeftOut ? "There is no data to export because sealed segments are skipped."
                            : "There is no data to export.",
            {}, kMbIconExclamation);
        return -1;
    }
    const WAVEFORMATEX* out = m_job.pOutFmt.get();
    if (WFmtIsEqual(r.inter.get(), out))
        return 1;
    if (!IsPcmLike(out)) {
        // Two steps: the PCM of the output's rate and channels, then the encoder.
        const WAVEFORMATEX pcm = WFmtPcm(out->nChannels, int(out->nSamplesPerSec), 16);
        int two = WFmtIsEqual(r.inter.get(), &pcm) ? 1 : ExpConvFilePcm(r.result, r.inter.get(), &pcm);
        if (two < 0)
            m_pErr->AddPoint("CJMLIYPUNY9DKNL");
        if (two == 1)
            two = ExpConvFile(r.result, &pcm, out, false);
        if (two < 0)
            m_pErr->AddPoint("YW7HH8BZK8ILM5M");
        return two;
    }
    const int res
        = r.cdMode ? ExpConvFilePcm(r.result, r.inter.get(), out) : ExpConvFile(r.result, r.inter.get(), out, false);
    if (res < 0)
        m_pErr->AddPoint("NFWVC5SAYUW6MR8");
    return res;
}
