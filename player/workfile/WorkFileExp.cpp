// What exports ask of the open recording: the frame size of the exported video mosaic, the
// positions of an exported interval, and the append counters and progress target of long
// operations.
#include "MainOpt.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"

#include <algorithm>

namespace {

// Scales w x h down into mx x my keeping the aspect ratio.
void ScaleInto(int64_t mx, int64_t my, int& w, int& h)
{
    // Cross-multiplying compares mx / w with my / h without division; 64-bit operands keep the
    // products from overflowing. 1920 x 1080 into 1280 x 1024 gives 1382400 < 1966080, so width is
    // the tighter side and the result is 1280 x 720.
    if (mx * h < my * w) {
        // Needs the old w, so the height must be computed before w is overwritten.
        h = int(mx * h / w);
        w = int(mx);
    } else {
        w = int(my * w / h);
        h = int(my);
    }
}

// Rounds down to a multiple of 16 but never below 64: 1080 becomes 1072, 50 becomes 64.
int Cut16(int v)
{
    return std::max(v - v % 16, 64);
}

} // namespace

// Bit j of strmMask selects stream j. If no selected stream exists or the summed size is out of
// range, it returns early and leaves *rate untouched.
CWorkFile::ExpVideoSize CWorkFile::GetExpVideoSize(
    int strmMask, bool* limited, uint32_t* rate, const ExpVideoLimits* limits) const
{
    if (limited)
        *limited = false;
    struct Cell {
        int w, h;
    };
    std::vector<Cell> cells;
    int maxRate = 0;
    {
        // Held only while sizes and rates are copied; the layout below works on the copies.
        std::lock_guard lock(csVideoTabl);
        for (int j = 0; j < 32; ++j) {
            const CVideoFilePrm* p = videoTabl[size_t(j)].get();
            if (!p || !(uint32_t(strmMask) >> j & 1))
                continue;
            cells.push_back({p->m_nWidth, p->m_nHeight});
            maxRate = std::max(maxRate, p->m_nFrameRate);
        }
    }
    if (cells.empty())
        return {};
    // The mosaic: c columns, the smallest of 1-5 with c * c cells for every stream, else 6.
    const size_t n = cells.size();
    // Five streams give 3 columns and 2 rows; 32 streams stop at 6 columns and need 6 rows.
    size_t c = 1;
    while (c < 6 && c * c < n)
        ++c;
    const size_t rows = (n + c - 1) / c;
    // Each column is as wide as its widest cell and each row as high as its tallest, so 640 x 480
    // beside 320 x 240 makes 960 x 480.
    std::vector<int> colW(c, 0), rowH(rows, 0);
    for (size_t k = 0; k < n; ++k) {
        colW[k % c] = std::max(colW[k % c], cells[k].w);
        rowH[k / c] = std::max(rowH[k / c], cells[k].h);
    }
    // Summed in 64 bits so the range check below sees the true total before it is narrowed to int.
    int64_t w64 = 0, h64 = 0;
    for (int v : colW)
        w64 += v;
    for (int v : rowH)
        h64 += v;
    uint32_t r = uint32_t(std::max(maxRate, 5));
    if (w64 <= 0 || h64 <= 0 || w64 > INT32_MAX || h64 > INT32_MAX)
        return {};
    int w = int(w64), h = int(h64);
    CMainOpt& o = Opts();
    // The option limits come first and the caller's limits then work on the reduced size. A pair
    // with a value of zero or less sets no limit.
    if (!o.GetOptBool("ExpVideoSizeUnlim")) {
        const int mx = o.GetOptInt("ExpVideoSizeMaxX"), my = o.GetOptInt("ExpVideoSizeMaxY");
        if (mx > 0 && my > 0 && (w > mx || h > my)) {
            if (limited)
                *limited = true;
            ScaleInto(mx, my, w, h);
        }
    }
    if (limits) {
        // Lowering the rate does not set *limited, which reports only a reduced picture size.
        if (limits->nMaxRate > 0)
            r = std::min(r, limits->nMaxRate);
        if (limits->nMaxWidth > 0 && limits->nMaxHeight > 0 && (w > limits->nMaxWidth || h > limits->nMaxHeight)) {
            if (limited)
                *limited = true;
            ScaleInto(limits->nMaxWidth, limits->nMaxHeight, w, h);
        }
    }
    if (rate)
        *rate = r;
    return {Cut16(w), Cut16(h)};
}

void CWorkFile::ShowExpVideoSize(int strmMask, IExpSizeShow& show) const
{
    uint32_t rate = 0;
    const ExpVideoSize size = GetExpVideoSize(strmMask, nullptr, &rate, nullptr);
    show.ShowVideoSize(size.cx, size.cy, rate);
}

