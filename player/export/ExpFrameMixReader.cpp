/*
 * Reads a stream's frames from its data file by a frame list, has them decoded or passes them
 * through, and makes the picture for a given time the current frame. Open comes first, then Prime
 * fills the queue, then GetFrame is called with the wanted times. A sent frame waits in m_inFlight
 * until Store puts its data into a temporary block file and its description into m_decodedQueue;
 * TakeDecoded fetches it from there and Convert brings it into the delivered format. Store can run
 * on the decoder's thread, so m_lock guards both queues and the block file, and m_signal wakes the
 * waiting reader.
 */
#include "ExpFrameMixReader.h"

#include "ErrTexts.h"
#include "ExpRmd.h"
#include "File64.h"
#include "FileException.h"
#include "FrameText.h"
#include "IntermReusFile.h"
#include "MessError.h"
#include "PixConv.h"
#include "STLHelper.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kErrTimeout = 8253;
constexpr uint32_t kErrInvalidData = 13;
constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

long long Ms(Clock::duration d)
{
    return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Adds the time from its making to its end to a total.
class TimeInto {
public:
    // Keeps a reference, so the total must outlive the object. The time is added in the
    // destructor, so early returns are counted too.
    explicit TimeInto(Clock::duration& total) : m_total(total), m_t0(Clock::now()) { }
    ~TimeInto() { m_total += Clock::now() - m_t0; }
    TimeInto(const TimeInto&) = delete;
    TimeInto& operator=(const TimeInto&) = delete;

private:
    Clock::duration& m_total;
    const Clock::time_point m_t0;
};

} // namespace

CExpFrameMixReader::CExpFrameMixReader() = default;

// The decoder is stopped before anything else goes, because its callback holds a pointer to this
// reader and writes into the queues and the block file.
CExpFrameMixReader::~CExpFrameMixReader()
{
    if (m_dec)
        m_dec->Stop();
    m_dec.reset();
    if (m_list && !m_list->empty()) {
        Prot(FormatStr("wait totals: room=%lld ms, decoded=%lld ms, delivery=%lld ms\r\n", Ms(m_totals.room),
            Ms(m_totals.decoded), Ms(m_totals.delivery)));
    }
}

void CExpFrameMixReader::Prot(const std::string& text) const
{
    // Into the program's debug log, as the engine's own lines.
    CExpRmd().Print(0, "ExpFrameMix[%d]: %s", m_stream, text.c_str());
}

