// Following a growing recording: the description records met in its data, the online footer
// reader of a recording in progress on disk and the network footer reader of a recording that
// the server still records. Readers change the work file under csPos and the models' locks,
// never under csFile, and tell the view by posted messages only.
#include "WorkFile.h"
#include "SeTranslator.h"

#include "ErrTexts.h"
#include "FileOpenFlags.h"
#include "HvkDockDef.h"
#include "HvkErr.h"
#include "HvkPtc.h"
#include "MPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "MainOpt.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SysInfo.h"
#include "WorkMsg.h"
#include "WorkStrings.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMpeg3 = 0x55;
constexpr uint32_t kNetTimeoutMs = 15000;
// A footer resource larger than this is not a footer.
constexpr uint64_t kMaxFooterBytes = uint64_t(256) << 20;

uint16_t FollowLe16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t FollowLe32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

uint64_t NowMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Block alignment as playback counts it: MPEG Layer-3 keeps its block size in its extra bytes.
uint16_t BlockAlignOf(const std::vector<uint8_t>& wfmt)
{
    if (wfmt.size() < 16)
        return 0;
    if (FollowLe16(&wfmt[0]) == kTagMpeg3) {
        const uint16_t block = wfmt.size() >= 26 ? FollowLe16(&wfmt[24]) : 0;
        return block ? block : 1;
    }
    return FollowLe16(&wfmt[12]);
}

uint64_t FileLength(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

void LogLine(COneErrInfo* log, const std::string& line)
{
    if (log)
        log->ProtLine(line.c_str());
}

// A footer's table into the pass's own table model.
void LoadPassTabl(CWorkTabl& pass, const structHvkTabl& rec)
{
    CHvkTabl t;
    t.Set(rec);
    pass.LoadTabl(t);
}

// A footer's notes replace the file's; the view is told.
void TakeFooterNotes(CWorkFile& wf, const structHvkFNote& rec)
{
    CHvkFNote notes;
    notes.Set(rec);
    wf.info.LoadFNote(notes);
    wf.PostToView(WMUSER_FNoteUpdate);
}

// A footer's bookmarks into the pass's own model, sorted for the merge.
void LoadPassBook(CWorkBook& pass, const CHvkBook& rec)
{
    pass.ReadBook(rec, uint32_t(-1));
    pass.SortItems();
}

// Reads a footer chunk into a new record for *out with read(chunk, size, record, err). False,
// logged as the reader `what` of operation `op`, where the chunk does not read; true where no
// record is asked for or the footer has no such chunk.
template<class T, class Read>
bool ReadFooterRecord(std::unique_ptr<T>* out, const std::vector<uint8_t>& chunk, const char* op, const char* what,
    COneErrInfo* pLog, Read&& read)
{
    if (!out || chunk.empty())
        return true;
    auto r = std::make_unique<T>();
    COneErrInfo e;
    if (!read(chunk.data(), chunk.size(), *r, &e)) {
        LogLine(pLog, FormatStr("%s: %s ERROR [%s]\r\n", op, what, e.GetText().c_str()));
        return false;
    }
    *out = std::move(r);
    return true;
}

} // namespace

// The records one footer read hands over; freed with the pass.
struct CWorkFile::FooterRecords {
    std::unique_ptr<structHvkTabl> tabl;
    std::unique_ptr<structHvkFNote> notes;
    std::unique_ptr<CHvkBook> book;
    std::unique_ptr<HvkPtcList> ptc;
};

// ---- options, wave rate, docket, codecs, video rates ------------------------------------

int32_t CWorkFile::OptInt(const char* name, int32_t def) const
{
    return pOpts ? pOpts->GetOptInt(name) : def;
}

bool CWorkFile::OptBool(const char* name, bool def) const
{
    return pOpts ? pOpts->GetOptBool(name) : def;
}

void CWorkFile::TakeWaveRate(CWorkBook* other)
{
    if (pWaveFmt.size() < 16)
        return;
    BookRate rate;
    rate.SamplesPerSec = FollowLe32(&pWaveFmt[4]);
    rate.BytesPerSec = FollowLe32(&pWaveFmt[8]);
    rate.BlockAlign = BlockAlignOf(pWaveFmt);
    book.SetWaveFmt(&rate);
    if (other)
        other->SetWaveFmt(&rate);
    const PtcRate prate {rate.SamplesPerSec, rate.BytesPerSec, uint16_t(rate.BlockAlign)};
    ptc.SetWaveFmt(&prate);
}

