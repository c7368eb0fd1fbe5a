// The media file writer: the export's audio in slices of 0.1 s, each followed by the video
// frames that belong to it, into the AVI, Windows Media or MP4 writer. The audio is the clock:
// the pacing planner tells how many real frames of the main stream and how many repeats of
// the last picture go with a slice, spread evenly over its time span. The picture chain
// (insets, mosaic, size limit, blacked-out spans) makes each output picture; an AVI export
// with a key-frame interval encodes it with the chosen codec, a frame-rate limit thins the
// frames out.
#include "BmpInfo.h"
#include "ErrDescr.h"
#include "ErrTexts.h"
#include "ExpDataProc.h"
#include "ExpFrameMixReader.h"
#include "ExpMediaPicture.h"
#include "ExpMediaRun.h"
#include "ExpMetaXml.h"
#include "ExpMp4Prm.h"
#include "ExpPreReadFile.h"
#include "ExpVideoFrameSteps.h"
#include "File64.h"
#include "FileException.h"
#include "MFWriter.h"
#include "MessError.h"
#include "PrepMP4forInet.h"
#include "STLHelper.h"
#include "VFpsRestrict.h"
#include "VidEncPrm.h"
#include "VidVCMEnc.h"
#include "VideoFilePrm.h"
#include "VideoWriterAvi.h"
#include "VideoWriterWmv.h"

#include <cmath>
#include <filesystem>

namespace {

enum Kind { kAvi = 0, kWmv = 1, kMp4 = 2 };

// Codecs whose decoders take a one-byte frame as "no change".
bool DropFrameCodec(uint32_t fourcc)
{
    for (const char* c : {"XVID", "xvid", "DIVX", "divx", "DIV3", "div3", "DX50", "dx50"})
        if (fourcc
            == (uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16
                | uint32_t(uint8_t(c[3])) << 24))
            return true;
    return false;
}

bool HasBlackout(const ExportArea::structExpEmpty* e)
{
    if (e)
        for (double l : e->length)
            if (l > 0)
                return true;
    return false;
}

} // namespace

// What one writing pass holds: the writer, the video chain and the counters.
struct CExpDataProc::MediaWrite {
    Kind kind = kAvi;
    std::unique_ptr<CVideoWriter> graph;
    std::unique_ptr<MFWriter> mf;
    bool passThrough = false;
    bool reencode = false; // MP4: the pictures are encoded again
    bool pictureKind = false, dropFrame = false;
    uint32_t outFps = 0;
    int main = -1;
    bool mainActivity = false; // the main stream's channel comes and goes
    std::vector<std::unique_ptr<CExpFrameMixReader>> readers;
    std::vector<BmiBytes> delivered;
    std::unique_ptr<CExpMediaPicture> picture;
    std::unique_ptr<VFpsRestrict> restrict;
    std::unique_ptr<CVidVCMEnc> vcm;
    std::unique_ptr<CExpVideoFrameSteps> steps;
    BmiBytes encFmt;           // what the writer stores
    std::vector<uint8_t> last; // the last picture written, for repeats
    bool lastKey = false;
    int vSrc = 0, vMust = 0, vMustFict = 0, vSend = 0, vSendFict = 0, vRestrictSend = 0;
    ErPr_ERR_DESCR d;
};