// On success delivered holds the format of the pictures GetFrame will give. No frame is sent here;
// that starts with Prime, so the decoder may be started before the block file exists.
bool CExpFrameMixReader::Open(const OpenPrm& prm, BmiBytes* delivered)
{
    if (!prm.data || !prm.list || !delivered)
        return false;
    m_err = prm.err;
    // With an error object of its own as a fallback, the rest of the class can use m_err without a
    // null test.
    if (!m_err) {
        m_ownErr = std::make_unique<CMessError>();
        m_err = m_ownErr.get();
    }
    if (prm.bmi.size() < 40) {
        m_err->SetError("K7TQ2WZ9XN4BD0M", kErrInvalidData, "The video stream has no picture format.");
        return false;
    }
    const CBitmapInfo::Header hdr = CBitmapInfo::Read(prm.bmi);
    m_stream = prm.stream;
    m_data = prm.data, m_list = prm.list;
    m_timeout = std::max(prm.timeoutMs, 1), m_timeout2 = 2 * m_timeout;
    m_queueLen = hdr.biCompression == kBiRgb ? 5 : std::max(prm.queueLen, 1);
    m_callLimit = prm.callLimit;
    // Times are in units of 100 ns: 25 frames per second give 10000000 / 50 = 200000, which is 20
    // ms. The same value stands in when no rate is known.
    m_halfPeriod = prm.frameRate > 0 ? 10000000 / (2 * int64_t(prm.frameRate)) : 200000;
    try {
        m_dataLen = m_data->GetLength64();
        if (!m_list->empty())
            m_data->Seek64(m_list->front().pos, CFile64::begin);
    } catch (CFileException* e) {
        m_err->SetFileError("R5WB0QK8ZT3XN2M", e);
        delete e;
        return false;
    }
    // No decoder is made on this road: QueueChunk hands each frame straight to Store, and the
    // delivered format is the stored one.
    if (prm.passThrough || !prm.fourcc) {
        *delivered = prm.bmi;
    } else if (!m_list->empty()) {
        CVidFormat format, decoded;
        CVidFormat::FromBytes(prm.bmi.data(), prm.bmi.size(), format);
        if (prm.makeDecoder) {
            m_dec = prm.makeDecoder(prm, &decoded);
        } else {
            auto sel = std::make_unique<CExpSelDecoder>(m_err, prm.stream);
            // Pictures encoded again are wanted as RGB24: the decoder's own scaler makes them
            // at once, where a YUY2 picture would be converted once more here. The encoder
            // takes the decoder's 4:2:0 planes as they are.
            const VidPicture picture = prm.reencode && prm.planar ? VidPicture::I420
                : prm.h264ToRgb || prm.reencode                   ? VidPicture::Rgb24
                                                                  : VidPicture::Yuy2;
            if (sel->Open(prm.decoderChoice, format, prm.codecText, picture, &decoded))
                m_dec = std::move(sel);
        }
        if (!m_dec) {
            m_err->AddPoint("H2XQ9TB6KW0ZN4R");
            return false;
        }
        if (!SetupConversion(decoded, prm.mix, prm.reencode, delivered))
            return false;
        if (!m_dec->Start(&CExpFrameMixReader::OnDecodedFrame, this, prm.tmpFolder, prm.decFileMiB)) {
            m_err->AddPoint("B8ZK3QW5TN0XM7D");
            return false;
        }
    } else {
        *delivered = CBitmapInfo::Create(kBiRgb, hdr.biWidth, hdr.biHeight, 24);
    }
    if (!m_list->empty()) {
        // An upper bound for one picture, counted at 4 bytes per pixel. Each area of the block
        // file takes whole pictures, at least two, and is rounded up to 64 KiB. For 640x480, v is
        // 1228800; with a queue of 5 and n = 2 the area is 3 pictures or 3686400 bytes, rounded to
        // 3735552.
        const uint64_t v = uint64_t(std::abs(hdr.biWidth)) * 4 * uint64_t(std::abs(hdr.biHeight));
        m_decoded.resize(size_t(2 * v));
        const uint64_t b = v * uint64_t(m_queueLen);
        const int n = AreaCountForSize(b);
        const uint64_t area = std::max((b / uint64_t(n) + v - 1) / v * v, 2 * v);
        const uint64_t rounded = (area + 65535) / 65536 * 65536;
        m_file = std::make_unique<CIntermReusFile>(uint32_t(rounded), n + 1, 2, 2);
        const std::string folder = prm.tmpFolder.empty() ? std::string("/tmp") : prm.tmpFolder;
        if (const uint32_t code
            = m_file->CreateUniqueFile(folder, "hvk", ".tmp", CFile64::uniqueDeleteOnClose, false)) {
            m_err->SetError("Q1ZX7KT3WN9BM5R", code, {}, folder);
            return false;
        }
        Prot(FormatStr("ReusFile[?] after decoder>> size=%u*%d (%llui*%d queue)\r\n", uint32_t(rounded), n + 1,
            (unsigned long long)v, m_queueLen));
    }
    if (prm.activity) {
        // The reader works on its own copy, because GetFrame erases intervals from it once they
        // have passed.
        m_activity = std::make_unique<Exp::CPtcPos>(*prm.activity);
        m_text = true;
        // A failure here is only noted in the error object; Open still succeeds.
        if (!SetupTextFrame(*delivered))
            m_err->AddPoint("T6QW2ZK9XB4NM1D");
    }
    return true;
}

