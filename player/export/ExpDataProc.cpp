#include "ExpDataProc.h"

#include "ExpMetaXml.h"
#include "IMPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "VidEncPrm.h"
#include "WorkMsg.h"
#include "WorkServices.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <thread>

namespace {
std::atomic<CExpDataProc::PumpHook> g_pumpHook {nullptr};
constexpr auto kPauseStep = std::chrono::milliseconds(100);
} // namespace

CExpDataProc::CExpDataProc(CMessError* err, int pump, CWorkBook* book, CWorkPtc* ptc)
    : m_ownErr(err ? nullptr : std::make_unique<CMessError>()),
      m_pErr(err ? err : m_ownErr.get()),
      m_nPump(pump),
      m_pBook(book),
      m_pPtc(ptc)
{ }

CExpDataProc::~CExpDataProc() = default;

void CExpDataProc::SetPumpHook(PumpHook hook)
{
    g_pumpHook = hook;
}

void CExpDataProc::SetTempPrm(const std::string& folder, const std::string& prefix)
{
    m_strTempFolder = folder, m_strTempPrefix = prefix;
}

void CExpDataProc::SetProgress(QObject* wnd, uint32_t msg, int* stepIndex, int* stepTotal)
{
    m_pProgressWnd = wnd, m_nProgressMsg = msg, m_pStepIndex = stepIndex, m_pStepTotal = stepTotal;
}

void CExpDataProc::SetBreakFlags(
    const std::atomic<bool>* pause, const std::atomic<bool>* cancel, std::atomic<bool>* held)
{
    m_pPause = pause, m_pCancel = cancel, m_pHeld = held;
}

void CExpDataProc::SetMixLmtr(int method, int gate, double lmtrThresh, double gateThresh, double attack, double release)
{
    m_mix = {method, gate, lmtrThresh, gateThresh, attack, release};
}

void CExpDataProc::SetVideoSize(bool unlimited, const uint32_t* limit3)
{
    m_bVideoUnlimited = unlimited;
    m_videoLimit = limit3 ? std::array<uint32_t, 3> {limit3[0], limit3[1], limit3[2]} : std::array<uint32_t, 3> {};
}

void CExpDataProc::SetVideoPrm(int dsDecoder, int h264toRgb, int noExistTime, int reusFileLen)
{
    m_nDsDecoder = dsDecoder, m_nH264toRgb = h264toRgb, m_nNoExistTime = noExistTime, m_nReusFileLen = reusFileLen;
}

void CExpDataProc::SetVidEncPrm(const VidEncPrm* prm)
{
    m_vidEnc = prm ? std::make_unique<VidEncPrm>(*prm) : nullptr;
}

void CExpDataProc::SetReaderPrm(int decQueue, int fictCadrCnt)
{
    m_nDecQueue = decQueue, m_nFictCadrCnt = fictCadrCnt;
}

void CExpDataProc::SetWavBookData(const uint8_t* data, size_t len)
{
    m_wavBook.assign(data && len ? data : nullptr, data && len ? data + len : nullptr);
}

void CExpDataProc::SetWavNoteData(const uint8_t* data, size_t len)
{
    m_wavNote.assign(data && len ? data : nullptr, data && len ? data + len : nullptr);
}

void CExpDataProc::SetSrcData(const SrcData& src)
{
    m_pFile = src.file;
    m_pDataLock = src.lock;
    m_video.reset();
    m_nActiveVideoCnt = src.activeVideoCnt;
    m_nVideoCnt = src.videoCnt;
    if (src.video && src.videoCnt) {
        m_video = std::make_unique<std::array<std::unique_ptr<CVideoFilePrm>, 32>>();
        for (int j = 0; j < 32; ++j) {
            const CVideoFilePrm* w = (*src.video)[size_t(j)].get();
            if (!w)
                continue;
            auto v = std::make_unique<CVideoFilePrm>(*w);
            if (!v->m_nFrameRate)
                v->m_nFrameRate = 1; // a rate of 0 would divide every frame clock
            (*m_video)[size_t(j)] = std::move(v);
        }
    }
    m_bVideo = m_video && (*m_video)[0];
    m_pWaveFmt = WFmtFromBytes(src.waveFmt.data(), src.waveFmt.size());
    m_nVersion = src.version;
    m_nEditVersion = std::max(src.editVersion, 1);
    m_nDataOffset = src.dataOffset;
    m_nDataEnd = src.dataEnd;
    m_nBaseMask = src.baseMask;
    m_nExtraMask = src.extraMask;
    m_nBaseCnt = std::popcount(src.baseMask);
    const size_t n = size_t(m_nBaseCnt + std::popcount(src.extraMask));
    m_chnlList.assign(src.chnlList.begin(), src.chnlList.begin() + long(std::min(n, src.chnlList.size())));
    m_nBlockSize = src.blockSize;
}

