// Whole-file audio conversions of the export: a temporary file read from its start and
// written anew in another format, the new file replacing the old only when everything went
// well. Compressed audio is decoded by the codec layer; PCM and float move between rates,
// sizes and channel counts through the sample converter.
#include "ExpDataProc.h"

#include "AudioCodec.h"
#include "File64.h"
#include "FileException.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "SmplMinMax.h"
#include "SndConversion.h"
#include "STLHelper.h"
#include "WFmtCodec.h"

#include <algorithm>

namespace pf = hvk::platform;

namespace {
// Bytes per read, and the amount of output gathered before a write. The number is odd, so a read
// can end inside a sample frame: with 4-byte frames, 65535 bytes are 16383 frames and 3 bytes. The
// decoding and resampling loops therefore keep unused bytes for the next round.
constexpr size_t kPiece = 65535;

// False for a missing format as well as for one that is neither PCM nor float.
bool IsSmpl(const WAVEFORMATEX* f)
{
    return f && SmplTypeOf(f) != 0;
}

std::string ArgText(const CFile64* f, const WAVEFORMATEX* src, const WAVEFORMATEX* dst)
{
    return FormatStr("file=[%s] ", f ? f->GetFilePath().c_str() : "") + WFmtErrText(src) + WFmtErrText(dst);
}
} // namespace

// The end of a conversion pass: the converted file takes the source's place only when
// everything went well (the temporary output is deleted with its object otherwise).
int CExpDataProc::EndConv(
    int res, std::unique_ptr<CFile64>& file, std::unique_ptr<CFile64>& out, const std::string& args)
{
    // The pass is closed only after success, and a refusal there counts as a cancel. Results are 1
    // for done, 0 for cancelled and -1 for an error.
    if (res == 1 && !EndPass())
        res = 0;
    // The move releases the old source object. With any other result file still holds the
    // unconverted source, so the caller can go on using it.
    if (res == 1)
        file = std::move(out);
    else if (res < 0)
        m_pErr->AddTextExt(args);
    return res;
}

