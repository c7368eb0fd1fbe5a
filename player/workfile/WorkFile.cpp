/*
 * Opens a recording from disk or through a network file, fills the work file's models from it, and
 * later serves its streams, state and shutdown. OpenWFile first finds out whether the recording is
 * still being written, then reads it whole with ReadWFile or by its head with ReadWFileOnline;
 * OpenIWFile makes the same choice for network files. Both hold csModels and then csFile for the
 * whole opening, with csPos taken briefly inside for the positions. Errors gather in g_MessErr,
 * and a failed opening closes the container before it returns.
 */
#include "WorkFile.h"
#include "SeTranslator.h"

#include "AppInfo.h"
#include "ErrTexts.h"
#include "HostInfo.h"
#include "MPfFile.h"
#include "PathUtil.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SysInfo.h"
#include "WorkFileDesc.h"
#include "WorkStrings.h"
#include "WorkWnd.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kOpenReadShareRead = 32;     // read, others may read
constexpr uint32_t kOpenReadShareAll = 64;      // read, others may read and write
constexpr uint32_t kOpenReadWriteExclusive = 2; // read and write, no sharing

// Milliseconds of the steady clock: good for differences, not a time of day.
uint64_t TickCount()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t Le32(const uint8_t* p)
{
    // The top byte is cast before its shift, because as a signed int a value from 0x80 up would
    // overflow.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// A recorder publishes a footer stream beside the recording while it records and marks it
// finished at the end: one that is there and not finished belongs to a recording in progress.
bool HasUnfinishedFooter(const std::string& path)
{
    CMPfFile strm;
    COneErrInfo oe;
    if (!strm.Open(CHvkBase::FooterStreamPath(path), kOpenReadShareAll, &oe))
        return false;
    uint8_t head[5] = {};
    bool unfinished = false;
    try {
        // The order of the tests matters: the mark in the fifth byte is looked at only after all
        // five bytes were read. 1 means finished, any other value in progress.
        unfinished = strm.GetLength() >= 17 && strm.Read(head, 5) == 5 && head[4] != 1;
    } catch (COneErrInfo* e) {
        delete e;
    }
    strm.CloseEx(&g_ReleaseModeDebProt);
    return unfinished;
}

// The change mark of each bookmark item, which the model keeps to itself; a save clears them.
struct BookChangeMarks : CWorkBook {
    // Naming the members through the derived struct gives access to them and yields pointers to
    // members of the base, which then apply to any CWorkBook. No object of this struct is needed.
    static void Clear(CWorkBook& b)
    {
        LockLOB lock(b);
        for (CBookItem& it : b.*(&BookChangeMarks::Items))
            it.Changed = 0;
        for (CBookItem& m : b.*(&BookChangeMarks::SealMarks))
            m.Changed = 0;
    }
};

// Closes a trial or local file object on every path.
struct FileCloser {
    CMPfFile& f;
    // Runs also after a close by hand, as in OpenWFile, so CloseEx has to accept a file that is
    // closed already.
    ~FileCloser() { f.CloseEx(&g_ReleaseModeDebProt); }
};

} // namespace

CWorkFile::CWorkFile(QObject* view, bool network, const std::string& url)
    : play(std::make_unique<CWorkPlayState>()),
      book(&g_MessErr),
      info(&g_MessErr),
      tabl(&g_MessErr),
      meta(&g_MessErr),
      rinf(&g_MessErr),
      pView(view),
      m_pLog(&g_ReleaseModeDebProt)
{
    // These three models get the same mutex that an opening holds while it fills them.
    book.SetLock(&csModels);
    info.SetLock(&csModels);
    tabl.SetLock(&csModels);
    pWnd = std::make_unique<CWorkWnd>(this);
    if (network) {
        // Without an installed factory pIFile stays null, and unless it is set later OpenIWFile
        // fails with code 87.
        m_strUrl = url;
        if (auto f = GetWorkNetFileFactory())
            pIFile = f(url);
    }
    dwOpenTick = TickCount();
}

CWorkFile::~CWorkFile()
{
    // A sealing pass still running works on the open file and the models: it ends first. A
    // pause would keep it waiting for an answer nobody can give any more, so it goes on.
    if (m_longOpThread.joinable())
        GetLongOp().bPause = false;
    WaitLongOp();
    // A play next: its threads use the window, the models and the file.
    StopPlayOnClose();
    // The window next, so no timer or posted message reaches a half-destroyed object.
    pWnd.reset();
    // The readers stop before the container and the stream table they work on go away.
    StopOnlineRead();
    StopIFooterRead();
    pFooterConn.reset();
    hvk.Close();
    strFileName.clear();
    ClearVideoTabl();
    // The container was opened on this object through a plain pointer, so the network file must
    // outlive hvk.Close().
    pIFile.reset();
}

void CWorkFile::SetLogSink(CReleaseModeDebug* sink)
{
    // Null returns to the default log, so Log needs no null test. The sink is not owned and has to
    // outlive its use here.
    m_pLog = sink ? sink : &g_ReleaseModeDebProt;
}

void CWorkFile::Log(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string s = FormatStrV(format, args);
    va_end(args);
    m_pLog->Output(0, s.c_str());
}

void CWorkFile::OnImapiLog(uint32_t result, const char* function)
{
    const std::string text = m_pDiscErrors ? m_pDiscErrors->GetErrorText(result) : std::string();
    Log("Imapi: %#x, %s, func=%s\r\n", result, text.c_str(), function ? function : "");
}

