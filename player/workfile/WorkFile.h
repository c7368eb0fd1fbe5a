// The open recording: the container reader, the sub-models built from its chunks, the reader
// threads that follow a growing recording, the locks they share and the hidden window.
// Created by the view for each file; empty until OpenWFile or OpenIWFile succeeds.
#pragma once
#include "HvkBase.h"
#include "VideoFilePrm.h"
#include "WorkBook.h"
#include "WorkInfo.h"
#include "WorkKey.h"
#include "WorkSign.h"
#include "WorkMeta.h"
#include "WorkMsg.h"
#include "WorkPlayState.h"
#include "WorkPtc.h"
#include "WorkRInf.h"
#include "WorkServices.h"
#include "WorkTabl.h"

#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---- channels, XML, exports and video play (WorkFileChnl.cpp, WorkFileXml.cpp, WorkFileExp.cpp, WorkFileVideo.cpp) ----
#include "ExportArea.h"
#include "IntermReusFile.h"
#include "VPlayProc.h"
#include "WorkProcStage.h"
class CMainOpt;
// ---- end of channels, XML, exports and video play ----

class CMessError;
class CReleaseModeDebug;
struct CVStrmSelPrm;
namespace Exp {
struct _ExpMetaData;
}
class CWorkWnd;

class CWorkFile : public IBurnAEventHelper {
public:
    // The view (target of posted messages; may be null in tests), and for a recording opened by
    // URL the network flag and the URL.
    CWorkFile(QObject* view, bool network = false, const std::string& url = {});
    ~CWorkFile() override;
    CWorkFile(const CWorkFile&) = delete;
    CWorkFile& operator=(const CWorkFile&) = delete;

    // IBurnAEventHelper
    void OnImapiLog(uint32_t result, const char* function) override;
    bool OnBurnProgress(const BurnProgressInfo& progress) override;
    void SetDiscErrors(IWorkDiscErrors* p) { m_pDiscErrors = p; }

    bool OpenWFile(const std::string& path, bool follow, int intervalMs, bool closeAfterRead);
    bool OpenIWFile(bool hidePath);
    bool IsFileLocked(const std::string& path, int* locked);

    // A change of the recording (save, attachment, seal, signature, delete) is allowed only for
    // a complete recording that can be written; otherwise the error object gets the refusal.
    bool CheckWritable(const char* site, CMessError* err = nullptr) const;

    // Online footer reader: one pass every nStrm2ReadInterval ms until stopped; the pass itself
    // is installed by the follow-up code (none: the reader only waits).
    using OnlinePass = std::function<void(CWorkFile&)>;
    void SetOnlinePass(OnlinePass pass);
    void StartOnlineRead();
    void StopOnlineRead();
    bool IsOnlineReaderRunning() const { return m_onlineThread.joinable(); }
    // Posts to the view (any thread; never waits).
    void PostToView(uint32_t msg, intptr_t w = 0, intptr_t l = 0) const;
    // Posts to the main frame (the online-wait dialog); nothing while the owner has set none.
    void PostToFrame(uint32_t msg, intptr_t w = 0, intptr_t l = 0) const;

    uint64_t SecToPos(double sec) const;
    // Bytes of a time in the recording's wave format (WFmtSecToBytes): alignment 1 up to the
    // block, -1 down, 0 none. SecToPos and the footer readers share it.
    uint64_t WaveSecToBytes(double sec, int alignment) const;
    double PosToSec(uint64_t pos) const;
    uint64_t GetCurPos() const { return SecToPos(play->dCurSec); }
    uint64_t GetTablLength() const;
    uint64_t GetEndPos(bool real) const;
    double GetEndSec(bool real) const { return PosToSec(GetEndPos(real)); }
    uint64_t GetDataEnd(bool real) const;
    uint64_t GetAppendEnd(bool real) const { return GetDataEnd(real); }
    bool TablPosToSec(uint64_t* pos, double* sec);
    bool TablSecToPos(double* sec, uint64_t* pos);

    bool HasVideoStreams() const;
    int GetVideoCnt() const;
    int GetActiveVideoCnt() const;
    const CVideoFilePrm* GetVideoPrm(int index) const;
    void ClearVideoTabl();
    int GetShownVideoMask() const;
    bool IsVideoShown(int index) const;
    // A new video stream of a followed recording: the entry is made and the view told by a
    // posted message (wParam index), never by a call that waits for it.
    bool AddVideoStream(int index, const CVideoFilePrm* prm);

    std::string GetWFileName() const;
    int GetVerLevel() const;
    std::string GetVerText() const;
    static bool IsUrl(const std::string& text);
    bool GetFileSize(uint64_t* size, CMessError* err = nullptr);
    // Bytes read at the position (under csFile). A file error reads nothing; it goes to err when
    // one is given, else into g_MessErr.
    uint32_t ReadFileAt(uint64_t pos, uint32_t count, uint8_t* out, COneErrInfo* err = nullptr);
    void SetWPassword(const std::string& pw);
    void ClearModified();
    void PlayStopPost();
    void SetLogSink(CReleaseModeDebug* sink);

