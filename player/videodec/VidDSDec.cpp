/*
 * Decodes a compressed stream through CAvVideoDecoder and gives its pictures to the consumer with
 * the time, key mark and file position of the frames they came from. SpecificDecode numbers a
 * frame, queues its record and sends the data with that number as stamp; CollectPictures then
 * takes the ready pictures to OnDecodedSample, which finds their records and delivers them.
 * InitDecoder has to succeed before StartDecode, and a drained decoder needs a Flush before it
 * takes frames again, which BeginWork gives. m_codecLock guards the decoder and m_listLock the
 * records; where both are held, the codec lock is taken first.
 */
#include "VidDSDec.h"

#include <algorithm>
#include <vector>

#include "ErrDescr.h"
#include "MessError.h"
#include "STLHelper.h"
#include "StdClasses2.h"
#include "SeTranslator.h"

namespace {

const CVidDecBase::Traits kTraits = {
    "0US9N08F81C5OQJ",
    "02WCETNWYT3861F",
    "DHWW2B99CM5VUYR",
    "D5R02XGHHRCEYGL",
    "Q3BUP8O0MLI85P9",
    "first key frame: pos=%.03f, before cnt=%d\r\n",
    "second key frame: pos=%.03f, before cnt=%d\r\n",
    "\r\n",
    true,
    SE_THR_VIDDEC_DS,
};

// A picture stamped more than this far beyond a record's frame number was stamped on the
// decoder's own clock, so records are taken in order.
constexpr int64_t kForeignStampGap = 50000;
constexpr uint32_t VFW_E_NO_DECOMPRESSOR = 0x80040255u;

// The picture formats a decoder kind tries, in its order of preference.
std::vector<VidPicture> PictureOrder(int kind)
{
    if (kind == 5)
        return {VidPicture::I420, VidPicture::Yuy2, VidPicture::Rgb24};
    if (kind == 1)
        return {VidPicture::Yuy2, VidPicture::Rgb24};
    // Kinds 0 and 4 end here, as does any number not tested above.
    return {VidPicture::Rgb24, VidPicture::Yuy2};
}

const char* PictureName(VidPicture p)
{
    return p == VidPicture::Yuy2 ? "YUY2" : p == VidPicture::I420 ? "I420" : "RGB24";
}

} // namespace

CVidDSDec::CVidDSDec(CMessError* err, const CVidFormat* format, int streamId) : CVidDecBase(err, streamId, kTraits)
{
    if (format)
        m_format = *format;
}

CVidDSDec::~CVidDSDec()
{
    // The worker uses this class's overrides and members, so it has to stop while they still
    // exist; the base destructor would be too late.
    StopDecode();
    ClearOwnQueues();
}

int CVidDSDec::CodecThreads()
{
    std::lock_guard lock(m_codecLock);
    return m_dec.Threads();
}

void CVidDSDec::Prot(const std::string& text, int flags)
{
    DebugLog(FormatStr("DDEC[%d]: %s", m_streamId, text.c_str()), flags != 0);
}