bool CWorkFile::OnBurnProgress(const BurnProgressInfo& p)
{
    LongOp& op = GetLongOp();
    // 150 of 600 sectors posts 25. The product is formed in 64 bits, as sectors times 100 can pass
    // 32 bits; a sector count of 0 posts nothing rather than divide by it.
    if (p.currentAction == 2 && p.sectorCount != 0)
        PostToView(WMUSER_Progress, intptr_t(int64_t(p.lastWrittenLba - p.startLba) * 100 / p.sectorCount), 0);
    else if (p.currentAction == 3)
        op.bCancellable = false; // the disc is being closed: no way back
    // A cancel request is passed on as false at the next progress report.
    return !op.bCancel;
}

void CWorkFile::PostToView(uint32_t msg, intptr_t w, intptr_t l) const
{
    PostWorkMsg(pView, msg, w, l);
}

void CWorkFile::PostToFrame(uint32_t msg, intptr_t w, intptr_t l) const
{
    PostWorkMsg(pFrame, msg, w, l);
}

bool CWorkFile::CheckWritable(const char* site, CMessError* err) const
{
    // Following, a recorder's lock, the read-only state and a network file each bar writing.
    // ReadWFile sets bReadOnly for a waiting save too, which is why that case has its own text.
    if (!bOnline && !bLocked && !bReadOnly && !pIFile)
        return true;
    CMessError& e = err ? *err : g_MessErr;
    e.SetError(site, 5, WorkStr(hvk.IsSaveWaiting() ? IDS_WF_SAVE_WAITS : IDS_WF_READ_ONLY), SafeUrlText(strFileName));
    return false;
}

// ---- opening ----------------------------------------------------------------------------

bool CWorkFile::IsFileLocked(const std::string& path, int* locked)
{
    // The return value only tells whether the test could be made; the answer itself is in *locked.
    if (!locked) {
        g_MessErr.SetError("WF:IFL1", 87);
        return false;
    }
    *locked = 0;
    CMPfFile f;
    COneErrInfo oe;
    if (!f.Open(path, kOpenReadShareAll, &oe)) {
        g_MessErr.SetFromOneErr("WF:IFL2", &oe);
        return false;
    }
    FileCloser closer {f};
    try {
        // The lock test needs byte 7 to exist, so a file under 8 bytes is refused before it.
        if (f.GetLength() < 8) {
            g_MessErr.SetError("WF:IFL3", 38);
            return false;
        }
        // The recorder keeps byte 7 locked while it writes; a refused shared lock is its lock.
        if (f.LockRange(7, 1, IMPfFile::lockFailImmediately))
            f.UnlockRange(7, 1);
        else
            *locked = 1;
    } catch (COneErrInfo* e) {
        const uint32_t code = e->GetCode();
        // These codes, when thrown during the test, also count as a held file. Any other code
        // means the test itself failed, and the caller must not rely on *locked.
        if (code == 6 || code == 33 || code == 59)
            *locked = 1;
        else {
            g_MessErr.SetFromOneErr("WF:IFL4", e);
            delete e;
            return false;
        }
        delete e;
    }
    return true;
}

bool CWorkFile::OpenFailed(const std::string& path)
{
    g_MessErr.AddTextExt(path);
    const std::string shown = SafeUrlText(path);
    // A waiting save decides the text first. With no text recorded, or kind 255 with code 2, the
    // standard advice is used; otherwise the recorded text is kept under the heading. The
    // container is asked before it is closed below.
    if (hvk.IsSaveWaiting()) {
        g_MessErr.SetText(WorkStrF(IDS_WF_CANNOT_OPEN, shown.c_str()) + "\r\n\r\n" + WorkStr(IDS_WF_SAVE_WAITS));
    } else if (g_MessErr.GetText().empty() || (g_MessErr.GetKind() == 255 && g_MessErr.GetCode() == 2)) {
        g_MessErr.SetText(WorkStrF(IDS_WF_CANNOT_OPEN, shown.c_str()) + "\r\n\r\n" + WorkStr(IDS_WF_OBTAIN_COPY));
    } else {
        g_MessErr.SetText(WorkStrF(IDS_WF_CANNOT_OPEN, shown.c_str()) + "\r\n\r\n" + g_MessErr.GetText());
    }
    hvk.Close();
    // Constant, so that callers can leave with "return OpenFailed(path)".
    return false;
}