// The main stream (the highest measured rate, the first of equals; 0 never wins), the output
// frame rate and the pass-through choice.
int CExpDataProc::MediaWriteChoose(MediaRun& r, MediaWrite& w)
{
    const std::vector<int>& streams = r.withFrames;
    const int n = int(streams.size());
    w.kind = r.profile ? kWmv : r.mp4 ? kMp4 : kAvi;
    w.main = r.mainOrdinal >= 0 && r.mainOrdinal < n ? r.mainOrdinal : n ? 0 : -1;
    if (r.mainOrdinal < 0) {
        uint32_t best = 0;
        for (int i = 0; i < n; ++i)
            if (const uint32_t f = r.fps ? r.fps->GetFps(uint32_t(streams[size_t(i)])) : 0; f > best)
                best = f, w.main = i;
    }
    if (w.main >= 0) {
        const CVideoFilePrm* v = GetVideo(streams[size_t(w.main)]);
        const uint32_t measured = r.fps ? r.fps->GetMaxFps() : 0;
        w.outFps = v && v->m_nFrameRate > 0 ? uint32_t(v->m_nFrameRate) : measured;
        if (!w.outFps) {
            m_pErr->SetError("KBR0Q0LSE2ZWLZD", 13, "The frame rate of the video is not known.");
            return -1;
        }
    }
    const bool black = HasBlackout(r.empty);
    w.reencode = r.mp4 ? r.mp4->reencode : false;
    if (w.kind == kMp4 && n == 1 && !w.reencode) {
        const size_t s = size_t(streams[0]);
        if (s >= r.seqHeads.heads.size() || r.seqHeads.heads[s].data.empty() || r.redraw || black) {
            w.reencode = true;
            ProtMedia("ExpMedia: Force vid reenc (no seq header)\r\n");
        }
    }
    if (w.kind == kMp4 && n > 1)
        w.reencode = true;
    const VidEncPrm* enc = m_vidEnc.get();
    const bool aviVcm = w.kind == kAvi && enc && enc->keySec > 0;
    // A blacked-out span needs the pictures themselves.
    w.passThrough = n == 1 && !r.redraw && !black && ((w.kind == kAvi && !aviVcm) || (w.kind == kMp4 && !w.reencode));
    w.pictureKind = w.kind == kWmv || aviVcm;
    // The frame-rate limit of the size-limit record thins out what is encoded anyway.
    const uint32_t limitRate = m_videoLimit[2];
    if (n && limitRate && limitRate != w.outFps && (w.kind == kWmv || (w.kind == kMp4 && w.reencode)))
        w.restrict = std::make_unique<VFpsRestrict>(limitRate);
    return 1;
}

