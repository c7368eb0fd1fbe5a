// Saving the open recording: the models go into the container's chunk records, and the
// container rewrites the tail behind the data through its journal, so an interrupted save
// leaves the recording as it was.
#include "WorkFile.h"

#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "WorkSeal.h"
#include "WorkStrings.h"

#include <unistd.h>

#include <chrono>
#include <limits>

namespace {

// Read and write, others may read (the container's own write mode).
constexpr uint32_t kOpenReadWrite = FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyWrite;

// A steady clock has no fixed relation to the time of day, so this value only serves for measuring
// elapsed milliseconds, and setting the system clock cannot make it jump.
uint64_t NowTick()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Pending seal work is not asked about here. That is why CryptPrepare and CryptAttachments set
// BookChanged themselves before saving: without it SaveWFile would return true and write nothing.
bool CWorkFile::IsModified() const
{
    return info.IsChanged() || book.BookChanged || sign.IsChanged();
}

// Counts only what was appended, without the base positions that WriteFinRec adds. Both counters
// are read under one lock, so the sum belongs to a single moment.
uint64_t CWorkFile::GetAppendTotal() const
{
    std::lock_guard lock(csAppend);
    return nAppendCnt[kAppAudio] + nAppendCnt[kAppData];
}

// Takes no lock itself: both callers hold csModels, so the models cannot change under that lock
// between one record and the next. It only fills the container's records; RewriteTail or
// WriteFooter writes them afterwards.
void CWorkFile::WriteFooters(uint64_t audioEnd, bool webEditing)
{
    // Major and minor fold into one comparable number: 11.0 gives 1100 and 5.20 gives 520, so 5.20
    // gets the length table but no signature record.
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    {
        CHvkFNote rec;
        info.SaveFNote(&rec);
        structHvkFNote notes;
        rec.GetWithFlag(&notes);
        hvk.SetFNote(notes);
    }
    {
        CHvkBook set;
        book.WriteBook(&set, CWorkBook::WB_USER_PUBL | CWorkBook::WB_USER_PRIV | CWorkBook::WB_SYSTEM);
        hvk.SetBook(set);
    }
    if (webEditing)
        return; // the server keeps everything else of its recording
    if (v >= 300 && v < 600 && HasVideoStreams() && GetActiveVideoCnt() > 0 && GetVideoPrm(0)) {
        // These versions carry one video stream: the first.
        HvkVideoStrmList all, first;
        hvk.GetMeta().GetVideoStrms(&all);
        if (!all.items.empty()) {
            first.items.push_back(all.items.front());
            hvk.SetVideoStrms(first);
        }
    }
    if (v >= 300) {
        tabl.SetLength(audioEnd);
        CHvkTabl rec;
        tabl.SaveTabl(&rec);
        hvk.SetTabl(rec);
    }
    if (v >= 1100) {
        CHvkRInf rec;
        rinf.SaveRInf(&rec);
        hvk.SetRInf(rec.Data());
        structHvkSign s;
        sign.GetRecord(s);
        hvk.SetSign(s);
    }
    if (v >= 2000) {
        CHvkPtc rec;
        ptc.SavePtc(&rec);
        hvk.SetPtc(rec.Items());
    }
}

bool CWorkFile::SaveWFile(bool signing)
{
    // Signing goes on even with unchanged models, because the signature itself has to be written
    // into the tail.
    if (!signing && !IsModified())
        return true;
    if (pIFile && !bWebEditing) {
        // Nothing of a network recording is written; its marks stay so nothing is lost.
        g_MessErr.SetError("WFSAVEWFILE0001", 5, WorkStr(IDS_WF_NET_NO_SAVE), SafeUrlText(strFileName));
        return false;
    }
    if (!(pIFile && bWebEditing) && !CheckWritable("WFSAVEWFILE0002"))
        return false;
    if (bWebEditing)
        bSavedWhileEditing = true;
    Log("SaveWFile>>");
    bool ok = true;
    {
        std::lock_guard models(csModels);
        WriteFooters(GetEndPos(false), bWebEditing);
        // With web editing on a network recording the rewrite is skipped and ok stays true, so the
        // change marks are still cleared below.
        if (!pIFile) {
            // The order is csModels first, then csFile. SealRun::SaveUnit lets its file lock go
            // before calling here to keep that order; taking them the other way round could
            // deadlock.
            std::lock_guard file(csFile);
            // A failed rewrite leaves the file as it was; so must the container's view of it.
            const std::vector<HvkChunkEntry> chunks = hvk.m_chunks;
            // When a sealing unit is being saved, this copy already holds the new data checksum
            // SaveUnit put in, so undoing a failed rewrite does not bring back the old one.
            const HvkCsumBlock csum = hvk.m_csum;
            HvkSignFn fn;
            if (signing)
                fn = [](void* pWork, HvkChunkSet& set, COneErrInfo* pErr) {
                    return static_cast<CWorkFile*>(pWork)->SignTail(set, pErr);
                };
            COneErrInfo oe;
            try {
                ok = hvk.RewriteTail(fn, this, &oe);
                if (!ok)
                    g_MessErr.SetFromOneErr("WFSAVEWFILE0003", &oe);
            } catch (COneErrInfo* e) {
                // The exception is thrown as a pointer and must be deleted here, once its details
                // have been copied into the error record.
                g_MessErr.SetFromOneErr("WFSAVEWFILE0004", e);
                delete e;
                ok = false;
            }
            if (!ok) {
                hvk.m_chunks = chunks;
                hvk.m_csum = csum;
            }
        }
        if (ok) {
            // Seal work still to do is not done by a save: ClearModified leaves its mark.
            ClearModified();
            if (m_bSealJournalKept && hvk.GetFile()) {
                // The footers now describe the sealed data: the kept journal is stale.
                ::unlink(SealJournalPath(hvk.GetFile()->GetFilePath()).c_str());
                m_bSealJournalKept = false;
            }
        }
        dwOpenTick = NowTick();
    }
    Log("SaveWFile<< (res=%s)", ok ? "OK" : "ERROR");
    return ok;
}

// Writes complete footers after the appended data, whatever IsModified says. It succeeds only if
// WriteFooter reports a nonzero size; an exception leaves written at 0 and so also returns false.
bool CWorkFile::WriteFinRec(uint64_t reserve)
{
    const uint32_t avg = hvk.GetAvgBytesPerSec();
    Log("WriteFinRec>> reserv=%lld bitrate=%d Kbps", static_cast<long long>(reserve), int(uint64_t(avg) * 8 / 1024));
    // The value is narrowed to 32 bits for WriteFooter: a reserve of 4294967296 would silently
    // become 0.
    if (reserve > std::numeric_limits<uint32_t>::max()) {
        g_MessErr.SetError(
            "WFWRITEFINREC01", 87, {}, FormatStr("reserve=%llu", static_cast<unsigned long long>(reserve)));
        return false;
    }
    uint64_t audioEnd = 0, dataEnd = 0;
    {
        std::lock_guard lock(csAppend);
        // Base plus appended gives the end position: a base of 1000 with 500 appended ends at
        // 1500.
        audioEnd = nAppendCnt[kAppBaseAudio] + nAppendCnt[kAppAudio];
    }
    std::lock_guard models(csModels);
    WriteFooters(audioEnd, false);
    {
        std::lock_guard lock(csAppend);
        dataEnd = nAppendCnt[kAppBaseData] + nAppendCnt[kAppData];
    }
    uint32_t written = 0;
    {
        std::lock_guard file(csFile);
        {
            std::lock_guard pos(csPos);
            nDataEnd = dataEnd;
        }
        // The container needs the new data length before WriteFooter runs; nDataEnd gets the same
        // value under its own lock.
        hvk.m_nDataLen = dataEnd;
        COneErrInfo oe;
        try {
            written = hvk.WriteFooter(uint32_t(reserve), &oe);
            if (!written)
                g_MessErr.SetFromOneErr("WFWRITEFINREC02", &oe);
        } catch (COneErrInfo* e) {
            g_MessErr.SetFromOneErr("WFWRITEFINREC03", e);
            delete e;
        }
    }
    Log("WriteFinRec<< written=%d", int(written));
    return written > 0;
}

// Pairs with RestoreOpenMode, which needs both outputs. On failure reopened stays false, so a
// later restore does nothing. RecoverSealData calls this with csFile already held, which works
// because the mutex is recursive.
bool CWorkFile::ReopenForWrite(uint32_t* oldFlags, bool* reopened, CMessError* err)
{
    CMessError& e = err ? *err : g_MessErr;
    std::lock_guard file(csFile);
    *oldFlags = hvk.m_nOpenFlags;
    *reopened = false;
    IMPfFile* f = hvk.GetFile();
    if (!f) {
        e.SetError("WFREOPENWRITE01", 6);
        return false;
    }
    if ((hvk.m_nOpenFlags & FileOpenFlags::modeAccessMask) == FileOpenFlags::modeReadWrite && f->IsOpen())
        return true;
    // The path is copied before Close, so reopening does not depend on what the closed file object
    // still reports.
    const std::string path = f->GetFilePath().empty() ? strFileName : f->GetFilePath();
    f->Close();
    COneErrInfo oe;
    if (!f->Open(path, kOpenReadWrite, &oe)) {
        e.SetFromOneErr("WFREOPENWRITE02", &oe);
        COneErrInfo ignore;
        f->Open(path, *oldFlags, &ignore); // back to reading; the write open's error is the one told
        return false;
    }
    // The flags change only once the write open has succeeded, so after a failure they still match
    // the fallback open above.
    hvk.m_nOpenFlags = kOpenReadWrite;
    *reopened = true;
    return true;
}

bool CWorkFile::RestoreOpenMode(uint32_t oldFlags, bool reopened, CMessError* err)
{
    if (!reopened)
        return true;
    CMessError& e = err ? *err : g_MessErr;
    std::lock_guard file(csFile);
    IMPfFile* f = hvk.GetFile();
    if (!f)
        return false;
    const std::string path = f->GetFilePath().empty() ? strFileName : f->GetFilePath();
    f->Close();
    // Set before the open is tried, so the old mode stays recorded even if the file cannot be
    // opened again.
    hvk.m_nOpenFlags = oldFlags;
    COneErrInfo oe;
    if (!f->Open(path, oldFlags, &oe)) {
        e.SetFromOneErr("WFRESTOREMODE01", &oe);
        return false;
    }
    return true;
}