// delivered starts as the decoder's format and is replaced by the output format of the converter,
// if one is needed. The checks at the end therefore judge what the caller will really get. False
// comes with the error set and the refused format attached as hex text.
bool CExpFrameMixReader::SetupConversion(const CVidFormat& decoded, bool mix, bool reencode, BmiBytes* delivered)
{
    BmiBytes bmi(40);
    std::memcpy(bmi.data(), &decoded.hdr, 40);
    bmi.insert(bmi.end(), decoded.tail.begin(), decoded.tail.end());
    const CBitmapInfo::Header& h = decoded.hdr;
    const uint64_t rows = uint64_t(std::abs(h.biHeight));
    auto refuse = [&](const char* site, const char* what) {
        m_err->SetError(site, kErrInvalidData, what, BinToHexText(bmi.data(), int64_t(bmi.size())));
        return false;
    };
    *delivered = bmi;
    if (mix && !reencode && h.biCompression == kFourCcYuy2Code) {
        if (h.biBitCount != 16)
            return refuse("V3NM8QK1ZT6WB2X", "The decoded pictures cannot be mixed.");
        m_toRgb32 = std::make_unique<CPixConv>();
        m_toRgb32->SetFormats(PIXFMT_YUY2, PIXFMT_RGB32);
        if (!m_toRgb32->Init(&h, delivered))
            return refuse("V3NM8QK1ZT6WB2X", "The decoded pictures cannot be mixed.");
        m_rgb32.resize(size_t(uint64_t(std::abs(h.biWidth)) * 4 * rows));
        Prot("init convert YUY2->RGB32\r\n in:" + BinToHexText(bmi.data(), int64_t(bmi.size()))
            + "\r\n out:" + BinToHexText(delivered->data(), int64_t(delivered->size())) + "\r\n");
    }
    // Must return before the RGB24 branch and the last check, which would convert or refuse these
    // planes.
    if (reencode && !mix && h.biCompression == kFourCC_I420)
        return true; // the encoder's own input
    if (reencode) {
        const int fmt = CBitmapInfo::GetPixFmt(&h);
        if (!fmt)
            return refuse("N0WK5QZ8TB2XM6R", "The decoded pictures cannot be encoded again.");
        if (fmt != PIXFMT_RGB24) {
            m_toRgb24 = std::make_unique<CPixConv>();
            if (!m_toRgb24->InitToRgb24(&h, delivered))
                return refuse("N0WK5QZ8TB2XM6R", "The decoded pictures cannot be encoded again.");
            m_rgb24.resize(size_t(m_toRgb24->GetDstSize()));
            Prot("init convert to RGB24\r\n in:" + BinToHexText(bmi.data(), int64_t(bmi.size()))
                + "\r\n out:" + BinToHexText(delivered->data(), int64_t(delivered->size())) + "\r\n");
        }
    }
    const CBitmapInfo::Header out = CBitmapInfo::Read(*delivered);
    // Mixing needs uncompressed RGB. Without mixing, encoding again takes only RGB24 here, as the
    // I420 case has already returned.
    if (mix && out.biCompression != kBiRgb && out.biCompression != kBiBitfields)
        return refuse("X4TB9QW2ZK7NM0D", "The decoded pictures cannot be mixed.");
    if (reencode && !mix && CBitmapInfo::GetPixFmt(&out) != PIXFMT_RGB24)
        return refuse("X4TB9QW2ZK7NM0D", "The decoded pictures cannot be encoded again.");
    return true;
}

// Draws the activity text once, into a zeroed buffer in the delivered format. ShowText then points
// to this buffer for every gap, so nothing is drawn during delivery.
bool CExpFrameMixReader::SetupTextFrame(const BmiBytes& format)
{
    const CBitmapInfo::Header h = CBitmapInfo::Read(format);
    const uint64_t size = CBitmapInfo::GetImageSize(&h);
    if (!size || !CBitmapInfo::IsSupportedFormat(&h))
        return false;
    m_textFrame.assign(size_t(size), 0);
    CFrameText text;
    if (!text.Init(m_activity->nTextSize, m_err, format))
        return false;
    text.SetFrame(m_textFrame.data(), true);
    text.DrawText(QString::fromStdString(m_activity->strText));
    text.GetFrame();
    return true;
}

// Sends up to m_queueLen frames ahead and then waits in Advance for the first picture, so
// m_nextTime is known before the first GetFrame. The send position is not reset: sending goes on
// from m_nextIndex.
bool CExpFrameMixReader::Prime()
{
    m_finished = m_abandoned = m_drainAsked = false;
    {
        std::lock_guard l(m_lock);
        m_drained = false;
    }
    if (m_list && !m_list->empty())
        for (int i = 0; i < m_queueLen; ++i)
            if (!SendNextChunk())
                return false;
    return Advance();
}

