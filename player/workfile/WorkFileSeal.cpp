// Sealing areas of the open recording: the seal plan of the bookmark model is walked over the
// data in place, one segment at a time. Each segment's old bytes go to a journal first and its
// footers are saved before the next begins, so an interruption leaves either the old or the
// new state of that segment, never a mix the footers do not describe.
#include "WorkFile.h"
#include "SeTranslator.h"

#include "HvkBytes.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "WorkAttach.h"
#include "WorkSeal.h"
#include "WorkStrings.h"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <thread>
#include <system_error>

namespace {

constexpr uint32_t kFileSealErrBadRecord = 13;
constexpr uint32_t kFileSealErrNotUnlocked = 5;
constexpr uint32_t kErrNoThread = 155;

} // namespace

bool CWorkFile::RecoverSealData()
{
    std::lock_guard file(csFile);
    IMPfFile* f = hvk.GetFile();
    if (!f || !f->IsOpen() || pIFile)
        return true;
    const std::string path = f->GetFilePath().empty() ? strFileName : f->GetFilePath();
    if (access(SealJournalPath(path).c_str(), F_OK) != 0)
        return true;
    uint32_t oldFlags = 0;
    bool reopened = false;
    if (!ReopenForWrite(&oldFlags, &reopened, nullptr))
        return false;
    const int r = RecoverSealJournal(path, *hvk.GetFile(), &g_MessErr);
    const bool restored = RestoreOpenMode(oldFlags, reopened, nullptr);
    return r >= 0 && restored;
}

void CWorkFile::StepProgressCounters()
{
    // The view's counters, touched from the long-operation thread: never a torn or lost step.
    for (int* p : {pProgressCnt1, pProgressCnt2})
        if (p)
            std::atomic_ref<int>(*p).fetch_add(1);
}

void CWorkFile::SetProgressCounters(int step, int steps)
{
    if (pProgressCnt2)
        std::atomic_ref<int>(*pProgressCnt2).store(steps);
    if (pProgressCnt1)
        std::atomic_ref<int>(*pProgressCnt1).store(step);
}

void CWorkFile::WaitWhilePaused() const
{
    LongOp& op = GetLongOp();
    if (op.nKind == 0 || !op.bPause || op.bCancel)
        return;
    op.bHeld = true;
    while (op.nKind != 0 && op.bPause && !op.bCancel)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    op.bHeld = false;
}

// One sealing pass: the journal, the walk over the data and the file lock, held from the start
// of a unit of work (a segment or an attachment) until its footers are saved.
struct CWorkFile::SealRun {
    CWorkFile& wf;
    IMPfFile* f;
    std::string path;
    uint64_t dataEnd, tailOffset;
    CSealJournal jrn;
    CFileSealStore store;
    CSealWalk walk;
    std::unique_lock<std::recursive_mutex> fileLock;
    uint32_t pieceSum = 0;
    std::vector<int32_t> pieceEntries;
    bool mustCover = false; // attachment flags must lie inside a session

    SealRun(CWorkFile& w, IMPfFile* file, std::string p, const SealWalkPrm& prm, const std::string& key)
        : wf(w),
          f(file),
          path(std::move(p)),
          dataEnd(prm.dataEnd),
          tailOffset(w.nDataOffset + prm.dataEnd + 8),
          store(file, w.nDataOffset, w.csFile, &g_MessErr),
          walk(store, prm, key, &g_MessErr),
          fileLock(w.csFile, std::defer_lock)
    {
        const bool entrySums = wf.bNotExported && prm.version >= 1100;
        store.SetRewriteHook([this, entrySums](uint64_t pos, const uint8_t* o, const uint8_t* n, size_t len) {
            if (!jrn.Add(wf.nDataOffset + pos, o, len, &g_MessErr))
                return false;
            return !entrySums || SealUpdateEntrySums(wf.rinf, pos, o, n, len, mustCover, &g_MessErr);
        });
        walk.SetDataChecksum(wf.hvk.m_csum.data);
    }
    // Starts one unit of work: the tail as it stands goes to the journal first.
    bool BeginUnit()
    {
        fileLock.lock();
        pieceSum = walk.DataChecksum();
        pieceEntries.clear();
        for (uint32_t i = 0; i < wf.rinf.GetCount(); ++i)
            pieceEntries.push_back(wf.rinf.GetCtrlSum(i));
        if (!jrn.Begin(path, *f, tailOffset, &g_MessErr)) {
            fileLock.unlock();
            return false;
        }
        return true;
    }
    // A unit that failed before its footers were touched: its old bytes go back now.
    void Rollback()
    {
        if (!fileLock.owns_lock())
            fileLock.lock();
        if (jrn.IsOpen()) {
            CMessError ignore;
            RecoverSealJournal(path, *f, &ignore);
            jrn.Commit();
        }
        walk.SetDataChecksum(pieceSum);
        for (uint32_t i = 0; i < pieceEntries.size(); ++i)
            wf.rinf.SetCtrlSum(i, pieceEntries[i]);
        fileLock.unlock();
    }
    // The unit's data are written: the footers are saved (the models' lock is taken first, so
    // the file lock is let go), then the journal goes.
    bool SaveUnit(const std::function<void()>& toModel)
    {
        wf.hvk.m_csum.data = walk.DataChecksum();
        fileLock.unlock();
        toModel();
        if (!wf.SaveWFile(false)) {
            // The new data stay with the model that describes them; the journal puts the old
            // data back should the recording be opened with its old footers.
            wf.m_bSealJournalKept = jrn.IsOpen();
            g_MessErr.AddPoint("WFCRYPTALLDATA4");
            return false;
        }
        jrn.Commit();
        return true;
    }
    bool Cancelled() const { return wf.GetLongOp().nKind != 0 && wf.GetLongOp().bCancel; }
    void Progress(int pct)
    {
        wf.PostToView(WMUSER_Progress, pct, 0);
        wf.WaitWhilePaused();
    }
};

