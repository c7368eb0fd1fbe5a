/*
 * Decodes video streams of a recording and encodes their pictures again, with one Stream for each
 * output number below 32. Put feeds recorded frames to the stream's decoder, whose pictures come
 * back through OnPicture into the frame store; Encode is a separate step that runs the encoder
 * chosen in Open. Decoding goes in sections: EndSection drains and stops the decoder, while
 * Restart or the next Put starts a new one. Finish ends the last section and makes the stream
 * inactive, but keeps its encoder. Calls that can wait return 1 for done, 0 for cancelled and -1
 * for failed.
 */
#include "ExpHvkRecode.h"

#include "ErrTexts.h"
#include "ExpVideoFrameSteps.h"
#include "HvkMeta.h"
#include "MessError.h"
#include "PixConv.h"
#include "STLHelper.h"
#include "VidEncPrm.h"
#include "VidMTEncH264.h"
#include "VidVCMEnc.h"
#include "WorkFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t kErrTimeout = 8253;
constexpr uint32_t kErrInvalidData = 13;

// One block of the 40 header bytes and the tail behind them: a tail of 12 bytes gives 52.
BmiBytes FormatBytes(const CVidFormat& f)
{
    BmiBytes b(40 + f.tail.size());
    std::memcpy(b.data(), &f.hdr, 40);
    std::copy(f.tail.begin(), f.tail.end(), b.begin() + 40);
    return b;
}

// Whether the stream's encoder (H.264 or its own codec, as OpenEncoder picks) takes a
// decoder's 4:2:0 planes.
bool TakesI420(uint32_t fourcc)
{
    // AVC1 is asked about as H264, because OpenEncoder sends both codes to the same encoder.
    return CVidVCMEnc::TakesI420(fourcc == kFourCC_AVC1 ? kFourCC_H264 : fourcc);
}

} // namespace

// The decoder gets this object's address as its callback argument, so the object must stay in
// place while a section runs; the unique_ptr in m_streams may move, the object does not. The steps
// are given plain pointers to the encoders and the converter, and as the last member they are
// destroyed before them.
struct CExpHvkRecode::Stream {
    CWorkFile* wf = nullptr;
    int out = 0;
    bool active = false;  // frames of the stream are still encoded again
    bool running = false; // its decoder's section is open
    bool put = false;     // a frame went to the running section
    uint64_t lastPut = 0; // the position of the last one
    bool ended = false;   // a section has ended
    uint64_t endedAt = 0; // the position of the last frame of the ended sections
    HvkVideoStrm desc;
    std::unique_ptr<IExpFrameDecoder> dec;
    std::unique_ptr<CVidVCMEnc> vcm;
    std::unique_ptr<CVidMTEncH264> h264;
    std::unique_ptr<CPixConv> conv;
    std::unique_ptr<CExpVideoFrameSteps> steps;
};

CExpHvkRecode::CExpHvkRecode(CWorkFile& wf, CMessError* err, const Prm& prm) : m_wf(wf), m_err(err), m_prm(prm) { }

CExpHvkRecode::~CExpHvkRecode()
{
    for (auto& s : m_streams) {
        if (!s)
            continue;
        // The decoder stops before the Stream is freed, because its callback still reads the
        // Stream.
        if (s->running)
            s->dec->Stop();
        if (s->h264)
            s->h264->Close();
    }
}

bool CExpHvkRecode::Open(int out, const HvkVideoStrm& desc)
{
    auto s = std::make_unique<Stream>();
    s->wf = &m_wf;
    s->out = out;
    s->desc = desc;
    s->steps = std::make_unique<CExpVideoFrameSteps>(m_err);
    CVidFormat decoded;
    // The decoder comes first, because the format it reports is the encoder's input format.
    if (!StartDecoder(*s, &decoded))
        return false;
    s->active = true;
    Stream& kept = *s;
    // The stream is registered before its encoder opens. If the encoder fails, the running decoder
    // is thus still reached by the destructor.
    m_streams[size_t(out)] = std::move(s);
    return OpenEncoder(kept, desc, decoded);
}

