/*
 * Collects log text from many threads and lets one writer thread put it into the log file and the
 * hidden ring log. WriteEx formats under m_writeLock and either holds the text in m_pending or
 * passes it to Enqueue, which appends to one of two buffers under m_queueLock; WriterLoop swaps
 * the buffers and writes without that lock. A heartbeat thread feeds status samples into the same
 * path. Each thread owns a reference to this state, and stops wait for a limited time. When the
 * writer misses its limit, m_abandoned is set for good and the files are left to it.
 */
#include "DebugProtCore.h"

#include "DebugProt.h"

#include "C_Exception.h"
#include "CpuLoad.h"
#include "CrashReport.h"
#include "FatalSignal.h"
#include "DebugProtText.h"
#include "ErrTexts.h"
#include "EventLogSrc.h"
#include "FileException.h"
#include "FolderUtil.h"
#include "MemStatus.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "SecretFilter.h"
#include "SysInfo.h"
#include "Win32Error.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace pf = hvk::platform;
using hvk::platform::LogFile;

namespace {

const std::string kCrLf = "\r\n";

struct LocalNow {
    int year, month, day, hour, minute, second, ms;
};

LocalNow Now()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    const time_t s = tv.tv_sec;
    localtime_r(&s, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
        static_cast<int>(tv.tv_usec / 1000)};
}

// Seconds since the system started.
double UpTimeSeconds()
{
    // CLOCK_BOOTTIME also counts time spent suspended. A failed call gives 0.
    struct timespec ts;
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
        return 0;
    return static_cast<double>(ts.tv_sec);
}

std::string ParentFolder(const std::string& path)
{
    // "/a/b.log" gives "/a" and "/b.log" gives "/". A bare "b.log" gives an empty text, which
    // Start takes as no folder to create.
    const size_t p = path.find_last_of('/');
    if (p == std::string::npos)
        return std::string();
    return p == 0 ? std::string("/") : path.substr(0, p);
}

} // namespace

std::string GetDateText(bool longForm)
{
    const LocalNow n = Now();
    return longForm ? FormatStr("%04d.%02d.%02d", n.year, n.month, n.day) : FormatStr("%02d", n.day);
}

std::string GetTimeStampText(bool longForm)
{
    // One clock reading serves date and time, so a stamp cannot mix two days at midnight. The
    // short form looks like "07-14:05:09.031".
    const LocalNow n = Now();
    const std::string date = longForm ? FormatStr("%04d.%02d.%02d", n.year, n.month, n.day) : FormatStr("%02d", n.day);
    return FormatStr("%s-%02d:%02d:%02d.%03d", date.c_str(), n.hour, n.minute, n.second, n.ms);
}

CDebugProtCore::CDebugProtCore() : m_lastDate(GetDateText(true)) { }