// Per stream its reader, then the picture chain and the AVI encoder.
int CExpDataProc::MediaWriteVideo(MediaRun& r, MediaWrite& w)
{
    CExpMediaSplit& split = *r.splitter;
    const std::vector<int>& streams = r.withFrames;
    const int n = int(streams.size());
    // Picture in picture: MP4 only, for streams whose entry names another exported stream.
    std::vector<int> insetOf(size_t(n), -1);
    if (w.kind == kMp4 && n >= 2 && r.mp4->GetPipCount() > 0)
        for (int i = 0; i < n; ++i) {
            const size_t s = size_t(streams[size_t(i)]);
            const int named = s < r.mp4->insetOf.size() ? r.mp4->insetOf[s] : -1;
            const auto at = std::find(streams.begin(), streams.end(), named);
            if (named >= 0 && at != streams.end() && *at != streams[size_t(i)])
                insetOf[size_t(i)] = int(at - streams.begin());
        }
    const bool mix = n > 1 || r.redraw || HasBlackout(r.empty);
    const VidEncPrm* enc = m_vidEnc.get();
    const bool aviVcm = w.kind == kAvi && enc && enc->keySec > 0;
    const bool limited = !m_bVideoUnlimited && m_videoLimit[0] && m_videoLimit[1];
    // The encoders that take 4:2:0 get the decoder's own planes, unless the size limit or a
    // title needs a bitmap.
    const bool planarEncoder = (w.kind == kMp4 || (aviVcm && CVidVCMEnc::TakesI420(uint32_t(enc->handler))))
        && !w.passThrough && !mix && !limited;
    for (int i = 0; i < n; ++i) {
        const int s = streams[size_t(i)];
        const CVideoFilePrm* v = GetVideo(s);
        const bool inset = std::find(insetOf.begin(), insetOf.end(), i) != insetOf.end();
        CExpFrameMixReader::OpenPrm prm;
        prm.stream = i, prm.err = m_pErr;
        prm.data = split.FrameFiles()[size_t(s)].get();
        prm.list = &split.FrameLists()[size_t(s)];
        prm.bmi = v->m_bmi, prm.frameRate = v->m_nFrameRate;
        prm.fourcc = CBitmapInfo::Read(v->m_bmi).biCompression;
        prm.codecText = v->m_strCodecName;
        prm.decoderChoice = m_nDsDecoder ? m_nDsDecoder : 1;
        prm.h264ToRgb = m_nH264toRgb != 0;
        prm.passThrough = w.passThrough;
        prm.timeoutMs = m_nNoExistTime > 0 ? m_nNoExistTime : 3000;
        prm.mix = mix;
        // An inset is shrunk from RGB24; an encoder of a single picture takes RGB24, or 4:2:0.
        prm.reencode = inset || (!w.passThrough && !mix);
        prm.tmpFolder = m_strTempFolder.empty() ? std::filesystem::temp_directory_path().string() : m_strTempFolder;
        prm.queueLen = m_nDecQueue > 0 ? m_nDecQueue : 40;
        prm.callLimit = (m_nFictCadrCnt > 0 ? m_nFictCadrCnt : 300) * int(std::max<uint32_t>(w.outFps, 1));
        prm.decFileMiB = m_nReusFileLen > 0 ? uint32_t(m_nReusFileLen) : 20;
        prm.activity = size_t(s) < r.spans.size() && r.spans[size_t(s)].nChnlBit >= 0 ? &r.spans[size_t(s)] : nullptr;
        prm.planar = planarEncoder && !prm.activity;
        if (i == w.main)
            w.mainActivity = prm.activity != nullptr;
        auto reader = std::make_unique<CExpFrameMixReader>();
        BmiBytes out;
        if (!reader->Open(prm, &out)) {
            m_pErr->AddPoint("6KBI474C8D4THKE");
            return -1;
        }
        if (!reader->Prime()) {
            m_pErr->AddPoint("YJEJUOB7FD9ILOK");
            return -1;
        }
        w.readers.push_back(std::move(reader));
        w.delivered.push_back(out.empty() ? v->m_bmi : out);
    }
    CExpMediaPicture::Prm pp;
    pp.formats = w.delivered;
    pp.insetOf = insetOf;
    if (r.mp4)
        pp.pipPos = int(r.mp4->pipPos), pp.pipSize = int(r.mp4->pipSize);
    pp.toRgb24 = (w.kind == kMp4 && !w.passThrough) || aviVcm;
    if (limited)
        pp.limitW = m_videoLimit[0], pp.limitH = m_videoLimit[1];
    pp.black = HasBlackout(r.empty) ? r.empty : nullptr;
    w.picture = std::make_unique<CExpMediaPicture>(m_pErr);
    if (!w.picture->Setup(pp))
        return -1;
    const BmiBytes& outFmt = w.picture->OutFormat();
    w.encFmt = outFmt;
    w.steps = std::make_unique<CExpVideoFrameSteps>(m_pErr);
    if (aviVcm) {
        w.vcm = std::make_unique<CVidVCMEnc>(m_pErr);
        const uint32_t handler = uint32_t(enc->handler);
        w.encFmt.clear();
        if (!w.vcm->OpenEncoder(handler)) {
            CVidVCMEnc::SetNotInstalledText(m_pErr, handler);
            m_pErr->AddPoint("KJBO28C2X11ZSGZ");
            return -1;
        }
        if (!w.vcm->GetOutFormat(outFmt, w.encFmt)) {
            m_pErr->AddPoint("5648E2EM8IT1L6I");
            return -1;
        }
        if (!w.vcm->StartEncode(outFmt, w.encFmt, uint32_t(enc->keySec), enc->quality > 0 ? enc->quality : 70)) {
            m_pErr->AddPoint("QGA865NSK0I2L3W");
            return -1;
        }
        w.steps->SetEncoders(w.vcm.get(), nullptr, nullptr);
    }
    const uint32_t codec = aviVcm ? uint32_t(enc->handler) : CBitmapInfo::Read(outFmt).biCompression;
    w.dropFrame = w.kind == kAvi && w.picture->MainCount() == 1 && DropFrameCodec(codec);
    return 1;
}