bool CVidDSDec::InitDecoder(int kind, CVidFormat* decoded, const char* path)
{
    if (!decoded)
        return false;
    if (m_format.hdr.biSize == 0)
        return false;
    // Uncompressed frames need no codec: the output format is the input format and m_built is left
    // alone, since StartDecode lets a pass-through stream start without it.
    if (m_format.hdr.biCompression == 0) {
        *decoded = m_format;
        return true;
    }
    Prot(FormatStr("InitDecoder DSV: type %d, path [%s]>>\r\n", kind, path ? path : ""), 0);
    m_path = path ? path : "";
    std::lock_guard lock(m_codecLock);
    m_dec.Close();
    m_built = false;
    const int id = CAvVideoDecoder::CodecIdForFourCC(m_format.hdr.biCompression);
    // The encoder that takes kind 5's pictures is the slower stage and this worker keeps ahead
    // of it alone: frame threads would only add their hand-offs.
    m_dec.SetThreads(kind == 5 ? 1 : 0);
    // Picture formats in the order of preference of the kind; the first that opens is used.
    ErPr_ERR_DESCR d;
    for (const VidPicture fmt : PictureOrder(kind)) {
        if (id == 0)
            break;
        const bool ok = m_dec.Open(id, m_format, fmt, false, false, &d);
        Prot(FormatStr("%s hr=0x%08X\r\n", PictureName(fmt), ok ? 0u : d.code), 0);
        if (ok) {
            *decoded = m_dec.OutFormat();
            m_built = true;
            break;
        }
    }
    if (!m_built) {
        std::string text = "No decoder could be found for the compression of the video stream.";
        // With id 0 no Open was tried and d has nothing to add; otherwise it describes the failure
        // of the last format tried.
        if (id != 0)
            text += FormatStr("\r\n\r\n%s", d.sysText);
        m_err->SetError("D2LPO3U2GOP7XDK", VFW_E_NO_DECOMPRESSOR, text, FourCCToText(m_format.hdr.biCompression));
    } else {
        Prot(FormatStr("decoder [%s]\r\n", m_dec.CodecName().c_str()), 0);
    }
    Prot(FormatStr("InitDecoder DSV<< (res=%s)\r\n", m_built ? "OK" : "ERROR"), 0);
    return m_built;
}

bool CVidDSDec::StartDecode(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB)
{
    if (!IsPassThrough() && !m_built)
        return false;
    // Cleared before the base class starts the run: a mark left from an earlier run would make
    // SpecificDrain skip the drain and lose the last pictures.
    m_sampleFailed = false;
    return CVidDecBase::StartDecode(callback, user, tmpFolder, sizeMiB);
}

void CVidDSDec::SendEndOfStream()
{
    std::lock_guard lock(m_codecLock);
    if (!m_dec.IsOpen())
        return;
    ErPr_ERR_DESCR d;
    // Null data starts the drain. Pictures are collected even if this fails, and failures are
    // reported through m_err because the method returns nothing.
    if (!m_dec.Send(nullptr, 0, 0, false, &d))
        m_err->SetFromDescr("Q3BUP8O0MLI85P9", &d);
    CollectPictures();
}

void CVidDSDec::Flush()
{
    m_flushing = true;
    {
        std::lock_guard lock(m_codecLock);
        m_dec.Flush();
    }
    // The records go together with the pictures the decoder dropped; one left behind would wait
    // for a picture that no longer comes.
    ClearOwnQueues();
    DropInput();
    ResetDelay();
}

void CVidDSDec::EndFlush()
{
    m_flushing = false;
}

void CVidDSDec::PushFrameParam(const FrameParam& p)
{
    std::lock_guard lock(m_listLock);
    m_list.push_back(p);
}

void CVidDSDec::DropFrameParam(int64_t frame)
{
    std::lock_guard lock(m_listLock);
    std::erase_if(m_list, [frame](const FrameParam& p) { return p.frame == frame; });
}

size_t CVidDSDec::FrameParamCount() const
{
    std::lock_guard lock(m_listLock);
    return m_list.size();
}

bool CVidDSDec::OnDecodedSample(const DecodedSample* sample)
{
    // A picture that arrives during a pause is discarded and counts as success.
    if (!sample || PauseSet())
        return true;
    if (EndSet() || StopRequested()) {
        std::lock_guard lock(m_listLock);
        if (m_list.empty())
            return true;
    }
    if (MatchSample(*sample))
        return true;
    // Set before SignalEnd, so that a SpecificDrain that follows finds the mark and does not push
    // more pictures at a run that has failed.
    m_sampleFailed = true;
    SignalEnd();
    return false;
}

