// The plan of a recording copy and its run: what is kept, whether the copy is exact or
// partial, the interval, and the result with the clean-up of a failed or cancelled copy.
#include "ExpHvkCopy.h"

#include "AppInfo.h"
#include "ExpHvkFrames.h"
#include "ExpHvkRecode.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WFmtUtil.h"

#include <bit>
#include <filesystem>

namespace {

constexpr uint32_t kErrInvalidParam = 87;

bool HasSealedData(CWorkFile& wf)
{
    return wf.book.HasSealMarks || wf.book.HasSealedAttach || !wf.book.GetSealMapCopy().empty();
}

bool HasAttachItems(CWorkFile& wf)
{
    for (const CBookItem& it : wf.book.GetItemsCopy())
        if (it.Kind() == BK_ATTACH)
            return true;
    return false;
}

} // namespace

CExpHvkCopy::CExpHvkCopy(CWorkFile& wf, const CWorkFile::ExpHvkPrm& prm)
    : m_wf(wf),
      m_prm(prm),
      m_version(wf.nVerMajor * 100 + wf.nVerMinor),
      m_target(prm.path),
      m_book(&g_MessErr),
      m_tabl(&g_MessErr)
{
    m_outStream.fill(-1);
    CryptData_Init(&m_crypt);
}

CExpHvkCopy::~CExpHvkCopy()
{
    m_recode.reset();
    m_wf.pExpFrames.reset();
}

int CExpHvkCopy::Run()
{
    int res = Plan();
    if (res == 1)
        res = WriteBeginning() ? 1 : -1;
    if (res == 1)
        res = CopyData();
    if (res == 1)
        res = CopyAttachments();
    if (res == 1)
        res = CloseData() && WriteTail() ? 1 : -1;
    if (res == 1)
        res = CopyContent();
    return Finish(res);
}

int CExpHvkCopy::Plan()
{
    if (!m_prm.cutFlag)
        m_prm.noReencode = 0;
    m_paramLine = FormatStr(
        "inc_A/V/FN/Att/BM=%d/%d/%d/%d/%d, pos_B/E/D=%d/%d/%d, secur=%d, dcut=%d, denyrecompress=%d, file=[%s]\r\n",
        int(m_prm.chnlMask), int(m_prm.videoMask), m_prm.fileNotes ? 1 : 0, m_prm.attachments ? 1 : 0,
        int(m_prm.bookMask), m_prm.begin, m_prm.end, m_prm.keyTolerance, m_prm.securMode, m_prm.cutFlag,
        int(m_prm.noReencode), m_prm.path.c_str());
    if (m_prm.securMode < 0 || m_prm.securMode > 4 || m_prm.path.empty()) {
        g_MessErr.SetError("5RZ7PXK0W2QHN3E", kErrInvalidParam, "The export parameters are not valid.", m_paramLine);
        return -1;
    }
    // The full channel set: every channel that occurs anywhere in the data.
    const uint32_t full = m_wf.nChnlMask | m_wf.ptc.GetChnlMaskAll();
    m_keptMask = m_prm.chnlMask == ~0u ? full : m_prm.chnlMask & full;
    m_keptCount = std::popcount(m_keptMask);
    m_partial = m_keptCount != std::popcount(full) || m_prm.begin > 0 || m_prm.end > -1;
    // Deleting or unsealing needs the data parsed: an exact copy would carry the sealed data
    // still enciphered under a copy that claims none.
    const bool dropsSeal
        = m_prm.securMode == 2 || m_prm.securMode == 3 || (m_prm.securMode == 4 && m_wf.IsKeyProtected());
    if (m_version >= 500 && dropsSeal && (m_wf.IsKeyProtected() || HasSealedData(m_wf)))
        m_partial = true;
    if (m_version >= 800 && !m_prm.attachments && HasAttachItems(m_wf))
        m_partial = true;
    if (!PlanInterval())
        return -1;
    PlanStreams();
    // Sealed data is read plain only from an unlocked recording.
    m_decipher = m_wf.bPassword && m_wf.key.GetKey().size() == CWorkKey::kBlock && m_partial
        && (m_prm.securMode == 0 || m_prm.securMode == 1 || m_prm.securMode == 3);
    m_keepSeal = m_decipher && m_prm.securMode != 3;
    if (m_decipher)
        CryptData_SetKey(&m_crypt, std::string_view(m_wf.key.GetKey()));
    if (m_prm.securMode == 1 && !m_wf.key.HaveRec()) {
        g_MessErr.SetError("W6MZQ1TK8XR0JD4", kErrInvalidParam,
            "The recording has no password that could be changed; choose another way to treat sealed segments.",
            m_paramLine);
        return -1;
    }
    return 1;
}