// Chooses the route by the two formats: samples to samples goes to the sample converter, samples
// to a coded format to the encoder, and a coded source is run through the codec stream below.
// endFlag true leaves out an incomplete last block and does not flush the codec; false converts
// the rest and asks the codec for what it still holds.
int CExpDataProc::ExpConvFile(
    std::unique_ptr<CFile64>& file, const WAVEFORMATEX* src, const WAVEFORMATEX* dst, bool endFlag)
{
    Pump(4);
    if (!file || !file->IsOpen() || !src || !dst) {
        m_pErr->SetError("7GQGR95QJZNU30I", 87, {}, ArgText(file.get(), src, dst));
        return -1;
    }
    if (IsSmpl(src) && IsSmpl(dst))
        return ExpConvFilePcm(file, src, dst);
    if (IsSmpl(src))
        return ExpEncodeFile(file, src, dst);
    if (m_pLog)
        m_pLog->Print(0, "ExpConvFile>> temp_src=[%s] wfmt_src=[%s] wfmt_dst=[%s]\r\n", file->GetFilePath().c_str(),
            WFmtText(src).c_str(), WFmtText(dst).c_str());
    pf::AudioCodecStream stream;
    if (const uint32_t code = WFmtStreamOpen(stream, src, dst)) {
        m_pErr->SetError("7J98GRG9FN36PZP", code, "The audio cannot be converted to the export format.",
            ArgText(file.get(), src, dst));
        return -1;
    }
    auto out = NewTempFile("H9573VBK5I4ZG5T");
    if (!out)
        return -1;
    // One step takes about a tenth of a second of source, aligned to its block size; the lower
    // bound of 1 covers formats with a tiny or zero byte rate. At 16000 bytes per second the tenth
    // is 1600 bytes.
    size_t srcLen = size_t(DspRoundUp(std::max<uint32_t>(WFmtAvgBytes(src) / 10, 1), WFmtBlockAlign(src)));
    size_t dstLen = 0;
    if (!AcmStreamBufSizes(stream, src, dst, srcLen, dstLen)) {
        // The buffer size helper leaves its error in the global record, so it is copied into this
        // object's own before the point is added.
        m_pErr->SetFrom(g_MessErr);
        m_pErr->AddPoint("IX8G4KFBV7TLL3X");
        return -1;
    }
    BeginPass();
    int res = 1;
    try {
        const uint64_t total = file->GetLength64();
        file->SeekToBegin64();
        std::vector<uint8_t> in, pcm;
        uint64_t read = 0;
        // At least 1, since the length of the last step is divided by it.
        const size_t align = std::max<size_t>(stream.SourceBlockAlign(), 1);
        while (res == 1) {
            // Progress counts the bytes the codec has taken: those read less those still waiting
            // in the buffer.
            if (!BeforeBlock(Percent(read - in.size(), total))) {
                res = 0;
                break;
            }
            // One more piece is read only when less than a full step is waiting. The remainder of
            // the previous step stays in front, so the stream has no gap.
            if (in.size() < srcLen && read < total) {
                const size_t at = in.size();
                const size_t n = size_t(std::min<uint64_t>(kPiece, total - read));
                in.resize(at + n);
                const uint32_t got = file->Read(in.data() + at, uint32_t(n));
                // The request never goes beyond the file's length, so a short read is an error
                // here and not the normal end.
                if (got != n) {
                    m_pErr->SetError("4LPPFMEFWB3K75L", 30, {}, FormatStr("%u of %zu", got, n));
                    res = -1;
                    break;
                }
                read += n;
            }
            const bool last = read >= total;
            size_t take = std::min(srcLen, in.size());
            // With 1000 bytes left and a block of 417, 834 are converted. The remaining 166 round
            // down to 0 in the next round, which writes the pending output and leaves the loop.
            if (last && endFlag)
                take = take / align * align; // the incomplete last block is not converted
            // An empty source also arrives here at once, because nothing read already equals the
            // total.
            if (take == 0 && last) {
                if (!endFlag) { // what the codec still holds
                    size_t used = 0;
                    if (const uint32_t code = stream.Convert(nullptr, 0, pf::kConvEnd, pcm, used)) {
                        m_pErr->SetError("X2HF9EN3RLNZ2M7", code, {}, ArgText(file.get(), src, dst));
                        res = -1;
                    }
                }
                if (res == 1 && !pcm.empty())
                    out->Write(pcm.data(), uint32_t(pcm.size()));
                break;
            }
            // The end flag goes only with a step that takes everything left of the file. Earlier
            // steps ask for whole blocks, and what the codec does not use is offered again.
            const unsigned flags = last && take == in.size() && !endFlag ? pf::kConvEnd : pf::kConvBlockAlign;
            size_t used = 0;
            const size_t before = pcm.size();
            if (const uint32_t code = stream.Convert(in.data(), take, flags, pcm, used)) {
                m_pErr->SetError("BB3Z5JDZBA8AYSA", code, {}, ArgText(file.get(), src, dst));
                res = -1;
                break;
            }
            // Without input taken or output made, the same bytes would be offered again for ever,
            // so this is reported as an error. At the end of the file the step is dropped instead.
            if (used == 0 && pcm.size() == before && !last) {
                m_pErr->SetError("JL2KWE94U9JIJ98", pf::kCodecNotPossible, {}, ArgText(file.get(), src, dst));
                res = -1;
                break;
            }
            // When the codec reports nothing used, the whole step is removed, so the buffer
            // shrinks in every round and the loop can end.
            in.erase(in.begin(), in.begin() + long(used ? used : take));
            if (pcm.size() >= kPiece || (last && in.empty())) {
                out->Write(pcm.data(), uint32_t(pcm.size()));
                pcm.clear();
            }
            // The codec has already been told of the end by this step, so the separate flush above
            // must not run as well.
            if (last && in.empty() && flags == pf::kConvEnd)
                break;
        }
    } catch (CFileException* e) {
        // The exception arrives as a pointer, and the handler has to delete it once its error is
        // recorded.
        m_pErr->SetFileError("2IUUFI8M8EVXUBT", e);
        delete e;
        res = -1;
    }
    // The text is built before EndConv can replace the file, so it names the source.
    res = EndConv(res, file, out, ArgText(file.get(), src, dst));
    if (m_pLog)
        m_pLog->Print(0, "ExpConvFile<< res=%s\r\n", res == 1 ? "OK" : res == 0 ? "CANCEL" : "ERROR");
    return res;
}