bool CWorkFile::IsSealMerge() const
{
    return nVerMajor * 100 + nVerMinor >= 500 && IsKeyProtected();
}

void CWorkFile::ReadDocketDef()
{
    CHvkDock dock;
    hvk.GetDock(&dock);
    CHvkDockDef def;
    def.FromDock(dock);
    book.DocketDef.Copy(&def);
}

bool CWorkFile::CheckCodecs()
{
    const IWorkCodecs* codecs = GetWorkCodecs();
    if (!codecs || pWaveFmt.size() < 16)
        return true;
    const uint16_t tag = FollowLe16(&pWaveFmt[0]);
    const size_t size = tag == kTagPcm ? 18 : 18 + (pWaveFmt.size() >= 18 ? FollowLe16(&pWaveFmt[16]) : 0);
    const size_t maxSize = codecs->GetMaxFormatSize();
    if (size <= maxSize && codecs->HasCodec(pWaveFmt.data(), pWaveFmt.size()))
        return true;
    HvkAudioDesc audio;
    hvk.GetMeta().Get(&audio);
    std::string name = audio.strFmtName;
    if (name.empty())
        meta.GetFmtName(&name);
    if (name.empty())
        name = FormatStr("%d", int(tag));
    uint8_t le[4];
    for (int i = 0; i < 4; ++i)
        le[i] = uint8_t(uint32_t(maxSize) >> (8 * i));
    // Not the damaged-file code: the open keeps this text and puts its own in front.
    std::string text = WorkStrF(IDS_WF_WAVE_FORMAT, name.c_str()) + "\r\n" + WorkStr(IDS_WF_CODEC_MISSING);
    const std::string missing = codecs->GetMissingText(pWaveFmt.data(), pWaveFmt.size());
    if (!missing.empty())
        text += "\r\n" + missing;
    g_MessErr.SetError(
        "WF:CHC1", 50, text, BinToHexText(le, 4) + CMessError::WfmtText(pWaveFmt.data(), pWaveFmt.size()));
    return false;
}

void CWorkFile::BuildVideoRates()
{
    for (auto& r : videoRate)
        r.reset();
    if (!HasVideoStreams())
        return;
    const int n = std::min(GetActiveVideoCnt(), 32);
    std::lock_guard lock(csVideoTabl);
    for (int i = 0; i < n; ++i) {
        const CVideoFilePrm* prm = videoTabl[size_t(i)].get();
        if (!prm)
            continue;
        auto r = std::make_unique<DescVideoRate>();
        r->nRate = r->nRateEst = prm->m_nFrameRate;
        r->nKeyInterv = OptInt("MiddleKeyInterv", 300);
        r->nCalcBgn = OptInt("MiddleCalcTimeBgn", 30);
        r->nCalcEnd = OptInt("MiddleCalcTimeEnd", 300);
        videoRate[size_t(i)] = std::move(r);
    }
}

// ---- description records ----------------------------------------------------------------

bool CWorkFile::OnPtcRecord(const uint8_t* rec, uint32_t len, uint64_t audioPos, uint64_t dataPos)
{
    if (!bOnline)
        return true;
    const uint32_t v = nVerMajor * 100 + nVerMinor;
    bool isNew = false;
    const int32_t mask = ptc.AddInBand(v, rec, len, audioPos, dataPos, &isNew);
    // An unreadable record is left out; the model has recorded why.
    if (mask == -1 || !isNew || v < 300)
        return true;
    CPtcItem item;
    if (!ptc.FindItem(mask, &item, false) || item.nVideoStrm < 0 || item.nVideoStrm >= 32 || !item.pVideo)
        return true;
    CVideoFilePrm prm(item.nVideoStrm);
    prm.SetFromMeta(int(v), *item.pVideo);
    if (!AddVideoStream(item.nVideoStrm, &prm)) {
        g_MessErr.AddPoint("WF:OPR1");
        return false;
    }
    return true;
}