bool CWorkFile::OpenWFile(const std::string& path, bool follow, int intervalMs, bool closeAfterRead)
{
    Log("OpenWFile>>(online=%d, strm2read=%dms, strm2close=%d, file=[%s])\r\n", int(follow), intervalMs,
        int(closeAfterRead), path.c_str());
    nStrm2ReadInterval = intervalMs;
    bStrm2ReadClose = closeAfterRead;
    bOnlineRefresh = 0, bOnlineRefreshed = 0;
    bOnline = bLocked = false;
    g_MessErr.Clear();
    std::lock_guard models(csModels); // the lock order: csModels, csFile, csPos
    std::lock_guard fileLock(csFile);
    try {
        int locked = 0;
        if (!IsFileLocked(path, &locked)) {
            g_MessErr.AddPoint("WF:OWF1");
            return OpenFailed(path);
        }
        // A held recording is followed even when the caller did not ask for it; the follow
        // argument matters only for one that nobody holds.
        if (locked) {
            bOnline = bLocked = true;
        } else {
            CMPfFile trial;
            COneErrInfo oe;
            // No lock was seen, so an open that shares reading only shows whether somebody else
            // has the file open for writing.
            if (trial.Open(path, kOpenReadShareRead, &oe)) {
                bOnline = follow;
                trial.CloseEx(&g_ReleaseModeDebProt);
            } else {
                // The lock is tested a second time, because a recorder may have taken it between
                // the first test and the trial open. If there is still no lock, the file is
                // reported with code 32.
                if (!IsFileLocked(path, &locked)) {
                    g_MessErr.AddPoint("WF:OWF2");
                    return OpenFailed(path);
                }
                if (!locked) {
                    g_MessErr.SetError("WF:OWF3", 32, WorkStr(IDS_WF_RECORDING_ELSEWHERE));
                    return OpenFailed(path);
                }
                bOnline = bLocked = true;
            }
        }
        // A followed recording needs no test of its write rights: CheckWritable refuses it by
        // bOnline.
        if (!bOnline) {
            struct stat st { };
            // With no write bit for owner, group or others the file is read-only, and no trial
            // open is made.
            const bool attr = ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            bool accFailed = false;
            uint32_t accErr = 0;
            bReadOnly = attr;
            if (!attr) {
                CMPfFile rw;
                COneErrInfo oe;
                // Write bits do not prove that this user may write or that nobody else uses the
                // file, so an exclusive open is tried and closed at once.
                if (rw.Open(path, kOpenReadWriteExclusive, &oe))
                    rw.CloseEx(&g_ReleaseModeDebProt);
                else
                    accFailed = true, accErr = oe.GetCode(), bReadOnly = true;
            }
            if (bReadOnly)
                Log("OpenWFile: ReadOnly(att=%s mirr=%s acc=%s[err=%d])\r\n", attr ? "t" : "f", "f",
                    accFailed ? "t" : "f", int(accErr));
        }
        CMPfFile f;
        COneErrInfo oe;
        // The recorder keeps its file open for writing: share writing with it while it does.
        if (!f.Open(path, bOnline || bLocked ? kOpenReadShareAll : kOpenReadShareRead, &oe)) {
            g_MessErr.SetFromOneErr("WF:OWF4", &oe);
            return OpenFailed(path);
        }
        FileCloser closer {f};
        const uint64_t len = f.GetLength();
        // The header takes 16 bytes. The error carries the actual length as 8 bytes in hex, lowest
        // first.
        if (len < 16) {
            uint8_t le[8];
            for (int i = 0; i < 8; ++i)
                le[i] = uint8_t(len >> (8 * i));
            g_MessErr.SetError("WF:OWF5", 2, {}, BinToHexText(le, 8));
            return OpenFailed(path);
        }
        uint8_t head[16] = {};
        f.Seek(0, IMPfFile::begin);
        // Bytes 6 and 7 are left out, because the recorder may hold byte 7 locked and reading
        // across it could fail. They stay 0 in head.
        f.ReadExact(head, 6);
        f.Seek(8, IMPfFile::begin);
        f.ReadExact(head + 8, 8);
        if (strncasecmp(reinterpret_cast<const char*>(head), "ORLTWQ", 6) != 0) {
            f.Seek(0, IMPfFile::begin);
            f.ReadExact(head, 16);
            g_MessErr.SetError("WF:OWF6", 2, {}, BinToHexText(head, 16));
            return OpenFailed(path);
        }
        nVerMajor = Le32(head + 8);
        nVerMinor = Le32(head + 12);
        // The major version alone decides: any minor version of 21 is accepted.
        if (nVerMajor > 21) {
            g_MessErr.SetError(
                "WF:OWF7", 1, WorkStr(IDS_WF_NEWER_VERSION), FormatStr("%d.%.2d", nVerMajor, nVerMinor), 48);
            return OpenFailed(path);
        }
        // Major and minor become one number for the tests that follow: 5.03 is 503 and 20.00 is
        // 2000.
        const uint32_t v = nVerMajor * 100 + nVerMinor;
        // bLocked stays set, so ReadWFile still opens the file with writing shared.
        if (bOnline && v < 600)
            bOnline = false; // too old to be followed: read as it stands
        // Closed before the container opens the same path in its own mode; the closer's second
        // close at the end of the scope does nothing more.
        f.CloseEx(&g_ReleaseModeDebProt);
        if (bOnline) {
            // A recording that nobody holds has to pass CheckFinishedFooter as well; for a locked
            // one the test is skipped.
            if (!ReadWFileOnline(path) || (!bLocked && !CheckFinishedFooter()))
                return OpenFailed(path);
            // An interval of 0 reads the head once and starts no thread.
            if (nStrm2ReadInterval != 0)
                StartOnlineRead();
        } else {
            if (!ReadWFile(path)) {
                // Read as a finished recording, one still in progress has no tail: say so
                // rather than call the file damaged.
                if (HasUnfinishedFooter(path)) {
                    g_MessErr.AddPoint("WF:OWFA");
                    g_MessErr.SetCode(32);
                    g_MessErr.SetText(WorkStr(IDS_WF_IN_PROGRESS_UNHELD));
                }
                return OpenFailed(path);
            }
            int32_t cnt = 0;
            // Only a count that was read and is 0 sets the flag: a failed read gives false, and
            // versions below 14.00 leave the flag alone.
            if (v >= 1400)
                bNotExported = meta.GetExportCount(&cnt) && cnt == 0;
            // A sealing pass cut short is undone now, before anything is saved over its
            // journal; a recording that cannot be written keeps the journal for later.
            if (!bLocked && !bReadOnly && !RecoverSealData()) {
                Log("OpenWFile: seal journal not applied [%s]\r\n", g_MessErr.GetText().c_str());
                g_MessErr.Clear();
            }
            LoadAttachStates();
        }
    } catch (COneErrInfo* e) {
        // These errors are thrown as pointers, so whoever catches one takes over its contents and
        // deletes it.
        g_MessErr.SetFromOneErr("WF:OWF9", e);
        delete e;
        return OpenFailed(path);
    }
    BuildVideoRates();
    strFileName = hvk.GetFile() ? hvk.GetFile()->GetFilePath() : path;
    Log("OpenWFile<<\r\n");
    Log("%s", GetDescText(*this, false).c_str());
    return true;
}