int CExpDataProc::MediaWriteOpen(MediaRun& r, MediaWrite& w)
{
    const WAVEFORMATEX& fmt = *r.fmt;
    const bool video = !r.withFrames.empty();
    std::error_code ec;
    std::filesystem::remove(r.path, ec);
    if (std::filesystem::exists(r.path)) {
        m_pErr->SetError("SBTIFYXPX9SA2D3", 5, FormatStr("Unable to create the target file \"%s\".", r.path.c_str()));
        return -1;
    }
    if (w.kind == kMp4) {
        w.mf = std::make_unique<MFWriter>(m_pLog);
        CMFWriterOut o;
        o.fileName = r.path;
        o.hasAudio = true;
        o.audioFormat = fmt;
        o.audioBitRate = r.mp4->audioBitRate ? r.mp4->audioBitRate : 96000;
        if (video) {
            o.hasVideo = true;
            o.videoFormat = CBitmapInfo::Read(w.encFmt);
            o.passThrough = w.passThrough;
            if (w.passThrough)
                o.seqHeader = r.seqHeads.heads[size_t(r.withFrames[0])].data;
            o.frameRate = w.restrict ? m_videoLimit[2] : w.outFps;
            o.profile = r.mp4->encProfile ? r.mp4->encProfile : 66;
            o.quality = r.mp4->videoQuality ? r.mp4->videoQuality : 70;
        }
        if (!w.mf->InitMFWriter(o, &w.d)) {
            m_pErr->SetFromDescr("7PS70SG542VXZ2L", &w.d);
            return -1;
        }
        return 1;
    }
    if (w.kind == kWmv)
        w.graph = std::make_unique<CVideoWriterWmv>(m_pErr, 0, r.profile);
    else
        w.graph = std::make_unique<CVideoWriterAvi>(m_pErr, 0);
    w.graph->SetLog(m_pLog);
    w.graph->SetShownName(r.target);
    if (!w.graph->BuildGraph(r.path, &fmt, video ? &w.encFmt : nullptr, w.outFps)) {
        m_pErr->AddPoint("S8BEE2RG7VW2HXL");
        return -1;
    }
    if (!w.graph->StartGraph()) {
        m_pErr->AddPoint("AAIH2MP5FCLC7Z2");
        return -1;
    }
    return 1;
}

// One frame at [S, E): black inside a blacked-out span, left out by the frame-rate limit,
// encoded for an AVI with a chosen codec, then written. False on failure (recorded).
bool CExpDataProc::MediaWriteFrame(MediaWrite& w, const uint8_t* data, uint32_t size, bool key, double S, double E)
{
    if (!w.passThrough && w.picture->InBlackout(S)) {
        data = w.picture->BlackPicture().data();
        size = uint32_t(w.picture->BlackPicture().size());
    }
    if (w.restrict) {
        if (!w.restrict->AcceptSec(S))
            return true;
        ++w.vRestrictSend;
    }
    if (!w.steps->EncodeVideoFrame(data, size, key, S, &data, &size, &key))
        return false;
    if (!size)
        return true; // the encoder holds the frame back
    if (w.mf) {
        const bool ok = w.passThrough
            ? w.mf->WriteVideoData(data, size, int64_t(S * 1e7), int64_t((E - S) * 1e7), key, 0, &w.d)
            : w.mf->WriteVideoData(data, size, int64_t(S * 1e7), 0, &w.d);
        if (!ok)
            m_pErr->SetFromDescr(w.passThrough ? "M6F485N0U2NPRWF" : "ZOF30T03AQ8JM1Y", &w.d);
        return ok;
    }
    return w.graph->PutVideoFrame(data, size, S, E, key) > 0;
}

// The next real frame: the main stream in sequence, the others at its time, combined.
bool CExpDataProc::MediaWriteRealFrame(MediaWrite& w, double S, double E)
{
    // The main stream in sequence; one whose channel comes and goes is asked at the output's
    // time, so that its text stands in until its channel is present.
    CExpFrameMixReader& mr = *w.readers[size_t(w.main)];
    const int64_t T = w.mainActivity ? int64_t(std::llround(S * 1e7)) : std::max<int64_t>(mr.NextTime(), 0);
    if (!mr.GetFrame(T, true)) {
        m_pErr->AddPoint("XBALEADBD3VGZVI");
        return false;
    }
    std::vector<const uint8_t*> frames;
    std::vector<uint32_t> sizes;
    for (size_t k = 0; k < w.readers.size(); ++k) {
        CExpFrameMixReader& rk = *w.readers[k];
        if (int(k) != w.main && !rk.GetFrame(mr.CurTime(), false)) {
            m_pErr->AddPoint("MMINE6KRFFRCGMZ");
            return false;
        }
        frames.push_back(rk.CurFrame());
        sizes.push_back(rk.CurSize());
    }
    const uint8_t* pic = nullptr;
    uint32_t size = 0;
    if (!w.picture->Make(frames, sizes, &pic, &size))
        return false;
    if (!pic || !size)
        return true;
    w.last.assign(pic, pic + size);
    w.lastKey = mr.CurKey();
    if (!MediaWriteFrame(w, pic, size, w.lastKey, S, E))
        return false;
    ++w.vSend;
    return true;
}

