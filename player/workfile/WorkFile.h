// The open recording: the container reader, the sub-models built from its chunks, the reader
// threads that follow a growing recording, the locks they share and the hidden window.
// Created by the view for each file; empty until OpenWFile or OpenIWFile succeeds.
#pragma once
#include "HvkBase.h"
#include "WorkBook.h"
#include "WorkInfo.h"
#include "WorkKey.h"
#include "WorkSign.h"
#include "WorkMeta.h"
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

class CMessError;
class CReleaseModeDebug;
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
    void OnBurnProgress(int percent) override;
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

    uint64_t SecToPos(double sec) const;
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
    const WorkVideoPrm* GetVideoPrm(int index) const;
    void ClearVideoTabl();
    int GetShownVideoMask() const;
    bool IsVideoShown(int index) const;
    // A new video stream of a followed recording: the entry is made and the view told by a
    // posted message (wParam index), never by a call that waits for it.
    bool AddVideoStream(int index, const WorkVideoPrm* prm);

    std::string GetWFileName() const;
    int GetVerLevel() const;
    std::string GetVerText() const;
    static bool IsUrl(const std::string& text);
    bool GetFileSize(uint64_t* size, CMessError* err = nullptr);
    uint32_t ReadFileAt(uint64_t pos, uint32_t count, uint8_t* out);
    void SetWPassword(const std::string& pw);
    void ClearModified();
    void PlayStopPost();
    void SetLogSink(CReleaseModeDebug* sink);

    // Members (see the class comment).
    CHvkBase hvk;
    uint32_t nOpenMode = 64;
    uint64_t dwOpenTick = 0;
    std::string strFileName;
    std::atomic<bool> bOnlineStop{false}, bOnlineHold{false};
    int nStrm2ReadInterval = 0;
    bool bStrm2ReadClose = false;
    std::atomic<uint8_t> bOnlineRefresh{0}, bOnlineRefreshed{0};
    uint32_t nVerMajor = 0, nVerMinor = 0;
    std::vector<uint8_t> pWaveFmt; // WAVEFORMATEX with extra bytes; empty: none
    std::unique_ptr<CWorkPlayState> play;
    uint64_t nDataOffset = 0;
    uint64_t nDataEnd = 0; // under csPos; the audio end is the length of tabl
    mutable std::recursive_mutex csPos;
    int32_t nAppendMode = 0;
    std::array<uint64_t, 4> nAppendCnt{};
    mutable std::mutex csAppend;
    uint8_t bNotExported = 0;
    uint32_t nChnlMask = 0;
    int nChnlCnt = 0;
    uint32_t nDecChnlMask = 0;
    int nDecCnt = 0;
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
    std::array<std::unique_ptr<WorkVideoPrm>, 32> videoTabl;
    std::array<IWorkVideoOut*, 32> videoOut{}; // the view's outputs, not owned
    bool bReadOnly = false;
    bool bOnline = false;
    bool bLocked = false;
    std::vector<std::string> chnlNames; // name, description per recorded channel
    bool bPassword = false;
    std::string strPassword;
    std::unique_ptr<IWorkNetFile> pIFile;
    QObject* pView = nullptr;
    mutable std::recursive_mutex csFile;

    // ---- password protection (WorkFilePassword.cpp) ----
    CWorkKey key;  // loaded from the metadata's crypt description on open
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
    // ---- end of signature ----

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
    std::string m_strUrl;
    std::thread m_onlineThread;
    std::mutex m_onlineMx;
    std::condition_variable m_onlineCv;
    OnlinePass m_onlinePass;
};
