// The video frame records of a partial recording copy: each kept stream's frames from its
// first key frame on get the stream's output number and the copy's sealed state, go to the
// stream's frame table and are written in their place between the sample frames.
#include "ExpHvkCopy.h"

#include "ExpHvkFrames.h"
#include "HvkBytes.h"
#include "MessError.h"
#include "STLHelper.h"
#include "VidFrame.h"
#include "WorkSeal.h"

#include <cstring>

namespace {

constexpr uint8_t kCadrEnd[8] = {'c', 'a', 'd', 'r', '#', 'e', 'n', 'd'};

} // namespace

// One whole record of length W at pos: 1 taken or dropped, -1 failed.
int CExpHvkCopy::ParseVideo(const uint8_t* p, uint64_t pos, uint32_t length)
{
    const uint32_t info = SealCadrHeader(m_version), u = SealCadrDescr(m_version);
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
    if (payloadPos < m_b)
        return 1;
    m_payload.assign(p + H, p + H + n);
    QueueEntry e;
    if (inSealed)
        CryptData_CryptInPlace(&m_crypt, m_payload.data(), int32_t(n));
    const bool crypt = inSealed && m_keepSeal;
    e.sealed = crypt;
    if (crypt)
        CryptData_CryptInPlace(&m_crypt, m_payload.data(), int32_t(n));
    e.kind = QueueEntry::Video;
    e.stream = uint8_t(out);
    e.length = n;
    e.pos = payloadPos;
    e.header.assign(p, p + H);
    HvkLe::PutU32(e.header.data() + 8, length);
    HvkLe::PutU32(e.header.data() + info + u, n);
    if (m_version >= 500)
        e.header[info + 1] = crypt ? 1 : 0;
    if (m_version >= 1000)
        e.header[info + 2] = uint8_t(out);
    structVidFrame f;
    f.pData = m_payload.data();
    f.nSize = n;
    f.bKey = key ? 1 : 0;
    f.nFilePos = payloadPos;
    if (!m_wf.StoreExpFrame(out, &f, &g_MessErr)) {
        g_MessErr.AddPoint("8FJ9N7AN6HB2BCS");
        return -1;
    }
    if (!FlushBatch())
        return -1;
    m_queue.push_back(std::move(e));
    return 1;
}

// The record of a queued frame: its header, the frame as stored, the closing tag.
bool CExpHvkCopy::WriteVideo(const QueueEntry& e)
{
    const int r = m_wf.pExpFrames ? m_wf.pExpFrames->TakeFirst(e.stream, e.pos, m_payload) : 0;
    if (r != 1)
        return true; // nothing stored for this record: it is left out
    NoteSealState(e.sealed);
    return Out(e.header.data(), e.header.size()) && Out(m_payload.data(), m_payload.size()) && Out(kCadrEnd, 8);
}
