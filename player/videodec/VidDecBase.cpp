/*
 * Takes compressed frames from the user's thread, parks their bytes in a temporary file and has
 * one worker thread decode them in order through steps the derived class supplies. PutFrame
 * appends an element to the queue, and the worker's TakeFrame removes it once its time has come
 * and reads the bytes back for SpecificDecode. The queue and the file change together under
 * m_queueLock, while the state flags are atomics that the worker's wait conditions read.
 * StartDecode comes first and StopDecode last; StopDecode joins the worker before it releases what
 * the worker uses.
 */
#include "VidDecBase.h"

#include "AvVideoDecoder.h"
#include "ErrDescr.h"

#include "AppInfo.h"
#include "ErrTexts.h"
#include "FileException.h"
#include "IntermReusFile.h"
#include "MessError.h"
#include "STLHelper.h"
#include "SeTranslator.h"
#include "SysInfo.h"

#include <algorithm>
#include <system_error>

using namespace std::chrono_literals;

namespace {
// The intermediate file's area size is given in MiB; keep it where the areas can be held.
constexpr uint32_t kMaxAreaMiB = 1024;
} // namespace

CVidDecBase::CVidDecBase(CMessError* err, int streamId, const Traits& traits)
    : m_err(err ? err : &g_MessErr), m_streamId(streamId), m_traits(traits)
{ }

CVidDecBase::~CVidDecBase()
{
    // The derived destructor has stopped the worker already; this only catches a decoder
    // that was never more than a base.
    if (m_worker.joinable()) {
        m_stopReq = true;
        Wake();
        m_worker.join();
    }
}

// Refuses a second start while a worker is still joinable, even one that has already left its
// loop: StopDecode must join it first. A pass-through stream returns before any file or thread is
// made.
bool CVidDecBase::StartDecode(VidFrameCallback callback, void* user, const std::string& tmpFolder, uint32_t sizeMiB)
{
    if (m_worker.joinable())
        return false;
    m_callback = callback;
    m_user = user;
    m_running = true;
    m_pause = false, m_pauseDone = false, m_end = false, m_pending = false, m_drainReq = false;
    if (IsPassThrough())
        return true;
    // A size of 0 becomes 1 MiB and 5000 becomes 1024, so the shift by 20 gives at most 1073741824
    // and fits in 32 bits.
    const uint32_t mib = std::clamp<uint32_t>(sizeMiB, 1, kMaxAreaMiB);
    {
        std::lock_guard lock(m_queueLock);
        m_file.reset();
        Prot(FormatStr("ReusFile[?] bef decoder>> (size=%u)%s", mib << 20, m_traits.lineEnd), 0);
        m_file = std::make_unique<CIntermReusFile>(mib << 20, 3, CIntermReusFile::flagNoSpare, 2);
        const auto addr = uint64_t(uintptr_t(m_file.get()));
        Prot(FormatStr("ReusFile[0x%X.%08X] bef decoder<<%s", unsigned(addr >> 32), unsigned(addr & 0xFFFFFFFFu),
                 m_traits.lineEnd),
            0);
        const std::string prefix = m_traits.appPrefix ? CAppInfo().GetShortName() : std::string();
        if (const uint32_t code = m_file->CreateUniqueFile(tmpFolder, prefix, ".tmp", 5, false); code != 0) {
            m_err->SetError(m_traits.siteTmpFile, code, {}, tmpFolder);
            m_file.reset();
            m_running = false;
            return false;
        }
        m_queue.clear();
        m_queued = 0;
    }
    m_stopReq = false;
    const int level = GetThreadPriorityLevel();
    try {
        // Set before the thread exists: set afterwards, it could overwrite the false of a worker
        // that ended quickly, and IsPauseDone would then wait for a flush that never comes.
        m_workerAlive = true;
        m_worker = std::thread([this, level] {
            ApplyThreadPriorityLevel(level);
            WorkerBody();
        });
    } catch (const std::system_error& e) {
        m_workerAlive = false;
        m_err->SetError(
            m_traits.siteUnexpected, uint32_t(e.code().value()), "The decoder thread could not be started.");
        // m_running is still true here, so StopDecode does its full work and releases the file and
        // the callback just set.
        StopDecode();
        return false;
    }
    return true;
}

