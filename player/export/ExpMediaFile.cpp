// The media file writer: the export's audio in slices of 0.1 s, each followed by the video
// frames that belong to it, into the AVI, Windows Media or MP4 writer. The audio is the clock:
// the pacing planner tells how many real frames of the main stream and how many repeats of
// the last picture go with a slice, spread evenly over its time span.
#include "BmpInfo.h"
#include "ErrDescr.h"
#include "ErrTexts.h"
#include "ExpDataProc.h"
#include "ExpFrameMixReader.h"
#include "ExpMediaRun.h"
#include "ExpMetaXml.h"
#include "ExpMosaicMix.h"
#include "ExpMp4Prm.h"
#include "ExpPreReadFile.h"
#include "File64.h"
#include "FileException.h"
#include "MFWriter.h"
#include "MessError.h"
#include "PixConv.h"
#include "PrepMP4forInet.h"
#include "STLHelper.h"
#include "VideoFilePrm.h"
#include "VideoWriterAvi.h"
#include "VideoWriterWmv.h"

#include <filesystem>
#include <thread>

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

// The writers behind one interface for the loop.
struct Sink {
    Kind kind = kAvi;
    std::unique_ptr<CVideoWriter> graph;
    std::unique_ptr<MFWriter> mf;
    bool passThrough = false;
};

} // namespace

