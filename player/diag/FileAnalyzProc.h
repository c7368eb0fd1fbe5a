// The recording-file analyser's worker: it reads one recording from start to end in large
// blocks without trusting its chunk table, finds every framing tag by its bytes and writes a
// report line for each record, then the key-frame statistics, the totals, the check of the
// three control sums, an optional copy of the header and footer parts and the footer stream.
// It judges control block integrity, synchronisation and the control sum, each passed, failed
// or not applicable.
//
// The worker runs on a thread of its own (Start) or on the caller's (Run, for tests and tools).
// It talks to its owner only through the post function: the range (1081), the progress before
// every block (1082) and, as its very last act, the end (1083) with the run result and the
// result bits; each carries the run id given at construction. Stop and Hold are the owner's
// only way in: both are tested at the worker's stop tests, where it holds nothing.
#pragma once
#include "AnalyzTagTable.h"
#include "AnalyzWriter.h"
#include "FileStream.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CMessError;

constexpr uint32_t WMUSER_AnalyzRange = 1081;
constexpr uint32_t WMUSER_AnalyzProgress = 1082;
constexpr uint32_t WMUSER_AnalyzEnd = 1083;

// Result bits of the end message.
namespace AnalyzBits {
enum : uint32_t {
    kSyncPassed = 1,
    kSyncFailed = 2,
    kSyncNa = 4,
    kIntegPassed = 8,
    kIntegFailed = 16,
    kIntegNa = 32,
    kSumPassed = 64,
    kSumFailed = 128,
    kSumNa = 256,
};
}

// What one run works on. An empty log path: no report, only the result; an empty footer path:
// no footer copy.
struct AnalyzInputs {
    std::string strSrc;
    std::string strLog;
    // The footer copy is written into strFootWork, a new file beside strFoot that the caller
    // created, and renamed to strFoot when the run is done; a stopped or failed run removes it
    // and leaves whatever strFoot was untouched.
    std::string strFoot;
    std::string strFootWork;
    // Parts of the recording for the key-frame statistics; below 1 counts as 1.
    uint32_t nFpsPart = 30;
};

class CFileAnalyzProc {
public:
    using PostFn = std::function<void(uint32_t msg, intptr_t wParam, intptr_t lParam, uint32_t runId)>;
    static constexpr uint32_t kBlockSize = 524288;

    struct CadrInf {
        double dTime = 0; // seconds
        bool bKey = false;
    };
    static constexpr int kStreams = 32;

    // blockSize: the read block (tests use small ones); errors go to err.
    CFileAnalyzProc(AnalyzInputs inputs, PostFn post, uint32_t runId, CMessError& err, uint32_t blockSize = kBlockSize);
    // Stops and joins a thread still running.
    ~CFileAnalyzProc();
    CFileAnalyzProc(const CFileAnalyzProc&) = delete;
    CFileAnalyzProc& operator=(const CFileAnalyzProc&) = delete;

    // Runs on a new thread (once).
    void Start();
    // Runs on the calling thread; returns the run result.
    int Run();
    void Stop();
    // Holds the worker still at its next stop test until released.
    void Hold(bool hold);
    // Waits until the thread has ended (nothing when none was started).
    void Join();

    // After the run: 1 done, 0 stopped by the user, -1 error.
    int GetResult() const { return m_nRunResult.load(); }
    uint32_t GetResultBits() const { return m_nResultBits.load(); }
    uint32_t GetRunId() const { return m_nRunId; }
    // The frames gathered for the statistics, per stream (for tests).
    const std::vector<CadrInf>& Frames(int stream) const { return m_cadr[size_t(stream)]; }

private:
    struct KindRec {
        bool bComplete = false;
        int64_t nStart = -1;
        int64_t nSize = -1;
        uint32_t nWord = 0;
    };
    struct ChunkSeen {
        int32_t nKind = 0;
        uint32_t nWord = 0;
        int64_t nStart = 0;
        int64_t nSize = 0;
    };
    struct WaveFmt {
        uint16_t wFormatTag = 0;
        uint16_t nChannels = 0;
        uint32_t nSamplesPerSec = 0;
        uint32_t nAvgBytesPerSec = 0;
        uint16_t nBlockAlign = 0;
    };
    // A record of the walk: where it lies and what it carried.
    struct TagInfo {
        int kind = 0;
        int suffix = AnalyzTag::kNone;
        int64_t pos = 0;
        int stream = 0;
        bool crp = false;
        bool key = false;
        int16_t offsetMs = 0;
        int64_t tableOffset = 0;
        int64_t tableSize = 0;
        int32_t instance = 0;
        bool badLead = false; // a frame whose lead length cannot be
        bool badMask = false; // a metadata channel mask below 0
        int64_t mask = 0;
        bool surplus = false; // a channel stop without a start
    };
    static constexpr int kNoStream = 255;
    static constexpr uint32_t kCadrMaxLead = 16384;
    static constexpr size_t kMetaText = 1000;
    // Thrown by the stop tests; caught by the run.
    struct Aborted { };
    // Thrown by a failed read; the error is already recorded.
    struct ReadFailed { };