    // Members (see the class comment).
    CHvkBase hvk;
    uint32_t nOpenMode = 64;
    uint64_t dwOpenTick = 0;
    std::string strFileName;
    std::atomic<bool> bOnlineStop {false}, bOnlineHold {false};
    int nStrm2ReadInterval = 0;
    bool bStrm2ReadClose = false;
    std::atomic<uint8_t> bOnlineRefresh {0}, bOnlineRefreshed {0};
    // How often the follow reader has looked whether a pass is due (tests wait on it to see
    // that a look made no pass).
    std::atomic<uint32_t> nOnlineLooks {0};
    uint32_t nVerMajor = 0, nVerMinor = 0;
    std::vector<uint8_t> pWaveFmt; // WAVEFORMATEX with extra bytes; empty: none
    std::unique_ptr<CWorkPlayState> play;
    uint64_t nDataOffset = 0;
    uint64_t nDataEnd = 0; // under csPos; the audio end is the length of tabl
    mutable std::recursive_mutex csPos;
    int32_t nAppendMode = 0;
    std::array<uint64_t, 4> nAppendCnt {};
    mutable std::mutex csAppend;
    uint8_t bNotExported = 0;
    uint32_t nChnlMask = 0;
    int nChnlCnt = 0;
    uint32_t nDecChnlMask = 0;
    int nDecCnt = 0;
    // Lock order: csModels (the models' edit lock, also inside their operations), then csFile,
    // then csPos.
    CWorkInfo::Lock csModels;
    CWorkBook book;
    CWorkInfo info;
    CWorkTabl tabl;
    CWorkPtc ptc;
    CWorkMeta meta;
    CWorkRInf rinf;
    mutable std::mutex csVideoShown;
    int nShownVideoMask = 0;
    mutable std::recursive_mutex csVideoTabl;
    std::array<std::unique_ptr<CVideoFilePrm>, 32> videoTabl;
    std::array<IWorkVideoOut*, 32> videoOut {}; // the view's outputs, not owned
    bool bReadOnly = false;
    bool bOnline = false;
    bool bLocked = false;
    std::vector<std::string> chnlNames; // name, description per recorded channel
    bool bPassword = false;
    std::string strPassword;
    std::unique_ptr<IWorkNetFile> pIFile;
    QObject* pView = nullptr;
    // The main frame, set by the owner before a play starts.
    QObject* pFrame = nullptr;
    // The file of a recording in progress could not be read for a moment (the recorder holds
    // it); the play waits until it can be read again.
    std::atomic<bool> bFileUnavail {false};
    mutable std::recursive_mutex csFile;

    // ---- password protection (WorkFilePassword.cpp) ----
    CWorkKey key; // loaded from the metadata's crypt description on open
    // Result codes WKEY_* (WorkKey.h); a right password unlocks the sealed content.
    int CheckWPassword(const std::string& password);
    bool IsKeyProtected() const;
    // ---- end of password protection ----
    // ---- signature (WorkFileSign.cpp) ----
    CWorkSign sign;
    // Takes the signature chunk read on open (version 11.00 and later).
    void LoadWSign();
    // 1 examined, 0 cancelled or nothing to examine, -1 failed (error in g_MessErr).
    int VerifyWSign(SignCheckResult& d, SignCheckResult& t, const std::function<bool()>& cancel = {},
        bool onlineTrust = false, int timeoutSec = 15);
    // Signs the recording with the personal certificate equal to the given one and saves it:
    // 1 signed, 0 cancelled, -1 failed (error in g_MessErr). The held signature is replaced
    // only when the signed save succeeded.
    int SignAllData(
        const CSignCert& cert, const std::function<bool()>& cancel = {}, const std::string& passphrase = {});
    // Signing callback of the container during a signed save: signs the tail chunks just built.
    bool SignTail(HvkChunkSet& set, COneErrInfo* pErr);
    // Steps of VerifyWSign and SignAllData (under csFile): the data signature's pass over the
    // file and the tail signature's chunks; 1, 0 cancelled, -1 failed.
    int VerifyDataSign(SignCheckResult& d, const std::function<bool()>& cancel, bool onlineTrust, int timeoutSec);
    int VerifyTailSign(SignCheckResult& t, bool onlineTrust, int timeoutSec);
    bool SignCancelled(const std::function<bool()>& cancel);
    // Reads one piece of a signature pass; a short read or file error is recorded under site.
    bool ReadSignPiece(uint64_t at, uint32_t n, uint8_t* buf, const char* site);
    CWorkSign* m_pSignPending = nullptr; // the signature being made by SignAllData
    // ---- end of signature ----
    // ---- following recordings in progress (WorkFileFollow.cpp) ----
    // A description record ("ptch#str"/"ptch#stp": tag, length, item document) met in the data
    // of a followed recording, at its audio and data position: the description model takes it
    // and a video stream it brings is added. True at once when the recording is not followed.
    bool OnPtcRecord(const uint8_t* rec, uint32_t len, uint64_t audioPos, uint64_t dataPos);
    // Reads the footer resource of a network recording through pFooterConn: 1 read, 0 nothing
    // new (an unchanged non-zero stamp, or 32 bytes or less), -1 failure (logged into pLog).
    // lastStamp may be null; data receives the footer's data record; every out may be null.
    int ReadIFooters(int32_t* lastStamp, HvkDataRecord& data, std::unique_ptr<structHvkTabl>* pTabl,
        std::unique_ptr<structHvkFNote>* pNotes, std::unique_ptr<CHvkBook>* pBook, std::unique_ptr<HvkPtcList>* pPtc,
        COneErrInfo* pLog);
    // Descriptions read from a footer of a network recording: new video streams join the
    // container's list and the stream table, the items are merged into the description model.
    void ReadIFilePtcData(const HvkPtcList& items);
    void StartIFooterRead();
    void StopIFooterRead();
    bool IsIFooterReaderRunning() const { return m_iFooterThread.joinable(); }
    std::atomic<bool> bIFooterStop {false};
    std::unique_ptr<IWorkFooterConn> pFooterConn;
    // Highest audio end and data end the online reader has seen; under csPos.
    uint64_t nOnlineAudioEnd = 0, nOnlineDataEnd = 0;
    // The network reader's waits: between two footer reads, and after one that brought nothing.
    uint32_t nIFooterWaitMs = 2000, nIFooterIdleMs = 10000;
    // How long its stop waits after aborting the footer request before it logs that the reader
    // has not ended; it then waits for the request's own time-out (the thread works on this
    // work file, so it cannot be left behind).
    uint32_t nIFooterStopMs = 5000;
    // Bytes per second a network recording is read ahead at.
    uint64_t nReadAheadRate = 0;

private:
    struct FooterRecords;
    void OnlineFootRead();
    // A recording followed while no recorder holds it: its footer is read once at the open,
    // and one that is there but cannot be used fails the open as damage.
    bool CheckFinishedFooter();
    // The first pass's result: false for a footer that is there and cannot be used.
    bool FinishedFooterUsable(int result, const HvkFooterState& st, CMPfFile& work, COneErrInfo& log);
    void OnlineFootPass(int result, uint64_t dataLen, FooterRecords& rec, CWorkBook& passBook, bool& passBookLoaded,
        bool seal, CMessError& threadErr);
    void IFooterReadThread();
    void IFooterPass(
        FooterRecords& rec, const HvkDataRecord& data, CWorkTabl& passTabl, CWorkBook& passBook, bool seal);
    // Positions of a footer pass: the table the footer brought, or the work file's when that is
    // longer; the data end is the last point at or below dataLen. Outputs the data end and
    // audio end found.
    void FooterPositions(CWorkTabl& pass, bool passLoaded, uint64_t dataLen, bool alignUp, uint64_t* dataEnd,
        uint64_t* audioEnd, bool forwardOnly);
    bool IsSealMerge() const;
    void TakeWaveRate(CWorkBook* other);
    // Options of pOpts, or their defaults while none are set.
    int32_t OptInt(const char* name, int32_t def) const;
    bool OptBool(const char* name, bool def) const;
    bool CheckCodecs();
    void BuildVideoRates();