int CExpDataProc::ExpCreateMediaFile(MediaRun& r)
{
    Pump(4);
    CExpMediaSplit& split = *r.splitter;
    const WAVEFORMATEX& fmt = *r.fmt;
    Sink sink;
    sink.kind = r.profile ? kWmv : r.mp4 ? kMp4 : kAvi;
    const std::vector<int>& streams = r.withFrames;
    const int n = int(streams.size());

    // The main stream: the highest measured rate (the first of equals; 0 never wins).
    int main = n ? 0 : -1;
    uint32_t best = 0;
    for (int i = 0; i < n; ++i)
        if (const uint32_t f = r.fps ? r.fps->GetFps(uint32_t(streams[size_t(i)])) : 0; f > best)
            best = f, main = i;
    uint32_t outFps = 0;
    if (main >= 0) {
        const CVideoFilePrm* v = GetVideo(streams[size_t(main)]);
        outFps = v && v->m_nFrameRate > 0 ? uint32_t(v->m_nFrameRate) : best;
        if (!outFps) {
            m_pErr->SetError("KBR0Q0LSE2ZWLZD", 13, "The frame rate of the video is not known.");
            return -1;
        }
    }
    const uint32_t avg = std::max<uint32_t>(fmt.nAvgBytesPerSec, 1);
    const uint32_t align = std::max<uint16_t>(fmt.nBlockAlign, 1);
    const uint32_t slice = (uint32_t(0.1 * avg) + align - 1) / align * align;
    std::vector<uint8_t> buf(slice);
    const uint64_t L = r.audioLen;

    // Pass-through: one stream stored as it was recorded (AVI) or an H.264 stream whose
    // sequence header is known (MP4).
    bool reencode = r.mp4 ? r.mp4->reencode : false;
    if (sink.kind == kMp4 && n == 1 && !reencode) {
        const size_t s = size_t(streams[0]);
        if (s >= r.seqHeads.heads.size() || r.seqHeads.heads[s].data.empty() || r.redraw) {
            reencode = true;
            ProtMedia("ExpMedia: Force vid reenc (no seq header)\r\n");
        }
    }
    sink.passThrough = n == 1 && !r.redraw && ((sink.kind == kAvi) || (sink.kind == kMp4 && !reencode));
    const bool mix = n > 1;

    std::vector<std::unique_ptr<CExpFrameMixReader>> readers;
    std::vector<BmiBytes> delivered;
    for (int s : streams) {
        const CVideoFilePrm* v = GetVideo(s);
        CExpFrameMixReader::OpenPrm prm;
        prm.stream = s, prm.err = m_pErr;
        prm.data = split.FrameFiles()[size_t(s)].get();
        prm.list = &split.FrameLists()[size_t(s)];
        prm.bmi = v->m_bmi, prm.frameRate = v->m_nFrameRate;
        prm.fourcc = CBitmapInfo::Read(v->m_bmi).biCompression;
        prm.codecText = v->m_strCodecName;
        prm.decoderChoice = m_nDsDecoder ? m_nDsDecoder : 1;
        prm.h264ToRgb = m_nH264toRgb != 0;
        prm.passThrough = sink.passThrough;
        prm.timeoutMs = m_nNoExistTime > 0 ? m_nNoExistTime : 3000;
        prm.mix = mix;
        prm.reencode = !sink.passThrough && !mix;
        prm.tmpFolder = m_strTempFolder.empty() ? std::filesystem::temp_directory_path().string() : m_strTempFolder;
        prm.queueLen = m_nDecQueue > 0 ? m_nDecQueue : 40;
        prm.callLimit = (m_nFictCadrCnt > 0 ? m_nFictCadrCnt : 300) * int(std::max<uint32_t>(outFps, 1));
        prm.decFileMiB = m_nReusFileLen > 0 ? uint32_t(m_nReusFileLen) : 20;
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
        readers.push_back(std::move(reader));
        delivered.push_back(out.empty() ? v->m_bmi : out);
    }

    // Several streams are tiled into one picture.
    CExpMosaicMix mosaic(m_pErr);
    CPixConv toRgb24;
    std::vector<uint8_t> rgb24;
    BmiBytes outFmt;
    if (n == 1)
        outFmt = delivered[0];
    if (n > 1) {
        if (!mosaic.Init(n)) {
            m_pErr->AddPoint("NV83CR935ULVW44");
            return -1;
        }
        if (!mosaic.Setup(delivered)) {
            m_pErr->AddPoint("MSK2R35FHX8XKSD");
            return -1;
        }
        outFmt = mosaic.GetOutFormat();
        if (sink.kind == kMp4) {
            // The MP4 encoder takes RGB24 pictures.
            const CBitmapInfo::Header h = CBitmapInfo::Read(outFmt);
            BmiBytes conv;
            if (!toRgb24.InitToRgb24(&h, &conv)) {
                m_pErr->SetError("WKVN9QCB07NLS2A", 13, "The picture cannot be converted for the encoder.",
                    BinToHexText(outFmt.data(), int64_t(outFmt.size())));
                return -1;
            }
            const CBitmapInfo::Header ch = CBitmapInfo::Read(conv);
            rgb24.resize(size_t(CBitmapInfo::GetImageSize(&ch)));
            outFmt = conv;
        }
    }
    const CBitmapInfo::Header outHead = CBitmapInfo::Read(outFmt);
    const bool pictureKind = sink.kind == kWmv;
    const bool dropFrame = sink.kind == kAvi && n == 1 && sink.passThrough && DropFrameCodec(outHead.biCompression);

    // The writer.
    ErPr_ERR_DESCR d;
    std::error_code ec;
    std::filesystem::remove(r.path, ec);
    if (std::filesystem::exists(r.path)) {
        m_pErr->SetError("SBTIFYXPX9SA2D3", 5, FormatStr("Unable to create the target file \"%s\".", r.path.c_str()));
        return -1;
    }
    if (sink.kind == kMp4) {
        sink.mf = std::make_unique<MFWriter>(m_pLog);
        CMFWriterOut o;
        o.fileName = r.path;
        o.hasAudio = true;
        o.audioFormat = fmt;
        o.audioBitRate = r.mp4->audioBitRate ? r.mp4->audioBitRate : 96000;
        if (n) {
            o.hasVideo = true;
            o.videoFormat = outHead;
            o.passThrough = sink.passThrough;
            if (sink.passThrough)
                o.seqHeader = r.seqHeads.heads[size_t(streams[0])].data;
            o.frameRate = outFps;
            o.profile = r.mp4->encProfile ? r.mp4->encProfile : 66;
            o.quality = r.mp4->videoQuality ? r.mp4->videoQuality : 70;
        }
        if (!sink.mf->InitMFWriter(o, &d)) {
            m_pErr->SetFromDescr("7PS70SG542VXZ2L", &d);
            return -1;
        }
    } else {
        if (sink.kind == kWmv)
            sink.graph = std::make_unique<CVideoWriterWmv>(m_pErr, 0, r.profile);
        else
            sink.graph = std::make_unique<CVideoWriterAvi>(m_pErr, 0);
        sink.graph->SetLog(m_pLog);
        if (!sink.graph->BuildGraph(r.path, &fmt, n ? &outFmt : nullptr, outFps)) {
            m_pErr->AddPoint("S8BEE2RG7VW2HXL");
            return -1;
        }
        if (!sink.graph->StartGraph()) {
            m_pErr->AddPoint("AAIH2MP5FCLC7Z2");
            return -1;
        }
    }
    if (n) {
        m_mediaMeta->frameSizes.push_back(
            int32_t((uint32_t(std::abs(outHead.biHeight)) << 16) | (uint32_t(outHead.biWidth) & 0xFFFF)));
    }
    m_mediaMeta->nDuration = uint32_t(L / avg);

    // The pacing plan of the main stream.
    CExpPreReadFile planner(m_pErr);
    const Exp::SrcCadrList* mainList = n ? &split.FrameLists()[size_t(streams[size_t(main)])] : nullptr;
    if (n)
        planner.Init(sink.kind == kAvi ? CExpPreReadFile::kPolicyAvi : 1, mainList, outFps, nullptr, 0.1);
    const int vSrc = n ? int(mainList->size()) : 0;
    const int vMust = int(double(L) / avg * outFps);
    const int vMustFict = std::max(vMust - vSrc, 0);
    int vSend = 0, vSendFict = 0;

    std::vector<uint8_t> last; // the last written frame, for repeats
    bool lastKey = false;
    const std::vector<uint8_t> dropByte(1, 0);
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
    // Writes one frame at [S, E); false on failure (recorded).
    auto putFrame = [&](const uint8_t* data, uint32_t size, bool key, double S, double E) {
        if (sink.mf) {
            const bool ok = sink.passThrough
                ? sink.mf->WriteVideoData(data, size, int64_t(S * 1e7), int64_t((E - S) * 1e7), key, 0, &d)
                : sink.mf->WriteVideoData(data, size, int64_t(S * 1e7), 0, &d);
            if (!ok)
                m_pErr->SetFromDescr(sink.passThrough ? "M6F485N0U2NPRWF" : "ZOF30T03AQ8JM1Y", &d);
            return ok;
        }
        return sink.graph->PutVideoFrame(data, size, S, E, key) > 0;
    };
    int nextIndex = 0;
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
            bool ok = sink.mf ? sink.mf->WriteAudioData(buf.data(), whole, 0, &d)
                              : sink.graph->PutAudioData(buf.data(), whole, s0, s1) > 0;
            if (!ok) {
                if (sink.mf)
                    m_pErr->SetFromDescr("DD9BVGS2MXQUPBD", &d);
                res = -1;
                break;
            }
        }
        left -= got;
        if (!n)
            continue;
        planner.NewSlice();
        const int64_t plan = planner.Plan(readers[size_t(main)]->TakenNumber(), readers[size_t(main)]->NextTime(), s0,
            s1, left > 0, vSend == 0, vMustFict, vSend, vSendFict);
        if (plan < 0) {
            m_pErr->AddPoint("PMMG50Q17TFRLT1");
            res = -1;
            break;
        }
        int real = int(uint32_t(plan)), reps = std::max(int(plan >> 32), 0);
        const int slots = real + reps;
        bool prevRepeat = vSend == 0;
        for (int i = 0; i < slots && res == 1; ++i) {
            // The frame's place on the output's constant-rate grid: the planner keeps the
            // frames written in step with the audio, and every player sees even intervals.
            const double S = double(vSend) / outFps, E = S + 1.0 / outFps;
            bool repeat = prevRepeat ? real == 0 : reps >= real;
            CExpFrameMixReader& mr = *readers[size_t(main)];
            if (!repeat && !mr.HasMore())
                repeat = true;
            if (repeat && last.empty() && !sink.mf) {
                // Nothing to repeat yet.
                --reps;
                prevRepeat = true;
                continue;
            }
            if (repeat) {
                if (!sink.mf) {
                    const bool ok = dropFrame
                        ? putFrame(dropByte.data(), 1, false, S, E)
                        : putFrame(last.data(), uint32_t(last.size()), pictureKind ? false : lastKey, S, E);
                    if (!ok) {
                        res = -1;
                        break;
                    }
                }
                ++vSend, ++vSendFict, --reps;
                prevRepeat = true;
                continue;
            }
            if (!mr.GetFrame(0, true)) {
                m_pErr->AddPoint("XBALEADBD3VGZVI");
                res = -1;
                break;
            }
            ++nextIndex;
            const uint8_t* frame = mr.CurFrame();
            uint32_t size = mr.CurSize();
            const bool key = mr.CurKey();
            if (n > 1) {
                std::vector<const uint8_t*> frames;
                for (int k = 0; k < n; ++k) {
                    if (k != main && !readers[size_t(k)]->GetFrame(mr.CurTime(), false)) {
                        m_pErr->AddPoint("MMINE6KRFFRCGMZ");
                        res = -1;
                        break;
                    }
                    frames.push_back(readers[size_t(k)]->CurFrame());
                }
                if (res != 1)
                    break;
                mosaic.Compose(frames);
                frame = mosaic.GetPixels();
                const CBitmapInfo::Header mh = CBitmapInfo::Read(mosaic.GetOutFormat());
                size = uint32_t(CBitmapInfo::GetImageSize(&mh));
                if (!rgb24.empty()) {
                    toRgb24.Convert(frame, rgb24.data());
                    frame = rgb24.data(), size = uint32_t(rgb24.size());
                }
            }
            if (frame && size) {
                last.assign(frame, frame + size);
                lastKey = key;
                if (!putFrame(frame, size, key, S, E)) {
                    res = -1;
                    break;
                }
                ++vSend;
            }
            --real;
            prevRepeat = false;
        }
    }
    Pump(1);
    if (res == 1) {
        if (sink.mf) {
            if (!sink.mf->Finalize(&d)) {
                m_pErr->SetFromDescr("PDSRA7NPLFL60IJ", &d);
                res = -1;
            }
        } else if (!sink.graph->StopGraph()) {
            m_pErr->AddPoint("4CSE5TRB28YDNNJ");
            res = -1;
        }
    }
    if (res == 1 && sink.mf && r.mp4->prepForWeb) {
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
    if (res != 1 && sink.mf)
        sink.mf->Free();
    sink.graph.reset();
    if (n)
        ProtMedia("expMT: %d, VSrc: %d, VMust: %d, VMustFict: %d, VSend: %d, VSendFict: %d\r\n", int(sink.kind), vSrc,
            vMust, vMustFict, vSend, vSendFict);
    return res;
}