void CWorkFile::ReadIFilePtcData(const HvkPtcList& items)
{
    const uint32_t v = hvk.GetVersion();
    std::array<std::unique_ptr<CVideoFilePrm>, 32> prms;
    if (v >= 300) {
        HvkVideoStrmList copy;
        hvk.GetMeta().GetVideoStrms(&copy);
        bool appended = false;
        for (const auto& it : items) {
            if (it.nVideoStrm < 0 || it.nVideoStrm >= 32 || !it.pVideo)
                continue;
            auto p = std::make_unique<CVideoFilePrm>(it.nVideoStrm);
            p->SetFromMeta(int(v), *it.pVideo);
            prms[size_t(it.nVideoStrm)] = std::move(p);
            if (size_t(it.nVideoStrm) >= copy.items.size()) {
                copy.items.push_back(*it.pVideo);
                appended = true;
            }
        }
        if (appended)
            hvk.SetVideoStrms(copy);
    }
    CHvkPtc rec;
    rec.Set(items);
    ptc.LoadPtc(rec, true);
    for (int i = 0; i < 32; ++i) {
        if (!prms[size_t(i)])
            continue;
        {
            std::lock_guard lock(csVideoTabl);
            if (videoOut[size_t(i)])
                continue;
        }
        if (!AddVideoStream(i, prms[size_t(i)].get())) {
            Log("ReadIFilePtcData: InitOnlineVideoPtc[%d] ERROR [%s]\r\n", i, g_MessErr.GetText().c_str());
            g_MessErr.Clear();
        }
    }
}

// ---- positions of a footer --------------------------------------------------------------

void CWorkFile::FooterPositions(CWorkTabl& pass, bool passLoaded, uint64_t dataLen, bool alignUp, uint64_t* dataEnd,
    uint64_t* audioEnd, bool forwardOnly)
{
    // A footer table never shrinks the table: a shorter one leaves the work file's in use.
    const bool useWork = !passLoaded || pass.GetLastPos() < tabl.GetLastPos();
    const CWorkTabl& chosen = useWork ? tabl : pass;
    uint64_t p = dataLen;
    double s = 0;
    chosen.FindByPos(&p, &s);
    const uint64_t a = WaveSecToBytes(s, alignUp ? 1 : -1);
    // The table's changes take the models' lock: it comes before csPos.
    std::lock_guard models(csModels);
    std::lock_guard lock(csPos);
    nDataOffset = hvk.GetDataStart();
    if (!useWork && p >= tabl.GetLastPos()) {
        const uint64_t lenBefore = tabl.GetLength();
        pass.SetLength(a);
        tabl.CopyFrom(&pass, &p);
        if (forwardOnly)
            tabl.SetLength(lenBefore);
    }
    if (!forwardOnly || p > nOnlineDataEnd) {
        nOnlineDataEnd = p;
        nOnlineAudioEnd = a;
        // The scan of the data (FillTablPos) may already have moved the ends further.
        if (!forwardOnly || p >= nDataEnd) {
            nDataEnd = p;
            tabl.SetLength(a);
        }
    }
    if (dataEnd)
        *dataEnd = nDataEnd;
    if (audioEnd)
        *audioEnd = tabl.GetLength();
}

// ---- the online footer reader -----------------------------------------------------------

