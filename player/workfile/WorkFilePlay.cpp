// What playback uses of the open recording beside its play state: the workers made on open,
// the end setters, the channel look-ups, the video slots and the stop-read distance.
#include "WorkFile.h"

#include "MainOpt.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkWnd.h"

#include <algorithm>
#include <bit>

// Workers are rebuilt from scratch on each call, while an engine that already exists is kept. With
// no playback interface the worker list stays empty.
void CWorkFile::InitDecodeWorkers()
{
    CloseDecodeWorkers();
    play->chnls.clear();
    play->decStop.clear();
    IWorkPlayback* pb = GetWorkPlayback();
    if (!pb)
        return;
    if (!play->pEngine)
        play->pEngine = pb->CreateEngine(*this);
    // One worker per set bit, lowest first: m & (~m + 1) isolates the bit and m &= m - 1 drops it.
    // Mask 0110 gives a worker for 0010, then one for 0100.
    for (uint32_t m = nDecChnlMask; m; m &= m - 1) {
        auto w = pb->CreateDecodeWorker();
        if (!w)
            continue;
        w->Bind(this, m & (~m + 1));
        play->chnls.push_back(std::move(w));
    }
}

// Closed workers stay in the list; the callers clear it themselves.
void CWorkFile::CloseDecodeWorkers()
{
    for (auto& w : play->chnls)
        if (w)
            w->Close();
}

void CWorkFile::StopPlayOnClose()
{
    // The engine is told to stop while the workers still exist, and is released only after they
    // are closed and gone.
    if (play->pEngine)
        play->pEngine->StopOnClose();
    CloseDecodeWorkers();
    play->chnls.clear();
    play->pEngine.reset();
}

void CWorkFile::SetEndPos(uint64_t pos)
{
    // The table's length takes the models' lock, which comes before csPos.
    std::lock_guard models(csModels);
    std::lock_guard lock(csPos);
    tabl.SetLength(pos);
}

void CWorkFile::SetEndXPos(uint64_t pos)
{
    // The table is not touched here, so csPos alone is enough; GetDataEnd reads the value under
    // the same lock.
    std::lock_guard lock(csPos);
    nDataEnd = pos;
}

int CWorkFile::GetChnlIndex(uint32_t chnlBit) const
{
    // Exactly one bit must be set: 0x8 looks up decoder 3, while 0 or 0x6 gives -1.
    if (std::popcount(chnlBit) != 1)
        return -1;
    return FindDecoder(std::countr_zero(chnlBit));
}

bool CWorkFile::IsProtected() const
{
    return key.IsProtected(nVerMajor * 100 + nVerMinor);
}

bool CWorkFile::HasChannels() const
{
    // The lock is taken only for a recording in progress; otherwise the table is read without it.
    std::unique_lock<std::recursive_mutex> lock(csVideoTabl, std::defer_lock);
    if (bOnline)
        lock.lock();
    return std::any_of(videoTabl.begin(), videoTabl.end(), [](const auto& p) { return p != nullptr; });
}

bool CWorkFile::AddPtcOnline(const uint8_t* rec, uint32_t len, uint64_t audioPos, uint64_t dataPos)
{
    return OnPtcRecord(rec, len, audioPos, dataPos);
}

void CWorkFile::CreateVideoSlot(int index)
{
    if (index >= 0 && index < 32)
        InitVideoPlay(index, videoOut[size_t(index)]);
}

bool CWorkFile::CreateOnlineVideoFile(int index)
{
    return InitVideoDecBuf(index);
}

double CWorkFile::GetPlayLimit(double* onlineDelay, std::string* text, double* stillDist) const
{
    constexpr double kBlock = 0.03;
    const bool backwards = play->bBackwards;
    std::string t = FormatStr("c%.2f", 1.0);
    double d = 1.0;
    auto stage = [&](const IWorkProcStage* s, const char* fmt) {
        const double x = s ? s->GetProcDelay() : 0.0;
        t += FormatStr(fmt, x);
        d += x;
    };
    if (!backwards) {
        stage(pSpeechStage, "+sh%.2f");
        for (const IWorkProcStage* f : filterStages)
            stage(f, "+t%.2f");
        stage(speedStages[0], "+sp%.2f");
    }
    // Taken before the fixed reserve, the video share and the online delay are added.
    if (stillDist)
        *stillDist = d;
    t += FormatStr("+w%.2f", 65 * kBlock);
    t += FormatStr("+e%.2f", 0.1);
    d += 65 * kBlock + 0.1;
    if (backwards) {
        const int n = GetVideoCnt();
        t += FormatStr("+v%.2f", double(n));
        d += n;
    }
    double e = 0;
    if (bOnline && !backwards) {
        // The online delay is never less than the distance so far, so adding it at least doubles
        // the total. Going forward with no stages, d is 1.0 + 1.95 + 0.1 = 3.05; an option of 2000
        // ms still gives e = 3.05 and a result of 6.10.
        e = std::max(d, Opts().GetOptInt("OnlineDelay") / 1000.0);
        t += FormatStr("+%.2f", e);
        d += e;
    }
    if (onlineDelay)
        *onlineDelay = e;
    if (text)
        *text = std::move(t);
    return d;
}

void CWorkFile::SetPlaySel(double bgn, double end)
{
    bPlaySel = true;
    dPlaySelBgn = bgn, dPlaySelEnd = end;
    // Both flags belong to the previous bounds, so a new selection starts with neither end seen.
    play->bSelBgnSeen = play->bSelEndSeen = false;
}