// PCM of the target's rate and channels encoded by the codec layer's encoder.
int CExpDataProc::ExpEncodeFile(std::unique_ptr<CFile64>& file, const WAVEFORMATEX* src, const WAVEFORMATEX* dst)
{
    pf::AudioCodecEncoder enc;
    const std::vector<uint8_t> sb = WFmtToBytes(*src), db = WFmtToBytes(*dst);
    if (const uint32_t code = enc.Open(sb.data(), sb.size(), db.data(), db.size())) {
        m_pErr->SetError("7J98GRG9FN36PZP", code, "The audio cannot be encoded in the export format.",
            ArgText(file.get(), src, dst));
        return -1;
    }
    // The temporary file is made only after the encoder has accepted both formats, so a refused
    // format creates none.
    auto out = NewTempFile("H9573VBK5I4ZG5T");
    if (!out)
        return -1;
    BeginPass();
    int res = 1;
    try {
        const uint64_t total = file->GetLength64();
        file->SeekToBegin64();
        std::vector<uint8_t> in(kPiece), coded;
        uint64_t read = 0;
        // An empty source skips the loop and the encoder is not called; the result is then an
        // empty file and still a success.
        while (res == 1 && read < total) {
            if (!BeforeBlock(Percent(read, total))) {
                res = 0;
                break;
            }
            // A short read is accepted here, since only the bytes received are counted and
            // encoded. Reading nothing before the end is an error.
            const uint32_t got = file->Read(in.data(), uint32_t(std::min<uint64_t>(kPiece, total - read)));
            if (!got) {
                m_pErr->SetError("4LPPFMEFWB3K75L", 30, {}, ArgText(file.get(), src, dst));
                res = -1;
                break;
            }
            read += got;
            coded.clear();
            // The third argument is true only for the piece that reaches the end of the file,
            // which tells the encoder to finish.
            if (const uint32_t code = enc.Encode(in.data(), got, read >= total, coded)) {
                m_pErr->SetError("BB3Z5JDZBA8AYSA", code, {}, ArgText(file.get(), src, dst));
                res = -1;
                break;
            }
            if (!coded.empty())
                out->Write(coded.data(), uint32_t(coded.size()));
        }
    } catch (CFileException* e) {
        m_pErr->SetFileError("2IUUFI8M8EVXUBT", e);
        delete e;
        res = -1;
    }
    return EndConv(res, file, out, ArgText(file.get(), src, dst));
}