// Narrows strmMask to the streams with video in at least one exported interval. A stream whose
// m_nFlag is 0 counts as present without an overlap test.
int CWorkFile::GetExpVideoMask(int strmMask, const ExportArea::structExpPos& pos) const
{
    if (pos.Count() == 0)
        return 0;
    uint32_t kept = 0;
    std::lock_guard lock(csVideoTabl);
    for (int j = 0; j < 32; ++j) {
        const CVideoFilePrm* p = videoTabl[size_t(j)].get();
        if (!p || !(uint32_t(strmMask) >> j & 1))
            continue;
        bool present = p->m_nFlag == 0;
        for (int i = 0; !present && i < pos.Count(); ++i)
            present = ptc.VideoOverlaps(j, pos.dataBgn[size_t(i)], pos.dataEnd[size_t(i)]);
        if (present)
            kept |= 1u << j;
    }
    return int(kept);
}

// Fills pos, and pos2 if given, with one interval in seconds and data positions. An endSec below 0
// means up to the end of the data.
bool CWorkFile::InitExpPos(int startSec, int endSec, int keyWindowMs, ExportArea::structExpPos* pos,
    ExportArea::structExpEmpty* empty, ExportArea::structExpPos* pos2, CMessError* err)
{
    if (!err || !pos)
        return false;
    if (empty)
        empty->Clear();
    const uint64_t dataEnd = GetDataEnd(true);
    for (ExportArea::structExpPos* p : {pos, pos2}) {
        if (!p)
            continue;
        p->Alloc(1);
        p->secBgn[0] = startSec, p->secEnd[0] = endSec, p->secEff[0] = startSec;
        p->dataEnd[0] = dataEnd;
    }
    for (ExportArea::structExpPos* p : {pos, pos2}) {
        if (!p)
            continue;
        // A start of zero or less skips the look-up, and a negative key window counts as 0.
        if (startSec > 0
            && !GetXPos(startSec, &p->dataBgn[0], &p->secEff[0], &p->keyPos[0], uint32_t(std::max(keyWindowMs, 0)))) {
            err->SetFrom(g_MessErr);
            err->AddPoint("N5EQJUQ07SC4K9L");
            return false;
        }
        if (endSec > -1) {
            if (!GetXPos(endSec, &p->dataEnd[0], nullptr, nullptr, 0)) {
                err->SetFrom(g_MessErr);
                err->AddPoint("NUPJCUCKYIY1SG5");
                return false;
            }
        } else {
            p->dataEnd[0] = GetDataEnd(true);
        }
        // Must follow the look-ups, which need absolute seconds. An interval of 60 to 90 becomes 0
        // to 30, an open end of -1 stays as it is, and secEff is not shifted.
        if (startSec > 0) {
            p->secBgn[0] -= startSec;
            if (p->secEnd[0] > 0)
                p->secEnd[0] -= startSec;
        }
    }
    return true;
}

bool CWorkFile::GetCurXPos(uint64_t* dataPos, uint64_t* keyPos)
{
    return GetXPos(PosToSec(GetCurPos()), dataPos, nullptr, keyPos, 0);
}

bool CWorkFile::GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite)
{
    std::lock_guard lock(csFile);
    IMPfFile* f = hvk.GetFile();
    try {
        if (f) {
            f->GetFileTimes(creation, lastAccess, lastWrite);
            return true;
        }
        // With no file open, the requested times are zeroed and the result is false; null pointers
        // are skipped.
        for (uint64_t* p : {creation, lastAccess, lastWrite})
            if (p)
                *p = 0;
        return false;
    } catch (COneErrInfo* e) {
        // The exception arrives as a heap pointer, so its text is saved to g_MessErr before it is
        // deleted here.
        g_MessErr.SetFromOneErr("WF:GFT1", e);
        delete e;
        return false;
    }
}

void CWorkFile::SetAppendMode(int32_t mode)
{
    std::lock_guard lock(csAppend);
    nAppendMode = mode;
}

void CWorkFile::SetAppendCnt(uint64_t count)
{
    std::lock_guard lock(csAppend);
    nAppendCnt[1] = count;
}

// Stores the bare pointers, so the window and both counters must outlive their use here.
void CWorkFile::SetProgressWnd(QObject* wnd, uint32_t msg, int* cnt1, int* cnt2)
{
    hProgressWnd = wnd, nProgressMsg = msg, pProgressCnt1 = cnt1, pProgressCnt2 = cnt2;
}
