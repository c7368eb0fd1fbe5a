/*
 * Decodes the audio of one channel on a worker thread of its own. PutBlock writes source blocks to
 * a reusable temporary file and queues a descriptor for each; DecodeLoop gathers them into
 * portions, runs these through up to two codec stages and hands the PCM to a sink or to the play
 * engine. The queue, its byte count and the read offset are shared under m_cs, while stop, pause
 * and end travel as separate flags. Bind comes before Init, which opens the stages and starts the
 * thread; Close joins the thread before it releases the stages and formats.
 */
#include "WorkChnl.h"
#include "PlayDebugLog.h"

#include "AppInfo.h"
#include "C_Exception.h"
#include "FileException.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "MessError.h"
#include "STLHelper.h"
#include "SeTranslator.h"
#include "StdClasses2.h"
#include "SysInfo.h"
#include "WFmtCodec.h"
#include "WorkFile.h"
#include "WorkPlay.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>

using namespace hvk::platform;

namespace {

constexpr uint32_t kInputArea = 512 * 1024;

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A null format becomes an empty vector, so OpenStage passes length 0 on instead of dereferencing
// it.
std::vector<uint8_t> Packed(const WAVEFORMATEX* f)
{
    return f ? WFmtToBytes(*f) : std::vector<uint8_t> {};
}

} // namespace

CWorkChnl::CWorkChnl() = default;

CWorkChnl::~CWorkChnl()
{
    // The thread must be joined before the members go: destroying a joinable std::thread
    // terminates the process.
    Close();
}

// Without an owner the temporary file goes to /tmp, the end of the data is never seen, and output
// reaches only a sink.
void CWorkChnl::Bind(CWorkFile* owner, uint32_t chnlBit)
{
    m_pOwner = owner;
    m_nChnl = chnlBit;
}

void CWorkChnl::Prot(const char* format, ...) const
{
    va_list ap;
    va_start(ap, format);
    const std::string text = FormatStrV(format, ap);
    va_end(ap);
    PlayDebugLog(FormatStr("WCHx%02X: %s\r\n", m_nChnl, text.c_str()));
}

// The flag one tells the first stage from the second, and serves only to pick the error mark that
// is recorded.
bool CWorkChnl::OpenStage(AudioCodecStream& s, const WAVEFORMATEX* in, const WAVEFORMATEX* out, bool one)
{
    const std::vector<uint8_t> a = Packed(in), b = Packed(out);
    const uint32_t code = s.Open(a.data(), a.size(), b.data(), b.size());
    if (code == kCodecOk)
        return true;
    const std::string fmt = WFmtText(in);
    if (code == kCodecNotEnabled || code == kCodecNotPossible) {
        const char* text = code == kCodecNotEnabled ? "The \"%s\" driver is not enabled."
                                                    : "The \"%s\" driver does not support this conversion.";
        g_MessErr.SetError(one ? "5AAF3FXYUSR6LHJ" : "BNRJLJSECK8K3H9", code, FormatStr(text, fmt.c_str()), {}, 0x30);
    } else {
        g_MessErr.SetError(
            one ? "VDL3NIFVML6JWR5" : "DFV58S3U32S5UXD", code, "The conversion could not be opened.", fmt);
    }
    return false;
}

// Returns 1 when the thread was started, otherwise 0. The thread must not be running, because
// DecodeLoop uses the stages and formats replaced here without a lock.
int CWorkChnl::Init(const WAVEFORMATEX* src, const WAVEFORMATEX* dec, const WAVEFORMATEX* out)
{
    // A worker that failed in this play stays failed: its error was recorded once.
    if (m_bFailed || !src || !out)
        return 0;
    m_src = WFmtDup(src), m_dec = WFmtDup(dec ? dec : out), m_out = WFmtDup(out);
    m_stage1.Close(), m_stage2.Close();
    m_bStage1 = m_bStage2 = false;
    // Equal source and output PCM needs no stage and passes through unchanged. Otherwise stage one
    // goes from source to the intermediate format, and stage two is added only if that still
    // differs from the output. With no dec given, the intermediate is the output itself, so one
    // stage does it all.
    if (!DescPlayFmt::IsSamePcm(m_src.get(), m_out.get())) {
        if (!OpenStage(m_stage1, m_src.get(), m_dec.get(), true))
            return 0;
        m_bStage1 = true;
        if (!DescPlayFmt::IsSamePcm(m_dec.get(), m_out.get())) {
            if (!OpenStage(m_stage2, m_dec.get(), m_out.get(), false))
                return 0;
            m_bStage2 = true;
        }
    }
    return Start();
}