// ---- what every pass follows ----

void CExpDataProc::Pump(int rounds) const
{
    if (!m_nPump)
        return;
    if (PumpHook hook = g_pumpHook.load())
        hook(rounds);
}

void CExpDataProc::BeginOp(int passes)
{
    Pump(4);
    if (m_pStepTotal)
        std::atomic_ref<int>(*m_pStepTotal).fetch_add(passes);
}

void CExpDataProc::BeginPass()
{
    if (m_pStepIndex)
        std::atomic_ref<int>(*m_pStepIndex).fetch_add(1);
    m_nLastPercent = -1;
}

void CExpDataProc::Post(int percent)
{
    const double w = m_dWeight == 0 ? 1.0 : m_dWeight;
    const int p = m_nBase + int(w * percent);
    // Posted, never sent, and only when it moved: the view's queue holds one per change.
    if (p == m_nLastPercent)
        return;
    m_nLastPercent = p;
    if (m_report)
        m_report(p);
    else
        PostWorkMsg(m_pProgressWnd, m_nProgressMsg, p, 0);
}

void CExpDataProc::HoldWhilePaused()
{
    if (m_pPause && m_pPause->load()) {
        if (m_pHeld)
            *m_pHeld = true;
        while (m_pPause->load() && !IsCancelled()) {
            Pump(1);
            std::this_thread::sleep_for(kPauseStep);
        }
        if (m_pHeld)
            *m_pHeld = false;
    }
}

bool CExpDataProc::BeforeBlock(int percent)
{
    HoldWhilePaused();
    if (IsCancelled())
        return false;
    Post(percent);
    Pump(1);
    return true;
}

bool CExpDataProc::EndPass()
{
    Post(100);
    return !IsCancelled();
}

int CExpDataProc::OnPdfProgress(int kind, int value)
{
    if (kind == 1) {
        if (m_report)
            m_report(value);
        else
            PostWorkMsg(m_pProgressWnd, m_nProgressMsg, value, 0);
        Pump(1);
    }
    // A pause holds the component here (the user is being asked whether to stop); only a
    // cancel stops it.
    HoldWhilePaused();
    return IsCancelled() ? 0 : -1;
}

bool CExpDataProc::ReadData(uint64_t x, uint8_t* buf, uint32_t n, uint32_t* got)
{
    return ReadFile(m_nDataOffset + x, buf, n, got);
}

std::string CExpDataProc::SourcePath() const
{
    if (!m_pFile)
        return {};
    if (!m_pDataLock)
        return m_pFile->GetFilePath();
    std::lock_guard lock(*m_pDataLock);
    return m_pFile->GetFilePath();
}

bool CExpDataProc::FileLength(uint64_t* length)
{
    *length = 0;
    if (!m_pFile || !m_pDataLock) {
        m_pErr->SetError("TN4XQ8ZR1KDEW6B", 6);
        return false;
    }
    try {
        std::lock_guard lock(*m_pDataLock);
        *length = m_pFile->GetLength();
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        m_pErr->SetFromOneErr("G9YVMJ2LC5HQ0TA", e);
        return false;
    }
    return true;
}

bool CExpDataProc::ReadFile(uint64_t pos, uint8_t* buf, uint32_t n, uint32_t* got)
{
    *got = 0;
    if (!m_pFile || !m_pDataLock) {
        m_pErr->SetError("TN4XQ8ZR1KDEW6B", 6);
        return false;
    }
    try {
        std::lock_guard lock(*m_pDataLock);
        m_pFile->Seek(int64_t(pos), IMPfFile::begin);
        *got = m_pFile->Read(buf, n);
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        m_pErr->SetFromOneErr("G9YVMJ2LC5HQ0TA", e);
        return false;
    }
    return true;
}
