// The MP4 segment files of an MP4 export, written through the MP4 writer: the export's audio, a
// recorded video stream (passed through or encoded again) and still pictures (a blacked-out
// interval's "Redacted Segment" with its running date, or a title).
#include "ExpDataProc.h"
#include "ExpFrameMixReader.h"
#include "ExpMp4Prm.h"
#include "ExpFrameResize.h"
#include "File64.h"
#include "FileException.h"
#include "FrameText.h"
#include "MFWriter.h"
#include "MessError.h"
#include "PrepMP4forInet.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"
#include "VideoFilePrm.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

constexpr unsigned kIdsRedacted = 58855;
const StrTableEntry kStrings[] = {
    {kIdsRedacted, "Redacted Segment", "Segment caviardé"},
};
// Runs during static initialisation, so the table is registered before ExpCreateFixMp4 asks
// FindStr for the title.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// Turns a byte position on the audio clock into seconds: at 176400 bytes per second, 88200 bytes
// give 0.5. A zero rate gives 0 instead of a division by zero.
double Seconds(const WAVEFORMATEX* f, uint64_t bytes)
{
    return f->nAvgBytesPerSec ? double(bytes) / f->nAvgBytesPerSec : 0;
}

// The step of both write loops: a tenth of a second, rounded up to whole sample blocks. At 22050
// bytes per second and a block of 4, 2205 becomes 2208. The floor of 1 keeps the loops advancing
// when the rate is very small.
uint64_t TenthBytes(const WAVEFORMATEX* f)
{
    return std::max<uint64_t>(DspRoundUp(uint64_t(f->nAvgBytesPerSec * 0.1), f->nBlockAlign), 1);
}