// Sends at most one frame. The end of the list also returns true, so it shows only in m_nextIndex;
// false means a read error or a frame that was not accepted.
bool CExpFrameMixReader::SendNextChunk()
{
    while (m_nextIndex < m_list->size()) {
        const size_t index = m_nextIndex++;
        const Exp::_SrcCadrInf& f = (*m_list)[index];
        if (uint64_t(f.pos) + f.size > m_dataLen)
            continue; // beyond the data file: skipped
        // List times are milliseconds: 40 becomes 400000. The mark for a missing time is
        // translated and not multiplied, or it would turn into an ordinary time.
        const int64_t time = f.time == Exp::_SrcCadrInf::kNoTime ? kNone : int64_t(f.time) * 10000;
        if (m_readBuf.size() < f.size)
            m_readBuf.resize(f.size);
        try {
            m_data->Seek64(f.pos, CFile64::begin);
            if (m_data->Read(m_readBuf.data(), f.size) != f.size) {
                m_err->SetError("C9WQ3ZK6TB1XN8M", 38, "The frame file ends early.");
                return false;
            }
        } catch (CFileException* e) {
            m_err->SetFileError("C9WQ3ZK6TB1XN8M", e);
            delete e;
            return false;
        }
        return QueueChunk(int(index) + 1, time, f.key != 0);
    }
    return true;
}

// The 1-based list number travels through the decoder in nFilePos, and Store reads it back to
// match a picture with its frame. The data is still in m_readBuf, which the next SendNextChunk
// overwrites.
bool CExpFrameMixReader::QueueChunk(int number, int64_t time, bool key)
{
    structVidFrame f;
    f.pData = m_readBuf.data();
    f.nSize = uint32_t((*m_list)[size_t(number - 1)].size);
    f.dTime = time == kNone ? -1.0 : double(time) / 1e7;
    f.bKey = key ? 1 : 0;
    f.bDeliver = 1;
    f.nFilePos = uint64_t(number);
    {
        // The frame is entered before Put, since its picture may arrive at once; entered later, it
        // would stay in flight with its picture already stored. The lock is released before the
        // calls below because Store takes it as well.
        std::lock_guard l(m_lock);
        m_lastSent = number;
        m_inFlight.push_back({number, time});
    }
    if (m_dec) {
        if (!m_dec->Put(f)) {
            m_err->AddPoint("M3ZQ8TK0WB5XN1R");
            return false;
        }
        return true;
    }
    return Store(f, m_err);
}

int CExpFrameMixReader::OnDecodedFrame(const structVidFrame* frame, void* reader, CMessError* err)
{
    auto* r = static_cast<CExpFrameMixReader*>(reader);
    if (!frame || !r)
        return 0;
    // The end record is tested before the check for empty frames, which would otherwise swallow it
    // if it carries no data, and the waiting reader would miss the end.
    if (frame->bAbort == kEndDrained) {
        r->OnDrained();
        return 1;
    }
    if (!frame->pData || !frame->nSize)
        return 1; // an empty frame: accepted, nothing to keep
    return r->Store(*frame, err ? err : &g_MessErr) ? 1 : 0;
}

// Runs on the decoder's callback, or directly from QueueChunk when there is no decoder. The block
// is written under the lock because TakeDecoded reads and frees blocks of the same file.
bool CExpFrameMixReader::Store(const structVidFrame& f, CMessError* err)
{
    {
        std::lock_guard l(m_lock);
        DescExpVidRdBlk d;
        d.size = f.nSize;
        d.number = uint32_t(f.nFilePos);
        // Seconds back to 100 ns units, with 0.5 added so that a value just below a whole number
        // does not lose a unit: 0.04 s gives 400000. A negative time means none.
        d.time = f.dTime < 0 ? kNone : int64_t(f.dTime * 1e7 + 0.5);
        d.key = f.bKey;
        try {
            d.id = m_file->WriteBlk(f.pData, f.nSize);
        } catch (CFileException* e) {
            err->SetFileError("G7XK2QW9ZT4BN0M", e, {},
                FormatStr("size=%u, time=%0.3f, reader=%p", f.nSize, f.dTime, static_cast<void*>(this)));
            delete e;
            return false;
        }
        m_decodedQueue.push_back(d);
        m_lastReceived = int(d.number);
        // Earlier frames without a picture are dropped too: with 4, 5 and 6 in flight, picture 5
        // removes 4 and 5, and only 6 stays.
        while (!m_inFlight.empty() && m_inFlight.front().number <= int(d.number))
            m_inFlight.pop_front();
    }
    m_signal.notify_all();
    return true;
}