// Begins a section with a newly opened decoder. The encoder is not touched, so one encoder serves
// all sections of the stream.
bool CExpHvkRecode::StartDecoder(Stream& s, CVidFormat* decoded)
{
    s.dec.reset();
    if (!OpenDecoder(s, s.desc, decoded))
        return false;
    if (!s.dec->Start(&CExpHvkRecode::OnPicture, &s, m_prm.tmpFolder, m_prm.decFileMiB)) {
        // An error already recorded is more exact than the general one, so it is kept and only
        // gets this point added.
        if (!m_err->IsError())
            m_err->SetError("2K9VEQXUV1FVI0J", kErrInvalidData, "The video decoder does not start.");
        else
            m_err->AddPoint("2K9VEQXUV1FVI0J");
        return false;
    }
    s.running = true;
    return true;
}

bool CExpHvkRecode::OpenDecoder(Stream& s, const HvkVideoStrm& desc, CVidFormat* decoded)
{
    CVidFormat format;
    if (!CVidFormat::FromBytes(desc.bmi.data(), desc.bmi.size(), format)) {
        m_err->SetError("GVQHVSXX4Q50SG1", kErrInvalidData, "The video stream has no picture format.");
        return false;
    }
    // A decoder factory in the parameters replaces the selection below entirely; there is no
    // fallback when it returns null.
    if (m_prm.makeDecoder) {
        s.dec = m_prm.makeDecoder(s.out, format, decoded);
    } else {
        auto sel = std::make_unique<CExpSelDecoder>(m_err, s.out);
        // The encoders that take 4:2:0 get the decoder's own planes.
        const VidPicture picture = TakesI420(desc.dwFourCC) ? VidPicture::I420
            : m_prm.h264ToRgb                               ? VidPicture::Rgb24
                                                            : VidPicture::Yuy2;
        // When Open fails, the selector is dropped and s.dec stays null, which the check below
        // reports.
        if (sel->Open(m_prm.decoderChoice, format, desc.strCodec, picture, decoded))
            s.dec = std::move(sel);
    }
    if (!s.dec) {
        if (!m_err->IsError())
            m_err->SetError("GVQHVSXX4Q50SG1", kErrInvalidData, "No video decoder takes the stream.");
        else
            m_err->AddPoint("GVQHVSXX4Q50SG1");
        return false;
    }
    m_err->Clear(); // the attempts before the decoder that opened
    return true;
}

// An H.264 stream goes to the H.264 encoder, which takes the stream's frame rate (the codec
// encoder's H.264 has a fixed one, and the parameter sets of the frames encoded again must
// time the stream as the recorded ones do). Any other stream goes to its own codec.
bool CExpHvkRecode::OpenEncoder(Stream& s, const HvkVideoStrm& desc, const CVidFormat& format)
{
    const uint32_t fourcc = desc.dwFourCC;
    if (fourcc == kFourCC_H264 || fourcc == kFourCC_AVC1) {
        if (OpenH264(s, desc, format))
            return true;
        // OpenH264 may fail after creating the encoder, so a half-opened one is closed before it
        // is released.
        if (s.h264)
            s.h264->Close();
        s.h264.reset();
        return false;
    }
    const BmiBytes in = FormatBytes(format);
    const int quality = desc.nQual > 0 ? desc.nQual : 70;
    s.vcm = std::make_unique<CVidVCMEnc>(m_err, s.out);
    BmiBytes outFmt;
    // Each step runs only if the one before succeeded, and ok ends as the result of the last step
    // run. The key frame interval is at least 1, so a keySec of 0 becomes 1.
    bool ok = s.vcm->OpenEncoder(fourcc);
    if (!ok) {
        CVidVCMEnc::SetNotInstalledText(m_err, fourcc);
        m_err->AddPoint("F5P3N9L9YDUAVNJ");
    } else if (!(ok = s.vcm->GetOutFormat(in, outFmt))) {
        m_err->AddPoint("8KMKMPHNRK3A948");
    } else if (!(ok = s.vcm->StartEncode(in, outFmt, uint32_t(std::max(m_prm.keySec, 1)), quality))) {
        m_err->AddPoint("SVHX9KTK47832V7");
    }
    if (ok)
        s.steps->SetEncoders(s.vcm.get(), nullptr, nullptr);
    else
        s.vcm.reset();
    return ok;
}