bool CWorkFile::LoadWave()
{
    HvkAudioDesc a;
    hvk.GetMeta().Get(&a);
    pWaveFmt = a.wfmt;
    // Offset 0 holds the format tag, 8 the bytes per second and 12 the block size. A zero in
    // either of the last two would leave no way to convert between bytes and time.
    if (pWaveFmt.size() < 16 || Le16(&pWaveFmt[0]) == 0 || Le16(&pWaveFmt[12]) == 0 || Le32(&pWaveFmt[8]) == 0) {
        g_MessErr.SetError("WF:RWF2", 2, {}, CMessError::WfmtText(pWaveFmt.data(), pWaveFmt.size()));
        return false;
    }
    // Tag 1 is PCM, which has no extra format data: the block is brought to exactly 18 bytes with
    // the extra size set to 0, whether it was stored shorter or longer.
    if (Le16(&pWaveFmt[0]) == 1) {
        pWaveFmt.resize(18, 0);
        pWaveFmt[16] = pWaveFmt[17] = 0;
    }
    TakeWaveRate(nullptr);
    nChnlMask = a.dwChnlMask;
    nChnlCnt = int(a.nChnlCount);
    // From 20.00 on a decode mask that is already set is kept; otherwise it follows the channel
    // mask. The count is the number of set bits, so mask 5 gives 2 channels.
    if (nVerMajor * 100 + nVerMinor < 2000 || nDecChnlMask == 0) {
        nDecChnlMask = nChnlMask;
        nDecCnt = std::popcount(nDecChnlMask);
    }
    if (!a.chnls.empty()) {
        // Names are stored in pairs, so channel i has its name at 2i and its description at 2i +
        // 1. Without channel entries the previous list stays.
        chnlNames.clear();
        for (const auto& c : a.chnls)
            chnlNames.push_back(c.strName), chnlNames.push_back(c.strDesc);
    }
    return true;
}

void CWorkFile::LoadVideoTabl(uint32_t version)
{
    std::unique_lock lock(csVideoTabl, std::defer_lock);
    if (bOnline)
        lock.lock();
    // Cleared before the version test, so a file too old for video does not keep the streams of
    // the one before it.
    for (auto& p : videoTabl)
        p.reset();
    if (version < 300)
        return;
    HvkVideoStrmList list;
    hvk.GetMeta().GetVideoStrms(&list);
    // Entries beyond the size of the table are ignored.
    for (size_t i = 0; i < list.items.size() && i < videoTabl.size(); ++i) {
        // A stream whose description is refused stays in the table without a picture format:
        // it is counted and described, and its output refuses to start.
        auto p = std::make_unique<CVideoFilePrm>(int(i));
        p->SetFromMeta(int(version), list.items[i]);
        videoTabl[i] = std::move(p);
    }
}

namespace {

// The running program as the editor of the history entries that saves append.
HvkEditorInfo EditorIdentity()
{
    const CAppInfo app;
    HvkEditorInfo e;
    e.strNameApp = app.GetProductName();
    // Same form as the file version: major times 100 plus minor.
    e.nVerApp = uint32_t(CAppInfo::kMajorVersion * 100 + CAppInfo::kMinorVersion);
    e.nBuildApp = uint32_t(CAppInfo::kBuildNumber);
    // A user name that cannot be read stays empty; it is no reason to refuse the recording.
    CMessError quiet(1);
    // The failure goes to an error object of its own, so g_MessErr stays free for errors of the
    // opening.
    if (!GetUserNameText(e.strUserLog, &quiet)) {
        quiet.AddPoint("WF:RWF0");
        e.strUserLog.clear();
    }
    e.strMachine = hvk::platform::HostName();
    return e;
}

} // namespace

bool CWorkFile::ReadWFile(const std::string& path)
{
    nDataOffset = 0;
    {
        // Set under csPos because GetTablLength and others read the ends under it: while the file
        // loads they see an empty recording, not the previous one's ends.
        std::lock_guard lock(csPos);
        nDataEnd = 0;
        tabl.SetLength(0);
    }
    play->dCurSec = 0;
    // A file the recorder still holds (too old to be followed) is read beside its writer.
    nOpenMode = bLocked ? kOpenReadShareAll : kOpenReadShareRead;
    HvkEditorInfo editor = EditorIdentity();
    // The editor identity is handed over at opening, so it has to be complete before this call.
    if (!hvk.Open(pIFile.get(), path, nOpenMode, &editor, &g_MessErr)) {
        g_MessErr.AddPoint("WF:RWF1");
        return false;
    }
    nDataOffset = hvk.GetDataStart();
    if (hvk.IsSaveWaiting()) {
        // Read as it was before an interrupted save; only an opening that may write restores it.
        bReadOnly = true;
        Log("ReadWFile: %s\r\n", WorkStr(IDS_WF_SAVE_WAITS));
    }
    if (!LoadWave())
        return false;
    const uint32_t v = hvk.GetVersion();
    // Each part has a lowest version; an older file skips it and the opening goes on.
    if (v >= 300)
        tabl.LoadTabl(hvk.GetTabl());
    if (v >= 500)
        key.FromMeta(&hvk.GetMeta());
    if (v >= 1100)
        LoadWSign();
    meta.LoadMeta(hvk.GetMeta());
    {
        CHvkFNote notes;
        structHvkFNote n;
        hvk.GetFNote(&n);
        notes.Set(n);
        info.LoadFNote(notes);
    }
    // Bookmarks are read before LoadSealMarkPositions runs, which can still refuse the file.
    book.ReadBook(hvk.GetBook(), uint32_t(-1));
    if (!LoadSealMarkPositions(v))
        return false;
    {
        std::lock_guard lock(csPos);
        nDataEnd = hvk.GetDataLength();
        // Without a table, or with an empty one, the length comes from the audio length the
        // container reports. The test has to follow LoadTabl, which may already have set a length.
        if (v < 300 || tabl.GetLength() == 0)
            tabl.SetLength(hvk.GetTabl().GetAudioLen());
    }
    {
        std::lock_guard lock(csVideoShown);
        nShownVideoMask = 0;
    }
    LoadVideoTabl(v);
    {
        CHvkRInf r;
        structHvkRInf s;
        hvk.GetRInf(&s);
        r.Set(s);
        rinf.LoadRInf(r);
    }
    if (!CheckCodecs())
        return false;
    if (v >= 2000) {
        ptc.LoadPtc(hvk.GetPtc(), false);
        // Part-time channels can bring in channels beyond the decode mask. The masks are compared
        // as numbers: 7 from the container replaces 3, and the count goes from 2 to 3.
        if (ptc.GetCount() > 0 && hvk.GetChnlMask() > nDecChnlMask) {
            nDecChnlMask = hvk.GetChnlMask();
            nDecCnt = std::popcount(nDecChnlMask);
        }
    }
    ReadDocketDef();
    InitDecodeWorkers();
    return true;
}