void CExpFrameMixReader::OnDrained()
{
    {
        std::lock_guard l(m_lock);
        // Set under the lock, so a reader between its test and its sleep in WaitDecoded cannot
        // miss the change.
        m_drained = true;
    }
    m_signal.notify_all();
}

// Holds the reader back while the decoder has more than kDecoderHoldMax frames unanswered. After
// more than twice the normal time-out the wait fails with an error.
bool CExpFrameMixReader::WaitQueueRoom()
{
    if (!m_dec)
        return true;
    const auto t0 = Clock::now();
    const TimeInto timed(m_totals.room);
    // The decoder's count is asked without the reader's lock: the decoder may hold its own
    // lock while it hands a picture over, which takes the reader's.
    while (m_dec->Queued() > kDecoderHoldMax) {
        if (MsSince(t0) > m_timeout2) {
            m_err->SetError("F5ZT1QK8WB3XN6M", kErrTimeout, "The video decoder does not take more frames.",
                FormatStr("reader=%p, ticks=%lld/%d", static_cast<void*>(this), (long long)MsSince(t0), m_timeout2));
            return false;
        }
        // Woken by each decoded frame; the count is looked at again at least every 20 ms.
        std::unique_lock l(m_lock);
        m_signal.wait_for(l, std::chrono::milliseconds(20));
    }
    return true;
}

// Waits until a picture is ready, nothing is in flight any more, or the decoder reports its end.
// After a first time-out the decoder is stopped, which may release its last pictures, and a second
// wait follows. If that fails too, the reader gives up on the decoder but still returns true, so
// this step can go on with repeats; the next call fails.
bool CExpFrameMixReader::WaitDecoded()
{
    // A decoder given up on fails every further wait (it would never answer).
    if (m_abandoned) {
        m_err->SetError("W8NQ4ZK1TB6XM3R", kErrTimeout, "The video decoder gives no more pictures.");
        return false;
    }
    if (!m_dec || m_finished)
        return true;
    const TimeInto timed(m_totals.decoded);
    // Every frame sent: the decoder is asked for the pictures it holds back, and its end
    // record ends the wait (frames it gave no picture for stay in flight, shown as repeats).
    if (!m_drainAsked && m_nextIndex >= m_list->size())
        m_drainAsked = m_dec->Drain();
    std::unique_lock l(m_lock);
    auto ready = [&] { return !m_decodedQueue.empty() || m_inFlight.empty() || m_drained; };
    if (m_signal.wait_for(l, std::chrono::milliseconds(m_timeout), ready))
        return true;
    const int received = m_lastReceived;
    // Stop hands pictures to Store, which needs this lock; keeping it here would block both sides.
    l.unlock();
    Prot(FormatStr("decoder lock cadr (from_dec=%d, allcnt=%zu, cycle=0)\r\n", received, m_list->size()));
    m_dec->Stop(); // hands over what it still holds
    l.lock();
    if (m_signal.wait_for(l, std::chrono::milliseconds(m_timeout), ready))
        return true;
    l.unlock();
    Prot(FormatStr("decoder lock cadr (from_dec=%d, allcnt=%zu, cycle=1)\r\n", m_lastReceived, m_list->size()));
    m_finished = m_abandoned = true;
    return true;
}

// Finds the time of the next frame: that of the oldest decoded picture, else of the oldest frame
// in flight, else one period after the last value. The former value is kept in m_prevNextTime for
// the half-period test in GetFrame.
bool CExpFrameMixReader::Advance()
{
    if (!WaitQueueRoom() || !WaitDecoded())
        return false;
    std::lock_guard l(m_lock);
    m_prevNextTime = m_nextTime;
    if (!m_decodedQueue.empty())
        m_nextTime = m_decodedQueue.front().time;
    else if (!m_inFlight.empty())
        m_nextTime = m_inFlight.front().time;
    else
        m_nextTime = m_nextTime + Period();
    return true;
}