int CWorkChnl::Init(const DescPlayFmt* conv)
{
    if (!conv)
        return 0;
    return Init(conv->pSrcFmt.get(), conv->pDecFmt.get(), conv->pOutFmt.get());
}

int CWorkChnl::Start()
{
    if (m_thread.joinable() || m_bFailed)
        return 0;
    {
        std::lock_guard lock(m_cs);
        m_pInput = std::make_unique<CIntermReusFile>(kInputArea, 3, 0, 2);
        Prot("ReusFile[0x%X.%08X] play", unsigned(uintptr_t(m_pInput.get()) >> 32),
            unsigned(uintptr_t(m_pInput.get()) & 0xFFFFFFFFu));
        const std::string folder = m_pOwner ? GetTempFolder(m_pOwner->Opts()) : std::string("/tmp");
        const uint32_t code = m_pInput->CreateUniqueFile(folder, CAppInfo().GetShortName(), ".tmp", 5, false);
        if (code != 0) {
            g_MessErr.SetError("ZMXV5IEZ5GT9ZZX", code, {}, FormatStr("%s, chnl=0x%X", folder.c_str(), m_nChnl));
            m_pInput.reset();
            return 0;
        }
        m_queue.clear();
        m_nQueuedBytes = 0;
        m_queue.reserve(100);
        m_curOfs = 0;
        // Set before the thread exists, so DecodeLoop can read it without the lock.
        m_nChunk = ChunkBytes();
    }
    // The flags are cleared before the thread is created, or it could see the stop of the previous
    // run and end at once. m_bFailed is not cleared here.
    m_bStop = false, m_bEnded = false, m_bDrained = false;
    m_pause = kRun;
    // Read on the starting thread and applied inside the new one, which thereby runs at the level
    // found here.
    const int level = GetThreadPriorityLevel();
    try {
        m_thread = std::thread([this, level] {
            ApplyThreadPriorityLevel(level);
            ThreadBody();
        });
    } catch (const std::system_error&) {
        g_MessErr.SetError("ZMXV5IEZ5GT9ZZX", 8, "The decode thread could not be started.");
        Stop();
        return 0;
    }
    return 1;
}

// Returns 0 only when writing to the temporary file fails. A block that arrives while the worker
// is paused, stopping, ended or not started is dropped and still reported as 1.
int CWorkChnl::PutBlock(const uint8_t* data, uint32_t len, const double* time, bool wakeNow)
{
    if (!m_thread.joinable() || m_pause != kRun || m_bStop || m_bEnded)
        return 1;
    // The first data's time is known before the thread can convert it: the play loop aligns a
    // late channel by it as soon as its output arrives.
    double none = -1.0;
    // The exchange succeeds only while the value is still -1, so later blocks leave the first time
    // untouched.
    if (time)
        m_dFirstTime.compare_exchange_strong(none, *time);
    bool wake = false;
    {
        std::lock_guard lock(m_cs);
        if (m_pInput) {
            try {
                const uint64_t id = m_pInput->WriteBlk(data, len);
                m_queue.push_back({id, len, time ? *time : 0.0, 0});
                m_nQueuedBytes += len;
                // The thread is woken once when a conversion's worth is there, not for each
                // block: it takes everything queued when it runs.
                wake = wakeNow && !m_bInputNew && m_nQueuedBytes >= m_nChunk;
                // Set under the lock and kept until WaitForInput clears it, so a wake-up sent
                // while the thread is busy converting is not lost.
                m_bInputNew = m_bInputNew || wake;
            } catch (CFileException* e) {
                g_MessErr.SetFileError("T32D56K5HYCGNUL", e, {}, FormatStr("len=%u, chnl=0x%X", len, m_nChnl));
                delete e;
                return 0;
            }
        }
    }
    if (wake)
        m_cvInput.notify_one();
    return 1;
}

void CWorkChnl::SetPause(bool pause)
{
    const int want = pause ? kPause : kRun;
    int cur = m_pause;
    // Writes only on a real change between running and paused. A second pause request leaves
    // kPauseAcked as it is instead of asking for another acknowledgement.
    if ((cur != kRun) != pause)
        m_pause = want;
    m_cvInput.notify_one();
}

