// The video frame records of a partial recording copy: each kept stream's frames from its
// first key frame on get the stream's output number and the copy's sealed state, go to the
// stream's frame table and are written in their place between the sample frames.
#include "ExpHvkCopy.h"

#include "ExpHvkFrames.h"
#include "ExpHvkRecode.h"
#include "HvkBytes.h"
#include "MainOpt.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "VidFrame.h"
#include "VideoFilePrm.h"
#include "WorkSeal.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr uint8_t kCadrEnd[8] = {'c', 'a', 'd', 'r', '#', 'e', 'n', 'd'};

} // namespace

// One whole record of length W at pos: 1 taken or dropped, 0 cancelled, -1 failed.
int CExpHvkCopy::ParseVideo(const uint8_t* p, uint64_t pos, uint32_t length)
{
    const uint32_t info = SealCadrHeader(m_version);
    const uint32_t H = SealCadrPayload(m_version);
    if (length < H + 8)
        return 1;
    const uint32_t slot = m_version >= 1000 ? p[info + 2] : 0;
    if (slot >= 32 || m_outStream[slot] < 0)
        return 1;
    const int out = m_outStream[slot];
    const uint32_t n = length - H - 8; // the length field is not trusted past the record
    if (n == 0)
        return 1;
    const uint64_t payloadPos = pos + H;
    const bool inSealed = IsSrcSealed(payloadPos);
    if (inSealed && !m_decipher) {
        // Frames after a gap must start again at a key frame, in every stream.
        m_keyTaken.fill(false);
        return 1;
    }
    const bool key = p[info] == 1;
    if (!key && !m_keyTaken[size_t(out)])
        return 1;
    m_keyTaken[size_t(out)] = true;
    const bool inRange = payloadPos >= m_b;
    bool recode = m_recode && m_recode->IsActive(out);
    if (recode && key && inRange) {
        // The stream's own key frame after the begin: from here its frames pass through,
        // behind the last picture of its decoder.
        if (const int r = m_recode->Finish(out, [this] { return Cancelled(); }); r != 1)
            return r;
        recode = false;
    }
    if (!inRange && !recode)
        return 1;
    m_payload.assign(p + H, p + H + n);
    if (inSealed)
        CryptData_CryptInPlace(&m_crypt, m_payload.data(), int32_t(n));
    const bool crypt = inSealed && m_keepSeal;
    if (recode && !m_recode->Put(out, m_payload.data(), n, key, inRange, payloadPos))
        return -1;
    if (!inRange)
        return 1; // decoded only, as the reference of the frames after it
    QueueEntry e;
    e.kind = QueueEntry::Video;
    e.stream = uint8_t(out);
    e.length = n;
    e.pos = payloadPos;
    e.sealed = crypt;
    e.recode = recode;
    e.header.assign(p, p + H);
    if (m_version >= 1000)
        e.header[info + 2] = uint8_t(out);
    if (!recode && !PassFrame(e, key, crypt))
        return -1;
    if (!FlushBatch())
        return -1;
    m_queue.push_back(std::move(e));
    return 1;
}

// A frame that passes through: enciphered for the copy's sealed area, then stored.
bool CExpHvkCopy::PassFrame(QueueEntry& e, bool key, bool crypt)
{
    if (crypt)
        CryptData_CryptInPlace(&m_crypt, m_payload.data(), int32_t(m_payload.size()));
    structVidFrame f;
    f.pData = m_payload.data();
    f.nSize = uint32_t(m_payload.size());
    f.bKey = key ? 1 : 0;
    f.nFilePos = e.pos;
    if (!m_wf.StoreExpFrame(e.stream, &f, &g_MessErr)) {
        g_MessErr.AddPoint("8FJ9N7AN6HB2BCS");
        return false;
    }
    return true;
}

// The audio queued behind the first entry, in milliseconds.
double CExpHvkCopy::AudioQueuedMs() const
{
    uint64_t frames = 0;
    for (const QueueEntry& e : m_queue)
        if (e.kind == QueueEntry::Samples)
            frames += e.frames;
    return m_wf.PosToSec(frames * m_block) * 1000.0;
}