bool CWorkFile::ReadWFileOnline(const std::string& path)
{
    // Takes only what the head offers. Notes, bookmarks and the data end, which ReadWFile would
    // fill, are not loaded here; the data end is just reset to 0.
    nDataOffset = 0;
    {
        std::lock_guard lock(csPos);
        nDataEnd = 0;
        tabl.SetLength(0);
    }
    {
        std::lock_guard lock(csPos);
        nOnlineAudioEnd = nOnlineDataEnd = 0;
    }
    play->dCurSec = 0;
    {
        std::lock_guard lock(csVideoShown);
        nShownVideoMask = 0;
    }
    ClearVideoTabl();
    // An open network file keeps the mode set earlier; a file on disk is shared with its writer.
    if (!(pIFile && pIFile->IsOpen()))
        nOpenMode = kOpenReadShareAll;
    COneErrInfo oe;
    // The option is held to the range 1 to 255: a 0 becomes 1, 1000 becomes 255, and without a
    // setting 10 is used.
    const uint32_t posStep = uint32_t(std::clamp(OptInt("RecTablPosStep", 10), 1, 255));
    if (!hvk.OpenHead(pIFile.get(), path, nOpenMode, posStep, &oe)) {
        g_MessErr.SetFromOneErr("WF:RWO1", &oe);
        return false;
    }
    nDataOffset = hvk.GetDataStart();
    if (!LoadWave())
        return false;
    // Replaces the decode mask LoadWave has chosen, so the order of the two matters.
    nDecChnlMask = hvk.GetChnlMask();
    nDecCnt = std::popcount(nDecChnlMask);
    const uint32_t v = hvk.GetVersion();
    if (v >= 300)
        tabl.LoadTabl(hvk.GetTabl());
    if (v >= 500)
        key.FromMeta(&hvk.GetMeta());
    meta.LoadMeta(hvk.GetMeta());
    LoadVideoTabl(v);
    if (!CheckCodecs()) {
        g_MessErr.AddPoint("WF:RWO2");
        return false;
    }
    ReadDocketDef();
    InitDecodeWorkers();
    return true;
}