void CWorkFile::OnlineFootPass(int result, uint64_t dataLen, FooterRecords& rec, CWorkBook& passBook,
    bool& passBookLoaded, bool seal, CMessError& threadErr)
{
    if (rec.tabl || result == CHvkBase::FootGrown) {
        CWorkTabl pass(&threadErr);
        if (rec.tabl)
            LoadPassTabl(pass, *rec.tabl);
        FooterPositions(pass, rec.tabl != nullptr, dataLen, true, nullptr, nullptr, true);
    }
    if (rec.notes)
        TakeFooterNotes(*this, *rec.notes);
    if (rec.book) {
        LoadPassBook(passBook, *rec.book);
        passBookLoaded = true;
    }
    // A grown file with an unchanged footer merges the last footer's bookmarks again, with
    // what has arrived since.
    if (passBookLoaded && (rec.book || result == CHvkBase::FootGrown)) {
        const std::string path = hvk.GetPath();
        const uint64_t len = FileLength(path);
        uint64_t e, x, arrived;
        {
            std::lock_guard lock(csPos);
            e = nOnlineAudioEnd, x = nOnlineDataEnd;
            arrived = len > nDataOffset ? len - nDataOffset : 0;
        }
        book.CopyOnline(&passBook, e, x, arrived, seal);
        PostToView(WMUSER_BookUpdate);
    }
    // Playback waits for this after it reached the known end; acknowledged after every pass
    // that moved the ends, so a footer without bookmarks does not keep it waiting.
    if (bOnlineRefresh) {
        bOnlineRefresh = 0;
        bOnlineRefreshed = 1;
    }
    if (rec.ptc) {
        const uint32_t v = hvk.GetVersion();
        std::array<std::unique_ptr<CVideoFilePrm>, 32> prms;
        if (v >= 300)
            for (const auto& it : *rec.ptc) {
                if (it.nVideoStrm < 0 || it.nVideoStrm >= 32 || !it.pVideo)
                    continue;
                auto p = std::make_unique<CVideoFilePrm>(it.nVideoStrm);
                p->SetFromMeta(int(v), *it.pVideo);
                prms[size_t(it.nVideoStrm)] = std::move(p);
            }
        CHvkPtc r;
        r.Set(*rec.ptc);
        ptc.LoadPtc(r, true);
        for (int i = 0; i < 32; ++i) {
            if (!prms[size_t(i)])
                continue;
            {
                std::lock_guard lock(csVideoTabl);
                if (videoOut[size_t(i)])
                    continue;
            }
            if (!AddVideoStream(i, prms[size_t(i)].get())) {
                threadErr.SetError("WF:OFP1", int(g_MessErr.GetCode()), g_MessErr.GetText(), g_MessErr.GetTextExt());
                g_MessErr.Clear();
                break;
            }
        }
    }
}

bool CWorkFile::CheckFinishedFooter()
{
    CMPfFile strm, work;
    HvkFooterState st;
    FooterRecords rec;
    uint64_t dataLen = 0;
    COneErrInfo log(m_pLog);
    const int r = hvk.ReadFooter_Online(
        &strm, &work, st, &dataLen, bStrm2ReadClose, &rec.tabl, &rec.notes, &rec.book, &rec.ptc, &log);
    strm.Close();
    const bool usable = r != CHvkBase::FootLockError && FinishedFooterUsable(r, st, work, log);
    work.Close();
    if (usable)
        return true;
    COneErrInfo oe;
    if (log.IsError())
        oe.CopyFrom(log);
    HvkErrGeneric(&oe, "WF:CFF1", HvkErrDamaged, "footer");
    g_MessErr.SetFromOneErr("WF:CFF2", &oe);
    return false;
}

bool CWorkFile::FinishedFooterUsable(int result, const HvkFooterState& st, CMPfFile& work, COneErrInfo& log)
{
    switch (result) {
    case CHvkBase::FootNone: {
        if (st.bFooterSeen)
            return false;
        // Nothing of a footer read: the data are still being written, unless the file ends in
        // a tail of its own that the reader could not take.
        COneErrInfo oe;
        if (!work.IsOpen() && !work.Open(hvk.GetPath(), FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &oe))
            return true;
        return !hvk.EndsInOwnTail(work, &log);
    }
    case CHvkBase::FootNew:
        // A tail that parsed may still have lost a chunk to a damaged entry: its sum tells.
        return !st.bOwnTail || hvk.OwnTailSumFits(work, &log);
    default:
        // Locked meanwhile: a recorder took the file over, and its footers are read as they
        // come.
        return true;
    }
}