// Runs on the last thread that lets go: the handle's, or a thread a stop left to itself. A
// thread still joinable here has left its loop (it no longer holds the state).
CDebugProtCore::~CDebugProtCore()
{
    for (std::thread* t : {&m_writer, &m_heartbeat}) {
        if (!t->joinable())
            continue;
        // A thread cannot join itself, and destroying a std::thread that is still joinable would
        // end the program.
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
}

void CDebugProtCore::Shutdown()
{
    StopEx(true, false);
    // Needed when StopEx returned early because the writer was abandoned; otherwise the heartbeat
    // has already been stopped there.
    StopHeartbeat();
    if (!m_abandoned)
        CloseHide(); // else the writer may hold the hidden log's locks: it closes it when it ends
}

void CDebugProtCore::Setup(const std::string& pidText, bool monitor, bool multiAccess, uint32_t lockTimeOut,
    uint32_t retryDelay, uint32_t autoClearDays, uint32_t hideLenKiB, bool noFlush, const std::string& hideFolderName,
    const std::string& hideFileName, StatusCallback callback, void* owner, CEventLogSrc* eventLog)
{
    // Cleared before StopEx, else its stop block would land in m_pending instead of the queue.
    // Texts held there from before the first Setup stay for the start block.
    m_preSetup = false;
    // The threads read the settings below without a lock, so they are stopped before the settings
    // change.
    StopEx(true, false);
    m_pidText = pidText;
    m_monitor = monitor;
    m_multiAccess = multiAccess;
    m_lockTimeOut = lockTimeOut;
    m_retryDelay = retryDelay;
    m_autoClearDays = autoClearDays;
    m_hideLenKiB = hideLenKiB;
    m_noFlush = noFlush;
    m_hideFolderName = hideFolderName;
    m_hideFileName = hideFileName;
    m_callback = callback;
    m_owner = owner;
    m_eventLog = eventLog;
    if (monitor) {
        if (!m_cpu)
            m_cpu = std::make_unique<CCpuLoad>();
        if (!m_mem)
            m_mem = std::make_unique<CMemStatus>();
        m_monitorsPresent = true;
    }
}

bool CDebugProtCore::LogRunning() const
{
    return m_running.load();
}

bool CDebugProtCore::IsActive() const
{
    // Before Setup the log counts as active, so early texts are accepted and held until a start.
    return !m_abandoned && (m_preSetup || LogRunning());
}

bool CDebugProtCore::IsHideOpen() const
{
    // Answered before the lock, which a hanging writer might hold.
    if (m_abandoned)
        return false;
    std::lock_guard<std::mutex> g(m_hideLock);
    return m_hide && m_hide->IsOpen();
}

void CDebugProtCore::SetProgress(int percent)
{
    std::lock_guard<std::mutex> g(m_progressLock);
    m_progress = percent;
}

std::string CDebugProtCore::GetLogPath() const
{
    std::lock_guard<std::mutex> g(m_stateLock);
    return m_logPath;
}

std::string CDebugProtCore::GetHidePath() const
{
    std::lock_guard<std::mutex> g(m_hideLock);
    return m_hidePath;
}

std::string CDebugProtCore::GetLinePrefix(bool stamp) const
{
    std::string p;
    if (!m_pidText.empty())
        p = m_pidText + " ";
    if (stamp)
        p += GetTimeStampText(false) + " ";
    return p;
}

uint32_t CDebugProtCore::WriteEx(const CTextOrId& arg, bool stamp, bool deferred, bool status)
{
    // Held from taking the stamp to queuing, so two threads cannot take their stamps in one order
    // and queue their lines in the other.
    std::lock_guard<std::mutex> wl(m_writeLock);
    const std::string prefix = GetLinePrefix(stamp);
    if (!IsActive() && !IsHideOpen())
        return pf::kErrInvalidHandle;
    const uint32_t now = pf::TickCount();
    if (stamp) {
        const std::string today = GetDateText(true);
        // On a new day the held texts and a half-filled status line go out first, as they belong
        // to the old date. The full date follows, because line stamps carry just the day of the
        // month.
        if (today != m_lastDate) {
            std::string block = std::move(m_pending);
            m_pending.clear();
            m_lastFlush = now;
            if (!m_statusLine.empty()) {
                block += m_statusLine + kCrLf;
                m_statusLine.clear();
                m_statusPieces = 0;
            }
            if (!m_pidText.empty())
                block += m_pidText + " ";
            block += today + " (CURRENT DATE)\r\n";
            if (uint32_t e = Enqueue(block))
                return e;
            // Moved on after the queue took the block; after a failure the next stamped line tries
            // the date line again.
            m_lastDate = today;
        }
    }
    std::string text = arg.Resolve();
    // Done before the text enters any buffer, so both logs receive the scrubbed form.
    SecretFilter::Scrub(text);
    // Indents continuation lines by two blanks: "a\r\nb\r\n" becomes "a\r\n  b\r\n  ", and the
    // last two blanks are cut off again. A text of two characters or fewer, such as a bare CR LF,
    // stays as it is.
    if (text.size() > 2) {
        const bool endsCrLf = text.compare(text.size() - 2, 2, kCrLf) == 0;
        CSTLHelper::Replace(text, "\r\n", "\r\n  ");
        if (endsCrLf)
            text.resize(text.size() - 2);
    }
    std::string flushedStatus;
    // Two status samples share one line under the first one's prefix: samples 1 and 2 give "CPU:1
    // 2". The first is just stored in m_statusLine.
    if (status) {
        if (m_statusPieces == 0)
            m_statusLine = prefix + "CPU:";
        else
            m_statusLine += " ";
        m_statusLine += text;
        text.clear();
        ++m_statusPieces;
    }
    // The second sample completes the line. Any ordinary text ends a half-filled one early, so
    // that it stays ahead of that text.
    if (!status || m_statusPieces >= 2) {
        if (!m_statusLine.empty())
            flushedStatus = m_statusLine + kCrLf;
        m_statusLine.clear();
        m_statusPieces = 0;
    }
    if (text.empty() && flushedStatus.empty())
        return 0;
    std::string out;
    bool isDeferred = true;
    // Text that is not deferred takes the held text out ahead of itself, which keeps the order.
    // Deferred text goes out once 5000 ms have passed since the last flush: after a flush at
    // 10000, a write at 14999 waits and one at 15000 goes. No timer does this; it takes a write.
    if (!deferred || now - m_lastFlush >= 5000) {
        out = std::move(m_pending);
        m_pending.clear();
        m_lastFlush = now;
        isDeferred = false;
    }
    out += flushedStatus;
    // A status line already got its prefix with its first sample.
    if (!status)
        out += prefix;
    out += text;
    if (isDeferred) {
        m_pending += out;
        return 0;
    }
    return Enqueue(out);
}

// Callers hold the write lock (the pending text belongs to it).
uint32_t CDebugProtCore::Enqueue(const std::string& text)
{
    // Without a writer yet, the text is kept for the first start block.
    if (m_preSetup) {
        m_pending += text;
        return 0;
    }
    if (m_abandoned)
        return pf::kErrInvalidHandle;
    // A writer that ended by itself (both files were closed) is started again as soon as
    // a file is open once more, so queued text always has someone to write it.
    if (WriterEnded() && std::this_thread::get_id() != m_writerId && (LogRunning() || IsHideOpen()))
        StartWriter();
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        if (!m_append)
            return pf::kErrInvalidHandle; // nobody would write it: say so instead of dropping it
        m_append->append(text);
        // The flag is set under the lock, so a wake-up sent before the writer waits is not lost.
        m_dataEvent = true;
    }
    m_queueCv.notify_one();
    // With the hidden log open the text still reaches a file, so an earlier log file error is not
    // returned.
    return IsHideOpen() ? 0 : m_lastLogError.load();
}