// The frame-size limit of the video exports: false when pictures keep their size.
bool SizeLimit(bool unlimited, const std::array<uint32_t, 3>& limit, uint32_t* width, uint32_t* height)
{
    // One zero dimension is enough to mean no limit. The outputs are then left untouched, so
    // callers must test the result before using them.
    if (unlimited || !limit[0] || !limit[1])
        return false;
    *width = limit[0], *height = limit[1];
    return true;
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

// Writes one segment with audio, a recorded video stream, or both. Progress runs on a byte clock
// in the format of wfx: the audio file's length, or clockBytes when there is no audio file. Each
// round writes a tenth of a second of audio and then the video frames due by that time, which
// keeps the two interleaved. Returns 1 when done, 0 when cancelled and -1 on an error, which has
// been recorded in m_pErr.
int CExpDataProc::ExpCreateMp4(const std::string& fileName, uint16_t streamSel, CFile64* audio, const WAVEFORMATEX* wfx,
    CFile64* video, const Exp::SrcCadrList* frames, const CVideoFilePrm* desc, CExpMp4Prm* prm, bool forceReencode,
    const ExportArea::structExpEmpty* empty, const Exp::CPtcPos* ptcPos, int64_t clockBytes)
{
    (void)kRegistered;
    // The low byte of streamSel switches the audio on and the high byte is the video stream, 0xFF
    // meaning none: 0x0201 is audio with stream 2, 0xFF01 is audio alone.
    const bool withAudio = (streamSel & 0xFF) != 0 && audio;
    const int stream = streamSel >> 8;
    const bool withVideo = stream != 0xFF;
    // The audio format is required even for a segment without sound, because its byte rate turns
    // the clock into time. A clockBytes of -1 means no length was given, which is accepted only
    // with an audio file.
    if (fileName.empty() || !prm || (!audio && clockBytes == -1) || !wfx || !wfx->nAvgBytesPerSec
        || (withVideo && (!video || !frames || !desc))) {
        m_pErr->SetError("5NQ1ZJ7RX2W8KDM", 87, {}, fileName);
        return -1;
    }
    const uint64_t blockBytes = TenthBytes(wfx);
    uint64_t totalBytes = 0;
    try {
        // An audio file sets the segment's length even when streamSel leaves the sound out; it is
        // then used for timing and not written.
        totalBytes = audio ? audio->GetLength64() : uint64_t(clockBytes);
        if (audio)
            audio->SeekToBegin64();
    } catch (CFileException* e) {
        m_pErr->SetFileError("W2T7KQ9ZB4XN1MD", e);
        // The exception arrives as a pointer, so the handler has to delete it once the error is
        // recorded.
        delete e;
        return -1;
    }
    MFWriter writer(m_pLog);
    CExpFrameMixReader reader;
    BmiBytes delivered;
    std::unique_ptr<CExpFrameResize> resize;
    bool pass = false;
    if (withVideo) {
        // Pass-through needs the stream's sequence header. Without one, or when the caller forces
        // it, the switch is set in the caller's own prm, so later segments made with the same prm
        // are encoded again too.
        if (!prm->reencode) {
            const bool headed = size_t(stream) < prm->seqHeaders.size() && !prm->seqHeaders[size_t(stream)].empty();
            if (!headed || forceReencode)
                prm->reencode = true;
            if (!headed) {
                m_pErr->Prot("ExpMedia: Force vid reenc (no seq header)");
                forceReencode = true;
            }
        }
        pass = !prm->reencode;
        uint32_t limitW = 0, limitH = 0;
        // The size limit applies only to re-encoded video, since passed-through frames stay
        // compressed and cannot be scaled.
        const bool limited = !pass && SizeLimit(m_bVideoUnlimited, m_videoLimit, &limitW, &limitH);
        CExpFrameMixReader::OpenPrm rp;
        rp.stream = stream, rp.err = m_pErr, rp.data = video, rp.list = frames;
        rp.bmi = desc->m_bmi, rp.frameRate = desc->m_nFrameRate;
        rp.fourcc = CBitmapInfo::Read(desc->m_bmi).biCompression;
        rp.codecText = desc->m_strCodecName;
        rp.h264ToRgb = m_nH264toRgb != 0;
        rp.passThrough = pass, rp.reencode = !pass;
        // The encoder takes the decoder's planes where neither the size limit nor a title
        // needs a bitmap.
        rp.planar = !limited && !ptcPos;
        rp.timeoutMs = m_nNoExistTime > 0 ? m_nNoExistTime : 3000;
        rp.tmpFolder = m_strTempFolder.empty() ? std::filesystem::temp_directory_path().string() : m_strTempFolder;
        rp.queueLen = m_nDecQueue > 0 ? m_nDecQueue : 40;
        // The limit grows with the frame rate: with the default of 300 and 25 frames per second it
        // is 7500 calls.
        rp.callLimit = (m_nFictCadrCnt > 0 ? m_nFictCadrCnt : 300) * std::max(desc->m_nFrameRate, 1);
        rp.decFileMiB = m_nReusFileLen > 0 ? uint32_t(m_nReusFileLen) : 20;
        rp.activity = ptcPos;
        // Open receives the address of delivered, the picture format that both the resizer and the
        // writer's set-up rely on, so the reader has to be opened before either.
        if (!reader.Open(rp, &delivered) || !reader.Prime()) {
            m_pErr->AddPoint("C4VQ8ZK1TW6XN3B");
            return -1;
        }
        // Decoded pictures are brought to the size limit, as the stills of the track are.
        if (limited) {
            resize = std::make_unique<CExpFrameResize>(m_pErr);
            // This has to stay ahead of the writer's set-up, which reads its video format from
            // delivered after the resizer has been given it.
            if (!resize->Init(m_pLog, &delivered, limitW, limitH))
                return -1;
        }
    }
    CMFWriterOut out;
    out.fileName = fileName;
    if (withAudio) {
        out.hasAudio = true;
        out.audioFormat = *wfx;
        if (prm->audioBitRate)
            out.audioBitRate = prm->audioBitRate;
    }
    if (withVideo) {
        out.hasVideo = true;
        out.videoFormat = CBitmapInfo::Read(delivered);
        out.passThrough = pass;
        if (pass)
            out.seqHeader = prm->seqHeaders[size_t(stream)];
        out.frameRate = uint32_t(std::max(desc->m_nFrameRate, 1));
        // A quality of 0 counts as not set and becomes 70; ExpCreateFixMp4 uses the same fallback.
        out.quality = prm->videoQuality ? prm->videoQuality : 70;
    }
    ErPr_ERR_DESCR d;
    if (!writer.InitMFWriter(out, &d)) {
        m_pErr->SetFromDescr("P8XK2QW7ZT4NB1M", &d);
        return -1;
    }
    BeginPass();
    // When the export has a blacked-out interval of some length, the reader's window closes at the
    // start of the first one. Times are in 100 ns units, so a start of 2.5 s becomes 25000000.
    const bool blackFirst = empty && empty->Count() > 0 && empty->length[0] > 0;
    if (withVideo)
        reader.SetWindow(0, blackFirst ? int64_t(empty->start[0] * 1e7) : CExpFrameMixReader::kNoEnd);
    std::vector<uint8_t> buf(withAudio ? size_t(blockBytes) : 0);
    double wrA = 0, wrV = 0;
    // Length of a frame in 100 ns units, 400000 at 25 frames per second. A rate below 1 is taken
    // as 1 to avoid dividing by zero.
    const int64_t frameDur = withVideo ? 10000000 / std::max(desc->m_nFrameRate, 1) : 0;
    int64_t lastTime = -1, prevSample = -1;
    // A stream shown only while its channel is present is asked from the clock's start, so
    // that its title stands in until the channel's first active span.
    bool fromStart = withVideo && ptcPos;
    uint64_t remaining = totalBytes;
    // After the clock has run out, further rounds happen only before a blacked-out interval and
    // only while the last round wrote a frame. The time then stays at the clock's end, so those
    // rounds reach at most 0.1 s beyond it.
    for (bool progressed = true; remaining > 0 || (blackFirst && progressed);) {
        if (!BeforeBlock(Percent(totalBytes - remaining, totalBytes)))
            return 0;
        const uint64_t h = std::min(blockBytes, remaining);
        const double t0 = Seconds(wfx, totalBytes - remaining);
        const double t1 = t0 + (h ? Seconds(wfx, h) : 0.1);
        // A tail shorter than one sample block is not written, though it still counts towards the
        // clock.
        if (withAudio && h >= wfx->nBlockAlign) {
            const auto a0 = Clock::now();
            uint32_t got = 0;
            try {
                got = audio->Read(buf.data(), uint32_t(h));
            } catch (CFileException* e) {
                m_pErr->SetFileError("K7TQ2XW9ZB5NM4D", e);
                delete e;
                return -1;
            }
            // A short read is cut back to whole sample blocks: 4411 bytes with a block of 4 become
            // 4408.
            got -= got % std::max<uint32_t>(wfx->nBlockAlign, 1);
            if (IsCancelled())
                return 0;
            if (got && !writer.WriteAudioData(buf.data(), got, 0, &d)) {
                m_pErr->SetFromDescr("Z3WQ8KT1XN6BM2R", &d);
                return -1;
            }
            wrA += Since(a0);
        }
        remaining -= h;
        // Video up to the audio written; past the clock only while a round still takes a
        // new frame (the trailing blacked-out pictures come from segments of their own).
        // The clock's last block takes the frame at its very end too: a segment that ends on a
        // frame's time holds that frame.
        progressed = false;
        // The bound is exclusive, so a frame exactly on a block's end goes to the next block. The
        // last block has no successor and gets one more unit: with a clock of 10 s the bound is
        // 100000001, which lets in a frame at 100000000.
        const int64_t until = int64_t(std::llround(t1 * 1e7)) + (remaining == 0 ? 1 : 0);
        while (withVideo && reader.HasMore() && (fromStart || reader.NextTime() < until)) {
            const auto v0 = Clock::now();
            const int64_t before = reader.CurTime();
            const uint64_t deliveredBefore = reader.DeliveredCount();
            const int64_t at = fromStart ? 0 : reader.NextTime();
            fromStart = false;
            if (!reader.GetFrame(at, true)) {
                m_pErr->AddPoint("T9BX4KQ2WZ7NM1D");
                return -1;
            }
            // A new frame, or the window's end reached: the first frame after a title may
            // carry the time the title's last picture was given.
            if (!reader.CurFrame() || (reader.CurTime() == before && reader.DeliveredCount() == deliveredBefore))
                break;
            // A title picture stands from the time it was asked for.
            int64_t t = reader.CurIsText() ? at : reader.CurTime();
            if (t <= lastTime)
                t = prevSample >= 0 ? (prevSample + lastTime) / 2 : lastTime;
            const uint8_t* pic = reader.CurFrame();
            uint32_t size = reader.CurSize();
            // The resizer exists only for re-encoded video under a size limit, so compressed
            // pass-through data does not reach it.
            if (resize && !resize->Resize(pic, size))
                return -1;
            // Pass-through hands over the frame's duration and key-frame flag along with its data;
            // the encoding call gives only the time.
            const bool ok = pass ? writer.WriteVideoData(pic, size, t, frameDur, reader.CurKey(), 0, &d)
                                 : writer.WriteVideoData(pic, size, t, 0, &d);
            if (!ok) {
                m_pErr->SetFromDescr("R1XW7KQ4ZT9NB6M", &d);
                return -1;
            }
            prevSample = lastTime, lastTime = std::max(lastTime, t);
            progressed = true;
            wrV += Since(v0);
        }
        if (!withVideo)
            progressed = false;
    }
    // The file has to be finished before the web preparation below makes its copy from it.
    if (!writer.Finalize(&d)) {
        m_pErr->SetFromDescr("M6ZQ1XK8TW3NB5R", &d);
        return -1;
    }
    std::string times;
    if (withAudio)
        times = FormatStr("wrA=%0.3f", wrA);
    if (withVideo)
        times += FormatStr("%swrV=%0.3f", times.empty() ? "" : ", ", wrV);
    m_pErr->Prot("ExpCreateMp4(sec): " + times + "\r\n");
    // The prepared copy goes to a temporary name and replaces the export only on success.
    // Otherwise the copy is removed and the finished file stays as it was. A failure here is only
    // logged and does not change the return value.
    if (prm->prepForWeb) {
        m_pErr->Prot("--- CPrepMP4forInet::PrepMP4 AllOperations started [" + fileName + "] ---");
        const std::string tmp = fileName + ".tmp";
        ErPr_ERR_DESCR pd;
        const int rc = CPrepMP4forInet::CopyFile(fileName.c_str(), tmp.c_str(), 259, m_pLog, &pd);
        // Only codes 1 to 4 are looked up by name; any other is logged as "?".
        const char* name = rc >= 1 && rc <= 4 ? CPrepMP4forInet::ResultName(rc) : "?";
        m_pErr->Prot(
            FormatStr("--- CPrepMP4forInet::PrepMP4 AllOperations ended, %i CPrepMP4forInet::%s ---", rc, name));
        std::error_code ec;
        if (rc == CPrepMP4forInet::RC_Success)
            std::filesystem::rename(tmp, fileName, ec);
        else
            std::filesystem::remove(tmp, ec);
        if (ec)
            m_pErr->Prot("error: " + ec.message() + "\r\n");
    }
    return EndPass() ? 1 : 0;
}

// Writes a video-only segment of still pictures lasting durationMs: a blacked-out interval when
// empty is given, otherwise a title, or a picture without text when neither is. No sound is
// written; wfx only supplies the clock, so lengths are rounded as in the audio. The return values
// are those of ExpCreateMp4.
int CExpDataProc::ExpCreateFixMp4(const std::string& fileName, const WAVEFORMATEX* wfx, const CVideoFilePrm* videoPrm,
    const CExpMp4Prm* prm, const Exp::CPtcPos* title, const ExportArea::structExpEmpty* empty, int emptyIndex,
    uint32_t durationMs)
{
    if (fileName.empty() || !wfx || !wfx->nAvgBytesPerSec || !prm || !videoPrm || videoPrm->m_nFrameRate <= 0
        || (empty && (emptyIndex < 0 || emptyIndex >= empty->Count()))) {
        m_pErr->SetError("X5KQ9ZT2WB7NM3D", 87, {}, fileName);
        return -1;
    }
    const uint64_t blockBytes = TenthBytes(wfx);
    // The product is formed in 64 bits because 176400 bytes per second over 30000 ms already
    // exceeds 32 bits. Rounding goes up to a whole block: 22050 bytes per second for 1500 ms gives
    // 33075, which becomes 33076 with a block of 4.
    const uint64_t totalBytes
        = DspRoundUp(uint64_t(wfx->nAvgBytesPerSec) * durationMs / 1000, std::max<uint16_t>(wfx->nBlockAlign, 1));
    const uint64_t startTime = empty ? empty->startFileTime[size_t(emptyIndex)] : 0;
    // The stream's size, or the size limit its decoded pictures are brought to.
    uint32_t limitW = 0, limitH = 0;
    const bool limited = SizeLimit(m_bVideoUnlimited, m_videoLimit, &limitW, &limitH);
    const int width = limited ? int(limitW) : videoPrm->m_nWidth;
    // A bitmap height may be negative to mark the row order, so only its magnitude is used as the
    // picture size.
    const int height = limited ? int(limitH) : std::abs(videoPrm->m_nHeight);
    const BmiBytes bmi = CBitmapInfo::Create(hvk::platform::BI_RGB, width, height, 24);
    CFrameText text;
    const int sizeKind = empty ? empty->value : title ? title->nTextSize : 0;
    if (!text.Init(sizeKind, m_pErr, bmi)) {
        m_pErr->AddPoint("B3WK8QZ1TX6NM4R");
        return -1;
    }
    std::vector<uint8_t> frame(
        size_t(CBitmapInfo::GetImageSize(reinterpret_cast<const CBitmapInfo::Header*>(bmi.data()))));
    // A title does not change, so it is drawn once and the same buffer is written for each frame.
    // An interval's picture is redrawn in the loop because its date moves on.
    if (!empty) {
        text.SetFrame(frame.data(), true);
        if (title)
            text.DrawText(QString::fromStdString(title->strText));
        text.GetFrame();
    }
    MFWriter writer(m_pLog);
    CMFWriterOut out;
    out.fileName = fileName;
    out.hasVideo = true;
    out.videoFormat = CBitmapInfo::Read(bmi);
    out.frameRate = uint32_t(videoPrm->m_nFrameRate);
    out.quality = prm->videoQuality ? prm->videoQuality : 70;
    ErPr_ERR_DESCR d;
    if (!writer.InitMFWriter(out, &d)) {
        m_pErr->SetFromDescr("Q2ZT7XK4WB9NM1R", &d);
        return -1;
    }
    BeginPass();
    const QString redacted = QString::fromUtf8(FindStr(kIdsRedacted));
    uint64_t written = 0;
    for (uint64_t pos = 0; pos < totalBytes;) {
        if (!BeforeBlock(Percent(pos, totalBytes)))
            return 0;
        const uint64_t n = std::min(blockBytes, totalBytes - pos);
        const double t0 = Seconds(wfx, pos), t1 = t0 + Seconds(wfx, n);
        pos += n;
        // Frames due by the block's end, counted from the segment's start so that fractions do not
        // pile up. At 25 frames per second the first block ends at 2.5 and writes 2 frames, the
        // second ends at 5 and writes 3. The small addend keeps a product just under a whole
        // number from losing a frame.
        const uint64_t due = uint64_t(videoPrm->m_nFrameRate * t1 + 1e-9);
        const uint64_t k = due > written ? due - written : 0;
        for (uint64_t i = 0; i < k; ++i) {
            // The block's frames are spread evenly from its start: 2 frames in the first 0.1 s get
            // the times 0 and 0.05.
            const double t = t0 + double(i) * (t1 - t0) / double(k);
            if (empty) {
                text.SetFrame(frame.data(), true);
                QPoint pt;
                int th = 0;
                if (text.GetTextPos(4, redacted, &pt, {}, &th))
                    text.DrawOutlined(pt, Qt::white, redacted);
                // An interval without a stored start time shows the title alone.
                if (startTime) {
                    // The recording's clock time as stored, without a zone conversion.
                    FileTimeFields f;
                    if (FileTimeToFields(startTime + uint64_t(t * kFileTimeUnitsPerSecond), f)) {
                        const QString date = QString::asprintf(
                            "%02d/%02d/%04d %02d:%02d:%02d", f.month, f.day, f.year, f.hour, f.minute, f.second);
                        // The date is positioned like the title and then moved down by its own
                        // height plus 5, which puts it beneath.
                        if (text.GetTextPos(4, date, &pt, {}, &th))
                            text.DrawOutlined(pt + QPoint(0, th + 5), Qt::white, date);
                    }
                }
                text.GetFrame();
            }
            if (!writer.WriteVideoData(frame.data(), uint32_t(frame.size()), int64_t(t * 1e7), 0, &d)) {
                m_pErr->SetFromDescr("H7XQ3KW9ZT1NB5M", &d);
                return -1;
            }
            ++written;
        }
    }
    if (!writer.Finalize(&d)) {
        m_pErr->SetFromDescr("N4KZ8QX2TW6BM9R", &d);
        return -1;
    }
    return EndPass() ? 1 : 0;
}