// The frame slots of one audio slice; 1 done, -1 failed.
int CExpDataProc::MediaWriteSlots(MediaWrite& w, CExpPreReadFile& planner, double s0, double s1, bool moreAudio)
{
    planner.NewSlice();
    CExpFrameMixReader& mr = *w.readers[size_t(w.main)];
    const int64_t plan = planner.Plan(
        mr.TakenNumber(), mr.NextTime(), s0, s1, moreAudio, w.vSend == 0, w.vMustFict, w.vSend, w.vSendFict);
    if (plan < 0) {
        m_pErr->AddPoint("PMMG50Q17TFRLT1");
        return -1;
    }
    int real = int(uint32_t(plan)), reps = std::max(int(plan >> 32), 0);
    const int slotCount = real + reps;
    bool prevRepeat = w.vSend == 0;
    const std::vector<uint8_t> dropByte(1, 0);
    for (int i = 0; i < slotCount; ++i) {
        // The frame's place on the output's constant-rate grid: the planner keeps the
        // frames written in step with the audio, and every player sees even intervals.
        const double S = double(w.vSend) / w.outFps, E = S + 1.0 / w.outFps;
        bool repeat = prevRepeat ? real == 0 : reps >= real;
        if (!repeat && !mr.HasMore())
            repeat = true;
        prevRepeat = repeat;
        if (!repeat) {
            if (!MediaWriteRealFrame(w, S, E))
                return -1;
            --real;
            continue;
        }
        --reps;
        if (w.last.empty() && !w.mf)
            continue; // nothing to repeat yet
        if (!w.mf) {
            const bool ok = w.dropFrame
                ? w.graph->PutVideoFrame(dropByte.data(), 1, S, E, false) > 0
                : MediaWriteFrame(w, w.last.data(), uint32_t(w.last.size()), w.pictureKind ? false : w.lastKey, S, E);
            if (!ok)
                return -1;
        }
        ++w.vSend, ++w.vSendFict;
    }
    return 1;
}

// Black pictures up to the end of a blacked-out span that reaches past the audio.
int CExpDataProc::MediaWriteTrailingBlack(MediaWrite& w)
{
    if (w.main < 0 || !w.picture)
        return 1;
    const double end = w.picture->BlackoutEnd();
    const std::vector<uint8_t>& black = w.picture->BlackPicture();
    for (double S = double(w.vSend) / w.outFps; S < end && !black.empty(); S = double(w.vSend) / w.outFps) {
        if (IsCancelled())
            return 0;
        if (!MediaWriteFrame(w, black.data(), uint32_t(black.size()), true, S, S + 1.0 / w.outFps))
            return -1;
        ++w.vSend;
    }
    return 1;
}

int CExpDataProc::MediaWriteEnd(MediaRun& r, MediaWrite& w, int res)
{
    Pump(1);
    if (res == 1) {
        if (w.mf) {
            if (!w.mf->Finalize(&w.d)) {
                m_pErr->SetFromDescr("PDSRA7NPLFL60IJ", &w.d);
                res = -1;
            }
        } else if (!w.graph->StopGraph()) {
            m_pErr->AddPoint("4CSE5TRB28YDNNJ");
            res = -1;
        }
    }
    std::error_code ec;
    if (res == 1 && w.mf && r.mp4->prepForWeb) {
        ProtMedia("--- CPrepMP4forInet::PrepMP4 AllOperations started [%s] ---\r\n", r.path.c_str());
        const std::string tmp = r.path + ".tmp";
        ErPr_ERR_DESCR pd;
        const int rc = CPrepMP4forInet::CopyFile(r.path.c_str(), tmp.c_str(), 0, m_pLog, &pd);
        ProtMedia(
            "--- CPrepMP4forInet::PrepMP4 AllOperations ended, %i %s ---\r\n", rc, CPrepMP4forInet::ResultName(rc));
        if (rc == CPrepMP4forInet::RC_Success) {
            std::filesystem::rename(tmp, r.path, ec);
            if (ec)
                ProtMedia("error: %s\r\n", ec.message().c_str());
        }
        std::filesystem::remove(tmp, ec);
    }
    if (res == 1) {
        if (!EndPass())
            res = 0;
        if (res == 1 && m_pErr->IsError())
            res = -1;
    }
    if (res != 1 && w.mf)
        w.mf->Free();
    w.graph.reset();
    if (w.main >= 0)
        ProtMedia("expMT: %d, VSrc: %d, VMust: %d, VMustFict: %d, VSend: %d, VSendFict: %d%s\r\n", int(w.kind), w.vSrc,
            w.vMust, w.vMustFict, w.vSend, w.vSendFict,
            w.restrict ? FormatStr(", VRestrictSend: %d", w.vRestrictSend).c_str() : "");
    return res;
}