bool CDebugProtCore::WriterEnded() const
{
    std::lock_guard<std::mutex> q(m_queueLock);
    return m_writerEnded;
}

void CDebugProtCore::StartWriter()
{
    if (m_abandoned)
        return;
    // A live writer is kept, so callers may call this without checking first.
    if (m_writer.joinable()) {
        if (!WriterEnded() || std::this_thread::get_id() == m_writerId)
            return;
        m_writer.join(); // it has left its loop: release it before starting a new one
    }
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_bufA.clear();
        m_bufB.clear();
        // Accepts text from here on; while m_append is null, Enqueue refuses it.
        m_append = &m_bufA;
        m_dataEvent = false;
        m_stopEvent = false;
        m_writerEnded = false;
    }
    // The captured shared pointer keeps this state alive until the loop has returned, even if the
    // owning handle is gone by then.
    m_writer = std::thread([self = shared_from_this()] { self->WriterLoop(); });
    m_writerId = m_writer.get_id();
}

bool CDebugProtCore::StopWriter()
{
    // Called on the writer's own thread, waiting would never end.
    if (!m_writer.joinable() || std::this_thread::get_id() == m_writerId)
        return true;
    std::unique_lock<std::mutex> q(m_queueLock);
    m_stopEvent = true;
    m_queueCv.notify_one();
    // Waits for the flag rather than joining at once, because a join has no time limit. The
    // writer's last pass takes everything queued before the stop event.
    if (!m_drainedCv.wait_for(q, WriterLimit(), [this] { return m_writerEnded; })) {
        q.unlock();
        AbandonWriter();
        return false;
    }
    q.unlock();
    m_writer.join();
    q.lock();
    m_bufA.clear();
    m_bufB.clear();
    m_append = nullptr;
    // Cleared so that Enqueue does not take a deliberate stop for a writer that ended by itself
    // and start a new one.
    m_writerEnded = false;
    m_drainedCv.notify_all();
    return true;
}