// Takes the oldest picture, or else the oldest frame in flight as a repeat. With both queues empty
// it still returns true, but taken stays false and the time is kNone; false is left for a failed
// read.
bool CExpFrameMixReader::TakeDecoded(bool* taken)
{
    *taken = false;
    std::lock_guard l(m_lock);
    if (!m_decodedQueue.empty()) {
        const DescExpVidRdBlk d = m_decodedQueue.front();
        // Convert swaps this buffer with the output buffer, so it may have become the smaller of
        // the two.
        if (m_decoded.size() < d.size)
            m_decoded.resize(d.size);
        try {
            m_file->ReadBlk(d.id, m_decoded.data(), d.size);
            m_file->FreeBlk(int64_t(d.id));
        } catch (CFileException* e) {
            m_err->SetFileError("D2QX6ZK9TW4BN7M", e);
            delete e;
            return false;
        }
        m_decSize = d.size, m_takenNumber = int(d.number), m_takenTime = d.time, m_takenKey = d.key != 0;
        m_decodedFresh = true;
        // Once the last frame sent has come back and the list is used up, WaitDecoded need not
        // wait for the decoder again.
        if (!m_finished && int(d.number) == m_lastSent && m_nextIndex >= m_list->size()) {
            m_finished = true;
            Prot(FormatStr("decoder end work (sent_to_dec_pos=%d, from_dec=%d)\r\n", m_lastSent, int(d.number)));
        }
        m_decodedQueue.pop_front();
        *taken = true;
    } else if (!m_inFlight.empty()) {
        // No picture for it: the previous one is delivered again with the frame's time.
        m_takenTime = m_inFlight.front().time, m_takenNumber = m_inFlight.front().number;
        m_inFlight.pop_front();
        *taken = true;
    } else {
        m_takenTime = kNone, m_takenNumber = int(m_list->size());
    }
    return true;
}

// Makes the picture taken last the current frame. At most one converter exists, as SetupConversion
// makes the RGB32 one only without encoding again and the RGB24 one only with it.
bool CExpFrameMixReader::Convert()
{
    // A frame without a picture of its own shows the previous picture again.
    if (!m_decodedFresh && !m_out.empty())
        return Deliver();
    const uint8_t* src = m_decoded.data();
    uint32_t size = m_decSize;
    auto check = [&](const CPixConv& c, size_t room) {
        if (size < c.GetSrcSize() || room < c.GetDstSize()) {
            m_err->SetError("P9XK3QZ6TW1BN4M", kErrInvalidData, "The decoded picture is too small.",
                FormatStr("size=0x%X, src=0x%llX, dst=0x%llX", size, (unsigned long long)c.GetSrcSize(),
                    (unsigned long long)c.GetDstSize()));
            return false;
        }
        return true;
    };
    if (m_toRgb32) {
        if (!check(*m_toRgb32, m_rgb32.size()))
            return false;
        m_toRgb32->Convert(src, m_rgb32.data());
        src = m_rgb32.data(), size = uint32_t(m_toRgb32->GetDstSize());
    }
    if (m_toRgb24) {
        if (!check(*m_toRgb24, m_rgb24.size()))
            return false;
        m_toRgb24->Convert(src, m_rgb24.data());
        size = uint32_t(m_toRgb24->GetDstSize());
        if (m_decoded.size() < size)
            m_decoded.resize(size);
        // Copied back so that the RGB24 result also takes the swap below and not the copying
        // branch.
        std::memcpy(m_decoded.data(), m_rgb24.data(), size);
        src = m_decoded.data();
    }
    if (src == m_decoded.data()) {
        // The picture as taken: its buffer becomes the current frame's, without a copy (the
        // next picture is read into the other one).
        m_out.swap(m_decoded);
        m_decodedFresh = false;
    } else {
        // The flag stays set here: m_decoded still holds the source picture, so a repeat converts
        // it again with the same result.
        m_out.assign(src, src + size);
    }
    m_outSize = size;
    return Deliver();
}

// Hands out a pointer into m_out, good until the next Convert changes that buffer. Setting m_calls
// to 0 lets the limit in GetFrame count only calls in a row without a new frame.
bool CExpFrameMixReader::Deliver()
{
    m_curFrame = m_out.data(), m_curSize = m_outSize, m_curTime = m_takenTime, m_curKey = m_takenKey;
    m_curIsText = false, ++m_delivered;
    m_calls = 0;
    return true;
}

void CExpFrameMixReader::ShowText(int64_t t)
{
    m_text = true;
    m_curFrame = m_textFrame.data(), m_curSize = uint32_t(m_textFrame.size()), m_curKey = true;
    m_curIsText = true, ++m_delivered;
    m_calls = 0;
    const int64_t next = t + Period();
    // All times move one period past t, so the next text frame follows at the normal frame rate.
    m_nextTime = m_prevNextTime = m_takenTime = m_curTime = next;
}