    std::thread m_iFooterThread;
    std::mutex m_iFooterMx;
    std::condition_variable m_iFooterCv;
    bool m_bIFooterEvent = false; // the reader's wake-up for its end, under m_iFooterMx
    bool m_bIFooterEnded = false; // the reader's thread has left its work, under m_iFooterMx

public:
    // ---- end of following recordings in progress ----
    // ---- saving footers (WorkFileSave.cpp) ----
    // Set by server editing while the recording held on the web access server is edited.
    bool bWebEditing = false;
    // While editing on the server: the local copies of the attachments uploaded meanwhile,
    // which ExtractAttach opens (their data is on the server only). Not owned.
    IWorkWebAttach* pWebAttach = nullptr;
    // A save ran while editing: the view sends the server its copy.
    bool bSavedWhileEditing = false;
    // Notes, bookmarks or the signature changed since the last save.
    bool IsModified() const;
    // Writes the changed models into the recording's tail; the change marks stay set on failure.
    bool SaveWFile(bool sign = false);
    // The footers behind data end + reserve (room for a record about to be appended).
    bool WriteFinRec(uint64_t reserve);
    // Fills the container's chunk records from the models; writes nothing to the file.
    void WriteFooters(uint64_t audioEnd, bool webEditing);
    // Append counters (under csAppend): base audio end, audio appended, base data end, bytes
    // appended.
    enum : size_t { kAppBaseAudio = 0, kAppAudio = 1, kAppBaseData = 2, kAppData = 3 };
    uint64_t GetAppendTotal() const;
    // A local recording opened for reading is reopened for writing (and the container told)
    // for the length of a change; RestoreOpenMode puts the mode it had back.
    bool ReopenForWrite(uint32_t* oldFlags, bool* reopened, CMessError* err);
    bool RestoreOpenMode(uint32_t oldFlags, bool reopened, CMessError* err);
    // ---- end of saving footers ----
    // ---- sealing (WorkFileSeal.cpp) ----
    // Runs the seal plan of the bookmark model over the data: 1 done, 0 cancelled, -1 failed.
    // With argument 0 and a long-operation kind set, the result is posted as WMUSER_LongOpEnd.
    int CryptAllData(int arg);
    // The steps of CryptAllData: preparing the file, the segments of the plan, the audio counts
    // of the seal marks, the attachments, and the end. SealRun holds one pass's journal, walk
    // and file lock.
    struct SealRun;
    bool CryptPrepare(std::string* contentKey, uint32_t* oldFlags, bool* reopened);
    int CryptSegments(SealRun& run, const std::vector<SealSegment>& plan);
    int CryptSealMarkPositions();
    // Every distinct data position the model's seal marks refer to replaced by the audio
    // position of its play time: 1, -1 with the error in g_MessErr under the site.
    int DataRefsToAudioPos(CWorkBook& model, const char* site);
    // False with the error recorded when a seal mark's data position has no time.
    bool LoadSealMarkPositions(uint32_t version);
    int CryptAttachments(SealRun& run);
    int CryptEnd(int result, uint32_t oldFlags, bool reopened);
    // Starts CryptAllData on the long-operation thread for a sealing kind (8 to 13).
    // Other kinds run the body given (its result posted as WMUSER_LongOpEnd).
    bool StartLongOp(int kind, std::function<int()> body = {});
    void WaitLongOp();
    // Puts back the data of a sealing pass cut short (see WorkSeal.h); done when a complete,
    // writable local recording is opened and again before sealing.
    bool RecoverSealData();
    // One more step on both progress step counters of the view (sealing, signing, verifying).
    void StepProgressCounters();
    // Sets the view's counters (current step and step total), from any thread.
    void SetProgressCounters(int step, int steps);
    // Blocks while the application's pause request of a running long operation is set.
    void WaitWhilePaused() const;
    std::jthread m_longOpThread;
    // A sealing pass whose footers could not be saved left its journal for the next open.
    bool m_bSealJournalKept = false;
    // ---- end of sealing ----
    // ---- attachments (WorkFileAttach.cpp) ----
    // Appends the attachment of a new item of kind 10 (the view's attach command).
    bool WriteAttachPE(uint32_t id);
    // The append itself; an empty path takes the item's. finish clears the change marks.
    bool AppendAttach(uint32_t id, bool finish, const std::string& path = {});
    // The steps of AppendAttach on one append's state (WorkFileAttach.cpp).
    struct AttachJob;
    bool AttachReadItem(AttachJob& j, std::string* note);
    bool AttachOpenSource(AttachJob& j);
    void AttachInfoBlock(AttachJob& j, const std::string& note);
    bool AttachWriteRecord(AttachJob& j);
    void AttachCommit(const AttachJob& j);
    // The append is one journaled write: what it changes in memory is kept first and put
    // back with the file's old bytes when any step fails.
    bool AttachBegin(AttachJob& j);
    void AttachRollBack(const AttachJob& j);
    bool GetAttachInfo(
        CMessError* err, uint32_t id, uint64_t* fileOffset, uint64_t* size, std::string* path, uint32_t* flags);
    // Copies the attachment into the private attachment folder (folder empty: the default one).
    bool ExtractAttach(CMessError* err, uint32_t id, std::string* outPath, const std::string& folder = {});
    bool ExtractWebAttach(
        CMessError* err, uint32_t id, const std::string& local, const std::string& folder, std::string* outPath);
    // Blanks the attachment record at the data position after its item was removed.
    bool DeleteAttachData(CMessError* err, uint64_t dataPos);
    // On open: each attachment's sealed-now state from its record (the chunk keeps the wish).
    void LoadAttachStates();
    // ---- end of attachments ----
    // ---- positions in the data stream (WorkFilePos.cpp) ----
    // The application's long operation as the position walks see it. The application points
    // the work file at its own (SetLongOp); until then the work file uses one of its own.
    struct LongOp {
        std::atomic<int> nKind {0};        // 18: waiting for network data (GetXPosB)
        std::atomic<bool> bCancel {false}; // set by the user interface
        std::atomic<bool> bPause {false};  // set while the user is asked to interrupt
        std::atomic<bool> bStop {false};
        std::atomic<bool> bCancellable {false};
        std::atomic<bool> bHeld {false}; // the operation is waiting for bPause to be lifted
    };
    static constexpr int kLongOpNetWait = 18;
    void SetLongOp(LongOp* op) { m_pLongOp = op ? op : &m_ownLongOp; }
    LongOp& GetLongOp() const { return *m_pLongOp; }