    void Body();
    void RunPhases();
    void Finish();
    void OpenFiles();
    bool ReadHeader();
    void Walk();

    // One block's scan; returns the step back for the next block.
    int64_t ScanBlock(uint32_t count);
    // Handles the tag at offset off of the block; false (with *stepBack) when its record does
    // not fit in the block and the next block must start at the tag.
    bool HandleTag(int kind, int suffix, uint32_t off, uint32_t count, int64_t* stepBack);
    // The bytes from the tag that its record needs before it can be reported.
    uint64_t NeedOf(int kind, int suffix, uint32_t off, uint32_t count) const;
    uint64_t MetaNeed(uint32_t off, uint32_t count) const;
    void HandleBgn(int kind, uint32_t off, uint32_t count);
    void HandleEnd(int kind, uint32_t off);
    void HandleChannel(int kind, int suffix, uint32_t off);
    void HandleNoSuffix(int kind, uint32_t off, uint32_t count);
    void ReadMeta(uint32_t off, uint32_t count, TagInfo* t);
    void SetWaveFormat(const uint8_t* p, size_t n);
    static bool ParseSigned(std::string_view digits, int64_t* value);
    uint32_t Le32(uint32_t off) const;
    int64_t Le64(uint32_t off) const;

    void PushLevel(int kind, int64_t pos);
    void PopLevel(int kind);
    void ReportRecord(const TagInfo& t);
    std::string ReportBgn(const TagInfo& t);
    std::string ReportEnd(const TagInfo& t);
    std::string ReportTableEntry(const TagInfo& t);
    // The audio before a frame or marker: adds it up and checks it against the blocks.
    void AccountAudio(int64_t pos, int64_t* dlt, double* dltSec, double* posSec, std::string& err);
    void CheckTimeOffset(int16_t offsetMs, std::string& err);
    void CaptureBytes(int64_t from, int64_t to);
    std::string DumpCaptureHex(bool body, bool indent) const;
    std::string DumpCaptureText() const;
    static std::string Indent(const std::string& text, int tabs);
    void WriteLog(const std::string& text);

    // The phases after the walk.
    void KeyFrameStats();
    void Totals();
    void CheckSums();
    void CopyFooter();
    void FooterStream();
    void ClosingLine();
    void ReadTableItems(
        int64_t blockPos, int64_t itemBase, int64_t startsBefore, int64_t endsBy, uint32_t* stored, bool* found);
    // Reads up to count bytes at pos into the read buffer; nothing read is an error.
    uint32_t ReadAt(int64_t pos, uint32_t count);
    void CopyRange(int64_t from, int64_t to);
    void PostProgress(intptr_t block);
    // The stop test: throws Aborted when a stop was asked; waits while held.
    void TestStop();
    void Post(uint32_t msg, intptr_t w, intptr_t l);
    double AudioSeconds(int64_t perChannelBytes) const;

    // ---- inputs
    const AnalyzInputs m_in;
    const PostFn m_post;
    const uint32_t m_nRunId;
    CMessError& m_err;
    const uint32_t m_nBlockSize;

    // ---- state of the walk
    KindRec m_kind[AnalyzTag::kKindCount];
    WaveFmt m_wfmt;
    uint32_t m_nChnlCount = 0;
    uint8_t m_nLevel = 0;
    int m_nLevelKind[3] = {-1, -1, -1};
    int64_t m_nLevelStart[3] = {0, 0, 0};
    int64_t m_nAudioStart = 0;
    int64_t m_nTotalAudio = 0;
    CFileStream m_src;
    CAnalyzWriter m_log;
    CAnalyzWriter m_foot;
    std::vector<uint8_t> m_buf;
    int64_t m_nBufPos = 0;
    std::vector<uint8_t> m_cap;
    int64_t m_nCapCount = 0;
    bool m_bCapOn = false;
    int32_t m_nSync = 0, m_nInteg = 0, m_nCtrlSum = 0;
    int32_t m_bInChunk = 0;
    int32_t m_bHeadEnd = 0;
    uint32_t m_nFrames[kStreams] = {};
    std::vector<CadrInf> m_cadr[kStreams];
    int32_t m_bOldFormat = 0;
    std::vector<ChunkSeen> m_chunks;
    int64_t m_nSrcLen = 0;
    int64_t m_nLastTag = 0;
    intptr_t m_nPass = 0;

    // ---- control
    std::atomic<bool> m_bStop {false};
    std::mutex m_holdLock;
    std::condition_variable m_holdCond;
    bool m_bHold = false; // guarded by m_holdLock
    std::thread m_thread;
    std::atomic<int> m_nRunResult {-1};
    std::atomic<uint32_t> m_nResultBits {0};
    bool m_bError = false;
};