// Frames arriving while stopped, paused or ended are dropped and still reported as true. False
// means a null frame, a consumer that refused a passed-through frame, or a failed write to the
// file.
bool CVidDecBase::PutFrame(const structVidFrame* frame)
{
    if (!m_running || m_pause || m_end)
        return true;
    if (!frame)
        return false;
    if (IsPassThrough()) {
        if (frame->bDeliver && m_callback) {
            structVidFrame copy = *frame;
            AdjustPassThrough(copy);
            if (!CallConsumer(copy)) {
                m_err->AddPoint(m_traits.sitePassRefused);
                return false;
            }
        }
        return true;
    }
    int queueLen;
    {
        std::lock_guard lock(m_queueLock);
        // StopDecode may have run since the test of m_running; it resets the file under this same
        // lock, so the frame is simply dropped.
        if (!m_file)
            return true;
        // A frame without data is queued too, with size 0 and no block in the file. It marks a
        // gap, which TakeFrame passes on with a null pData.
        DecodecBlk blk {0, 0, frame->dTime, frame->bKey, frame->bDeliver, frame->nFilePos};
        if (frame->pData && frame->nSize) {
            try {
                blk.id = m_file->WriteBlk(frame->pData, frame->nSize);
                blk.size = frame->nSize;
            } catch (CFileException* e) {
                const uint8_t flags[3] = {frame->bKey, frame->bDeliver, frame->bAbort};
                m_err->SetFileError(m_traits.sitePutFile, e, {},
                    FormatStr("flags=%s, size=%s, time=%s", BinToHexText(flags, 3).c_str(),
                        BinToHexText(&frame->nSize, 4).c_str(), BinToHexText(&frame->dTime, 8).c_str()));
                // The exception arrives as a pointer, so this handler owns it and frees it after
                // its details are recorded.
                delete e;
                return false;
            }
        }
        queueLen = int(m_queue.size());
        m_queue.push_back(blk);
        // Mirrors the queue's length for the worker's wait condition. That condition runs under
        // the wake lock and must not take m_queueLock, because TakeFrame takes the two in the
        // opposite order.
        ++m_queued;
    }
    Wake();
    CheckDelay(frame->dTime, queueLen);
    return true;
}

int CVidDecBase::GetQueuedCnt() const
{
    std::lock_guard lock(m_queueLock);
    // The pending frame is one already removed from the queue but still inside SpecificDecode, so
    // a caller waiting for 0 also waits for that one.
    return int(m_queue.size()) + ExtraQueued() + (m_pending ? 1 : 0);
}

void CVidDecBase::SetPause(bool on)
{
    if (bool(m_pause) == on)
        return;
    m_pause = on;
    // A passed-through stream has no worker to flush, so its pause is complete at once. For the
    // others this clears the mark, and the worker sets it after its flush.
    m_pauseDone = IsPassThrough();
    Wake();
}

bool CVidDecBase::IsPauseDone() const
{
    return m_pauseDone || !m_workerAlive;
}

void CVidDecBase::Break()
{
    m_end = true;
    Wake();
}

// Unlike Break, this also hands the consumer an end record, on the calling thread. WorkerBody
// calls it as well when decoding has failed.
void CVidDecBase::SignalEnd()
{
    m_end = true;
    Wake();
    if (m_callback) {
        structVidFrame endRec;
        endRec.bAbort = kEndGivenUp;
        CallConsumer(endRec);
    }
}

void CVidDecBase::RequestDrain()
{
    m_drainReq = true;
    Wake();
}

bool CVidDecBase::StopDecode()
{
    if (!m_running)
        return true;
    // The order matters: new frames are refused first, then the worker is joined, and only then do
    // the file, the queues and the callback go, since the worker's closing steps may still deliver
    // pictures. The worker itself must not call this, as it would join itself.
    m_running = false;
    if (m_worker.joinable()) {
        m_stopReq = true;
        Wake();
        m_worker.join();
    }
    {
        std::lock_guard lock(m_queueLock);
        if (m_file) {
            m_file->FreeAll();
            m_file.reset();
        }
        m_queue.clear();
        m_queued = 0;
    }
    ClearOwnQueues();
    m_callback = nullptr;
    m_user = nullptr;
    return true;
}

int CVidDecBase::CallConsumer(const structVidFrame& rec) const
{
    // One load into a local, so that a callback cleared between the test and the call cannot be
    // called as null. Without a consumer the record counts as accepted.
    const VidFrameCallback cb = m_callback;
    return cb ? cb(&rec, m_user, m_err) : 1;
}

void CVidDecBase::DebugLog(const std::string& line, bool deferred)
{
    IDebugLogTarget* log = CMessError::GetProtLog();
    if (!log || !log->IsLogSetUp())
        return;
    const bool ends = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0;
    log->WriteLog(ends ? line : line + "\r\n", true, deferred);
}

void CVidDecBase::DropInput()
{
    std::lock_guard lock(m_queueLock);
    if (m_file)
        m_file->FreeAll();
    m_queue.clear();
    m_queued = 0;
}

void CVidDecBase::WaitForInput()
{
    WaitWake([this] { return m_queued > 0 || m_pause || StopOrEnd() || (m_drainReq && !m_drainDone); }, 100ms);
}

// Nothing may be thrown out of a thread's function, so both the loop and the end step are guarded.
// SpecificEnd runs after a failure too, and a failure in either leads to SignalEnd, by which time
// m_workerAlive is already false.
void CVidDecBase::WorkerBody()
{
    const SeTranslatorRestore thr(m_traits.threadNumber);
    bool ok = false;
    try {
        ok = DecodeLoop();
    } catch (CFileException* e) {
        m_err->SetFileError(m_traits.siteLoop, e);
        delete e;
    } catch (...) {
        if (!m_err->SetFromException(m_traits.siteLoop))
            m_err->SetError(m_traits.siteLoop, 0x80040205u, "?");
    }
    try {
        SpecificEnd(!ok);
    } catch (...) {
        if (!m_err->SetFromException(m_traits.siteLoop))
            m_err->SetError(m_traits.siteLoop, 0x80040205u, "?");
        ok = false;
    }
    m_readBuf.clear();
    m_readBuf.shrink_to_fit();
    m_workerAlive = false;
    Wake();
    if (!ok)
        SignalEnd();
}