// The writer hangs in a file: it keeps its own reference to the state and ends by itself once
// its write returns (its stop event is set). Until then it may hold the file locks, so nothing
// here touches the files again.
void CDebugProtCore::AbandonWriter()
{
    // Set first, so that other threads stop using the files and those waiting in WaitDrained give
    // up.
    m_abandoned = true;
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_stopEvent = true;
    }
    m_queueCv.notify_one();
    m_drainedCv.notify_all();
    if (m_writer.joinable())
        m_writer.detach();
    ReportStopLimit("writer", WriterLimit());
}

void CDebugProtCore::ReportStopLimit(const char* thread, std::chrono::milliseconds limit)
{
    const std::string what = FormatStr("the debug log's %s did not end within %lld ms and is left to end by itself\r\n",
        thread, static_cast<long long>(limit.count()));
    // A hanging heartbeat can still be noted in the log itself. After a hanging writer nothing can
    // be queued, and the event log or standard error is left.
    if (!m_abandoned)
        WriteEx(what, true, false, false);
    std::string text = "STOP PROTOCOL " + GetTimeStampText(true);
    if (!m_pidText.empty())
        text += " " + m_pidText;
    text += " " + what;
    if (m_eventLog)
        m_eventLog->Report(EVT_ID_ERROR, text);
    else
        std::fputs(text.c_str(), stderr);
}

void CDebugProtCore::WriterLoop()
{
    // The fault handler runs on an alternate stack, which has to be set up for each thread.
    pf::EnsureFaultStack();
    for (;;) {
        bool stopping = false;
        std::string* taken = nullptr;
        {
            std::unique_lock<std::mutex> q(m_queueLock);
            m_queueCv.wait(q, [this] { return m_stopEvent || m_dataEvent; });
            stopping = m_stopEvent;
            m_stopEvent = false;
            m_dataEvent = false;
            taken = m_append;
            // Callers go on in the other buffer while this one is written, so they wait for the
            // swap and not for the disk. Text "y" arriving while "x" is written lands there and
            // sets m_dataEvent, so the next wait returns at once.
            m_append = taken == &m_bufA ? &m_bufB : &m_bufA;
            // Tells WaitDrained that a block has been taken but is not finished.
            m_writing = true;
        }
        if (taken && !taken->empty())
            WriteBlock(*taken);
        bool end = stopping;
        if (!end && !IsHideOpen() && !LogRunning()) {
            // Nothing is open any more: end, unless text came in meanwhile.
            std::lock_guard<std::mutex> q(m_queueLock);
            if (m_append->empty()) {
                // Decided under the queue lock: text either arrived before this and is written in
                // another round, or finds no buffer and is refused or given a new writer.
                m_append = nullptr;
                end = true;
            } else {
                m_dataEvent = true;
            }
        }
        {
            // Emptied under the lock: Flush looks at both buffers while it waits.
            std::lock_guard<std::mutex> q(m_queueLock);
            if (taken)
                taken->clear();
            m_writing = false;
        }
        m_drainedCv.notify_all();
        if (end)
            break;
    }
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        // Set after the last use of the files; StopWriter and StartWriter join on the strength of
        // it.
        m_writerEnded = true;
    }
    m_drainedCv.notify_all();
}

bool CDebugProtCore::Flush()
{
    return WaitDrained(std::chrono::seconds(10));
}

bool CDebugProtCore::WaitDrained(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> q(m_queueLock);
    // Having no writer also counts as drained, since there is nothing to wait for. The result is
    // false after the time limit or once the writer is abandoned.
    return m_drainedCv.wait_for(q, limit, [this] {
        return m_abandoned || !m_append || m_writerEnded || (m_bufA.empty() && m_bufB.empty() && !m_writing);
    }) && !m_abandoned;
}