bool CExpHvkRecode::OpenH264(Stream& s, const HvkVideoStrm& desc, const CVidFormat& format)
{
    const BmiBytes bytes = FormatBytes(format);
    CBitmapInfo::Header in = format.hdr;
    if (!CBitmapInfo::IsSupportedFormat(&in) && !CBitmapInfo::IsI420(&in)) {
        m_err->SetError("LVK39EIQSA2KKUA", kErrInvalidData, {}, BinToHexText(bytes.data(), int64_t(bytes.size())));
        return false;
    }
    // Input that is neither YUY2 nor 4:2:0 goes through a converter, and the header is replaced by
    // the converter's output format, so that the encoder is set up for what it will receive.
    if (CBitmapInfo::IsNotYuy2(&in) && !CBitmapInfo::IsI420(&in)) {
        s.conv = std::make_unique<CPixConv>();
        BmiBytes yuy2;
        if (!s.conv->InitToYuy2(&in, &yuy2)) {
            m_err->SetError("1U7GE6L6HHC5MZ1", kErrInvalidData, {}, BinToHexText(bytes.data(), int64_t(bytes.size())));
            return false;
        }
        in = CBitmapInfo::Read(yuy2);
    }
    s.h264 = std::make_unique<CVidMTEncH264>(m_err, 0);
    VidEncPrm p;
    p.quality = desc.nQual > 0 ? desc.nQual : 70;
    p.profile = 66;
    // A missing rate must not reach the encoder as zero: nRate 25 gives 25, while 0 or a negative
    // value gives 1.
    const uint32_t fps = uint32_t(std::max(desc.nRate, 1));
    if (!s.h264->OpenMTLib()) {
        m_err->AddPoint("L52SU0W2U3HYEQZ");
        return false;
    }
    if (!s.h264->InitMTEncH264(&in, &p, fps, false, nullptr)) {
        m_err->AddPoint("8ORO0BW3JVQIB79");
        return false;
    }
    if (!s.h264->StartEncode()) {
        m_err->AddPoint("YJPQPPJLWUVAQ9I");
        return false;
    }
    // The converter pointer is null when the decoder's pictures need no conversion.
    s.steps->SetEncoders(nullptr, s.h264.get(), s.conv.get());
    return true;
}

// False for a stream that was never opened as well as for a finished one. The number is used as an
// index unchecked, so it must be from 0 to 31.
bool CExpHvkRecode::IsActive(int out) const
{
    const auto& s = m_streams[size_t(out)];
    return s && s->active;
}

// The stream must have been opened. After EndSection the next frame starts a new section by
// itself.
bool CExpHvkRecode::Put(int out, const uint8_t* data, uint32_t size, bool key, bool deliver, uint64_t pos)
{
    Stream& s = *m_streams[size_t(out)];
    CVidFormat decoded;
    if (!s.running && !StartDecoder(s, &decoded))
        return false;
    structVidFrame f;
    f.pData = data;
    f.nSize = size;
    f.bKey = key ? 1 : 0;
    f.bDeliver = deliver ? 1 : 0;
    f.nFilePos = pos;
    if (s.dec->Put(f)) {
        // Only a frame the decoder accepted counts; EndSection takes this position as the end of
        // the section.
        s.put = true, s.lastPut = pos;
        return true;
    }
    if (!m_err->IsError())
        m_err->SetError("LWMEPO3UHH3IFOR", kErrInvalidData, "The video decoder does not take the frame.");
    else
        m_err->AddPoint("LWMEPO3UHH3IFOR");
    return false;
}