bool CWorkFile::OpenIWFile(bool hidePath)
{
    Log("OpenIWFile>>\r\n");
    // An address typed into the dialog reaches the work file through its network file.
    if (m_strUrl.empty() && pIFile)
        m_strUrl = pIFile->GetUrl();
    nStrm2ReadInterval = 0;
    bOnlineRefresh = 0, bOnlineRefreshed = 0;
    bOnline = bLocked = false;
    // Set before anything can fail, since nothing is written back to a network file; CheckWritable
    // refuses it by pIFile as well.
    bReadOnly = true;
    g_MessErr.Clear();
    std::string shown = SafeUrlText(pIFile ? pIFile->GetFilePath() : m_strUrl);
    if (hidePath) {
        // The slash is searched backwards from the query, because a query may hold slashes itself:
        // "a/b.hvk?x=/1" is shown as "b.hvk?x=/1".
        const size_t q = shown.find_first_of("?#");
        const size_t slash = shown.rfind('/', q == std::string::npos ? shown.size() : q);
        if (slash != std::string::npos)
            shown = shown.substr(slash + 1);
    }
    std::lock_guard models(csModels); // the lock order: csModels, csFile, csPos
    std::lock_guard fileLock(csFile);
    auto fail = [&] {
        // The container reader takes network errors over as they come, and they may name the
        // URL: the error box never shows its credentials.
        if (std::string text = SafeUrlsIn(g_MessErr.GetText(), m_strUrl),
            ext = SafeUrlsIn(g_MessErr.GetTextExt(), m_strUrl);
            text != g_MessErr.GetText() || ext != g_MessErr.GetTextExt()) {
            // Only when masking changed a text is the error rewritten, through a snapshot, so that
            // its code and other fields stay as they were.
            CMessErrSnapshot snap;
            g_MessErr.CopyTo(snap);
            snap.data.info.m_text = std::move(text), snap.data.info.m_textExt = std::move(ext);
            g_MessErr.SetFromData(snap);
        }
        // The shown path is added after the masking above and is itself masked already.
        g_MessErr.AddTextExt(shown);
        if (g_MessErr.GetText().empty())
            g_MessErr.SetText(WorkStrF(IDS_WF_CANNOT_OPEN, shown.c_str()) + "\r\n\r\n" + WorkStr(IDS_WF_OBTAIN_COPY));
        else
            g_MessErr.SetText(WorkStrF(IDS_WF_CANNOT_OPEN, shown.c_str()) + "\r\n\r\n" + g_MessErr.GetText());
        pFooterConn.reset();
        hvk.Close();
        return false;
    };
    if (!pIFile) {
        g_MessErr.SetError("WF:OIW1", 87);
        return fail();
    }
    try {
        const uint64_t len = pIFile->GetLength();
        if (len < 16) {
            uint8_t le[8];
            for (int i = 0; i < 8; ++i)
                le[i] = uint8_t(len >> (8 * i));
            g_MessErr.SetError("WF:OIW2", 2, {}, BinToHexText(le, 8));
            return fail();
        }
        pFooterConn.reset();
        uint8_t head[16] = {};
        try {
            pIFile->Seek(0, IMPfFile::begin);
            pIFile->ReadExact(head, 16);
        } catch (COneErrInfo* e) {
            // Only the busy code leads on to the footers. Other errors go to the outer handler,
            // which masks, records and deletes them.
            if (e->GetCode() != IWorkNetFile::kBusyCode)
                throw;
            // The server still records the file: its footers are read beside it.
            Log("OpenIWFile Read Err:\r\n%s", SafeUrlsIn(e->GetText(), m_strUrl).c_str());
            Log("OpenIWFile: try to procees locked file\r\n");
            delete e;
            // From here on a set pFooterConn marks a file the server still records; the steps
            // below branch on it.
            if (auto f = GetWorkFooterConnFactory())
                pFooterConn = f();
            if (!pFooterConn) {
                g_MessErr.SetError("WF:OIW3", IWorkNetFile::kBusyCode, WorkStr(IDS_WF_RECORDING_ELSEWHERE));
                return fail();
            }
        }
        if (pFooterConn) {
            Log("Start read busy head>>\r\n");
            // Bytes 6 and 7 are left out as for a file on disk. A short read shows in the returned
            // count, so each is compared with what was asked for.
            if (pIFile->ReadRange(0, head, 6) != 6 || pIFile->ReadRange(8, head + 8, 8) != 8) {
                g_MessErr.SetError("WF:OIW8", 30);
                return fail();
            }
            Log("Stop read busy head<<\r\n");
        }
        if (strncasecmp(reinterpret_cast<const char*>(head), "ORLTWQ", 6) != 0) {
            g_MessErr.SetError("WF:OIW4", 2, {}, BinToHexText(head, 16));
            return fail();
        }
        nVerMajor = Le32(head + 8);
        nVerMinor = Le32(head + 12);
        if (nVerMajor > 21) {
            g_MessErr.SetError(
                "WF:OIW5", 1, WorkStr(IDS_WF_NEWER_VERSION), FormatStr("%d.%.2d", nVerMajor, nVerMinor), 48);
            return fail();
        }
        // Given before either reader opens the container, with the version just checked.
        hvk.SetPresetVersion(nVerMajor, nVerMinor);
        const std::string name = pIFile->GetFilePath();
        bool complete;
        if (pFooterConn) {
            // A recording the server still records has no tail yet; its failure is expected.
            g_MessErr.SetNoProt(1);
            complete = ReadWFile(name);
            g_MessErr.RestoreNoProt();
            // The failed attempt was only a probe; its error must not show up in a later message.
            if (!complete)
                g_MessErr.Clear();
        } else {
            complete = ReadWFile(name);
            if (!complete)
                return fail();
        }
        if (complete) {
            // The recording proved complete, so its footers are not needed, and without the
            // connection no footer reader starts at the end.
            pFooterConn.reset();
            const double sec = GetEndSec(true);
            // Average bytes per second. 0 stands for unknown and makes the read block below fall
            // back to its ceiling.
            nReadAheadRate = sec > 0 ? uint64_t(double(GetDataEnd(true)) / sec) : 0;
        } else {
            Log("OpenIWFile: try to use footers for locked file\r\n");
            if (!pFooterConn->InitSession(OptBool("IFileUseIEProxy", true), 15000)
                || pFooterConn->Connect(FooterUrlOf(m_strUrl)) != 1) {
                g_MessErr.SetError("WF:OIW6", pFooterConn->GetErrorCode(),
                    SafeUrlsIn(pFooterConn->GetErrorText(), m_strUrl), SafeUrlText(FooterUrlOf(m_strUrl)));
                return fail();
            }
            if (!ReadWFileOnline(name))
                return fail();
            HvkDataRecord data;
            data.offset = 0, data.size = -1, data.third = 0;
            std::unique_ptr<structHvkTabl> t;
            std::unique_ptr<HvkPtcList> items;
            COneErrInfo log(m_pLog);
            if (ReadIFooters(nullptr, data, &t, nullptr, nullptr, &items, &log) < 0) {
                g_MessErr.SetError("WF:OIW7", 13, {}, log.GetText());
                return fail();
            }
            // data.third is the upper bound for the end computed below, so a value under 1 leaves
            // nothing to play.
            if (data.third < 1) {
                Log("OpenIWFile empty tabl\r\n");
                g_MessErr.SetError("WF:OIW9", 13);
                return fail();
            }
            // The same ends the network reader gives for this footer.
            CWorkTabl pass(&g_MessErr);
            if (t) {
                CHvkTabl rec;
                rec.Set(*t);
                pass.LoadTabl(rec);
            }
            uint64_t x = pass.GetLastPos();
            // The smaller of the table's last position and the footer's value is used, so the end
            // does not run past either: 5000 and 4800 give 4800.
            x = std::min<uint64_t>(x, uint64_t(data.third));
            uint64_t p = 0;
            FooterPositions(pass, t != nullptr, x, false, &p, nullptr, false);
            // FooterPositions counts from the start of the data, the network file from the start
            // of the file, hence the added offset.
            pIFile->SetKnownLength(p + hvk.GetDataStart());
            if (items)
                ReadIFilePtcData(*items);
            const double sec = GetEndSec(true);
            nReadAheadRate = sec > 0 && data.size > 0 ? uint64_t(double(data.size) / sec) : 0;
        }
        BuildVideoRates();
        // Ceiling for the read block: 102400 bytes plus 512000 for each active video stream, so
        // two streams give 1126400. A lower known rate is used instead.
        const uint64_t video = uint64_t(GetActiveVideoCnt()) * 512000 + 102400;
        pIFile->SetReadBlock(uint32_t(std::min<uint64_t>(nReadAheadRate ? nReadAheadRate : video, video)));
        // A negative cache size from the options counts as 0. Any nonzero result fails the
        // opening.
        if (pIFile->InitCache(hvk.GetDataStart(), uint64_t(std::max(OptInt("IFileCacheSize", 15), 0)),
                OptInt("IFileCachePlay", 5), GetTempFolder())
            != 0) {
            g_MessErr.SetError("WF:OIWA", 8);
            return fail();
        }
        bReadOnly = true;
    } catch (COneErrInfo* e) {
        // Network errors may name the URL: the error box never shows its credentials.
        e->m_text = SafeUrlsIn(e->m_text, m_strUrl);
        e->m_textExt = SafeUrlsIn(e->m_textExt, m_strUrl);
        g_MessErr.SetFromOneErr("WF:OIWB", e);
        delete e;
        return fail();
    }
    strFileName = pIFile->GetFilePath();
    // The connection is still set only when the recording goes on. Its reader starts last, after
    // the models, the rates and the cache are ready.
    if (pFooterConn)
        StartIFooterRead();
    Log("OpenIWFile<<\r\n");
    Log("%s", GetDescText(*this, false).c_str());
    return true;
}