// The file made ready: unlocked, earlier footers saved, opened for writing, a left journal put
// back. False with the error recorded.
bool CWorkFile::CryptPrepare(std::string* contentKey, uint32_t* oldFlags, bool* reopened)
{
    if (!CheckWritable("WFCRYPTALLDATA1"))
        return false;
    *contentKey = bPassword ? key.GetKey() : std::string();
    if (contentKey->empty()) {
        // Nothing can be sealed without the content key; never a success that changed nothing.
        g_MessErr.SetError("WFCRYPTALLDATA2", kFileSealErrNotUnlocked, WorkStr(IDS_WF_SEAL_LOCKED));
        return false;
    }
    if (m_bSealJournalKept) {
        // An earlier segment's footers are still unsaved: they go first, so its journal is
        // never replaced while it is the only way back.
        book.BookChanged = 1;
        if (!SaveWFile(false)) {
            g_MessErr.AddPoint("WFCRYPTALLDATA8");
            return false;
        }
    }
    if (!ReopenForWrite(oldFlags, reopened, nullptr)) {
        g_MessErr.AddPoint("WFCRYPTALLDATA3");
        return false;
    }
    IMPfFile* f = hvk.GetFile();
    const std::string path = f->GetFilePath().empty() ? strFileName : f->GetFilePath();
    std::lock_guard file(csFile);
    if (RecoverSealJournal(path, *f, &g_MessErr) < 0) {
        RestoreOpenMode(*oldFlags, *reopened, nullptr);
        return false;
    }
    return true;
}

// The segments of the plan, each saved with its footers before the next begins.
int CWorkFile::CryptSegments(SealRun& run, const std::vector<SealSegment>& plan)
{
    const int result = run.walk.Run(
        plan, [&] { return run.Cancelled(); },
        [&](size_t i) {
            if (!run.fileLock.owns_lock() && !run.BeginUnit())
                return false;
            return run.SaveUnit([&] { book.UpdateSealMarks(plan[i], run.dataEnd); });
        },
        [&](int pct) { run.Progress(pct); }, [&](size_t) { return run.BeginUnit(); });
    if (result < 0 && run.fileLock.owns_lock())
        run.Rollback();
    return result;
}

// Seal marks get the audio counts of their data positions.
int CWorkFile::CryptSealMarkPositions()
{
    if (nChnlCnt == 0)
        return 1;
    return DataRefsToAudioPos(book, "WFCRYPTALLDATA5");
}

// The seal marks of a recording just read, and the seal map drawn from them. A file may hold
// a mark's time position as 0 (a sealing pass gives it after the mark was saved), but its data
// position always: from 13.00 on the time positions are worked out from the data positions.
bool CWorkFile::LoadSealMarkPositions(uint32_t version)
{
    if (version < 500 || !book.HasSealMarks)
        return true;
    if (version >= 1300 && nChnlCnt != 0 && DataRefsToAudioPos(book, "WF:RWF3") < 0)
        return false;
    book.RebuildSealMap();
    return true;
}

int CWorkFile::DataRefsToAudioPos(CWorkBook& model, const char* site)
{
    const int n = model.GetDataRefs(nullptr, 0);
    std::vector<uint64_t> refs(size_t(std::max(n, 0))), poses(refs.size());
    model.GetDataRefs(refs.data(), n);
    HvkAudioDesc audio;
    hvk.GetMeta().Get(&audio);
    for (size_t i = 0; i < refs.size(); ++i) {
        double sec = 0;
        COneErrInfo oe;
        std::lock_guard file(csFile);
        if (!hvk.XPosToSec(refs[i], audio, &sec, &oe)) {
            g_MessErr.SetFromOneErr(site, &oe);
            return -1;
        }
        poses[i] = SecToPos(sec);
    }
    if (n > 0)
        model.ReplaceDataRefs(refs.data(), poses.data(), n);
    return 1;
}