// The interval: data positions b (begin), e (end) and k (the key point video starts from).
bool CExpHvkCopy::PlanInterval()
{
    m_beginSec = m_prm.begin > 0 ? m_prm.begin : 0;
    m_endSec = m_prm.end > -1 ? m_prm.end : -1;
    if (m_prm.begin > 0) {
        double keySec = m_beginSec;
        uint64_t key = 0;
        const bool video = m_prm.videoMask != 0 && m_wf.HasVideoStreams();
        if (!m_wf.GetXPos(m_beginSec, &m_b, video ? &keySec : nullptr, video ? &key : nullptr,
                uint32_t(std::max(m_prm.keyTolerance, 0)))) {
            g_MessErr.AddPoint("HI3POC45ITVFNOB");
            return false;
        }
        m_k = video ? key : m_b;
        // A begin between key frames: the video is encoded again from the begin when the key
        // point lies further back than the tolerance; else the copy starts at the key point.
        const bool between = video && m_beginSec > keySec && m_b > m_k;
        m_reencode = between && !m_prm.noReencode && m_beginSec - keySec > m_prm.keyTolerance / 1000.0;
        if (between && !m_reencode) {
            m_b = m_k;
            m_beginSec = keySec;
        }
    }
    if (m_prm.end > -1) {
        if (!m_wf.GetXPos(double(m_prm.end), &m_e, nullptr, nullptr, 0)) {
            g_MessErr.AddPoint("7YYO44CNQWTO68Y");
            return false;
        }
    } else {
        std::lock_guard lock(m_wf.csPos);
        m_e = m_wf.GetDataEnd(true);
    }
    if (m_e < m_b)
        m_e = m_b;
    return true;
}

// The kept video streams, numbered from 0 in slot order.
void CExpHvkCopy::PlanStreams()
{
    m_hasVideo = m_wf.HasVideoStreams();
    m_videoMask = 0;
    if (!m_hasVideo || m_prm.videoMask == 0)
        return;
    ExportArea::structExpPos pos;
    pos.Alloc(1);
    pos.dataBgn[0] = m_b, pos.dataEnd[0] = m_e, pos.keyPos[0] = m_k;
    m_videoMask = uint32_t(m_wf.GetExpVideoMask(int(m_prm.videoMask), pos));
    int next = 0;
    for (int j = 0; j < 32; ++j) {
        const bool present = m_wf.GetVideoPrm(j) != nullptr;
        if (present && (m_videoMask >> j & 1))
            m_outStream[size_t(j)] = next++;
        else if (present)
            m_partial = true;
    }
}

bool CExpHvkCopy::Cancelled()
{
    CWorkFile::LongOp& op = m_wf.GetLongOp();
    if (op.bPause && !op.bCancel)
        m_wf.WaitWhilePaused();
    return op.bCancel;
}

void CExpHvkCopy::Progress(uint64_t done)
{
    if (m_prm.report)
        m_prm.report(m_total ? int(std::min<uint64_t>(done * 100 / m_total, 100)) : 100);
}

int CExpHvkCopy::Finish(int result)
{
    m_queue.clear();
    m_queueFile.reset();
    m_recode.reset(); // the decoders end before the frame tables go
    m_wf.pExpFrames.reset();
    if (result == 1 && !m_target.Commit(&g_MessErr)) {
        g_MessErr.AddPoint("8FDG7FP6TBY39RA");
        result = -1;
    }
    if (result != 1) {
        m_out.Close();
        m_target.Discard();
    }
    if (result < 0) {
        g_MessErr.AddTextExt(m_paramLine);
        g_MessErr.AddTextExt(FormatStr("chnl=0x%X\r\n", unsigned(m_wf.nChnlCnt)));
        g_MessErr.AddTextExt(FormatStr("[%s]\r\n", m_hasVideo ? "TRUE" : "FALSE"));
    }
    if (result == 0)
        g_MessErr.Clear();
    return result;
}

bool CExpHvkCopy::DataFail(const char* site, uint64_t pos, const char* what)
{
    g_MessErr.SetError(
        site, 13, "The recording's data is damaged.", FormatStr("%s at %llu", what, (unsigned long long)pos));
    return false;
}