    // Time to the data position of its audio (a frame boundary), the position from which every
    // active video stream has a key frame, and the time playback from there starts at.
    // windowMs: how far past the time the walk may look for key frames. Outputs optional.
    bool GetXPos(double sec, uint64_t* dataPos, double* startSec, uint64_t* keyPos, uint32_t windowMs);
    bool XPosToSec(uint64_t dataPos, double* sec);
    // GetXPos of a network recording on a worker thread: 1 done, 0 cancelled, -1 failed.
    int GetXPosB(double sec, uint64_t* dataPos, uint64_t* keyPos);
    // Moves the scan of a recording in progress up to a time or a data position.
    bool FillTablPos(const double* sec, const uint64_t* dataPos);
    void QueueWebPrefetch();
    // 2 while a caller waits for GetXPosB (the view keeps file commands off meanwhile).
    std::atomic<int> nWaitState {0};
    // Called by the walks of GetXPos before each read of the data takes csFile; set before the
    // look-up starts (tests learn from it that a walk has gone past its start to the data).
    void SetDataReadHook(std::function<void()> hook) { m_dataReadHook = std::move(hook); }
    // Scan state of a recording in progress: data length and audio count scanned so far.
    uint64_t nScanLength = 0;
    uint64_t nScanAudio = 0;
    // The frame rule the readers of the data share: whether the active channels change along
    // the data, the frame size at a data position, and the block of one channel.
    bool IsVariableChnls() const;
    uint32_t FrameSizeAt(uint64_t dataPos) const;
    uint32_t BlockSize() const;

private:
    uint32_t WalkBufSize() const;
    uint32_t ScanBufSize() const;
    // The steps of GetXPos on one look-up's state (WorkFilePos.cpp).
    struct XPosWalk;
    // Seek and read under csFile; false with the error recorded (code 30 on a short read).
    bool ReadData(uint64_t pos, uint8_t* buf, uint32_t n, uint64_t walkEnd, const char* site);
    void ResetScan();
    void GetXPosB_thread();