// ---- reader thread ----------------------------------------------------------------------

void CWorkFile::SetOnlinePass(OnlinePass pass)
{
    // The reader thread may be running while the pass is replaced, hence the lock.
    std::lock_guard lock(m_onlineMx);
    m_onlinePass = std::move(pass);
}

void CWorkFile::StartOnlineRead()
{
    // Ends a thread from an earlier start: assigning to a std::thread that is still joinable would
    // terminate the program.
    StopOnlineRead();
    bOnlineStop = false;
    bOnlineHold = false;
    // Readers of the models take their locks from now on; switched before the thread runs.
    book.UseSortLock = 1;
    info.SetReadLock();
    // One priority step below the thread that opened the file.
    const int level = GetThreadPriorityLevel();
    // The level is read by the opening thread and captured by value; asked inside the new thread
    // it would be that thread's own.
    m_onlineThread = std::thread([this, level] {
        ApplyThreadPriorityLevel(level);
        OnlineThreadBody();
    });
}

void CWorkFile::StopOnlineRead()
{
    {
        // Set under the mutex so that a reader between testing the flag and going to sleep cannot
        // miss the notification that follows.
        std::lock_guard lock(m_onlineMx);
        bOnlineStop = true;
    }
    m_onlineCv.notify_all();
    // A thread that was not started or has been joined is skipped, so repeated calls do no harm.
    // The reader thread itself must not call this, as it would join itself.
    if (m_onlineThread.joinable())
        m_onlineThread.join();
}

void CWorkFile::OnlineThreadBody()
{
    const SeTranslatorRestore thr(SE_THR_FOOTER);
    // An exception leaving a thread function would terminate the program, so both handlers record
    // it and ask a running play to stop.
    try {
        OnlineFootRead();
    } catch (COneErrInfo* e) {
        g_MessErr.SetFromOneErr("WF:OFT1", e);
        delete e;
        PlayStopPost();
    } catch (...) {
        g_MessErr.SetFromException("WF:OFT2");
        PlayStopPost();
    }
}

// ---- positions and ends -----------------------------------------------------------------

uint64_t CWorkFile::GetTablLength() const
{
    std::lock_guard lock(csPos);
    return tabl.GetLength();
}

// ---- video streams ----------------------------------------------------------------------

bool CWorkFile::HasVideoStreams() const
{
    return GetVideoCnt() > 0;
}

int CWorkFile::GetVideoCnt() const
{
    std::lock_guard lock(csVideoTabl);
    int n = 0;
    for (const auto& p : videoTabl)
        n += p != nullptr;
    return n;
}

int CWorkFile::GetActiveVideoCnt() const
{
    std::lock_guard lock(csVideoTabl);
    int n = 0;
    // Streams with a nonzero m_nFlag count in GetVideoCnt but not here, so this number can be the
    // smaller one.
    for (const auto& p : videoTabl)
        n += p && p->m_nFlag == 0;
    return n;
}

const CVideoFilePrm* CWorkFile::GetVideoPrm(int index) const
{
    if (index < 0 || index >= 32)
        return nullptr;
    std::lock_guard lock(csVideoTabl);
    // The lock covers the lookup alone. The pointer is not owned by the caller and ends when
    // LoadVideoTabl or ClearVideoTabl resets the entry; an empty slot gives null.
    return videoTabl[size_t(index)].get();
}

void CWorkFile::ClearVideoTabl()
{
    std::lock_guard lock(csVideoTabl);
    for (auto& p : videoTabl)
        p.reset();
}