// The + 9 rounds the tenth of a second up. With 1625 bytes per second and blocks of 65 bytes, 1634
// / 10 gives 163, which becomes 195, three whole blocks.
size_t CWorkChnl::ChunkBytes() const
{
    // 100 ms of the source, whole blocks.
    return size_t(RoundUp((WFmtAvgBytes(m_src.get()) + 9) / 10, std::max<uint16_t>(m_src->nBlockAlign, 1)));
}

// Wakes the thread whatever is queued, unlike WakeIfReady, which wants a full conversion's worth.
void CWorkChnl::Wake()
{
    {
        std::lock_guard lock(m_cs);
        m_bInputNew = true;
    }
    m_cvInput.notify_one();
}

// Lets a caller queue several blocks with wakeNow false and then wake the thread once for all of
// them.
void CWorkChnl::WakeIfReady()
{
    {
        std::lock_guard lock(m_cs);
        if (m_bInputNew || m_nQueuedBytes < m_nChunk)
            return;
        m_bInputNew = true;
    }
    m_cvInput.notify_one();
}

void CWorkChnl::WaitForInput()
{
    // Woken by new input, the end of the data, a pause or a stop.
    std::unique_lock lock(m_cs);
    // The timeout matters as well: bEndOfData is not part of the condition, so without a
    // notification the loop notices it only on its next pass.
    m_cvInput.wait_for(
        lock, std::chrono::milliseconds(kIdleWaitMs), [this] { return m_bInputNew || m_bStop || m_pause != kRun; });
    m_bInputNew = false;
}

// A worker that has ended or was never started counts as acknowledged, since no thread is left to
// answer and a waiting caller would hang.
bool CWorkChnl::IsPauseAcked() const
{
    return m_pause == kPauseAcked || m_bEnded || !m_thread.joinable();
}

size_t CWorkChnl::GetQueuedBlocks() const
{
    std::lock_guard lock(m_cs);
    return m_queue.size();
}

void CWorkChnl::Stop()
{
    if (m_thread.joinable()) {
        m_bStop = true;
        m_cvInput.notify_one();
        // Joined before m_cs is taken: the thread needs that lock in Gather and DropInput, so
        // holding it here would deadlock. For the same reason of joining, the worker itself must
        // not call Stop.
        m_thread.join();
    }
    std::lock_guard lock(m_cs);
    m_pInput.reset();
    m_queue.clear();
    m_nQueuedBytes = 0;
    m_curOfs = 0;
}

void CWorkChnl::Close()
{
    Stop();
    m_stage2.Close(), m_stage1.Close();
    m_bStage1 = m_bStage2 = false;
    m_src.reset(), m_dec.reset(), m_out.reset();
}

// No exception may leave a thread function, as that would terminate the process, so each one ends
// here as a recorded error.
void CWorkChnl::ThreadBody()
{
    const SeTranslatorRestore thr(SE_THR_WORKCHNL);
    bool failed = false;
    try {
        DecodeLoop();
    } catch (const Fail&) {
        failed = true; // recorded where it happened
    } catch (C_Exception* e) {
        g_MessErr.SetError("QEAREXFGM63G201", uint32_t(e->GetCode()), e->GetText(), e->GetTrace());
        delete e;
        failed = true;
    } catch (...) {
        if (!g_MessErr.SetFromException("DPZMK8F9BYC0QPA"))
            g_MessErr.SetError("DPZMK8F9BYC0QPA", uint32_t(errno), "Unspecified error.");
        failed = true;
    }
    if (failed) {
        // m_bFailed makes later Init calls refuse, and m_bEnded makes PutBlock drop its input and
        // IsPauseAcked answer true.
        m_bFailed = true;
        m_bEnded = true;
        if (m_pOwner)
            m_pOwner->PlayStopPost();
    }
}

void CWorkChnl::DropInput()
{
    std::lock_guard lock(m_cs);
    if (m_pInput)
        m_pInput->FreeAll();
    m_queue.clear();
    m_nQueuedBytes = 0;
    m_curOfs = 0;
}

