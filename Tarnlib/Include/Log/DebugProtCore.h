// The state and the work of one debug log (see DebugProt.h, the handle its users hold). The
// writer and heartbeat threads each keep a reference to it, so a thread that a stop leaves
// running after the stop limit works on state that stays alive until it ends.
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

class CDebugProtCore : public std::enable_shared_from_this<CDebugProtCore> {
public:
    // Extra text for each status sample (empty: none).
    using StatusCallback = std::string (*)(void* owner);

    CDebugProtCore();
    ~CDebugProtCore();
    CDebugProtCore(const CDebugProtCore&) = delete;
    CDebugProtCore& operator=(const CDebugProtCore&) = delete;

    // The handle's end: a full stop; a thread that does not end within the stop limit is left
    // to end by itself.
    void Shutdown();

    // The handle's calls (DebugProt.h says what each does).
    void Setup(const std::string& pidText, bool monitor, bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay,
        uint32_t autoClearDays, uint32_t hideLenKiB, bool noFlush, const std::string& hideFolderName,
        const std::string& hideFileName, StatusCallback callback, void* owner, CEventLogSrc* eventLog);
    bool Start(const char* logPath, const std::string& header, bool withHidden);
    uint32_t Stop(bool full);
    uint32_t WriteEx(const CTextOrId& text, bool stamp, bool deferred, bool status);

    bool IsActive() const;
    bool IsHideOpen() const;
    void SetProgress(int percent);
    uint32_t GetCurrentTrace(uint32_t count, std::string* text, bool withHeader);
    std::string GetLogPath() const;
    std::string GetHidePath() const;
    uint32_t GetLastLogError() const { return m_lastLogError.load(); }

    void OnTimerTick();
    void OnWindowTimer();
    void SetHeartbeatPeriod(std::chrono::milliseconds period)
    {
        std::lock_guard<std::mutex> g(m_beatLock);
        m_beatPeriod = period;
    }
    uint32_t HeartbeatTicks() const { return m_mmTicks.load(); }
    void SetStopLimits(std::chrono::milliseconds writer, std::chrono::milliseconds heartbeat)
    {
        m_writerLimitMs = writer.count();
        m_beatLimitMs = heartbeat.count();
    }
    bool IsAbandoned() const { return m_abandoned.load(); }
    // False when the writer did not write everything queued within 10 s.
    bool Flush();
    // False when the writer did not drain the queue within the limit.
    bool WaitDrained(std::chrono::milliseconds limit);
    void SetLastDate(const std::string& date)
    {
        std::lock_guard<std::mutex> g(m_writeLock);
        m_lastDate = date;
    }

private:
    std::string GetLinePrefix(bool stamp) const;
    uint32_t Enqueue(const std::string& text);
    void OpenHidden();
    bool WriterEnded() const;
    void StartWriter();
    // False when the writer did not end within the stop limit and was left to itself.
    bool StopWriter();
    void AbandonWriter();
    // A stop that reached its limit, to the event log (or stderr without one).
    void ReportStopLimit(const char* thread, std::chrono::milliseconds limit);
    std::chrono::milliseconds WriterLimit() const { return std::chrono::milliseconds(m_writerLimitMs.load()); }
    std::chrono::milliseconds BeatLimit() const { return std::chrono::milliseconds(m_beatLimitMs.load()); }
    void WriterLoop();
    void WriteBlock(const std::string& block);
    uint32_t AppendToLog(const std::string& text);
    void WriteStatus();
    void StartHeartbeat();
    void StopHeartbeat();
    void HeartbeatLoop(uint64_t run);
    bool LogRunning() const; // under the state lock
    void CloseHide();
    uint32_t StopEx(bool full, bool fromWriter);

    // Writer and its double buffer.
    std::thread m_writer;
    bool m_writerEnded = false; // under the queue lock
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
    uint64_t m_beatRun = 0;      // the heartbeat run that is wanted; a stop moves it on (under the heartbeat lock)
    uint64_t m_beatEndedRun = 0; // the last run whose thread has ended (under the heartbeat lock)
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

    // Stops.
    std::atomic<int64_t> m_writerLimitMs {5000};
    std::atomic<int64_t> m_beatLimitMs {5000};
    std::atomic<bool> m_abandoned {false}; // a writer outlived its stop: nothing more is done
};