bool CVidDecBase::DecodeLoop()
{
    if (!BeginWork())
        return false;
    bool waitFirst = true, secondPending = true, needStart = true;
    int dropped = 0, beforeSecond = 0;
    m_drainDone = false;
    while (!StopOrEnd()) {
        if (m_pause) {
            if (!m_pauseDone) {
                // The flush comes before the mark, so whoever polls IsPauseDone sees true only
                // once the old pictures are out. Resuming then runs SpecificStart again and waits
                // for a key frame.
                SpecificFlush();
                m_pauseDone = true;
                waitFirst = secondPending = needStart = true;
                dropped = beforeSecond = 0;
            }
            WaitWake([this] { return !m_pause || StopOrEnd(); }, 10ms);
            continue;
        }
        if (needStart) {
            ResetDelay();
            if (!SpecificStart())
                return false;
            needStart = false;
        }
        if (m_queued == 0) {
            // Reached only with an empty queue, so the queued frames are decoded before the
            // decoder is drained. m_drainDone keeps the request, which stays set, from being
            // answered twice.
            if (m_drainReq && !m_drainDone) {
                m_drainDone = true;
                SpecificDrain();
                structVidFrame endRec;
                endRec.bAbort = kEndDrained;
                CallConsumer(endRec);
                continue;
            }
            WaitForInput();
            continue;
        }
        structVidFrame rec;
        if (!TakeFrame(rec, waitFirst, secondPending, dropped, beforeSecond))
            continue;
        const bool ok = SpecificDecode(rec);
        m_pending = false;
        if (!ok)
            return false;
        if (m_resync) {
            m_resync = false;
            waitFirst = true;
        }
    }
    return true;
}

bool CVidDecBase::TakeFrame(structVidFrame& rec, bool& waitFirst, bool& secondPending, int& dropped, int& beforeSecond)
{
    std::unique_lock lock(m_queueLock);
    if (m_queue.empty())
        return false;
    const DecodecBlk e = m_queue.front();
    // Must be read before IsInTime: read after it, a move of the play time between the two would
    // go unnoticed until the wait runs out.
    const uint64_t playGen = PlayGeneration();
    if (!IsInTime(e.time)) {
        lock.unlock();
        // Woken when the play time moves (or by a state change); a move since the test
        // above ends the wait at once.
        WaitWake([this] { return m_pause || StopOrEnd(); }, 100ms, playGen);
        return false;
    }
    auto removeFirst = [&] {
        if (e.size)
            m_file->FreeBlk(e.id);
        m_queue.erase(m_queue.begin());
        --m_queued;
    };
    if (waitFirst) {
        // With two non-key frames ahead of the first key frame, both are discarded here and the
        // log line reports 2.
        if (!e.key) {
            removeFirst();
            ++dropped;
            return false;
        }
        waitFirst = false;
        OnFirstKeyFrame();
        Prot(FormatStr(m_traits.firstKeyFmt, e.time, dropped), 0);
    } else if (secondPending) {
        if (e.key) {
            secondPending = false;
            Prot(FormatStr(m_traits.secondKeyFmt, e.time, beforeSecond), 0);
        } else {
            ++beforeSecond;
        }
    }
    if (e.size == 0) {
        waitFirst = true; // the picture after a gap must start at a key frame
    } else {
        if (m_readBuf.size() < e.size)
            m_readBuf.resize(e.size);
        // Read before removeFirst gives the block back to the file. The buffer only grows, so it
        // is not reallocated for each frame.
        m_file->ReadBlk(e.id, m_readBuf.data(), e.size);
    }
    rec = structVidFrame {};
    // Points into m_readBuf, which the next frame overwrites; a decoder that keeps the record must
    // not keep this pointer.
    rec.pData = e.size ? m_readBuf.data() : nullptr;
    rec.nSize = e.size;
    rec.dTime = e.time;
    rec.bKey = e.key;
    rec.bDeliver = e.deliver;
    rec.nFilePos = e.filePos;
    // Set before the element leaves the queue, so GetQueuedCnt never misses the frame in between.
    m_pending = true;
    removeFirst();
    return true;
}

bool CVidDecBase::DropDamaged(const ErPr_ERR_DESCR& d, const structVidFrame& rec)
{
    if (!CAvVideoDecoder::IsDamagedData(d))
        return false;
    Prot(FormatStr("Damaged frame dropped (pos=%0.3f sec., posX=0x%llX, size=%u): %s; pictures resume at the next "
                   "key frame\r\n",
             rec.dTime, (unsigned long long)rec.nFilePos, rec.nSize, d.sysText),
        0);
    // DecodeLoop picks this up after SpecificDecode returns and turns it into a new wait for a key
    // frame.
    m_resync = true;
    return true;
}