void CWorkFile::OnlineFootRead()
{
    CMessError threadErr;
    CWorkBook passBook(&threadErr);
    TakeWaveRate(&passBook);
    // The container reader keeps these two open between passes.
    CMPfFile strm, work;
    HvkFooterState st;
    const bool seal = IsSealMerge();
    bool passBookLoaded = false;
    uint64_t lastTick = 0, interval = 0;
    std::unique_lock lock(m_onlineMx);
    while (!bOnlineStop) {
        // Polls every 10 ms, so a refresh asked by playback starts the next pass at once.
        for (;;) {
            if (bOnlineStop)
                break;
            ++nOnlineLooks;
            const uint64_t now = NowMs();
            const uint64_t due = lastTick + interval;
            if (now >= due)
                break;
            if (bOnlineRefresh && now >= lastTick + 10)
                break;
            m_onlineCv.wait_for(lock, std::chrono::milliseconds(std::min<uint64_t>(10, due - now)));
        }
        if (bOnlineStop)
            break;
        if (bOnlineHold) {
            ++nOnlineLooks;
            m_onlineCv.wait_for(lock, std::chrono::milliseconds(10));
            continue;
        }
        lastTick = NowMs();
        OnlinePass testPass = m_onlinePass;
        lock.unlock();
        if (testPass) {
            testPass(*this);
            interval = uint64_t(std::max(nStrm2ReadInterval, 1));
            lock.lock();
            continue;
        }
        FooterRecords rec;
        uint64_t dataLen = 0;
        COneErrInfo log(m_pLog);
        const int r = hvk.ReadFooter_Online(
            &strm, &work, st, &dataLen, bStrm2ReadClose, &rec.tabl, &rec.notes, &rec.book, &rec.ptc, &log);
        if (r == CHvkBase::FootLockPoint) {
            interval = 1000;
        } else if (r == CHvkBase::FootLocked) {
            interval = bOnlineRefresh ? 1 : 100;
        } else if (r == CHvkBase::FootLockError) {
            // Taking a lock failed outright: the reader ends and play is stopped.
            log.AddPoint("WF:OFR1");
            throw new COneErrInfo(log);
        } else {
            if (r == CHvkBase::FootNew || r == CHvkBase::FootGrown)
                OnlineFootPass(r, dataLen, rec, passBook, passBookLoaded, seal, threadErr);
            interval = uint64_t(std::max(nStrm2ReadInterval, 0));
        }
        lock.lock();
    }
    lock.unlock();
    auto closeLogged = [&](CMPfFile& f, const char* what) {
        try {
            f.Close();
        } catch (COneErrInfo* e) {
            Log("OnlineFootRead: %s close ERROR %s", what, e->GetText().c_str());
            delete e;
        }
    };
    closeLogged(work, "tmpfile");
    closeLogged(strm, "strm2file");
}

// ---- the network footer reader ----------------------------------------------------------

