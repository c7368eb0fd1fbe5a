/*
 * Decodes H.264 through a converter object and matches each picture that comes out to the frame
 * that went in. SpecificDecode numbers every frame, stores its record in m_submitted and submits
 * the data with that number as its time stamp; DeliverDecoded then fetches pictures, finds their
 * records by the number and calls the consumer. The converter and m_submitted are used under
 * m_outLock, which is released before DeliverDecoded because that takes it itself. InitDecoder has
 * to succeed before decoding starts.
 */
#include "VidDecMFTWrap.h"

#include "ErrDescr.h"
#include "MessError.h"
#include "SeTranslator.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "VidConvMF.h"

#include <algorithm>
#include <thread>

using namespace std::chrono_literals;

namespace {

const CVidDecBase::Traits kMftTraits = {
    "NY59QX30QBMJBZO",
    "NP4G4EXNFJHA8LB",
    "S384DXXLZRA72E1",
    "S384DXXLZRA72E1", // frames of this kind are never passed through
    "Y3TYGRFRXVCKQPH",
    "first key frame: pos=%.03f, before cnt=%d",
    "second key frame: pos=%.03f, before cnt=%d",
    "",
    false,
    SE_THR_VIDDEC_MFT,
};

} // namespace

CVidDecMFTWrap::CVidDecMFTWrap(
    CMessError* err, int streamId, CReleaseModeDebug* sink, std::unique_ptr<VideoConverter> converter)
    : CVidDecBase(err, streamId, kMftTraits),
      m_sink(sink),
      m_conv(converter ? std::move(converter) : std::make_unique<CVidConvMF>())
{ }

CVidDecMFTWrap::~CVidDecMFTWrap()
{
    // Stopped here because the worker calls this class's virtual steps and uses the converter,
    // both of which are gone by the time the base destructor runs.
    StopDecode();
    m_conv.reset();
}

void CVidDecMFTWrap::Prot(const std::string& text, int)
{
    if (!m_sink)
        return;
    std::string t = text;
    if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0)
        t.resize(t.size() - 2);
    m_sink->Print(0, "VidDecMFT[%d]: %s", m_streamId, t.c_str());
}

// Returns false in every case, so that a failing step can record and return in one statement.
bool CVidDecMFTWrap::RecordDescr(const char* site, const ErPr_ERR_DESCR& d)
{
    if (m_sink)
        m_sink->Print(0, "%sErr. %i-%s, %s(%s), %s-%u, %s", "", int(d.code), d.codeText, d.function, d.argument,
            d.fileName ? d.fileName : "", unsigned(d.line), d.sysText);
    m_err->SetFromDescr(site, &d);
    return false;
}

// Accepts only H.264 input and needs a sink. The caller's decoded format is written only on
// success; codecApi may be null.
bool CVidDecMFTWrap::InitDecoder(VidPicture picture, const CVidFormat* format, CVidFormat* decoded, bool* codecApi)
{
    if (!m_sink || !format || !decoded || format->hdr.biCompression != kFourCC_H264)
        return false;
    std::lock_guard lock(m_outLock);
    ErPr_ERR_DESCR d;
    if (!m_conv->ListDecoders(kFourCC_H264, m_sink, &d))
        return RecordDescr("FBRJE67UHA33WIW", d);
    const CVidFormat out = CVidFormat::Picture(format->hdr.biWidth, format->hdr.biHeight, picture);
    if (!m_conv->InitMFDecoder(*format, &out.hdr, &d))
        return RecordDescr("FBRJE67UHA33WIW", d);
    m_conv->DumpStreamInfo(m_sink, FormatStr("VidDecMFT[%d]: ", m_streamId).c_str());
    if (codecApi)
        *codecApi = m_conv->HasCodecAPI();
    *decoded = out;
    return true;
}

bool CVidDecMFTWrap::StartDecode(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB)
{
    if (!callback || !user)
        return false;
    return CVidDecBase::StartDecode(callback, user, tmpFolder, sizeMiB);
}

bool CVidDecMFTWrap::StartStreaming()
{
    ResetDelay();
    std::lock_guard lock(m_outLock);
    // Numbering restarts with each start, so the first frame is sample 1, a value DeliverDecoded
    // treats specially.
    m_sampleCounter = 0;
    ErPr_ERR_DESCR d;
    if (!m_conv->StartEncDec(&d))
        return RecordDescr("JU29W3EP8QDVGM1", d);
    return true;
}

void CVidDecMFTWrap::RestartStreaming()
{
    if (m_conv)
        StartStreaming();
}

// Gives the worker up to 50 waits of 20 ms, about one second, to work off the queue; what is left
// after that is discarded by Flush.
void CVidDecMFTWrap::WaitAndFlush()
{
    if (!m_conv)
        return;
    // The worker's priority is not raised: a nice value cannot be lowered again without
    // privileges, so the wait alone gives it its time.
    for (int i = 0; i < 50 && GetQueuedCnt() > 0; ++i)
        std::this_thread::sleep_for(20ms);
    Flush();
}

void CVidDecMFTWrap::Flush()
{
    if (!m_conv)
        return;
    // Input not yet decoded goes first, then the converter gives out what it holds. Records still
    // unmatched after the delivery will get no picture and are cleared.
    DropInput();
    {
        std::lock_guard lock(m_outLock);
        ErPr_ERR_DESCR d;
        if (!m_conv->Drain(&d))
            RecordDescr("5RTKZ4S16J6IP65", d);
    }
    DeliverDecoded();
    std::lock_guard lock(m_outLock);
    m_submitted.clear();
}

