// The last stages of an audio export: channel files mixed into one stream (the integer mean
// of the samples present, or the channel limiter), and the data file written out as a WAV
// file with its "fmt ", "fact" and "data" chunks and the bookmark and note chunks, or as the
// bare data.
#include "ExpDataProc.h"

#include "ExpChnlMix.h"
#include "File64.h"
#include "FileException.h"
#include "MessError.h"
#include "SmplMinMax.h"
#include "STLHelper.h"
#include "WFmtCodec.h"

#include <algorithm>

namespace {
constexpr uint32_t kMixPiece = 65535;
} // namespace

// Reads all channel files in step and mixes sample by sample, using the mixer's MixSample directly
// without a frame layout. An existing merged file is extended; without one a temporary file is
// made.
int CExpDataProc::ExpMixChnlFiles(
    std::vector<std::unique_ptr<CFile64>>& files, std::unique_ptr<CFile64>& merged, const WAVEFORMATEX* fmt)
{
    Pump(4);
    const int type = fmt ? SmplTypeOf(fmt) : 0;
    // Emptiness is tested separately because all_of is true for an empty list.
    const bool filesOk
        = !files.empty() && std::all_of(files.begin(), files.end(), [](auto& f) { return f && f->IsOpen(); });
    if (!filesOk || !type) {
        m_pErr->SetError("FMG2MFNSIKWWJZ4", 87, {},
            FormatStr("files=%zu ", files.size()) + (fmt ? WFmtErrText(fmt) : std::string("wfmt=none")));
        return -1;
    }
    const size_t sb = SmplBytes(type);
    // The alignment is at least one sample, so a format with a zero block size cannot divide by
    // zero. With 4-byte frames a piece is 65535 / 4 * 4 = 65532 bytes.
    const size_t align = std::max<size_t>(fmt->nBlockAlign, sb);
    // Blocks of about 64 KB in whole frames.
    const size_t C = std::max<size_t>(kMixPiece / align * align, align);
    if (!merged && !(merged = NewTempFile("9KGG5RMZ7LSC6IH")))
        return -1;
    const size_t nf = files.size();
    // A mixer made for this call starts with a fresh limiter, so nothing carries over from an
    // earlier mixdown.
    CExpChnlMix mix(*fmt, int(nf), m_mix);
    int res = 1;
    try {
        // Writing starts at the end, so audio already in merged is kept and this mix follows it.
        merged->SeekToEnd64();
        uint64_t total = 0;
        for (auto& f : files) {
            f->SeekToBegin64();
            total = std::max(total, f->GetLength64()); // the mix runs over the longest file
        }
        BeginPass();
        std::vector<std::vector<uint8_t>> in(nf, std::vector<uint8_t>(C));
        std::vector<size_t> got(nf);
        std::vector<uint8_t> out(C);
        std::vector<double> vals(nf);
        uint64_t K = 0;
        while (K < total) {
            if (!BeforeBlock(Percent(K, total))) {
                res = 0;
                break;
            }
            const uint32_t want = uint32_t(std::min<uint64_t>(C, total - K));
            size_t most = 0;
            for (size_t i = 0; i < nf; ++i) {
                // Cut to whole samples: 5 bytes read of 16-bit audio count as 4.
                got[i] = files[i]->Read(in[i].data(), want) / sb * sb;
                most = std::max(most, got[i]);
            }
            // Also ends the loop when only part of a sample is left, as K would then never reach
            // total.
            if (!most)
                break;
            K += most;
            for (size_t at = 0; at < most; at += sb) {
                // A file that has no sample here (it ended, or its channel was absent) is silent.
                int cnt = 0;
                double sum = 0;
                for (size_t i = 0; i < nf; ++i) {
                    // The count of files still present is the divisor of the mean. Samples 100 and
                    // 50 give 75; once the second file has ended, 100 stays 100 and is not halved.
                    const bool has = at < got[i];
                    vals[i] = has ? CExpChnlMix::ReadSmpl(type, in[i].data() + at) : 0.0;
                    cnt += has ? 1 : 0;
                    sum += vals[i];
                }
                CExpChnlMix::WriteSmpl(type, out.data() + at, mix.MixSample(vals.data(), sum, cnt));
            }
            Pump(1);
            // Only the length of the longest read is written, so old bytes at the end of the
            // buffer stay out of the file.
            merged->Write(out.data(), uint32_t(most));
        }
    } catch (CFileException* e) {
        m_pErr->SetFileError("VTJ5E4WDYKTDKNK", e);
        delete e;
        return -1;
    }
    if (res == 1 && !EndPass())
        res = 0;
    return res;
}

namespace {
// Writes the lowest byte first whatever the machine's own order, as RIFF files require.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// "RIFF" .. "data" with placeholders for the lengths: the offsets of the RIFF length and of
// the data length come back.
std::vector<uint8_t> WavHead(const WAVEFORMATEX& f, uint64_t dataLen, size_t* riffAt, size_t* dataAt)
{
    // Plain PCM carries no codec data, so leftovers in the copied format must not reach the "fmt "
    // chunk.
    WAVEFORMATEX w = f;
    if (w.wFormatTag == WAVE_FORMAT_PCM)
        w.cbSize = 0, w.extra.clear();
    const std::vector<uint8_t> fb = WFmtToBytes(w);
    std::vector<uint8_t> h {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0, 0, 0, 0};
    *riffAt = 4;
    Put32(h.data() + 16, uint32_t(fb.size()));
    h.insert(h.end(), fb.begin(), fb.end());
    // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's length, which
    // is already set.
    if (fb.size() % 2)
        h.push_back(0);
    // Sample frames in 64 bits: PCM by its block, other formats by their byte rate.
    uint64_t frames = 0;
    // 176400 bytes of PCM with 4-byte blocks are 44100 frames. For a coded format of 16000 bytes
    // per second at 44100 Hz, 32000 bytes give 88200.
    if (w.wFormatTag == WAVE_FORMAT_PCM && w.nBlockAlign)
        frames = dataLen / w.nBlockAlign;
    else if (w.nAvgBytesPerSec)
        frames = dataLen * w.nSamplesPerSec / w.nAvgBytesPerSec;
    const uint8_t fact[] = {'f', 'a', 'c', 't', 4, 0, 0, 0};
    h.insert(h.end(), fact, fact + 8);
    h.resize(h.size() + 4);
    // The field holds 32 bits, so a larger count is capped instead of wrapping round.
    Put32(h.data() + h.size() - 4, uint32_t(std::min<uint64_t>(frames, UINT32_MAX)));
    const uint8_t data[] = {'d', 'a', 't', 'a', 0, 0, 0, 0};
    h.insert(h.end(), data, data + 8);
    *dataAt = h.size() - 4;
    Put32(h.data() + *dataAt, uint32_t(dataLen));
    return h;
}
} // namespace

