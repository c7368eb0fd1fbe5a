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
// Lock order: write lock outermost; state lock before log-write lock; hidden-log lock
// before hidden-log write lock.
#pragma once
#include "HideProtFile.h"
#include "LogFileIo.h"
#include "MessError.h"
#include "TextOrId.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CCpuLoad;
class CMemStatus;
class CEventLogSrc;

class CDebugProt : public IDebugLogTarget {
public:
    // Extra text for each status sample (empty: none).
    using StatusCallback = std::string (*)(void* owner);

    CDebugProt();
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
    // and ends the heartbeat. Returns the result of queuing the stop block.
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
    uint32_t GetLastLogError() const { return m_lastLogError.load(); }

    // The two heartbeats: the heartbeat thread calls OnTimerTick, the user interface
    // OnWindowTimer (which writes the status itself only while no heartbeat thread runs).
    void OnTimerTick();
    void OnWindowTimer();
    // The heartbeat thread's period (1 s; tests take a few milliseconds), used from the next
    // Start on; and how often it has ticked so far.
    void SetHeartbeatPeriod(std::chrono::milliseconds period)
    {
        std::lock_guard<std::mutex> g(m_beatLock);
        m_beatPeriod = period;
    }
    uint32_t HeartbeatTicks() const { return m_mmTicks.load(); }
    // Blocks until the writer has written everything queued so far (tests, shutdown).
    void Flush();
    // The date of the last stamped line (a test moves it back to see the date line).
    void SetLastDate(const std::string& date)
    {
        std::lock_guard<std::mutex> g(m_writeLock);
        m_lastDate = date;
    }

    // IDebugLogTarget, through which error objects log.
    bool IsLogSetUp() const override;
    uint32_t WriteLog(const std::string& text, bool stamp, bool deferred) override;

private:
    std::string GetLinePrefix(bool stamp) const;
    uint32_t Enqueue(const std::string& text);
    void OpenHidden();
    void StartWriter();
    void StopWriter();
    void WriterLoop();
    void WriteBlock(const std::string& block);
    uint32_t AppendToLog(const std::string& text);
    void WriteStatus();
    void StartHeartbeat();
    void StopHeartbeat();
    void HeartbeatLoop();
    bool LogRunning() const; // under the state lock
    void CloseHide();
    uint32_t StopEx(bool full, bool fromWriter);

    // Writer and its double buffer.
    std::thread m_writer;
    std::atomic<bool> m_writerEnded {false};
    std::thread::id m_writerId;
    mutable std::mutex m_queueLock;
    std::condition_variable m_queueCv;
    std::condition_variable m_drainedCv;
    std::string m_bufA, m_bufB;
    std::string* m_append = nullptr;
    bool m_dataEvent = false;
    bool m_stopEvent = false;
    bool m_writing = false;

    // Hidden log.
    std::unique_ptr<CHideProtFile> m_hide;
    mutable std::mutex m_hideLock;
    mutable std::mutex m_hideWriteLock;
    std::string m_hidePath;

    // Log file.
    std::string m_logPath;
    hvk::platform::LogFile m_log;
    mutable std::mutex m_stateLock;
    std::mutex m_logWriteLock;
    std::atomic<bool> m_running {false}; // the log file is open (changed under both locks above)

    // Heartbeat.
    std::thread m_heartbeat;
    std::mutex m_beatLock;
    std::condition_variable m_beatCv;
    bool m_beatStop = false;
    std::chrono::milliseconds m_beatPeriod {1000}; // under the heartbeat lock
    std::atomic<uint32_t> m_mmTicks {0};
    std::atomic<uint32_t> m_wndTicks {0};

    // Line state (under the write lock).
    std::mutex m_writeLock;
    std::string m_lastDate;
    std::string m_pending;
    uint32_t m_lastFlush = 0;
    std::atomic<bool> m_preSetup {true};
    std::string m_statusLine;
    uint32_t m_statusPieces = 0;

    // Settings.
    std::unique_ptr<CCpuLoad> m_cpu;
    std::unique_ptr<CMemStatus> m_mem;
    StatusCallback m_callback = nullptr;
    void* m_owner = nullptr;
    std::string m_pidText;
    bool m_monitor = false;
    std::atomic<bool> m_multiAccess {false};
    bool m_monitorsPresent = false;
    uint32_t m_lockTimeOut = 0;
    uint32_t m_retryDelay = 0;
    uint32_t m_autoClearDays = 0;
    uint32_t m_hideLenKiB = 0;
    std::string m_hideFolderName;
    std::string m_hideFileName;
    bool m_noFlush = false;
    std::atomic<uint32_t> m_lastLogError {0};
    std::mutex m_progressLock;
    int m_progress = -1;
    CEventLogSrc* m_eventLog = nullptr;
};

// "%04d.%02d.%02d" of today (long) or "%02d", the day of the month (short).
std::string GetDateText(bool longForm);
// The date text, "-", and the local time "%02d:%02d:%02d.%03d".
std::string GetTimeStampText(bool longForm);