int CWorkFile::ReadIFooters(int32_t* lastStamp, HvkDataRecord& data, std::unique_ptr<structHvkTabl>* pTabl,
    std::unique_ptr<structHvkFNote>* pNotes, std::unique_ptr<CHvkBook>* pBook, std::unique_ptr<HvkPtcList>* pPtc,
    COneErrInfo* pLog)
{
    static const char kOp[] = "ReadIFooters";
    if (!pLog)
        return -1;
    if (!pFooterConn) {
        LogLine(pLog, FormatStr("%s: no footer connection\r\n", kOp));
        return -1;
    }
    if (!pFooterConn->SeekFromBegin(0)) {
        LogLine(pLog,
            FormatStr("%s: request ERROR=%u [%s]\r\n", kOp, pFooterConn->GetErrorCode(),
                SafeUrlsIn(pFooterConn->GetErrorText(), m_strUrl).c_str()));
        return -1;
    }
    const uint64_t len = pFooterConn->GetContentLength();
    if (len <= 32)
        return 0;
    if (len > kMaxFooterBytes) {
        LogLine(pLog, FormatStr("%s: footer size %llu\r\n", kOp, (unsigned long long)len));
        return -1;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(len));
    for (size_t got = 0; got < buf.size();) {
        const uint32_t n
            = pFooterConn->ReadContent(buf.data() + got, uint32_t(std::min<size_t>(buf.size() - got, 1 << 20)));
        if (n == 0) {
            LogLine(pLog,
                FormatStr("%s: short read %zu of %zu [%s]\r\n", kOp, got, buf.size(),
                    SafeUrlsIn(pFooterConn->GetErrorText(), m_strUrl).c_str()));
            return -1;
        }
        got += n;
    }
    // The stamp is taken only with a footer that reads whole: one fetched while the server was
    // still writing it would otherwise make the complete footer look unchanged.
    const int32_t stamp = int32_t(FollowLe32(buf.data()));
    if (lastStamp && *lastStamp != 0 && stamp == *lastStamp)
        return 0;
    // The body must lie inside what came: 17 header bytes and the length they give.
    const uint64_t bodyLen = FollowLe32(buf.data() + 13);
    if (bodyLen > len - kHvkFooterHeadSize) {
        LogLine(pLog,
            FormatStr("%s: body %llu > %llu\r\n", kOp, (unsigned long long)bodyLen,
                (unsigned long long)(len - kHvkFooterHeadSize)));
        return -1;
    }
    HvkFooterChunks raw;
    if (!hvk.ReadStrm2Foot_Online(buf.data() + kHvkFooterHeadSize, buf.data(), raw, pLog, &data))
        return 0;
    buf.clear();
    buf.shrink_to_fit();
    const uint32_t v = hvk.GetVersion();
    const HvkWaveFields w = hvk.GetWaveFields();
    if (pTabl && !raw.tabl.empty()) {
        auto t = std::make_unique<structHvkTabl>();
        COneErrInfo e;
        uint32_t sums[3] = {};
        if (!CHvkTabl::ReadChunk(
                v, hvk.GetChnlCount(), raw.tabl.data(), raw.tabl.size(), t.get(), &sums[0], &sums[1], &sums[2], &e)) {
            LogLine(pLog, FormatStr("%s: ReadTabl ERROR [%s]\r\n", kOp, e.GetText().c_str()));
            return -1;
        }
        if (v < 2100) {
            uint8_t block[12];
            for (int i = 0; i < 3; ++i)
                for (int b = 0; b < 4; ++b)
                    block[i * 4 + b] = uint8_t(sums[i] >> (8 * b));
            hvk.SetCsumBlock(block, sizeof block);
        }
        if (t->nPosStep == 0) {
            LogLine(pLog, FormatStr("%s: tabl.nPosStep == 0\r\n", kOp));
            return -1;
        }
        *pTabl = std::move(t);
    }
    if (!ReadFooterRecord(pNotes, raw.info, kOp, "ReadFNote", pLog,
            [&](auto c, auto n, auto& r, auto e) { return CHvkFNote::ReadChunk(v, c, n, r, e); }))
        return -1;
    if (!ReadFooterRecord(pBook, raw.mark, kOp, "ReadBook", pLog,
            [&](auto c, auto n, auto& r, auto e) { return CHvkBook::ReadChunk(v, w, c, n, r, e); }))
        return -1;
    if (!ReadFooterRecord(pPtc, raw.ptci, kOp, "ReadPtc", pLog,
            [&](auto c, auto n, auto& r, auto e) { return CHvkPtc::ReadChunk(v, w, c, n, r, e); }))
        return -1;
    if (lastStamp)
        *lastStamp = stamp;
    return 1;
}

void CWorkFile::IFooterPass(
    FooterRecords& rec, const HvkDataRecord& data, CWorkTabl& passTabl, CWorkBook& passBook, bool seal)
{
    if (rec.tabl)
        LoadPassTabl(passTabl, *rec.tabl);
    const uint64_t h = passTabl.GetLastPos();
    if (h == 0) {
        Log("%s empty tabl\r\n", "IFooterReadThread");
        return;
    }
    // Table points are data positions; the data record's third value bounds what has arrived.
    // The online reader's floor look-up of its data length gives the same end for this footer.
    uint64_t x = h;
    if (data.third > 0)
        x = std::min<uint64_t>(x, uint64_t(data.third));
    uint64_t p = 0, a = 0;
    FooterPositions(passTabl, true, x, false, &p, &a, false);
    if (pIFile)
        pIFile->SetKnownLength(p + hvk.GetDataStart());
    if (rec.notes)
        TakeFooterNotes(*this, *rec.notes);
    if (rec.book) {
        LoadPassBook(passBook, *rec.book);
        // CopyOnline compares the arrived-data limit with data positions: the footer's end.
        book.CopyOnline(&passBook, a, p, p, seal);
        PostToView(WMUSER_BookUpdate);
    }
    if (rec.ptc)
        ReadIFilePtcData(*rec.ptc);
}