bool CVidDSDec::MatchSample(const DecodedSample& s)
{
    if (s.length < 1) {
        Prot("ERROR RAMFNZ\r\n", 0);
        return false;
    }
    if (s.timeResult != 0) {
        Prot(FormatStr("ERROR ZLTLNT %#x\r\n", s.timeResult), 0);
        return false;
    }
    if (const int own = MatchOwnRecord(s); own != 0)
        return own > 0;
    // A stamp of no waiting frame: a decoder on a clock of its own, matched in order.
    bool matched = false, ranEmpty = false;
    for (;;) {
        FrameParam p;
        {
            std::lock_guard lock(m_listLock);
            if (m_list.empty()) {
                ranEmpty = true;
                break;
            }
            p = m_list.front();
            // The record was only copied so far, so it stays at the front for the next picture.
            // Records without data that follow the match are still taken and delivered in this
            // loop.
            if (matched && p.size != 0)
                break; // belongs to the next picture
            m_list.pop_front();
        }
        if (p.size != 0) {
            // Example for a waiting frame 10: stamp 8 takes it, since 10 >= 8; stamp 12 discards
            // it as a frame without a picture; stamp 60000 takes it, since 50010 < 60000.
            if (p.frame >= s.start || p.frame + kForeignStampGap < s.start) {
                matched = true;
                if (!DeliverRecord(p, &s, "AJK7SECH7WROWVV"))
                    return false;
            }
            // Otherwise the decoder gave no picture for that frame: the record goes.
        } else if (!DeliverRecord(p, nullptr, "UGCF1C4YIP7NSJK")) {
            return false;
        }
    }
    if (ranEmpty && !matched)
        Prot("ERROR 8SXRJP\r\n", 0);
    return true;
}

int CVidDSDec::MatchOwnRecord(const DecodedSample& s)
{
    FrameParam own;
    std::vector<FrameParam> gapsBefore;
    {
        std::lock_guard lock(m_listLock);
        const auto it = std::find_if(
            m_list.begin(), m_list.end(), [&](const FrameParam& p) { return p.size && p.frame == s.start; });
        // Not an error: 0 sends MatchSample on to matching in order.
        if (it == m_list.end())
            return 0;
        own = *it;
        // Frames without data ahead of it go out first, in their places.
        const auto lead = std::find_if(m_list.begin(), it, [](const FrameParam& p) { return p.size != 0; });
        gapsBefore.assign(m_list.begin(), lead);
        // Kept as a count because erasing from a deque invalidates its iterators. The gaps all lie
        // ahead of the own record, so erasing that one first does not shift them.
        const auto gaps = lead - m_list.begin();
        // Example: frames 1, 2, 3 with times 0, 0.08, 0.04. Picture 3 comes before picture 2;
        // record 2 has the lower number but the later time, so the clean-up below keeps it. With
        // time 0.02 it would go.
        m_list.erase(it);
        m_list.erase(m_list.begin(), m_list.begin() + gaps);
        // Pictures leave in the order they show: a frame waiting before this one that shows
        // earlier will give none now; one that shows later (reordered) still will.
        std::erase_if(m_list, [&](const FrameParam& p) { return p.size && p.frame < own.frame && p.time < own.time; });
    }
    for (const FrameParam& gap : gapsBefore)
        if (!DeliverRecord(gap, nullptr, "UGCF1C4YIP7NSJK"))
            return -1;
    // Gaps directly behind the own record go out now too, as no picture will ever arrive to
    // trigger them.
    if (!DeliverRecord(own, &s, "AJK7SECH7WROWVV") || !DeliverLeadingGaps())
        return -1;
    return 1;
}

bool CVidDSDec::DeliverLeadingGaps()
{
    for (;;) {
        FrameParam p;
        {
            // The lock covers only the look and the removal. DeliverRecord runs without it, so the
            // consumer's time does not block PushFrameParam.
            std::lock_guard lock(m_listLock);
            if (m_list.empty() || m_list.front().size != 0)
                return true;
            p = m_list.front();
            m_list.pop_front();
        }
        if (!DeliverRecord(p, nullptr, "UGCF1C4YIP7NSJK"))
            return false;
    }
}

