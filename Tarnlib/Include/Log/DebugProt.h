// The debug log: time-stamped lines that any thread may write, plus the hidden ring log that
// always holds the recent part. Callers never touch a file: a write formats the line and
// appends it to an in-memory double buffer; one writer thread per log does all file work.
//
// The log file may be shared by several processes: each block reaches the file with one
// write() on an O_APPEND descriptor, so lines of two processes never tear each other; with
// multi-access the block is also appended under a byte-range lock (coordinating with the
// cutting of old runs). Low-priority texts (status samples, deferred texts) are collected and
// written together at most every 5 s. A 1 s heartbeat thread writes a status line with
// processor, memory and user-interface lag figures; the user interface calls OnWindowTimer
// once a second from its own timer so that the lag shows how far it falls behind.
//
// The log's state lives in a CDebugProtCore that its two threads share: a thread that does not
// end within the stop limit (a log file on a device that no longer answers, a status callback
// that hangs) is left to end by itself on that state, the stop is reported, and this object
// may be destroyed meanwhile.
#pragma once
#include "DebugProtCore.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CDebugProt : public IDebugLogTarget {
public:
    using StatusCallback = CDebugProtCore::StatusCallback;

    CDebugProt();
    // A full stop, each thread bounded by the stop limit.
    ~CDebugProt() override;
    CDebugProt(const CDebugProt&) = delete;
    CDebugProt& operator=(const CDebugProt&) = delete;

    void Setup(const std::string& pidText, bool monitor, bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay,
        uint32_t autoClearDays, uint32_t hideLenKiB, bool noFlush, const std::string& hideFolderName,
        const std::string& hideFileName, StatusCallback callback, void* owner, CEventLogSrc* eventLog);
    // Opens the log file (path not empty) and/or the hidden log (withHidden), starts the
    // writer and heartbeat and queues the start block. True when nothing failed.
    bool Start(const char* logPath, const std::string& header, bool withHidden);
    // Queues the stop block and closes the log file; a full stop also closes the hidden log
    // and ends the heartbeat. Returns the result of queuing the stop block. A writer that
    // does not finish within the stop limit leaves the log unusable (see IsAbandoned).
    uint32_t Stop(bool full);

    // Queues one text (complete lines ending in CR LF). 0 = queued.
    uint32_t Write(const CTextOrId& text, bool stamp = true, bool deferred = false);
    uint32_t WriteEx(const CTextOrId& text, bool stamp, bool deferred, bool status);

    bool IsActive() const;
    bool IsHideOpen() const;
    void SetProgress(int percent);
    // Report of the hidden log's last count bytes (with the marker lines when withHeader).
    uint32_t GetCurrentTrace(uint32_t count, std::string* text, bool withHeader);
    std::string GetLogPath() const;
    std::string GetHidePath() const;
    uint32_t GetLastLogError() const;

    // The two heartbeats: the heartbeat thread calls OnTimerTick, the user interface
    // OnWindowTimer (which writes the status itself only while no heartbeat thread runs).
    void OnTimerTick();
    void OnWindowTimer();
    // The heartbeat thread's period (1 s; tests take a few milliseconds), used from the next
    // Start on; and how often it has ticked so far.
    void SetHeartbeatPeriod(std::chrono::milliseconds period);
    uint32_t HeartbeatTicks() const;
    // How long a stop waits for the writer and for the heartbeat (5 s each; tests take a few
    // milliseconds).
    void SetStopLimits(std::chrono::milliseconds writer, std::chrono::milliseconds heartbeat);
    // True once a writer did not finish within the stop limit: from then on the log writes
    // nothing and every start fails.
    bool IsAbandoned() const;
    // Blocks until the writer has written everything queued so far (tests, shutdown), at most
    // 10 s.
    void Flush();
    // The date of the last stamped line (a test moves it back to see the date line).
    void SetLastDate(const std::string& date);

    // IDebugLogTarget, through which error objects log.
    bool IsLogSetUp() const override;
    uint32_t WriteLog(const std::string& text, bool stamp, bool deferred) override;

private:
    const std::shared_ptr<CDebugProtCore> m_core;
};

// "%04d.%02d.%02d" of today (long) or "%02d", the day of the month (short).
std::string GetDateText(bool longForm);
// The date text, "-", and the local time "%02d:%02d:%02d.%03d".
std::string GetTimeStampText(bool longForm);