    LongOp m_ownLongOp;
    LongOp* m_pLongOp = &m_ownLongOp;
    std::function<void()> m_dataReadHook;
    std::mutex m_csScan; // FillTablPos calls never overlap
    std::mutex m_xbMx;
    std::condition_variable m_xbCv;
    bool m_xbDone = false;
    double m_xbSec = 0;
    uint64_t m_xbData = 0, m_xbKey = 0;
    bool m_xbResult = false;

public:
    // ---- end of positions in the data stream ----

    // ---- channels, play delay and levels (WorkFileChnl.cpp) ----
    // One entry of the channel list: a recorded channel (stream -1) or a described one.
    struct DescChnlBlk {
        std::string strName, strDesc, strText;
        int nStream = -1;
        int nIndex = -1; // 0-31
        int nBit = -1;   // 1 << nIndex
    };
    // The recorded channels, then the described (part-time) ones, in channel order; the count.
    int GetChnlList(std::vector<DescChnlBlk>& out) const;
    // "ch# " and the channel's name, or its 1-based number without one.
    std::string GetChnlLabel(int index) const;
    std::string GetChnlText(bool detailed) const;
    // Which present channels play left and which right.
    void GetStereoChnls(int* left, int* right) const;
    // Playback's levels into a 32-entry array by channel index (untouched without levels).
    void GetChnlLevels(int levels[32]) const;
    // Index of the decode-ahead worker of a channel index, -1 when none.
    int FindDecoder(int chnl) const;
    uint32_t GetOutBufSize() const;
    // Seconds between handing audio to playback and hearing it; each term in the trace.
    double GetPlayDelay(double* onlineExtra, std::string* trace, double* procDelay) const;
    // The program's options (set by the view); none: the options' defaults.
    void SetOptions(CMainOpt* opts) { pOpts = opts; }
    CMainOpt& Opts() const;
    CMainOpt* pOpts = nullptr;
    // Playback's levels of the present channels in channel order (under play->csLevels).
    std::vector<int> playLevels;
    // Playback's processing stages; null where absent.
    IWorkProcStage* pSpeechStage = nullptr;
    std::array<IWorkProcStage*, 2> speedStages {}, filterStages {};
    // Play selection and automatic pause as playback keeps them.
    bool bPlaySel = false;
    double dPlaySelBgn = 0, dPlaySelEnd = 0;
    double dAPausePlayed = 0; // seconds played since the last automatic pause
    bool bAPauseUse = false;
    void ClearPlaySel() { bPlaySel = false, dPlaySelBgn = dPlaySelEnd = 0; }
    void SetPlaySel(double bgn, double end);
    // Stops timer 1 of the hidden window and reloads "PlayAPauseUse".
    void PlayAPauseOff();
    // ---- end of channels, play delay and levels ----
    // ---- notes and bookmark XML (WorkFileXml.cpp) ----
    // The XML text of given notes, of one bookmark of the model (or a docket record), and of
    // the container's changed notes and bookmarks, for the recording's version.
    bool BuildNotesXml(const WorkNotesData& notes, std::string* out) const;
    bool BuildBookXml(const CHvkBookMark& item, std::string* out);
    bool BuildXml(std::string* out);
    void GetFixNota(structHvkFixNota* out) const { hvk.GetFixNota(out); }
    // NotesWord: whether the notes are empty; the rest from the bookmark model.
    void GetTextPresence(BookTextPresence* out, bool selectedOnly);
    // The auto-bookmark side file's file notes (appended or replacing) and bookmarks (inserted
    // or replacing, their text into the notes or the private notes) merged into the recording,
    // up to its end (no limit while it is recorded). False with the reason in err (the
    // application's when null) and nothing changed.
    bool ImportKtb(const std::string& path, bool replaceNotes, bool replaceBookmarks, bool toPrivate, CMessError* err);
    // ---- end of notes and bookmark XML ----
    // ---- exports (WorkFileExp.cpp) ----
    struct ExpVideoLimits {
        int nMaxWidth = 0, nMaxHeight = 0;
        uint32_t nMaxRate = 0;
    };
    struct ExpVideoSize {
        int cx = 0, cy = 0;
        bool operator==(const ExpVideoSize&) const = default;
    };
    // Frame size of the export's video mosaic of the streams in the mask (0 x 0: none).
    ExpVideoSize GetExpVideoSize(int strmMask, bool* limited, uint32_t* rate, const ExpVideoLimits* limits) const;
    // One interval from startSec to endSec (-1: the end) into pos (and pos2 when given); the
    // blacked-out set is emptied (nothing produces blacked-out spans yet).
    bool InitExpPos(int startSec, int endSec, int keyWindowMs, ExportArea::structExpPos* pos,
        ExportArea::structExpEmpty* empty, ExportArea::structExpPos* pos2, CMessError* err);
    // The hand-over of the recording and of the channel-mix options to an export engine
    // (defined with the engine, player/export: the work file never links it).
    void InitExpDataProc(class CExpDataProc* proc);
    void SetMixLmtrOpt(class CExpDataProc* proc);
    // The WAV export of a selection (defined with the engine): the output format (packed;
    // empty: 16-bit PCM of the recording's rate), the channels (-1: all), the file notes as a
    // comment, the bookmark kinds (BOOKTXT_* bits) as cue points, whole seconds (end -1: to
    // the end), the sealed-area mode (0 keep, 1 new password, 2 delete, 3 unseal, 4 none),
    // the bookmark flag (clear: the labels leave out the clock time, BOOKTXT_CLOCK), and a
    // content folder copied beside the file (empty: none). report, when set, takes the
    // percent instead of the progress target.
    struct ExpWavPrm {
        std::string path;
        std::vector<uint8_t> waveFmt;
        int32_t chnlMask = -1;
        bool fileNote = false;
        uint32_t bookKinds = 0;
        int startSec = 0, endSec = -1;
        int sealMode = 4;
        bool bookFlag = true;
        std::string contentFolder;
        std::function<void(int)> report;
    };
    // The launcher (its thread number and site codes) and the body: 1 exported, 0 cancelled,
    // -1 failed with the error in g_MessErr.
    int ExportWav(const ExpWavPrm& prm);
    int ExportWavBook(const ExpWavPrm& prm);
    // The notes (with notes) and the bookmark texts of the kinds (BOOKTXT_* bits) on the
    // clipboard the application installed (SetTextClipboard), or in a text file headed by the
    // recording's name and folder (defined with the engine). False with the reason in err.
    bool CopyTxtToClipboard(bool notes, uint32_t kinds, bool selectedOnly, CMessError* err);
    bool SaveTxtToFile(const std::string& path, bool notes, uint32_t kinds, bool selectedOnly, CMessError* err);
    // Copies the content folder's files and sub-folders into dst (defined with the engine):
    // 1 done (or nothing to do), 0 cancelled, -1 failed; what it made is removed unless it
    // finished. Existing files are never overwritten. report, when set, takes the progress.
    int CopyContFiles(const std::string& src, const std::string& dst, const std::function<void(int)>& report = {});
    // The streams of the mask with data in the position set: a stream present all the time
    // stays, one that comes and goes only with data inside an interval; 0 for an empty set.
    int GetExpVideoMask(int strmMask, const ExportArea::structExpPos& pos) const;
    // Where an export dialog shows the frame size and rate of the exported video.
    struct IExpSizeShow {
        virtual ~IExpSizeShow() = default;
        virtual void ShowVideoSize(int cx, int cy, uint32_t rate) = 0;
    };
    void ShowExpVideoSize(int strmMask, IExpSizeShow& show) const;
    // A copy of a bookmark model for an export, sharing the recording's lock and rate: true
    // done (also when either model is missing), false with the error in g_MessErr. CopyBook
    // copies the recording's own model.
    bool CopyBookTo(CWorkBook* src, CWorkBook* target);
    bool CopyBook(CWorkBook* target) { return CopyBookTo(&book, target); }
    // GetXPos of the current play position (no look-ahead window).
    bool GetCurXPos(uint64_t* dataPos, uint64_t* keyPos);
    // The file object's times (100 ns units since 1601); false with the error in g_MessErr.
    bool GetFileTimes(uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite);
    void SetAppendMode(int32_t mode);
    void SetAppendCnt(uint64_t count);
    // Progress target of long operations (the counters are the caller's).
    void SetProgressWnd(QObject* wnd, uint32_t msg, int* cnt1, int* cnt2);
    void ClearProgressWnd() { SetProgressWnd(nullptr, 0, nullptr, nullptr); }
    QObject* hProgressWnd = nullptr;
    uint32_t nProgressMsg = 0;
    int* pProgressCnt1 = nullptr;
    int* pProgressCnt2 = nullptr;
    // ---- end of exports ----
    // ---- recording copy export (defined with the engine) ----
    // A copy of the recording, whole or in part: the file, the channels and video streams to
    // keep (-1 all; video 0 none), file notes, attachments, the bookmark write flags (WB_*),
    // the range in whole seconds (begin 0 or less: from the start, end -1: to the end), how
    // far before the begin (ms) the copy may start to avoid re-encoding, the sealed-area mode
    // (0 keep, 1 keep with a new password, 2 delete, 3 unseal, 4 none), the new password of
    // mode 1, the cut flag that lets the no-re-encoding flag count, and a content folder
    // copied beside the copy (empty: none).
    struct ExpHvkPrm {
        std::string path;
        uint32_t chnlMask = ~0u;
        uint32_t videoMask = ~0u;
        bool fileNotes = true;
        bool attachments = true;
        uint32_t bookMask = 7;
        int32_t begin = 0, end = -1;
        int32_t keyTolerance = 0;
        int securMode = 0;
        std::string newPassword;
        int32_t cutFlag = 1;
        uint8_t noReencode = 0;
        std::string contentFolder;
        std::function<void(int)> report; // the percent done (none: not reported)
    };
    // The launcher and the body: 1 written, 0 cancelled, -1 failed (error in g_MessErr).
    int RunExportHVK(const ExpHvkPrm& prm);
    int ExportHVK(const ExpHvkPrm& prm);
    // ---- media exports (defined with the engine) ----
    // A selection as a WMA or WMV file (with a Windows Media profile in the dialogs' text
    // form), else as an AVI file: the channels (-1 all) mixed, the streams (0: none) tiled,
    // whole seconds (end -1: to the end), the sealed-area mode as for WAV (sealed audio is
    // deciphered only when the recording is unlocked and the mode is 3).
    struct ExpMediaPrm {
        std::string path;
        std::string profile;          // empty: AVI
        std::vector<uint8_t> waveFmt; // the PCM to write; empty: the recording's PCM form
        int32_t chnlMask = -1;
        int32_t streamMask = -1;
        int startSec = 0, endSec = -1;
        int sealMode = 4;
        std::string contentFolder; // copied beside the file (empty: none)
        std::function<void(int)> report;
    };
    // The launcher and the body of a media export: 1 written, 0 cancelled, -1 failed (error
    // in g_MessErr).
    int RunExportMedia(const ExpMediaPrm& prm);
    int ExportMedia(const ExpMediaPrm& prm);
    // The MP4 export of a range (Export to MPEG-4): the file, the export audio format (packed
    // PCM), the stream selection (narrowed to the streams with frames in the range), the
    // channels (-1 all), the range in whole seconds (end -1: to the end), how far (ms) before
    // the begin the export may start at a key frame to pass the video through, the
    // sealed-area mode (4 none), the position flag, the web player folder beside it, and the
    // frame size the export computed (optional). The launcher and the body: above 0 written,
    // 0 cancelled, -1 failed with the error in g_MessErr.
    int ExportMp4(const std::string& fileName, const std::vector<uint8_t>& wfx, CVStrmSelPrm& sel, int channelMask,
        int rangeBegin, int rangeEnd, int keyLookBackMs, int sealMode, int posFlag, bool webPlayer,
        ExpVideoSize* sizeOut, const std::function<void(int)>& report = {});
    int ExportMp4Body(const std::string& fileName, const std::vector<uint8_t>& wfx, CVStrmSelPrm& sel, int channelMask,
        int rangeBegin, int rangeEnd, int keyLookBackMs, int sealMode, int posFlag, bool webPlayer,
        ExpVideoSize* sizeOut, const std::function<void(int)>& report);
    // The web player beside an MP4 export: its page "<name>.htm" (the template's page) and
    // the folder "Metadata" with the template's files and the export's own script
    // "js/<name>.metadata.js", which the page loads. False with the error in g_MessErr; an
    // empty MP4 path or no bookmark model gives false without an error.
    bool MakeWebPlayback(CWorkBook* book, const Exp::_ExpMetaData* rec);
    // Where the template folder "WebPlayback" lies (beside the program; tests set their own).
    static void SetWebPlaybackTemplate(const std::string& folder);
    static std::string WebPlaybackTemplate();
    // The frames of a copy's kept video streams ready to be written, one lock, block file and
    // frame list per output stream; set for the length of one copy.
    struct ExpHvkFrames;
    std::shared_ptr<ExpHvkFrames> pExpFrames;
    // One frame of an output stream into its file and list (payload position in nFilePos);
    // false when there are no tables, the stream is out of range or the file fails.
    bool StoreExpFrame(int stream, const struct structVidFrame* frame, CMessError* err);
    // ---- PDF and audio-CD exports (defined with the engine) ----
    // A PDF of a range: the file notes and the bookmarks of the kinds (PDFTXT_* bits), the
    // attached files of the bookmarks, and with a channel mask the range's Windows Media file
    // (profile required; video with a stream mask) embedded or beside the PDF (separate,
    // linked under the prefix); the sealed-area mode 2, 3 or 4; the font; a content folder
    // copied beside the PDF (empty: none).
    struct ExpPdfPrm {
        std::string path;
        std::string profile;
        int32_t chnlMask = 0, videoMask = 0;
        bool fileNotes = true;
        uint32_t bookKinds = 3;
        bool attachments = true;
        int startSec = 0, endSec = -1, deltaPos = 0;
        int securMode = 4;
        bool separate = false;
        std::string prefix;
        int dcut = 1;
        std::string font;
        std::string contentFolder;
        std::function<void(int)> report;
    };
    // The launcher and the body: 1 written, 0 cancelled, -1 failed (error in g_MessErr).
    int RunExportPDF(const ExpPdfPrm& prm);
    int ExportPDF(const ExpPdfPrm& prm);
    // The text file, the media step and the PDF of ExportPDF on its engine.
    int ExportPdfBody(const ExpPdfPrm& prm, class CExpDataProc& proc, const ExportArea::structExpPos& pos,
        const ExportArea::structExpPos& recPos, const ExportArea::structExpEmpty& empty, int32_t videoMask,
        bool decipher, int sealMode);
    // Audio-CD track files of a range: tracks of at most maxS seconds (a rest shorter than
    // borderS joins the last one), split at the first bookmark of the kinds after minS
    // (borderS for the first track) when splitUse; CD audio, or MP3 in waveFmt (tag 0x55);
    // named "<folder>/<template>__<n>.<ext>". With tracks set they are headerless files for
    // burning, listed there (and removed again after a failure or a cancel).
    struct ExpCddaPrm {
        std::string targetFold, fileTempl;
        int begSec = 0, endSec = -1;
        int sizeMinS = 0, sizeMaxS = 0, borderS = 0;
        bool splitUse = false;
        uint32_t flagsBM = 32;
        int securMode = 4;
        std::vector<uint8_t> waveFmt;
        std::vector<std::string>* tracks = nullptr;
        std::function<void(int)> report;
    };
    int ExportCDDA(const ExpCddaPrm& prm);
    int ExpCDDAPrepare(const ExpCddaPrm& prm);
    // Digits of the track numbers: enough for the tracks of minimum length in the recording.
    static int CddaNumberWidth(int64_t lengthMs, int64_t minMs);
    // The tracks of a range in milliseconds (start, end), by the rules above.
    std::vector<std::pair<int64_t, int64_t>> PlanCddaTracks(int64_t startMs, int64_t endMs, int64_t minMs,
        int64_t maxMs, int64_t borderMs, bool split, uint32_t kinds, bool plainTime);
    // ---- end of recording copy export ----
    // ---- audio-CD burning (defined with the burner, player/exportui) ----
    // What burning asks of the program: the disc master, the two disc prompts (answered on
    // the UI thread while the burn thread waits; 1 goes on, anything else cancels), ejection
    // of a finished drive, and the waits between blank tests (tests answer at once).
    struct IBurnPrompts {
        virtual ~IBurnPrompts() = default;
        virtual int InsertDisc(const std::string& text) = 0;
        virtual int BurnNextDisc(const std::string& text, const std::string& drive) = 0;
    };
    struct BurnServices {
        class CImDiscMaster* master = nullptr;
        IBurnPrompts* prompts = nullptr;
        std::function<bool(const std::string& drive, CMessError* err)> eject;
        std::function<void(int ms)> wait;
    };
    void SetBurnServices(BurnServices s) { m_burn = std::move(s); }
    // Burns the track files on the long-operation thread (kind 14); its end is posted as
    // WMUSER_LongOpEnd and the track files are deleted. False when it could not start.
    bool StartBurnAudio(std::vector<std::string> tracks);
    int BurnAudioThreadBody();
    // The burn itself: 1 done, 0 cancelled, -1 failed (error in g_MessErr).
    int ExpBurnAudio();
    // A track file made fit for the disc: cut to whole sectors, and padded with silence to
    // the four seconds a CD track plays at least. False with the error in g_MessErr.
    static bool FitBurnTrack(const std::string& file);
    // 1 while a write-once disc is being written, 0 another disc, -1 none or unknown.
    std::atomic<int> nWriteOnce {-1};
    // ---- video play (WorkFileVideo.cpp) ----
    // Frame-rate estimate of one video stream of a recording in progress.
    struct DescVideoRate {
        int nRate = 0;    // nominal
        int nRateEst = 0; // estimated
        int nKeyInterv = 0;
        int nCalcBgn = 0, nCalcEnd = 0; // measuring window, seconds of play
        bool bMeasuring = false;
        bool bStartMeasure = true;
        int nFrames = 0, nKeyFrames = 0;
        double dElapsed = 0;
        void AddAudio(double sec);
        void AddFrame(bool key);
    };
    std::array<std::unique_ptr<DescVideoRate>, 32> videoRate;
    std::array<std::unique_ptr<CVPlayProc>, 32> videoPlay;
    std::array<std::unique_ptr<CIntermReusFile>, 32> videoBufs;
    // The play block of a shown stream, linked to its output (and the channels from 20.00).
    void InitVideoPlay(int index, IWorkVideoOut* out);
    // The view shows or hides a stream's window: only shown streams get a play slot.
    void SetVideoShown(int index, bool shown);
    // The decode file of a stream of a recording in progress; false with the error recorded.
    bool InitVideoDecBuf(int index);
    static void PlayStopCallback(CWorkFile* wf)
    {
        if (wf)
            wf->PlayStopPost();
    }
    // ---- end of video play ----