// Runs on the writer thread. The log file comes first, so that when it fails its stop line reaches
// the hidden log ahead of the block; the block itself still goes there.
void CDebugProtCore::WriteBlock(const std::string& block)
{
    std::string realTrace;
    {
        std::lock_guard<std::mutex> g(m_logWriteLock);
        if (m_log.IsOpen()) {
            const uint32_t e = AppendToLog(block);
            if (e) {
                m_log.Close();
                // Makes LogRunning false, so the loop can end if the hidden log is closed as well.
                m_running = false;
                m_lastLogError = e;
                realTrace = FormatStr("REAL-TRACE ERR=%u [%s]\r\n", e, m_logPath.c_str());
            }
        }
    }
    if (!realTrace.empty()) {
        if (m_eventLog && !m_abandoned) // once abandoned, the event log's owner may be gone
            m_eventLog->Report(EVT_ID_ERROR, realTrace);
        std::lock_guard<std::mutex> hw(m_hideWriteLock);
        if (m_hide) {
            std::string line = "\r\nSTOP PROTOCOL " + GetTimeStampText(true);
            if (!m_pidText.empty())
                line += " " + m_pidText;
            m_hide->WriteText(line + " " + realTrace);
        }
    }
    bool dropHide = false;
    {
        std::lock_guard<std::mutex> hw(m_hideWriteLock);
        if (m_hide && m_hide->WriteText(block) != 0)
            dropHide = true;
    }
    // Called after the scope above has released m_hideWriteLock, because CloseHide takes that
    // non-recursive mutex itself.
    if (dropHide)
        CloseHide();
}

// The caller holds m_logWriteLock, which guards m_log against Start and StopEx.
uint32_t CDebugProtCore::AppendToLog(const std::string& text)
{
    if (!m_log.IsOpen())
        return pf::kErrInvalidHandle;
    bool locked = false;
    uint64_t at = 0;
    const uint64_t len = text.size() + 5;
    if (m_multiAccess) {
        const uint32_t first = pf::TickCount();
        for (;;) {
            // Read again in each round: the lock starts at the end of the file, and the other
            // holder may have moved that end meanwhile.
            if (uint32_t e = m_log.GetLength(at))
                return e;
            const uint32_t e = m_log.TryLock(at, len);
            if (e == 0) {
                locked = true;
                break;
            }
            if (e == pf::kErrCallNotImplemented) {
                // Locking is not available for this file, so later blocks do not try it again.
                m_multiAccess = false;
                break;
            }
            if (e != pf::kErrLockViolation)
                return e;
            // Held longer than we wait: append anyway. The block still reaches the file in
            // one write, so nothing tears; only the order against the holder is open.
            if (pf::TickCount() - first > m_lockTimeOut)
                break;
            // A delay of 0 is raised to 1 ms, so the loop does not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_retryDelay ? m_retryDelay : 1));
        }
    }
    uint32_t err = m_log.Append(text);
    if (!err && !m_noFlush)
        err = m_log.Flush();
    if (locked) {
        // Uses the range that was locked, not the new end of the file. An earlier write error
        // takes precedence over a failed unlock.
        const uint32_t ue = m_log.Unlock(at, len);
        if (!err)
            err = ue;
    }
    return err;
}

void CDebugProtCore::CloseHide()
{
    // Changing m_hide takes both locks, always m_hideLock first. IsHideOpen reads under the first
    // and the writer works under the second, so the query need not wait for ordinary file writes.
    std::lock_guard<std::mutex> h(m_hideLock);
    std::lock_guard<std::mutex> hw(m_hideWriteLock);
    m_hide.reset();
}

void CDebugProtCore::OpenHidden()
{
    // A length of 0 means that no hidden log is wanted.
    if (m_hideLenKiB <= 0)
        return;
    auto h = std::make_unique<CHideProtFile>();
    const bool ok = h->OpenHide(
        m_noFlush, m_hideFolderName, m_hideFileName, m_hideLenKiB, m_multiAccess, m_lockTimeOut, m_retryDelay);
    std::lock_guard<std::mutex> hl(m_hideLock);
    std::lock_guard<std::mutex> hw(m_hideWriteLock);
    // Dropped even when the new one failed to open, so a failed open ends an earlier hidden log
    // too.
    m_hide.reset();
    if (ok) {
        m_hidePath = h->GetFilePath();
        m_hide = std::move(h);
    }
}