int CWorkFile::GetShownVideoMask() const
{
    std::lock_guard lock(csVideoShown);
    return nShownVideoMask;
}

bool CWorkFile::IsVideoShown(int index) const
{
    if (index < 0 || index >= 32)
        return false;
    std::lock_guard lock(csVideoShown);
    // Bit i stands for stream i: mask 5 means that streams 0 and 2 are shown.
    return (nShownVideoMask >> index) & 1;
}

bool CWorkFile::AddVideoStream(int index, const CVideoFilePrm* prm)
{
    // For a file on disk that is not followed the call succeeds without doing anything.
    if (!bOnline && !pIFile)
        return true;
    if (index < 0 || index >= 32)
        return false;
    bool created = false;
    {
        std::lock_guard lock(csVideoTabl);
        // A slot is filled only while it has neither a description nor an output, so a repeated
        // call does not replace an entry that others may point to. The description is copied; prm
        // stays the caller's.
        if (prm && !videoTabl[size_t(index)] && !videoOut[size_t(index)]) {
            videoTabl[size_t(index)] = std::make_unique<CVideoFilePrm>(*prm);
            created = true;
        }
    }
    // No lock is held and nothing waits: the view creates the output when the message arrives.
    if (created)
        PostToView(WMUSER_VideoStream, index, 0);
    // Goes out on each call that gets this far, also when no entry was made.
    PostToView(WMUSER_VideoStream, -1, 0);
    return true;
}

// ---- small operations -------------------------------------------------------------------

std::string CWorkFile::GetWFileName() const
{
    std::string s = hvk.GetFile() ? hvk.GetFile()->GetFilePath() : strFileName;
    if (IsUrl(s)) {
        // For an address, what follows the first ".hvk" is dropped: "rec.hvk?id=7" becomes
        // "rec.hvk".
        const size_t p = s.find(".hvk");
        if (p != std::string::npos && p > 0)
            s.resize(p + 4);
        s = SafeUrlText(s); // shown in titles and lists: never with credentials
    }
    return s;
}

int CWorkFile::GetVerLevel() const
{
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    // 4.99 gives 1, 5.00 gives 2, 10.00 gives 3 and 17.00 gives 5; 4 is not returned.
    return v < 500 ? 1 : v < 1000 ? 2 : v < 1700 ? 3 : 5;
}

std::string CWorkFile::GetVerText() const
{
    return FormatStr("%d.%.2d", nVerMajor, nVerMinor);
}

bool CWorkFile::IsUrl(const std::string& text)
{
    return text.size() > 4 && strncasecmp(text.c_str(), "http", 4) == 0;
}

bool CWorkFile::GetFileSize(uint64_t* size, CMessError* err)
{
    std::lock_guard lock(csFile);
    try {
        IMPfFile* f = hvk.GetFile();
        // No open file is a success with size 0, so true alone does not mean that a file is open.
        if (size)
            *size = f ? f->GetLength() : 0;
        return true;
    } catch (COneErrInfo* e) {
        (err ? *err : g_MessErr).SetFromOneErr("WF:GFS1", e);
        delete e;
        return false;
    }
}

uint32_t CWorkFile::ReadFileAt(uint64_t pos, uint32_t count, uint8_t* out, COneErrInfo* err)
{
    // Seek and Read share the file's one position, so the lock is held across both; otherwise
    // another reader could move it in between. With no file open the result is 0 and err stays
    // untouched.
    std::lock_guard lock(csFile);
    IMPfFile* f = hvk.GetFile();
    if (!f)
        return 0;
    // A file error is a read of nothing: the callers compare the count with what they asked for.
    try {
        f->Seek(int64_t(pos), IMPfFile::begin);
        return f->Read(out, count);
    } catch (COneErrInfo* e) {
        // Owns the thrown object, so it is freed on either path. Without err the failure goes to
        // g_MessErr.
        std::unique_ptr<COneErrInfo> own(e);
        if (err)
            err->CopyFrom(*e);
        else
            g_MessErr.SetFromOneErr("WF:RFA1", e);
        return 0;
    }
}

void CWorkFile::SetWPassword(const std::string& pw)
{
    bPassword = true;
    strPassword = pw;
    book.SetUnlocked(true);
}

void CWorkFile::ClearModified()
{
    // Each model keeps its own change state, so a new model that can be saved needs its line here.
    info.ClearChanged();
    sign.ClearChanged();
    // Seal work still to do is no change a save writes: SealChanged stays for the sealing pass.
    book.BookChanged = book.AnyChanged = 0;
    BookChangeMarks::Clear(book);
}

void CWorkFile::PlayStopPost()
{
    // Called by threads that fail, so it raises flags and posts a message rather than join a
    // thread, which could be the caller itself.
    if (!play->bPlaying || play->bStopping)
        return;
    // One stop request a play: a failing thread that asks again is not heard twice.
    if (play->bStopRequested.exchange(true))
        return;
    if (play->bVideoPlay) {
        for (auto* out : videoOut)
            if (out)
                try {
                    // An output that throws is recorded, and the loop goes on, so the other
                    // outputs and the workers still get their stop request.
                    out->Stop();
                } catch (...) {
                    g_MessErr.SetFromException("WF:PSP1");
                }
        for (auto& p : videoPlay)
            if (p)
                p->bBreak = true;
    }
    // Entries are pointers to flags; an empty entry has no decoder to stop.
    for (auto& f : play->decStop)
        if (f)
            *f = true;
    for (auto& w : play->chnls)
        if (w)
            w->RequestStop();
    play->bStopRequested = true;
    // Posted after the requests are out, so the workers are already told to end when the view
    // handles the message.
    PostToView(WMUSER_PlayStop);
}