// Fills buf up to the wanted size, keeping what an earlier pass left in it. With a chunk of 1600,
// 200 bytes left over and 5000 queued, 5200 / 1600 gives 3, so up to 4800 bytes are gathered if
// the bound allows 3. A portion starting 1600 bytes into a block of time 10 s, at 16000 bytes per
// second, gets the time 10.1 s.
void CWorkChnl::Gather(ByteBuf& buf, size_t chunk, double& chunkTime)
{
    std::lock_guard lock(m_cs);
    // Every whole conversion's worth queued is taken at once (up to a bound): one conversion
    // and one hand-over for all of it.
    const size_t whole = (buf.size() + m_nQueuedBytes) / chunk;
    chunk *= std::clamp<size_t>(whole, 1, kMostChunks);
    while (!m_queue.empty() && buf.size() < chunk && m_pInput) {
        const DescAudioBlk& b = m_queue.front();
        // The block, or as much of it as fits, goes straight into the portion: its bytes lie
        // in one area of the file, so the id of its first byte plus the offset names a piece.
        const size_t n = std::min<size_t>(chunk - buf.size(), b.nLen - m_curOfs);
        // The time of a portion is the time of its first byte.
        if (buf.empty())
            chunkTime = b.dTime + WFmtBytesToSec(m_src.get(), int64_t(m_curOfs), -1);
        const size_t at = buf.size();
        buf.resize(at + n);
        m_pInput->ReadBlk(b.nId + m_curOfs, buf.data() + at, uint32_t(n));
        m_curOfs += n;
        m_nQueuedBytes -= std::min(m_nQueuedBytes, n);
        // A block's space is freed only after its last byte was read; until then m_curOfs
        // remembers the place. The erase comes last because b refers to the erased element.
        if (m_curOfs >= b.nLen) {
            m_pInput->FreeBlk(b.nId);
            m_queue.erase(m_queue.begin());
            m_curOfs = 0;
        }
    }
}

bool CWorkChnl::ConvertStage(AudioCodecStream& s, const WAVEFORMATEX* in, const WAVEFORMATEX* out, const uint8_t* src,
    size_t len, unsigned endFlag, std::vector<uint8_t>& dst, size_t& consumed, bool one)
{
    dst.clear();
    consumed = 0;
    uint32_t code = s.Convert(src, len, kConvBlockAlign | endFlag, dst, consumed);
    // Whole blocks are tried first. If that neither takes nor yields anything, the same input is
    // offered again without the block flag, so that a partial block can pass.
    if (code == kCodecOk && dst.empty() && consumed == 0)
        code = s.Convert(src, len, endFlag, dst, consumed);
    if (code != kCodecOk) {
        g_MessErr.SetError(one ? "MDXJAW8C5U4MHLU" : "D3FMHX76LIHZNJL", code, "The conversion failed.", WFmtText(in));
        return false;
    }
    if (!dst.empty())
        return true;
    if (consumed == 0) {
        // Empty input that yields nothing is no error.
        if (len == 0)
            return true;
        g_MessErr.SetError(
            one ? "9YMIKTJK7SC5T23" : "IACUNFV46C66HUA", 512, "The conversion produced nothing.", WFmtText(in));
        return false;
    }
    // Input taken without output (a damaged frame): silence of its length keeps the channels
    // aligned in time.
    const uint64_t align = std::max<uint16_t>(out->nBlockAlign, 1);
    // With 65 bytes consumed at 1625 bytes per second and output at 16000, this gives 640 bytes,
    // or 40 ms.
    const uint64_t n
        = uint64_t(double(out->nAvgBytesPerSec) * double(consumed) / std::max<uint32_t>(in->nAvgBytesPerSec, 1));
    // Cut down to whole output blocks. Unsigned 8-bit PCM has its silence at 0x80, wider samples
    // at 0.
    dst.assign(size_t(n / align * align), out->wBitsPerSample == 8 ? 0x80 : 0);
    Prot("cbDstLengthUsed == 0 (Zero=%zu)", dst.size());
    return true;
}

// The sink takes precedence over the engine. With neither, the output is discarded and counts as
// delivered; a result of 0 makes DecodeLoop fail.
int CWorkChnl::Deliver(const uint8_t* data, uint32_t len, double time)
{
    if (m_sink)
        return m_sink(m_nChnl, data, len, time);
    CWorkPlay* engine = m_pOwner ? CWorkPlay::Of(*m_pOwner) : nullptr;
    return engine ? engine->PutDecodedBlock(m_nChnl, data, len, time) : 1;
}