// The stored frame of a queue entry into m_payload: 1 taken, 0 none yet, -1 another is first,
// -2 failed, -3 cancelled. A picture still being decoded is waited for once the audio behind
// it grows past the limit; a pause does not count towards the wait.
int CExpHvkCopy::TakeVideo(const QueueEntry& e)
{
    if (!m_wf.pExpFrames)
        return 0;
    int r = m_wf.pExpFrames->TakeFirst(e.stream, e.pos, m_payload);
    if (r != 0 || !e.recode || m_drained || m_recode->Settled(e.stream, e.pos)
        || AudioQueuedMs() <= m_recode->WaitLimitMs())
        return r;
    using Clock = std::chrono::steady_clock;
    Clock::time_point t0 = Clock::now();
    while ((r = m_wf.pExpFrames->TakeFirst(e.stream, e.pos, m_payload)) == 0) {
        const Clock::time_point asked = Clock::now();
        if (Cancelled())
            return -3;
        t0 += Clock::now() - asked;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        if (ms > m_recode->WaitLimitMs()) {
            g_MessErr.SetError("FW8OAWSTERFUVK2", 8253, "The video decoder gives no more pictures.",
                FormatStr("stream=0x%X, expected=%llu, waited=%lld ms", unsigned(e.stream), (unsigned long long)e.pos,
                    (long long)ms));
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r;
}

// The record of a queued frame: its header, the frame as stored (a decoded picture encoded
// again, and enciphered for a sealed area of the copy), the closing tag. 1 written or left
// out, 0 its picture is not decoded yet, -1 failed, -2 cancelled.
int CExpHvkCopy::WriteVideo(const QueueEntry& e)
{
    const int r = TakeVideo(e);
    if (r == -2 || r == -3)
        return r + 1;
    // A picture of a decoder section that has ended is there by now or never.
    if (r == 0 && e.recode && !m_drained && !m_recode->Settled(e.stream, e.pos))
        return 0;
    if (r != 1) {
        g_ReleaseModeDebProt.Print(0,
            r == 0 ? "ExportHVK: decoder lock cadr (vidId=%d, expected=%llu)\r\n"
                   : "ExportHVK: write cadr skip (vidId=%d, expected=%llu)\r\n",
            int(e.stream), (unsigned long long)e.pos);
        return 1; // nothing stored for this record: it is left out
    }
    const uint32_t info = SealCadrHeader(m_version);
    if (!e.recode)
        return WriteRecord(e, m_payload.data(), uint32_t(m_payload.size()), e.header[info] == 1) ? 1 : -1;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool key = false;
    if (!m_recode->Encode(
            e.stream, m_payload.data(), uint32_t(m_payload.size()), m_wf.PosToSec(m_p2), &data, &size, &key)) {
        g_MessErr.AddPoint("MVPZ9O21AWT1H4R");
        return -1;
    }
    if (size == 0)
        return 1; // the encoder gave nothing for the picture
    if (e.sealed) {
        m_encoded.assign(data, data + size);
        CryptData_CryptInPlace(&m_crypt, m_encoded.data(), int32_t(size));
        data = m_encoded.data();
    }
    return WriteRecord(e, data, size, key) ? 1 : -1;
}

bool CExpHvkCopy::WriteRecord(const QueueEntry& e, const uint8_t* data, uint32_t size, bool key)
{
    const uint32_t info = SealCadrHeader(m_version), u = SealCadrDescr(m_version);
    std::vector<uint8_t> header = e.header;
    const uint32_t H = uint32_t(header.size());
    HvkLe::PutU32(header.data() + 8, H + size + 8);
    HvkLe::PutU32(header.data() + info + u, size);
    header[info] = key ? 1 : 0;
    if (m_version >= 500)
        header[info + 1] = e.sealed ? 1 : 0;
    NoteSealState(e.sealed);
    return Out(header.data(), header.size()) && Out(data, size) && Out(kCadrEnd, 8);
}

// The decoders and encoders of the kept streams for a copy that begins between key frames.
bool CExpHvkCopy::OpenRecode(const std::string& folder)
{
    CMainOpt& o = m_wf.Opts();
    CExpHvkRecode::Prm prm;
    prm.decoderChoice = o.GetOptInt("VideoDSDecoder");
    prm.h264ToRgb = o.GetOptBool("VidDSDecH264toRgb");
    prm.decFileMiB = uint32_t(std::max(o.GetOptInt("VidDecReusFileLen"), 1));
    prm.keySec = o.GetOptInt("ExpVCMKeyInSec");
    prm.waitMs = std::max(o.GetOptInt("ExpCadrNoExistTime"), 1);
    prm.tmpFolder = folder;
    prm.makeDecoder = m_makeDecoder;
    m_recode = std::make_unique<CExpHvkRecode>(m_wf, &g_MessErr, prm);
    for (int j = 0; j < 32; ++j) {
        const int out = m_outStream[size_t(j)];
        if (out < 0)
            continue;
        // The stream's own description: a part-time channel's stream is not in the meta list.
        HvkVideoStrm desc;
        if (const CVideoFilePrm* v = m_wf.GetVideoPrm(j))
            v->GetMeta(&desc);
        if (!m_recode->Open(out, desc))
            return false;
    }
    return true;
}