// Works backwards from the output: for each output block the converter names the source range it
// needs, that range is put together in a window, and the window is converted. Neighbouring ranges
// may overlap, so source bytes stay in pending until no later block needs them.
int CExpDataProc::ExpConvFilePcm(std::unique_ptr<CFile64>& file, const WAVEFORMATEX* src, const WAVEFORMATEX* dst)
{
    Pump(4);
    if (!file || !file->IsOpen() || !src || !dst) {
        m_pErr->SetError("X8U7YPNFU8MA7JK", 87, {}, ArgText(file.get(), src, dst));
        return -1;
    }
    if (!IsSmpl(src) || !IsSmpl(dst)) {
        m_pErr->SetError("H4P4KWZZM7PAPC3", 87, {}, ArgText(file.get(), src, dst));
        return -1;
    }
    auto out = NewTempFile("8L3BBNWKX9T5N6R");
    if (!out)
        return -1;
    SndConversion conv;
    WAVEFORMATEX s = *src, d = *dst;
    s.extra.clear(), d.extra.clear(), s.cbSize = d.cbSize = 0;
    conv.Init(&s, &d, 0, 0, 0);
    const int64_t dba = std::max<int64_t>(d.nBlockAlign, 1), sba = std::max<int64_t>(s.nBlockAlign, 1);
    // A tenth of a second of output in whole frames, and at least one frame. At 22050 bytes per
    // second with 2-byte frames, 2205 is cut to 2204.
    const int64_t block = std::max<int64_t>(int64_t(d.nAvgBytesPerSec / 10) / dba * dba, dba);
    // Unsigned 8-bit samples rest at 128; for the other sample types silence is all zero bytes.
    const uint8_t silence = s.wBitsPerSample == 8 && s.wFormatTag == WAVE_FORMAT_PCM ? 128 : 0;
    BeginPass();
    int res = 1;
    try {
        const int64_t total = int64_t(file->GetLength64());
        file->SeekToBegin64();
        // Only whole source frames count, and the result is cut to whole output frames: 1001 bytes
        // of 4-byte frames are treated as 1000.
        const int64_t outTotal = conv.DstBytesForSrc(total / sba * sba) / dba * dba;
        std::vector<uint8_t> pending, win, obuf;
        int64_t pendingAt = 0, read = 0, outDone = 0;
        while (outDone < outTotal) {
            const int64_t q = std::min(outTotal, outDone + block);
            const int64_t a = conv.SrcStartForDst(outDone);
            const int64_t b = conv.SrcEndForDst(q);
            if (!BeforeBlock(Percent(uint64_t(std::max<int64_t>(a, 0)), uint64_t(total)))) {
                res = 0;
                break;
            }
            // The window's bytes from the file, read on behind what is kept.
            const int64_t want = std::min(b, total);
            // pendingAt plus the size of pending always equals read here. As want is at most
            // total, each round has at least one byte to ask for.
            while (pendingAt + int64_t(pending.size()) < want) {
                const size_t n = size_t(std::min<int64_t>(int64_t(kPiece), total - read));
                const size_t at = pending.size();
                pending.resize(at + n);
                const uint32_t got = file->Read(pending.data() + at, uint32_t(n));
                if (got != n) {
                    m_pErr->SetError("9D7VWV73NNDLGKU", 30, {}, FormatStr("%u of %zu", got, n));
                    res = -1;
                    break;
                }
                read += int64_t(n);
            }
            // The break after a failed read leaves only the inner loop; this one leaves the
            // conversion.
            if (res != 1)
                break;
            // The window starts as silence and only the part found in the file is copied over it.
            // With a = -8 and pendingAt = 0, the copy begins at byte 8 of the window and the first
            // 8 bytes stay silent.
            win.assign(size_t(b - a), silence);
            const int64_t lo = std::max(a, pendingAt), hi = std::min(b, pendingAt + int64_t(pending.size()));
            if (hi > lo)
                std::copy(
                    pending.begin() + (lo - pendingAt), pending.begin() + (hi - pendingAt), win.begin() + (lo - a));
            const size_t o = obuf.size();
            obuf.resize(o + size_t(q - outDone));
            conv.Convert(win.data(), obuf.data() + o);
            outDone = q;
            if (obuf.size() >= kPiece || outDone >= outTotal) {
                out->Write(obuf.data(), uint32_t(obuf.size()));
                obuf.clear();
            }
            // What the next window no longer needs leaves the staging buffer.
            const int64_t keep = std::max<int64_t>(conv.SrcStartForDst(outDone) / sba * sba, pendingAt);
            // The limit matters when the next range starts beyond what has been read. With
            // pendingAt 0, a next start of 4410 and 4-byte frames, keep is 4408, so 4408 bytes go
            // and pendingAt becomes 4408.
            const int64_t drop = std::min<int64_t>(keep - pendingAt, int64_t(pending.size()));
            if (drop > 0) {
                pending.erase(pending.begin(), pending.begin() + drop);
                pendingAt += drop;
            }
        }
    } catch (CFileException* e) {
        m_pErr->SetFileError("3G8PJJB8KNEM77W", e);
        delete e;
        res = -1;
    }
    res = EndConv(res, file, out, ArgText(file.get(), src, dst));
    return res;
}

int CExpDataProc::ExpConvChnlFiles(std::vector<std::unique_ptr<CFile64>>& files, const WAVEFORMATEX* dst)
{
    // No channel files or no source format gives 0, the same value as a cancel, without recording
    // an error.
    if (files.empty() || !m_pWaveFmt)
        return 0;
    // Channels that already hold samples are left in their own format, whatever dst asks for.
    if (IsSmpl(m_pWaveFmt.get()))
        return 1;
    try {
        for (auto& f : files) {
            // Absent and empty channel files keep their place in the list, so the channel indexes
            // do not shift.
            if (!f || f->GetLength64() == 0)
                continue;
            // Each file is replaced as soon as it is done. After an error or cancel, the earlier
            // entries are already in the new format and the later ones are not.
            const int res = ExpConvFile(f, m_pWaveFmt.get(), dst, false);
            if (res < 0)
                m_pErr->AddPoint("AAF0DP23BWC94OV");
            if (res != 1)
                return res;
        }
    } catch (CFileException* e) {
        m_pErr->SetFileError("7W8SMD5RSMNOZHR", e);
        delete e;
        return -1;
    }
    return 1;
}