int CExpDataProc::ExpWriteWav(CFile64* data, const std::string& path, bool cdMode, bool withHeader)
{
    Pump(4);
    if (!data || !data->IsOpen() || !m_job.pOutFmt) {
        m_pErr->SetError("2TXLXEI4X6XUTA4", 87, {}, m_job.GetText());
        return -1;
    }
    CFile64 out;
    CFileException fe;
    if (!out.Open(path, CFile64::modeCreate | CFile64::modeReadWrite | CFile64::shareDenyWrite, &fe)) {
        m_pErr->SetFileError("CF27AVYM2ZBC25R", &fe);
        return -1;
    }
    int res = 1;
    try {
        const uint64_t D = data->GetLength64();
        // The lengths in a WAV file are 32-bit, and the margin of 1024 bytes leaves room for the
        // header. Bare data has no such fields and no limit here.
        if (withHeader && D > UINT32_MAX - 1024) {
            m_pErr->SetError("AXZ9LMS73SX4EHH", 0,
                "The resulting file cannot be created because its size exceeds 4 GB.",
                FormatStr("%llu", (unsigned long long)D), 0x30);
            out.Close();
            return -1;
        }
        size_t riffAt = 0, dataAt = 0;
        std::vector<uint8_t> head;
        if (withHeader) {
            head = WavHead(*m_job.pOutFmt, D, &riffAt, &dataAt);
            out.Write(head.data(), uint32_t(head.size()));
        }
        BeginPass();
        data->SeekToBegin64();
        std::vector<uint8_t> buf(kMixPiece);
        uint64_t copied = 0;
        while (copied < D) {
            if (!BeforeBlock(Percent(copied, D))) {
                res = 0;
                break;
            }
            const uint32_t n = data->Read(buf.data(), uint32_t(std::min<uint64_t>(kMixPiece, D - copied)));
            // An early end of the data is not an error: the lengths written afterwards come from
            // the bytes copied, not from the expected size.
            if (!n)
                break;
            out.Write(buf.data(), n);
            copied += n;
        }
        if (res == 1 && withHeader) {
            uint64_t len = head.size() + copied;
            // The head has an even size, so the total is odd only when the data is. With a 58-byte
            // head and 1001 data bytes, one zero makes 1060; the data length stays 1001 and the
            // RIFF length becomes 1052.
            if (len % 2) {
                const uint8_t z = 0;
                out.Write(&z, 1);
                ++len;
            }
            // In CD mode the file ends after the audio, without the bookmark and note chunks.
            if (!cdMode) {
                for (const auto* chunk : {&m_wavBook, &m_wavNote})
                    if (!chunk->empty()) {
                        out.Write(chunk->data(), uint32_t(chunk->size()));
                        len += chunk->size();
                    }
            }
            uint8_t v[4];
            Put32(v, uint32_t(copied));
            out.Seek64(int64_t(dataAt), CFile64::begin);
            out.Write(v, 4);
            // The RIFF length leaves out its own tag and length field, 8 bytes together. It is
            // written last because it includes the pad byte and the extra chunks.
            Put32(v, uint32_t(len - 8));
            out.Seek64(int64_t(riffAt), CFile64::begin);
            out.Write(v, 4);
        }
        if (res == 1 && !EndPass())
            res = 0;
        out.Close();
    } catch (CFileException* e) {
        m_pErr->SetFileError("AL4MK8F7ABPNNB7", e);
        delete e;
        out.Abort();
        res = -1;
    }
    if (res < 0)
        m_pErr->AddTextExt(m_job.GetText());
    return res;
}

// Writes the stream through ExpWriteWav without a header. That path adds no pad byte, so the
// finished file is opened again to even out its size.
int CExpDataProc::ExpWriteMp3(CFile64* data, const std::string& path)
{
    if (!data || !data->IsOpen()) {
        m_pErr->SetError("43VU8U8SK588WA9", 87, {}, m_job.GetText());
        return -1;
    }
    const int res = ExpWriteWav(data, path, true, false);
    if (res != 1)
        return res;
    // An odd-sized stream gets one zero byte.
    try {
        CFile64 out;
        CFileException fe;
        // Opened without the create flag, which would empty the file just written.
        if (!out.Open(path, CFile64::modeReadWrite, &fe)) {
            m_pErr->SetFileError("YEPFP29KYY34TNE", &fe);
            return -1;
        }
        if (out.GetLength64() % 2) {
            const uint8_t z = 0;
            out.SeekToEnd64();
            out.Write(&z, 1);
        }
        out.Close();
    } catch (CFileException* e) {
        m_pErr->SetFileError("RRKXL3SVGKY62LJ", e);
        delete e;
        return -1;
    }
    return 1;
}