int CExpDataProc::ExpCreateMediaFile(MediaRun& r)
{
    Pump(4);
    MediaWrite w;
    if (MediaWriteChoose(r, w) < 0)
        return -1;
    const WAVEFORMATEX& fmt = *r.fmt;
    const uint32_t avg = std::max<uint32_t>(fmt.nAvgBytesPerSec, 1);
    const uint32_t align = std::max<uint16_t>(fmt.nBlockAlign, 1);
    const uint32_t slice = (uint32_t(0.1 * avg) + align - 1) / align * align;
    std::vector<uint8_t> buf(slice);
    const uint64_t L = r.audioLen;
    if (w.main >= 0 && MediaWriteVideo(r, w) < 0)
        return -1;
    if (MediaWriteOpen(r, w) < 0)
        return -1;
    if (w.main >= 0) {
        const CBitmapInfo::Header h = CBitmapInfo::Read(w.encFmt);
        m_mediaMeta->frameSizes.push_back(
            int32_t((uint32_t(std::abs(h.biHeight)) << 16) | (uint32_t(h.biWidth) & 0xFFFF)));
    }
    m_mediaMeta->nDuration = uint32_t(L / avg);

    // The pacing plan of the main stream; with no continuous stream it follows the main
    // stream's active spans.
    CExpPreReadFile planner(m_pErr);
    const int mainStream = w.main >= 0 ? r.withFrames[size_t(w.main)] : -1;
    const Exp::SrcCadrList* mainList = w.main >= 0 ? &r.splitter->FrameLists()[size_t(mainStream)] : nullptr;
    Exp::CPtcPos* gen = w.main >= 0 && r.noContinuous && size_t(mainStream) < r.spans.size()
            && r.spans[size_t(mainStream)].nChnlBit >= 0
        ? &r.spans[size_t(mainStream)]
        : nullptr;
    if (w.main >= 0 && !planner.Init(w.kind == kAvi ? CExpPreReadFile::kPolicyAvi : 1, mainList, w.outFps, gen, 0.1)) {
        m_pErr->AddPoint("DYNU59ANO6S00R4");
        return -1;
    }
    w.vSrc = w.main >= 0 ? (r.frameCount >= 0 ? r.frameCount : int(mainList->size())) : 0;
    w.vMust = int(double(L) / avg * w.outFps);
    w.vMustFict = std::max(w.vMust - w.vSrc, 0);

    BeginPass();
    int res = 1;
    uint64_t left = L;
    try {
        r.audio->SeekToBegin64();
    } catch (CFileException* e) {
        m_pErr->SetFileError("Q1DX5KW8ZN2TB6M", e);
        delete e;
        return -1;
    }
    while (res == 1 && left > 0) {
        if (!BeforeBlock(Percent(L - left, L))) {
            res = 0;
            break;
        }
        if (m_pErr->IsError()) {
            res = -1;
            break;
        }
        uint32_t got = uint32_t(std::min<uint64_t>(slice, left));
        try {
            got = r.audio->Read(buf.data(), got);
        } catch (CFileException* e) {
            m_pErr->SetFileError("DD9BVGS2MXQUPBD", e);
            delete e;
            res = -1;
            break;
        }
        if (!got)
            break;
        const double s0 = double(L - left) / avg;
        const double s1 = s0 + double(got) / avg;
        const uint32_t whole = got / align * align;
        if (whole) {
            const bool ok = w.mf ? w.mf->WriteAudioData(buf.data(), whole, 0, &w.d)
                                 : w.graph->PutAudioData(buf.data(), whole, s0, s1) > 0;
            if (!ok) {
                if (w.mf)
                    m_pErr->SetFromDescr("DD9BVGS2MXQUPBD", &w.d);
                res = -1;
                break;
            }
        }
        left -= got;
        if (w.main >= 0)
            res = MediaWriteSlots(w, planner, s0, s1, left > 0);
    }
    if (res == 1)
        res = MediaWriteTrailingBlack(w);
    return MediaWriteEnd(r, w, res);
}