// Polls until the decoder's queue is empty. The limit covers the whole wait, so a shrinking queue
// does not start it anew.
int CExpHvkRecode::WaitStream(Stream& s, const Cancel& cancel)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point t0 = Clock::now();
    while (s.dec->Queued() > 0) {
        const Clock::time_point asked = Clock::now();
        if (cancel && cancel())
            return 0;
        // If the question blocks for 5 s, the start moves 5 s ahead and the measured wait stays
        // the same.
        t0 += Clock::now() - asked; // a pause inside the question does not count
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        if (ms > WaitLimitMs()) {
            m_err->SetError("FW8OAWSTERFUVK2", kErrTimeout, "The video decoder gives no more pictures.",
                FormatStr("stream=0x%X, waited=%lld ms, limit=%d ms", unsigned(s.out), (long long)ms, WaitLimitMs()));
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}

// Empties the queues but leaves the sections open, unlike FinishAll. The first cancelled or failed
// wait ends the loop.
int CExpHvkRecode::WaitIdle(const Cancel& cancel)
{
    for (auto& s : m_streams)
        if (s && s->active && s->running)
            if (const int r = WaitStream(*s, cancel); r != 1)
                return r;
    return 1;
}

int CExpHvkRecode::EndSection(int out, const Cancel& cancel)
{
    Stream* s = m_streams[size_t(out)].get();
    if (!s || !s->active || !s->running)
        return 1;
    // When this wait is cancelled or times out, the section stays open and the call can be
    // repeated.
    if (const int r = WaitStream(*s, cancel); r != 1)
        return r;
    s->dec->Stop(); // what the decoder still holds is handed over first
    s->running = false;
    // Positions of ended sections never go back: with endedAt 900, a section ending at 700 leaves
    // 900. A section that got no frame changes nothing.
    if (s->put)
        s->ended = true, s->endedAt = std::max(s->endedAt, s->lastPut);
    s->put = false;
    return 1;
}

// Tells that the decoder for this position has already stopped and handed over what it held. With
// endedAt 900, position 900 is settled and 901 is not.
bool CExpHvkRecode::Settled(int out, uint64_t pos) const
{
    const Stream* s = out >= 0 && out < 32 ? m_streams[size_t(out)].get() : nullptr;
    return s && s->ended && pos <= s->endedAt;
}

// Forces a new decoder even if a section is running; an inactive stream is left alone and counts
// as done.
int CExpHvkRecode::Restart(int out, const Cancel& cancel)
{
    Stream* s = m_streams[size_t(out)].get();
    if (!s || !s->active)
        return 1;
    if (const int r = EndSection(out, cancel); r != 1)
        return r;
    CVidFormat decoded;
    return StartDecoder(*s, &decoded) ? 1 : -1;
}

int CExpHvkRecode::Finish(int out, const Cancel& cancel)
{
    Stream& s = *m_streams[size_t(out)];
    if (!s.active)
        return 1;
    if (const int r = EndSection(out, cancel); r != 1)
        return r;
    // Reached only once the section has ended, so a cancelled call leaves the stream active.
    s.active = false;
    return 1;
}

// Can be called again after a cancel: streams already finished return 1 at once.
int CExpHvkRecode::FinishAll(const Cancel& cancel)
{
    for (int j = 0; j < 32; ++j)
        if (m_streams[size_t(j)])
            if (const int r = Finish(j, cancel); r != 1)
                return r;
    return 1;
}

bool CExpHvkRecode::Encode(
    int out, const uint8_t* picture, uint32_t size, double sec, const uint8_t** data, uint32_t* length, bool* key)
{
    Stream& s = *m_streams[size_t(out)];
    // Neither active nor running is asked here, so pictures stored before Finish can still be
    // encoded after it.
    return s.steps->EncodeVideoFrame(picture, size, true, sec, data, length, key);
}

// May run on a decoder's thread. It reads only wf and out, which stay fixed after Open, so the
// Stream needs no lock; the store takes its own. Returns 0 when the frame was not stored.
int CExpHvkRecode::OnPicture(const structVidFrame* frame, void* user, CMessError* err)
{
    const Stream* s = static_cast<const Stream*>(user);
    return s && s->wf->StoreExpFrame(s->out, frame, err) ? 1 : 0;
}