// Brings the current frame up to time t. Sequential calls stop after one picture inside the
// window; other calls go on taking pictures while one is due. With frames at 400000, 800000 and
// 1200000 and t = 1200000, all three are taken and the last one stays. If nothing is due, the
// current frame remains as it is.
bool CExpFrameMixReader::GetFrame(int64_t t, bool sequential)
{
    const TimeInto timed(m_totals.delivery);
    if (++m_calls > m_callLimit) {
        m_err->SetError("J1WQ7ZK4TB9XN2M", kErrTimeout, "The video stream gives no new frame.",
            FormatStr("limit=%d, count=%d, reader=%p", m_callLimit, m_calls, static_cast<void*>(this)));
        return false;
    }
    const bool textFrame = m_activity && !m_textFrame.empty();
    bool read = false, took = false;
    for (;;) {
        if (!m_text) {
            // A picture slightly ahead of t is taken when it is nearer than the last one. With a
            // half period of 200000, t = 400000, a previous time of 100000 and a next one of
            // 500000, it is due: 500000 < 600000 and 400000 > 300000.
            const bool due = sequential || m_nextTime <= t
                || (m_nextTime < t + m_halfPeriod && t > m_prevNextTime + m_halfPeriod) || !m_curFrame;
            if (!due || m_nextTime >= m_winEnd)
                break;
        }
        if (textFrame) {
            auto& pos = m_activity->pos;
            // Pictures are shown only inside an activity interval, where an end of 0 means
            // open-ended; outside, the text frame takes their place. An interval already over is
            // erased before the text is shown.
            if (!pos.empty() && pos.front().begin <= t
                && (pos.front().end == 0 || t < pos.front().end || m_nextTime <= pos.front().end)) {
                m_text = false;
            } else {
                if (!pos.empty() && pos.front().end != 0 && pos.front().end <= t)
                    pos.erase(pos.begin());
                ShowText(t);
                break;
            }
        } else if (m_text) {
            break;
        }
        read = true;
        bool taken = false;
        // For each frame taken another is sent, which keeps the queue at the depth Prime gave it.
        if (!TakeDecoded(&taken) || !SendNextChunk())
            return false;
        bool empty = false;
        {
            std::lock_guard l(m_lock);
            empty = !taken && m_decodedQueue.empty() && m_inFlight.empty();
        }
        // The stream has run out. Inside an activity interval only the times move on and the last
        // picture stands; once the interval is over, the next call shows the text.
        if (empty) {
            if (textFrame && !m_activity->pos.empty()) {
                auto& first = m_activity->pos.front();
                if (first.begin <= t && (first.end == 0 || t < first.end)) {
                    m_nextTime = m_prevNextTime = m_takenTime = m_curTime = t + Period();
                } else if (first.end != 0 && t >= first.end) {
                    m_activity->pos.erase(m_activity->pos.begin());
                    m_text = true;
                }
            }
            break;
        }
        // Frames before the window or without a time are still taken, so the stream moves on, but
        // they are not converted.
        if (taken && m_takenTime != kNone && m_takenTime >= m_winStart) {
            if (!Convert())
                return false;
            took = true;
        }
        if (!Advance())
            return false;
        // The interval ends before the next picture, so the loop comes round in text mode and
        // either enters the following interval or shows the text.
        if (textFrame && !m_activity->pos.empty() && m_activity->pos.front().end != 0
            && m_activity->pos.front().end < m_nextTime) {
            m_activity->pos.erase(m_activity->pos.begin());
            m_text = true;
            m_nextTime = t + Period();
        }
        if (took && m_curTime >= m_winStart && m_curTime != kNone && (sequential || m_nextTime == kNone))
            break;
    }
    // No picture is left inside the window, so a sequential caller sees the time move to the
    // window's end and does not stay at the last frame.
    if (!read && sequential && t < m_winEnd && m_winEnd <= m_nextTime)
        m_curTime = m_winEnd;
    return true;
}

// Frames not sent yet are not counted; it relies on Prime and GetFrame keeping the queues filled.
// With a text frame the answer is always true, so the caller needs an end condition of its own.
bool CExpFrameMixReader::HasMore()
{
    std::lock_guard l(m_lock);
    return !m_inFlight.empty() || !m_decodedQueue.empty() || (m_activity && !m_textFrame.empty());
}