bool CVidDecMFTWrap::DeliverDecoded()
{
    std::lock_guard lock(m_outLock);
    MediaSamplePtr held;
    ErPr_ERR_DESCR d;
    while (!m_submitted.empty()) {
        QueuePrm& e = m_submitted.front();
        // A frame without data never went to the converter, so no picture is awaited. Its record
        // goes to the consumer when it reaches the front, which keeps its place in the order.
        if (e.frame.nSize == 0) {
            if (e.frame.bDeliver && !CallConsumer(e.frame)) {
                m_err->AddPoint("16Y1TO45YN1ZPC7");
                return false;
            }
            m_submitted.pop_front();
            continue;
        }
        if (!held) {
            if (!m_conv->GetConvertedData(held, &d))
                return RecordDescr("5RTKZ4S16J6IP65", d);
            // Success without a sample means the converter has nothing ready; the remaining
            // records wait for a later call.
            if (!held)
                return true;
        }
        if (EndSet()) {
            held.reset(); // pictures after the end are not wanted
            continue;
        }
        // The time stamp is the sample number given at submission. For sample 1 a stamp below 1 is
        // accepted as well; any other mismatch is looked up further back in the queue.
        const auto own = e.sample == held->time || (e.sample == 1 && held->time < 1) ? m_submitted.begin()
                                                                                     : TakeReordered(held->time);
        if (own != m_submitted.end()) {
            structVidFrame rec = own->frame;
            m_submitted.erase(own);
            if (rec.bDeliver && !held->data.empty()) {
                // The record borrows the sample's memory, so the pointer holds only during the
                // consumer's call; the sample is returned to the converter afterwards.
                rec.pData = held->data.data();
                rec.nSize = uint32_t(held->data.size());
            }
            if (rec.bDeliver && !CallConsumer(rec)) {
                m_err->AddPoint("AG4VIKR78EGW7K8");
                return false;
            }
            m_conv->ReturnSample(std::move(held));
            continue;
        }
        Prot(FormatStr("error index Queue=%lld, Mft=%lld", (long long)e.sample, (long long)held->time), 0);
        // With 5 at the front and picture 7 held but not found, 5 is removed and the same picture
        // is tried against the next record. With picture 3 held, the picture is discarded and 5
        // keeps waiting.
        if (e.sample < held->time)
            m_submitted.pop_front(); // the decoder dropped that frame
        else
            held.reset(); // a picture nobody waits for
    }
    return true;
}

std::deque<CVidDecMFTWrap::QueuePrm>::iterator CVidDecMFTWrap::TakeReordered(int64_t sample)
{
    const auto own = std::find_if(
        m_submitted.begin(), m_submitted.end(), [&](const QueuePrm& q) { return q.frame.nSize && q.sample == sample; });
    if (own == m_submitted.end())
        return own;
    // Pictures leave in the order they show: a frame submitted before this one that shows
    // earlier will give none now; one that shows later (a B-frame's reference) still will.
    const double time = own->frame.dTime;
    // Say sample 2 shows at 0.12 and sample 3 at 0.04. When picture 3 arrives first, sample 2
    // stays, as it shows later; had it shown at 0.02, it would be removed.
    std::erase_if(
        m_submitted, [&](const QueuePrm& q) { return q.frame.nSize && q.sample < sample && q.frame.dTime < time; });
    // Erasing from a deque invalidates its iterators, so the entry is searched for again.
    return std::find_if(m_submitted.begin(), m_submitted.end(), [&](const QueuePrm& q) { return q.sample == sample; });
}

std::deque<CVidDecMFTWrap::QueuePrm> CVidDecMFTWrap::SubmittedSnapshot() const
{
    std::lock_guard lock(m_outLock);
    return m_submitted;
}

bool CVidDecMFTWrap::SpecificStart()
{
    return StartStreaming();
}

void CVidDecMFTWrap::SpecificFlush()
{
    Flush();
}

bool CVidDecMFTWrap::SpecificDecode(const structVidFrame& rec)
{
    {
        std::lock_guard lock(m_outLock);
        ++m_sampleCounter;
        QueuePrm q;
        q.sample = m_sampleCounter;
        q.frame = rec;
        // The data lies in the worker's read buffer, which the next frame reuses, so the stored
        // record must not point to it.
        q.frame.pData = nullptr;
        m_submitted.push_back(q);
        if (rec.pData && rec.nSize) {
            ErPr_ERR_DESCR d;
            if (!m_conv->SubmitToConversion(rec.pData, rec.nSize, m_sampleCounter, 0, &d)) {
                if (!DropDamaged(d, rec))
                    return RecordDescr("Y3TYGRFRXVCKQPH", d);
                // The refused frame will give no picture, so its record, still the last one, is
                // taken back.
                m_submitted.pop_back();
            }
        }
    }
    return DeliverDecoded();
}

void CVidDecMFTWrap::SpecificEnd(bool failed)
{
    // When the loop ended without a failure, the pictures still inside the converter are fetched;
    // after Break or SignalEnd DeliverDecoded discards them.
    if (!failed)
        SpecificDrain();
}

void CVidDecMFTWrap::SpecificDrain()
{
    {
        std::lock_guard lock(m_outLock);
        ErPr_ERR_DESCR d;
        if (!m_conv->Drain(&d)) {
            // The failure is recorded but not returned, so DecodeLoop still hands out the end
            // record.
            RecordDescr("Y3TYGRFRXVCKQPH", d);
            return;
        }
    }
    DeliverDecoded();
}

void CVidDecMFTWrap::ClearOwnQueues()
{
    std::lock_guard lock(m_outLock);
    m_submitted.clear();
}