bool CDebugProtCore::Start(const char* logPath, const std::string& header, bool withHidden)
{
    if (m_abandoned)
        return false; // a writer that outlived its stop may still hold the files
    // The states before and after the opening are compared below to decide which start block is
    // due.
    const bool wasRunning = LogRunning();
    const bool hiddenWasOpen = IsHideOpen();
    bool failed = false;
    bool hideOpened = false;
    if (logPath && *logPath) {
        const std::string path = logPath;
        // A partial stop: it closes a previous log file and leaves an open hidden log and its
        // writer running.
        StopEx(false, false);
        // The hidden log is there before the log file can fail: the writer's stop line for a
        // failing log goes into it.
        if (withHidden) {
            OpenHidden();
            hideOpened = true;
        }
        const std::string folder = ParentFolder(path);
        if (!folder.empty() && !FolderExists(folder) && !CreateFolder(folder, nullptr, &g_MessErr)) {
            g_MessErr.AddPoint("R5VIM4XECPXZY31");
            m_lastLogError = g_MessErr.GetCode();
            failed = true;
        } else {
            if (!withHidden) {
                Flush(); // the ring holds everything queued so far
                CopyHideToLog(GetHidePath(), path, m_multiAccess, m_lockTimeOut, m_retryDelay);
            }
            // Cuts old runs before this process opens the file for its own writing.
            if (m_autoClearDays > 0)
                AutoClearLog(path, m_autoClearDays, m_multiAccess, m_lockTimeOut, m_retryDelay);
            m_lastLogError = 0;
            uint32_t e = 0;
            {
                // Both locks cover the path and the file: GetLogPath reads under the first, the
                // writer under the second.
                std::lock_guard<std::mutex> st(m_stateLock);
                std::lock_guard<std::mutex> lw(m_logWriteLock);
                e = m_log.Open(path, LogFile::kRead | LogFile::kWrite | LogFile::kCreate | LogFile::kAppend,
                    m_multiAccess ? LogFile::Share::DenyNone : LogFile::Share::DenyWrite);
                if (!e) {
                    m_logPath = path;
                    m_running = true;
                }
            }
            if (!e)
                SetCrashReportFile(path); // a crash report lands in the log it interrupts
            if (e) {
                const CFileException fe(CFileException::OsErrorToCause(e), static_cast<int32_t>(e), path);
                g_MessErr.SetFileError("J2YR8V6YY4VMBWZ", &fe, {}, BracketLine(path.c_str()));
                m_lastLogError = e;
                failed = true;
            }
        }
    }
    if (withHidden && !hideOpened)
        OpenHidden();
    const bool running = LogRunning();
    const bool hideOpen = IsHideOpen();
    // newStart means that nothing was open before. Adding a log file to an open hidden log gives
    // logNew alone, hence the "(real)" marker and no header; opening both together gives "(gen)",
    // and the hidden log alone "(hide)".
    const bool newStart = !wasRunning && !hiddenWasOpen && (running || hideOpen);
    const bool logNew = !wasRunning && running;
    const bool hideNew = !hiddenWasOpen && hideOpen;
    // Whatever stopped before (a partial stop, a writer that ended after a failed write), a
    // log with an open file has a writer.
    if (running || hideOpen)
        StartWriter();
    if (newStart && m_monitor) {
        // Both counters start level, so the first lag figures do not carry over from an earlier
        // run.
        m_mmTicks = 0;
        m_wndTicks = 0;
        StartHeartbeat();
    }
    if (newStart || logNew) {
        uint32_t e = 0;
        {
            // Protects m_pending and keeps other threads' lines from getting ahead of the start
            // block.
            std::lock_guard<std::mutex> wl(m_writeLock);
            std::string block = kCrLf;
            if (newStart)
                block += std::string(60, '=') + kCrLf;
            block += "START PROTOCOL " + GetTimeStampText(true) + " " + GetUtcOffsetText();
            if (!m_pidText.empty())
                block += " " + m_pidText;
            block += logNew ? (hideNew ? " (gen)" : " (real)") : " (hide)";
            block += " (OS " + SecToTimeText(UpTimeSeconds(), 0, 4) + ")" + kCrLf;
            if (newStart) {
                // The header does not pass through WriteEx and is scrubbed here. Texts held from
                // before the start follow it; WriteEx scrubbed them when they came in.
                block += SecretFilter::Scrubbed(header) + std::string(60, '-') + kCrLf + m_pending;
                m_pending.clear();
                m_lastFlush = pf::TickCount();
            }
            e = Enqueue(block);
        }
        if (e) {
            g_MessErr.SetError("LDBGLUN4ISP8A2K", e);
            failed = true;
        }
    }
    return !failed;
}