// Attachments whose wanted sealed state differs from their data, each a unit of its own.
int CWorkFile::CryptAttachments(SealRun& run)
{
    run.mustCover = true;
    for (const CBookItem& it : book.GetItemsCopy()) {
        if (run.Cancelled())
            return 0;
        uint32_t want = 0, now = 0;
        if (it.Kind() != BK_ATTACH || !book.GetItemFlags(it.Id, &want, &now) || want == now)
            continue;
        const uint64_t P = uint64_t(book.GetItemDataPos(it.Id));
        AttachInfo a;
        if (!GetAttachRecord(run.store, P, a, &g_MessErr)) {
            g_MessErr.AddTextExt(FormatStr("pos=%llu id=%08X", static_cast<unsigned long long>(P), it.Id));
            return -1;
        }
        const int wantBit = want ? 1 : 0;
        if ((a.flags & 2) != now) {
            // Already as wanted: the model is put right, nothing is rewritten.
            book.SetItemFlags(it.Id, &wantBit, &wantBit);
            g_MessErr.SetError(
                "WFCRYPTALLDATA6", kFileSealErrBadRecord, {}, FormatStr("flags=%X id=%08X", a.flags, it.Id));
            continue;
        }
        if (!run.BeginUnit())
            return -1;
        if (!run.walk.CryptAttachment(P, want != 0, [&](int pct) { run.Progress(pct); })) {
            run.Rollback();
            return -1;
        }
        const bool saved = run.SaveUnit([&] {
            book.SetItemFlags(it.Id, &wantBit, &wantBit);
            book.BookChanged = 1; // the item's sealed state and the checksums go into the footers
        });
        if (!saved)
            return -1;
    }
    return 1;
}

// The open mode put back; on success the model's seal marks become its items' own.
int CWorkFile::CryptEnd(int result, uint32_t oldFlags, bool reopened)
{
    if (!RestoreOpenMode(oldFlags, reopened, nullptr) && result == 1) {
        g_MessErr.AddPoint("WFCRYPTALLDATA7");
        result = -1;
    }
    if (result == 1) {
        book.SealChanged = 0;
        book.MarksToItems();
    }
    return result;
}

int CWorkFile::CryptAllData(int arg)
{
    LongOp& op = GetLongOp();
    StepProgressCounters();
    auto finish = [&](int r) {
        PostToView(WMUSER_Progress, 100, 0);
        if (arg == 0 && op.nKind != 0)
            PostToView(WMUSER_LongOpEnd, r, 0);
        return r;
    };
    std::string contentKey;
    uint32_t oldFlags = 0;
    bool reopened = false;
    if (!CryptPrepare(&contentKey, &oldFlags, &reopened))
        return finish(-1);
    IMPfFile* f = hvk.GetFile();
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    SealWalkPrm prm;
    prm.version = v;
    prm.frameSize = uint32_t(std::max(nChnlCnt, 1)) * BlockSize();
    prm.hasVideo = HasVideoStreams();
    prm.dataEnd = GetDataEnd(false);
    prm.checksum = v >= 602;
    // Frames follow the channel set at each place when part-time channels come and go.
    if (v >= 2000 && ptc.GetCount() > 0)
        prm.frameSizeAt = [this](uint64_t pos) { return FrameSizeAt(pos); };
    std::vector<SealSegment> plan;
    book.GetSealPlan(&plan, prm.dataEnd);

    SealRun run(*this, f, f->GetFilePath().empty() ? strFileName : f->GetFilePath(), prm, contentKey);
    int result = CryptSegments(run, plan);
    if (result == 1)
        result = CryptSealMarkPositions();
    if (result == 1)
        result = CryptAttachments(run);
    return finish(CryptEnd(result, oldFlags, reopened));
}

bool CWorkFile::StartLongOp(int kind, std::function<int()> body)
{
    WaitLongOp();
    LongOp& op = GetLongOp();
    op.nKind = kind;
    op.bCancel = false;
    op.bPause = false;
    op.bCancellable = true;
    try {
        m_longOpThread = std::jthread([this, kind, body = std::move(body)] {
            const SeTranslatorRestore thr(SE_THR_LONGOP);
            LongOp& o = GetLongOp();
            try {
                if (kind >= 8 && kind <= 13) {
                    // No interruption is offered while sealing: segments end it cleanly.
                    o.bCancellable = false;
                    CryptAllData(0);
                } else if (body) {
                    const int result = body();
                    PostToView(WMUSER_LongOpEnd, result, 0);
                }
            } catch (...) {
                g_MessErr.SetFromException("WFLONGOPTHREAD1");
                PostToView(WMUSER_LongOpEnd, -1, 0);
            }
            o.bPause = false;
            o.bCancellable = false;
        });
    } catch (const std::system_error&) {
        g_MessErr.SetError("WFSTARTLONGOP01", kErrNoThread);
        PostToView(WMUSER_LongOpEnd, -1, 0);
        return false;
    }
    return true;
}

void CWorkFile::WaitLongOp()
{
    if (m_longOpThread.joinable())
        m_longOpThread.join();
}