void CWorkFile::IFooterReadThread()
{
    CMessError threadErr;
    CWorkTabl passTabl(&threadErr);
    CWorkBook passBook(&threadErr);
    TakeWaveRate(&passBook);
    std::unique_ptr<IWorkNetFile> address;
    if (auto f = GetWorkNetFileFactory())
        address = f(m_strUrl);
    if (address)
        address->SetProxy(OptBool("IFileUseIEProxy", true), kNetTimeoutMs);
    const bool seal = IsSealMerge();
    int32_t lastStamp = 0;
    uint32_t wait = nIFooterWaitMs;
    for (;;) {
        {
            std::unique_lock lock(m_iFooterMx);
            const bool signalled
                = m_iFooterCv.wait_for(lock, std::chrono::milliseconds(wait), [this] { return m_bIFooterEvent; });
            if (signalled) {
                Log("IFooterReadThread end on cancel]\r\n");
                return;
            }
        }
        wait = nIFooterWaitMs;
        if (address && address->PrepareAddress() != 1)
            continue;
        if (bIFooterStop)
            return;
        FooterRecords rec;
        HvkDataRecord data;
        data.offset = 0, data.size = -1, data.third = 0;
        COneErrInfo log(m_pLog);
        try {
            const int r = ReadIFooters(&lastStamp, data, &rec.tabl, &rec.notes, &rec.book, &rec.ptc, &log);
            if (r < 0)
                continue;
            if (r == 0) {
                wait = nIFooterIdleMs;
                continue;
            }
            if (bIFooterStop)
                return;
            IFooterPass(rec, data, passTabl, passBook, seal);
        } catch (COneErrInfo* e) {
            threadErr.SetFromOneErr("WF:IFR1", e);
            Log("IFooterReadThread ex. err=%s]\r\n", SafeUrlsIn(e->GetText(), m_strUrl).c_str());
            delete e;
        }
    }
}

void CWorkFile::StartIFooterRead()
{
    StopIFooterRead();
    bIFooterStop = false;
    {
        std::lock_guard lock(m_iFooterMx);
        m_bIFooterEvent = false;
        m_bIFooterEnded = false;
    }
    // Readers of the models take their locks from now on; switched before the thread runs.
    book.UseSortLock = 1;
    info.SetReadLock();
    // One priority step below the thread that opened the file.
    const int level = GetThreadPriorityLevel();
    m_iFooterThread = std::thread([this, level] {
        const SeTranslatorRestore thr(SE_THR_NET_FOOTER);
        ApplyThreadPriorityLevel(level);
        try {
            IFooterReadThread();
        } catch (COneErrInfo* e) {
            g_MessErr.SetFromOneErr("WF:IFB1", e);
            Log("IFooterReadThread end on ex.]\r\n");
            delete e;
        } catch (...) {
            g_MessErr.SetFromException("WF:IFB2");
            Log("IFooterReadThread end on ex.]\r\n");
        }
        {
            std::lock_guard lock(m_iFooterMx);
            m_bIFooterEnded = true;
        }
        m_iFooterCv.notify_all();
    });
}

void CWorkFile::StopIFooterRead()
{
    bIFooterStop = true;
    {
        std::lock_guard lock(m_iFooterMx);
        m_bIFooterEvent = true;
    }
    m_iFooterCv.notify_all();
    if (!m_iFooterThread.joinable())
        return;
    // A request in progress ends at once; one that does not still ends at its time-out.
    if (pFooterConn)
        pFooterConn->Abort();
    std::unique_lock lock(m_iFooterMx);
    if (!m_iFooterCv.wait_for(lock, std::chrono::milliseconds(nIFooterStopMs), [this] { return m_bIFooterEnded; })) {
        lock.unlock();
        Log("IFooterReadThread stop: no end within %u ms, waiting for its request's time-out]\r\n", nIFooterStopMs);
    } else {
        lock.unlock();
    }
    m_iFooterThread.join();
}
