// Sealing areas of the open recording: the seal plan of the bookmark model is walked over the
// data in place, one segment at a time. Each segment's old bytes go to a journal first and its
// footers are saved before the next begins, so an interruption leaves either the old or the
// new state of that segment, never a mix the footers do not describe.
#include "WorkFile.h"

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

constexpr uint32_t kErrBadRecord = 13;
constexpr uint32_t kErrNotUnlocked = 5;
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
    if (!CheckWritable("WFCRYPTALLDATA1"))
        return finish(-1);
    const std::string contentKey = bPassword ? key.GetKey() : std::string();
    if (contentKey.empty()) {
        // Nothing can be sealed without the content key; never a success that changed nothing.
        g_MessErr.SetError("WFCRYPTALLDATA2", kErrNotUnlocked, WorkStr(IDS_WF_SEAL_LOCKED));
        return finish(-1);
    }
    if (m_bSealJournalKept) {
        // An earlier segment's footers are still unsaved: they go first, so its journal is
        // never replaced while it is the only way back.
        book.BookChanged = 1;
        if (!SaveWFile(false)) {
            g_MessErr.AddPoint("WFCRYPTALLDATA8");
            return finish(-1);
        }
    }
    uint32_t oldFlags = 0;
    bool reopened = false;
    if (!ReopenForWrite(&oldFlags, &reopened, nullptr)) {
        g_MessErr.AddPoint("WFCRYPTALLDATA3");
        return finish(-1);
    }
    IMPfFile* f = hvk.GetFile();
    const std::string path = f->GetFilePath().empty() ? strFileName : f->GetFilePath();
    {
        std::lock_guard file(csFile);
        if (RecoverSealJournal(path, *f, &g_MessErr) < 0) {
            RestoreOpenMode(oldFlags, reopened, nullptr);
            return finish(-1);
        }
    }
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    const uint64_t dataEnd = GetDataEnd(false);
    const uint64_t tailOffset = nDataOffset + dataEnd + 8;
    std::vector<SealSegment> plan;
    book.GetSealPlan(&plan, dataEnd);

    // Frames follow the channel set at each place when part-time channels come and go.
    const uint32_t block = [&] {
        if (pWaveFmt.size() < 16)
            return 1u;
        if (HvkLe::U16(&pWaveFmt[0]) == 0x55) {
            const uint16_t b = pWaveFmt.size() >= 26 ? HvkLe::U16(&pWaveFmt[24]) : 0;
            return b ? uint32_t(b) : 1u;
        }
        return std::max<uint32_t>(HvkLe::U16(&pWaveFmt[12]), 1);
    }();
    const bool variable = v >= 2000 && ptc.GetCount() > 0;
    SealWalkPrm prm;
    prm.version = v;
    prm.frameSize = uint32_t(std::max(nChnlCnt, 1)) * block;
    prm.hasVideo = HasVideoStreams();
    prm.dataEnd = dataEnd;
    prm.checksum = v >= 602;
    if (variable)
        prm.frameSizeAt = [this, block](uint64_t pos) {
            const int n = std::popcount(uint32_t(nChnlMask + ptc.GetChnlMaskAt(pos)));
            return uint32_t(std::max(n, 1)) * block;
        };

    CSealJournal jrn;
    CFileSealStore store(f, nDataOffset, csFile, &g_MessErr);
    const bool entrySums = bNotExported && v >= 1100;
    bool mustCover = false; // attachment flags must lie inside a session
    store.SetRewriteHook([&](uint64_t pos, const uint8_t* o, const uint8_t* n, size_t len) {
        if (!jrn.Add(nDataOffset + pos, o, len, &g_MessErr))
            return false;
        return !entrySums || SealUpdateEntrySums(rinf, pos, o, n, len, mustCover, &g_MessErr);
    });
    CSealWalk walk(store, prm, contentKey, &g_MessErr);
    walk.SetDataChecksum(hvk.m_csum.data);

    std::unique_lock fileLock(csFile, std::defer_lock);
    uint32_t pieceSum = 0;
    std::vector<int32_t> pieceEntries;
    // Starts one unit of work: the tail as it stands goes to the journal first.
    auto beginUnit = [&] {
        fileLock.lock();
        pieceSum = walk.DataChecksum();
        pieceEntries.clear();
        for (uint32_t i = 0; i < rinf.GetCount(); ++i)
            pieceEntries.push_back(rinf.GetCtrlSum(i));
        if (!jrn.Begin(path, *f, tailOffset, &g_MessErr)) {
            fileLock.unlock();
            return false;
        }
        return true;
    };
    // A unit that failed before its footers were touched: its old bytes go back now.
    auto rollback = [&] {
        if (!fileLock.owns_lock())
            fileLock.lock();
        if (jrn.IsOpen()) {
            CMessError ignore;
            RecoverSealJournal(path, *f, &ignore);
            jrn.Commit();
        }
        walk.SetDataChecksum(pieceSum);
        for (uint32_t i = 0; i < pieceEntries.size(); ++i)
            rinf.SetCtrlSum(i, pieceEntries[i]);
        fileLock.unlock();
    };
    // The unit's data are written: the footers are saved (the models' lock is taken first,
    // so the file lock is let go), then the journal goes.
    auto saveUnit = [&](const std::function<void()>& toModel) {
        hvk.m_csum.data = walk.DataChecksum();
        fileLock.unlock();
        toModel();
        if (!SaveWFile(false)) {
            // The new data stay with the model that describes them; the journal puts the old
            // data back should the recording be opened with its old footers.
            m_bSealJournalKept = jrn.IsOpen();
            g_MessErr.AddPoint("WFCRYPTALLDATA4");
            return false;
        }
        jrn.Commit();
        return true;
    };

    auto cancelled = [&] { return op.nKind != 0 && op.bCancel; };
    int result = walk.Run(
        plan, cancelled,
        [&](size_t i) {
            if (!fileLock.owns_lock() && !beginUnit())
                return false;
            return saveUnit([&] { book.UpdateSealMarks(plan[i], dataEnd); });
        },
        [&](int pct) {
            PostToView(WMUSER_Progress, pct, 0);
            WaitWhilePaused();
        },
        [&](size_t) { return beginUnit(); });
    if (result < 0 && fileLock.owns_lock())
        rollback();

    // Seal marks get the audio counts of their data positions.
    if (result == 1 && nChnlCnt != 0) {
        const int n = book.GetDataRefs(nullptr, 0);
        std::vector<uint64_t> refs(size_t(std::max(n, 0))), poses(refs.size());
        book.GetDataRefs(refs.data(), n);
        HvkAudioDesc audio;
        hvk.GetMeta().Get(&audio);
        for (size_t i = 0; i < refs.size() && result == 1; ++i) {
            double sec = 0;
            COneErrInfo oe;
            std::lock_guard file(csFile);
            if (!hvk.XPosToSec(refs[i], audio, &sec, &oe)) {
                g_MessErr.SetFromOneErr("WFCRYPTALLDATA5", &oe);
                result = -1;
            }
            poses[i] = SecToPos(sec);
        }
        if (result == 1 && n > 0)
            book.ReplaceDataRefs(refs.data(), poses.data(), n);
    }

    // Attachments whose wanted sealed state differs from their data.
    if (result == 1) {
        mustCover = true;
        for (const CBookItem& it : book.GetItemsCopy()) {
            if (cancelled()) {
                result = 0;
                break;
            }
            uint32_t want = 0, now = 0;
            if (it.Kind() != BK_ATTACH || !book.GetItemFlags(it.Id, &want, &now) || want == now)
                continue;
            const uint64_t P = uint64_t(book.GetItemDataPos(it.Id));
            AttachInfo a;
            if (!GetAttachRecord(store, P, a, &g_MessErr)) {
                g_MessErr.AddTextExt(FormatStr("pos=%llu id=%08X", static_cast<unsigned long long>(P), it.Id));
                result = -1;
                break;
            }
            const int wantBit = want ? 1 : 0;
            if ((a.flags & 2) != now) {
                // Already as wanted: the model is put right, nothing is rewritten.
                book.SetItemFlags(it.Id, &wantBit, &wantBit);
                g_MessErr.SetError("WFCRYPTALLDATA6", kErrBadRecord, {}, FormatStr("flags=%X id=%08X", a.flags, it.Id));
                continue;
            }
            if (!beginUnit()) {
                result = -1;
                break;
            }
            const bool crypted = walk.CryptAttachment(P, want != 0, [&](int pct) {
                PostToView(WMUSER_Progress, pct, 0);
                WaitWhilePaused();
            });
            if (!crypted) {
                rollback();
                result = -1;
                break;
            }
            const bool saved = saveUnit([&] {
                book.SetItemFlags(it.Id, &wantBit, &wantBit);
                book.BookChanged = 1; // the item's sealed state and the checksums go into the footers
            });
            if (!saved) {
                result = -1;
                break;
            }
        }
    }

    if (!RestoreOpenMode(oldFlags, reopened, nullptr) && result == 1) {
        g_MessErr.AddPoint("WFCRYPTALLDATA7");
        result = -1;
    }
    if (result == 1) {
        book.SealChanged = 0;
        book.MarksToItems();
    }
    return finish(result);
}

bool CWorkFile::StartLongOp(int kind)
{
    WaitLongOp();
    LongOp& op = GetLongOp();
    op.nKind = kind;
    op.bCancel = false;
    op.bPause = false;
    op.bCancellable = true;
    try {
        m_longOpThread = std::jthread([this, kind] {
            LongOp& o = GetLongOp();
            try {
                if (kind >= 8 && kind <= 13) {
                    // No interruption is offered while sealing: segments end it cleanly.
                    o.bCancellable = false;
                    CryptAllData(0);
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