void CWorkChnl::DecodeLoop()
{
    const size_t chunk = m_nChunk;
    ByteBuf gathered;
    std::vector<uint8_t> mid, out;
    gathered.reserve(chunk);
    double chunkTime = 0;
    bool drained = false;
    for (;;) {
        if (m_bStop) {
            m_bEnded = true;
            return;
        }
        if (m_pause != kRun) {
            // The clean-up runs once per pause. After the acknowledgement the thread only idles in
            // 10 ms steps until SetPause sets kRun.
            if (m_pause == kPause) {
                gathered.clear();
                DropInput();
                // Codec state from the old position must not run into the audio that follows the
                // pause.
                m_stage1.Reset(), m_stage2.Reset();
                // Drained no more: the play goes on elsewhere with new input, and the loop must
                // not take this worker for done before it has looked at that input.
                drained = false;
                m_bDrained = false;
                int expected = kPause;
                // If SetPause has already gone back to kRun, the exchange fails and the resume is
                // not overwritten by a late acknowledgement.
                m_pause.compare_exchange_strong(expected, kPauseAcked);
            }
            Sleep(10);
            continue;
        }
        Gather(gathered, chunk, chunkTime);
        // Checked after Gather, so an empty queue means that what remains is already in gathered.
        const bool end = m_pOwner && m_pOwner->play->bEndOfData && GetQueuedBlocks() == 0;
        // Without a first stage no codec holds back any frames, so an empty buffer at the end is
        // enough.
        m_bDrained = end && gathered.empty() && (drained || !m_bStage1);
        // A short portion waits for more input, except at the end of the data. With a chunk of
        // 1600, a rest of 700 bytes is converted only once end is true.
        if (gathered.size() < chunk && (!end || gathered.empty())) {
            if (end && !drained && m_bStage1) {
                // The codec's last frames at the end of the data.
                size_t used = 0;
                std::vector<uint8_t> none;
                mid.clear();
                // Called directly rather than through ConvertStage, because a codec with nothing
                // left to give is normal here.
                m_stage1.Convert(none.data(), 0, kConvEnd, mid, used);
                out = mid;
                if (m_bStage2 && !mid.empty()
                    && !ConvertStage(
                        m_stage2, m_dec.get(), m_out.get(), mid.data(), mid.size(), kConvEnd, out, used, false))
                    throw Fail {};
                if (!out.empty() && Deliver(out.data(), uint32_t(out.size()), chunkTime) == 0) {
                    g_MessErr.AddPoint("UDVL43BPNP8JIYZ");
                    throw Fail {};
                }
                // Keeps the flush to one run; the next pass can then report m_bDrained.
                drained = true;
            }
            WaitForInput();
            continue;
        }
        size_t consumed = gathered.size();
        const uint8_t* result = gathered.data();
        size_t resultLen = gathered.size();
        const unsigned endFlag = end ? kConvEnd : 0;
        if (m_bStage1) {
            if (!ConvertStage(
                    m_stage1, m_src.get(), m_dec.get(), gathered.data(), gathered.size(), endFlag, mid, consumed, true))
                throw Fail {};
            // The end flag went along with this conversion, so the separate flush above is not
            // needed.
            if (end)
                drained = true;
            result = mid.data(), resultLen = mid.size();
            if (m_bStage2 && !mid.empty()) {
                size_t used = 0;
                if (!ConvertStage(
                        m_stage2, m_dec.get(), m_out.get(), mid.data(), mid.size(), endFlag, out, used, false))
                    throw Fail {};
                result = out.data(), resultLen = out.size();
            }
        }
        if (resultLen && Deliver(result, uint32_t(resultLen), chunkTime) == 0) {
            g_MessErr.AddPoint("UDVL43BPNP8JIYZ");
            throw Fail {};
        }
        const size_t used = std::min(consumed, gathered.size());
        // Erased only after delivery, since without a stage result points into gathered. Bytes the
        // codec did not take stay for the next pass: of 390 gathered with 325 consumed, 65 remain,
        // and at 1625 bytes per second chunkTime moves on by 0.2 s.
        gathered.erase(gathered.begin(), gathered.begin() + ptrdiff_t(used));
        chunkTime += WFmtBytesToSec(m_src.get(), int64_t(used), -1);
    }
}