    // ---- what playback uses (WorkFilePlay.cpp) ----
    // One decode-ahead worker per bit of nDecChnlMask, in bit order (none without playback).
    void InitDecodeWorkers();
    void CloseDecodeWorkers();
    // Every thread of a play ends and the engine goes; done first when the file closes.
    void StopPlayOnClose();
    void SetEndPos(uint64_t pos);
    void SetEndXPos(uint64_t pos);
    // The recording's docket definition into the bookmark model's (the open calls it).
    void ReadDocketDef();
    uint64_t GetEndXPos(bool real) const { return GetDataEnd(real); }
    uint64_t GetEndPosReal() const { return GetEndPos(true); }
    // Index of the worker of a channel bit; -1 when none.
    int GetChnlIndex(uint32_t chnlBit) const;
    bool IsProtected() const;
    bool HasChannels() const;
    bool AddPtcOnline(const uint8_t* rec, uint32_t len, uint64_t audioPos, uint64_t dataPos);
    void CreateVideoSlot(int index);
    bool CreateOnlineVideoFile(int index);
    // The play loop's stop-read distance in seconds, by direction of play.
    double GetPlayLimit(double* onlineDelay, std::string* text, double* stillDist) const;
    // ---- end of what playback uses ----

    // ---- texts of the properties dialogs (WorkFileDesc.cpp) ----
    // The whole description (GetDescText), the location left out when hidePath is set.
    std::string GetAdvPropText(bool hidePath);
    // 0 without owner information, negative when it reports an error, else positive with the
    // owner's text.
    int GetOwnerText(std::string* out) const;
    // The signer of the recording's signature, or "is absent".
    std::string GetSignText() const;
    // The 1-based numbers of the recorded channels, joined by ", ".
    std::string GetUsedChnlText() const;
    // ---- end of texts of the properties dialogs ----

    CWorkWnd* GetWnd() const { return pWnd.get(); }

private:
    bool ReadWFile(const std::string& path);
    bool ReadWFileOnline(const std::string& path);
    bool LoadWave();
    void LoadChannels();
    void LoadVideoTabl(uint32_t version);
    bool OpenFailed(const std::string& path);
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void OnlineThreadBody();

    std::unique_ptr<CWorkWnd> pWnd;
    CReleaseModeDebug* m_pLog;
    IWorkDiscErrors* m_pDiscErrors = nullptr;
    BurnServices m_burn;
    std::vector<std::string> m_burnList;
    std::string m_strUrl;
    std::thread m_onlineThread;
    std::mutex m_onlineMx;
    std::condition_variable m_onlineCv;
    OnlinePass m_onlinePass;
};