bool CVidDSDec::DeliverRecord(const FrameParam& p, const DecodedSample* s, const char* site)
{
    // A record not meant for delivery, or one without a consumer, is used up silently and counts
    // as success.
    if (!p.deliver || !HasConsumer())
        return true;
    structVidFrame rec;
    rec.dTime = p.time;
    rec.bKey = p.key;
    rec.bDeliver = p.deliver;
    rec.nFilePos = p.filePos;
    if (s) {
        rec.pData = s->data;
        rec.nSize = uint32_t(s->length);
    }
    // When reached from CollectPictures this runs with m_codecLock held. That mutex is not
    // recursive, so nothing called from here on the same thread may use CodecThreads, Flush or
    // SendEndOfStream.
    if (CallConsumer(rec))
        return true;
    m_err->AddPoint(site);
    return false;
}

bool CVidDSDec::CollectPictures()
{
    for (;;) {
        int64_t stamp = 0;
        ErPr_ERR_DESCR d;
        const CAvVideoDecoder::Got got = m_dec.Receive(m_picture, stamp, &d);
        if (got == CAvVideoDecoder::Got::None)
            return true;
        if (got == CAvVideoDecoder::Got::Failed) {
            m_err->SetFromDescr("Q3BUP8O0MLI85P9", &d);
            return false;
        }
        DecodedSample s;
        s.start = stamp;
        s.end = stamp + 1;
        // Points into m_picture, which the next Receive fills again: the pixels are valid only
        // until this picture's delivery returns.
        s.data = m_picture.data();
        s.length = int32_t(m_picture.size());
        if (!OnDecodedSample(&s))
            return true; // ended through SignalEnd already
    }
}

bool CVidDSDec::BeginWork()
{
    // Numbering restarts, so the first frame gets stamp 1. Old records have to go as well, or
    // their numbers would match pictures of the new run.
    m_frameCounter = 0;
    ClearOwnQueues();
    // The previous run ended by draining: the decoder takes frames again only once reset.
    std::lock_guard lock(m_codecLock);
    m_dec.Flush();
    return true;
}

bool CVidDSDec::SpecificStart()
{
    return true;
}

void CVidDSDec::SpecificFlush()
{
    Flush();
}

bool CVidDSDec::SpecificDecode(const structVidFrame& rec)
{
    ++m_frameCounter;
    // Queued before Send, because the picture may come out in the same call. A frame without data
    // gets a record too: if frame 4 is empty, picture 5 delivers record 4 first and then its own.
    PushFrameParam({m_frameCounter, rec.nSize, rec.dTime, rec.bKey, rec.bDeliver, rec.nFilePos});
    // Must not reach Send, where null data or size 0 means drain and would make the decoder refuse
    // the frames that follow.
    if (!rec.pData || !rec.nSize)
        return true;
    std::lock_guard lock(m_codecLock);
    ErPr_ERR_DESCR d;
    if (!m_dec.Send(rec.pData, rec.nSize, m_frameCounter, rec.bKey != 0, &d)) {
        if (DropDamaged(d, rec)) {
            // The refused frame gives no picture, so its record is removed; pictures of earlier
            // frames may still be ready and are collected as usual.
            DropFrameParam(m_frameCounter);
            return CollectPictures();
        }
        m_err->SetFromDescr("Q3BUP8O0MLI85P9", &d);
        m_err->AddTextExt(FormatStr("pos=%0.3f sec., posX=0x%llX", rec.dTime, (unsigned long long)rec.nFilePos));
        return false;
    }
    return CollectPictures();
}

void CVidDSDec::SpecificEnd(bool failed)
{
    if (!failed)
        SpecificDrain();
}

void CVidDSDec::SpecificDrain()
{
    // After a failed delivery the run has already been ended by OnDecodedSample, so the pictures
    // still held are not asked for.
    if (m_sampleFailed)
        return;
    if (m_flushing)
        EndFlush();
    SendEndOfStream();
}

void CVidDSDec::ClearOwnQueues()
{
    std::lock_guard lock(m_listLock);
    m_list.clear();
}