uint32_t CDebugProtCore::Stop(bool full)
{
    return StopEx(full, false);
}

uint32_t CDebugProtCore::StopEx(bool full, bool fromWriter)
{
    if (fromWriter)
        return 0; // the writer has closed the file itself and never waits for itself
    if (m_abandoned)
        return pf::kErrInvalidHandle;
    const bool running = LogRunning();
    const bool hideOpen = IsHideOpen();
    const bool keepHidden = !full && hideOpen;
    if (!keepHidden)
        StopHeartbeat(); // before the stop block: no status line follows it
    uint32_t res = 0;
    // A partial stop with just the hidden log open closes nothing, so it writes no stop block.
    if (running || (full && hideOpen)) {
        std::lock_guard<std::mutex> wl(m_writeLock);
        // Held texts go out ahead of the stop line.
        std::string block = std::move(m_pending);
        m_pending.clear();
        if (!full)
            block += kCrLf;
        block += "STOP PROTOCOL " + GetTimeStampText(true);
        if (!m_pidText.empty())
            block += " " + m_pidText;
        block += full ? (running ? " (gen)" : " (hide)") : " (real)";
        block += kCrLf;
        if (full)
            block += std::string(60, '=') + kCrLf;
        res = Enqueue(block);
    }
    // With the hidden log kept the writer keeps running and takes the block.
    const bool writerAnswered = keepHidden ? WaitDrained(WriterLimit()) : StopWriter();
    if (!writerAnswered) {
        // StopWriter abandons a hanging writer itself; a timed-out WaitDrained does not, so it is
        // done here.
        if (keepHidden)
            AbandonWriter();
        return res ? res : pf::kErrTimeout;
    }
    {
        std::lock_guard<std::mutex> st(m_stateLock);
        std::lock_guard<std::mutex> lw(m_logWriteLock);
        // Closed after the writer has answered, so the stop block is no longer waiting in a
        // buffer.
        m_log.Close();
        m_running = false;
    }
    if (full && hideOpen)
        CloseHide();
    return res;
}

uint32_t CDebugProtCore::GetCurrentTrace(uint32_t count, std::string* text, bool withHeader)
{
    if (!text)
        return pf::kErrInvalidParameter;
    text->clear();
    if (m_abandoned)
        return pf::kErrInvalidHandle; // the writer may hold the hidden log
    // Deferred texts are queued so that the report includes them. Before Setup this must not run:
    // Enqueue would add m_pending to itself, and the clear would then lose it.
    if (!m_preSetup) {
        std::lock_guard<std::mutex> wl(m_writeLock);
        if (!m_pending.empty() && Enqueue(m_pending) == 0)
            m_pending.clear();
    }
    Flush(); // the report shows everything written before it was asked for
    // Stays the result when count is 0 or no hidden log exists.
    uint32_t result = pf::kErrInvalidHandle;
    std::string read;
    bool open = false;
    if (count > 0) {
        std::lock_guard<std::mutex> hl(m_hideLock);
        std::lock_guard<std::mutex> hw(m_hideWriteLock);
        open = m_hide && m_hide->IsOpen();
        if (m_hide)
            result = m_hide->ReadTail(count, &read);
    } else {
        open = IsHideOpen();
    }
    if (!withHeader) {
        *text = std::move(read);
        return result;
    }
    if (!open)
        *text = "CURRENT TRACE is not running.\r\n";
    else if (count == 0)
        *text = "CURRENT TRACE is OFF.\r\n";
    else if (result != 0 || read.empty())
        *text = FormatStr("CURRENT TRACE has error: %u.\r\n", result);
    else
        *text = "CURRENT TRACE>>\r\n" + read + "CURRENT TRACE<<\r\n";
    return result;
}

void CDebugProtCore::StartHeartbeat()
{
    StopHeartbeat();
    uint64_t run = 0;
    {
        std::lock_guard<std::mutex> g(m_beatLock);
        // Each run has its own number and ends when m_beatRun moves past it. Run 5 ends once
        // StopHeartbeat makes it 6, and the next start takes 7, so a left-over thread never
        // mistakes the new run for its own.
        run = ++m_beatRun;
    }
    m_heartbeat = std::thread([self = shared_from_this(), run] { self->HeartbeatLoop(run); });
}

// A heartbeat that hangs (in the status callback) is left to end by itself: its run is no
// longer wanted, so it starts no further tick.
void CDebugProtCore::StopHeartbeat()
{
    // Also returns when called from the heartbeat itself, for instance through the status
    // callback, as it could not wait for its own end.
    if (!m_heartbeat.joinable() || std::this_thread::get_id() == m_heartbeat.get_id())
        return;
    std::unique_lock<std::mutex> g(m_beatLock);
    const uint64_t run = m_beatRun++;
    m_beatCv.notify_all();
    const bool ended = m_beatCv.wait_for(g, BeatLimit(), [&] { return m_beatEndedRun >= run; });
    g.unlock();
    if (ended) {
        m_heartbeat.join();
        return;
    }
    m_heartbeat.detach();
    ReportStopLimit("heartbeat", BeatLimit());
}

void CDebugProtCore::HeartbeatLoop(uint64_t run)
{
    pf::EnsureFaultStack();
    std::unique_lock<std::mutex> g(m_beatLock);
    // Read once per run, so a changed period takes effect with the next start.
    const std::chrono::milliseconds period = m_beatPeriod;
    auto next = std::chrono::steady_clock::now() + period;
    // The wait returns false when the time is up, which means a tick, and true when the run has
    // been ended.
    while (!m_beatCv.wait_until(g, next, [&] { return m_beatRun != run; })) {
        // Counted from the previous deadline, not from now, so the time a tick takes does not add
        // up: with 1000 ms and ticks of 30 ms the deadlines stay 1000 ms apart.
        next += period;
        // Released during the tick, so StopHeartbeat can end the run and start its timed wait
        // while the callback is busy.
        g.unlock();
        // An exception that left the thread body would end the program.
        try {
            OnTimerTick();
        } catch (C_Exception* e) {
            g_MessErr.SetError("NZ26IWX43LSQVYV", static_cast<uint32_t>(e->GetCode()), e->GetText(), e->GetTrace());
            e->Delete();
        } catch (...) {
            g_MessErr.SetError("HEZGHD1JW0TQ9FL", 1);
        }
        g.lock();
    }
    // The maximum keeps an old run that ends late from lowering the number a newer run has already
    // stored.
    m_beatEndedRun = std::max(m_beatEndedRun, run);
    g.unlock();
    m_beatCv.notify_all();
}

void CDebugProtCore::OnTimerTick()
{
    ++m_mmTicks;
    WriteStatus();
}

void CDebugProtCore::OnWindowTimer()
{
    ++m_wndTicks;
    if (!m_heartbeat.joinable())
        WriteStatus();
}

void CDebugProtCore::WriteStatus()
{
    std::string sample;
    {
        std::lock_guard<std::mutex> g(m_progressLock);
        // A negative progress means that there is none to show.
        if (m_progress >= 0)
            sample = FormatStr("(%d%%)", m_progress);
    }
    // Window ticks minus heartbeat ticks: 10 against 13 gives -3, a user interface three ticks
    // behind. Beyond 999 either way both counters start again from 0.
    int lag = static_cast<int>(m_wndTicks.load() - m_mmTicks.load());
    if (lag > 999 || lag < -999) {
        m_wndTicks = 0;
        m_mmTicks = 0;
        lag = 0;
    }
    if (m_monitorsPresent && m_cpu && m_mem) {
        m_mem->Refresh();
        sample += FormatStr("%d,%s,%s", lag, m_cpu->GetLoadText().c_str(), m_mem->GetFreeText().c_str());
    } else {
        sample += FormatStr("%d", lag);
    }
    if (m_callback && !m_abandoned) {
        // Called with none of this object's locks held, so a slow callback does not block threads
        // that write.
        const std::string extra = m_callback(m_owner);
        if (!extra.empty())
            sample += "," + extra;
    }
    // Sent as a deferred status sample, so WriteEx pairs it with the next one and holds the line
    // for the collected flush.
    WriteEx(sample, true, true, true);
}
