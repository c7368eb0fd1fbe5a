/*
 * Reports a fatal signal from inside the handler, using what was prepared beforehand. Installing
 * copies the process text and the module list into static arrays, opens the report file, warms up
 * backtrace() and then registers WriteReport. The handler formats each part in one stack buffer
 * and sends it to the file and to standard error before it starts the next, so the parts already
 * out survive if a later one fails. Setup calls exclude each other with a mutex; the handler takes
 * no lock and reads the descriptor from an atomic.
 */
#include "CrashReport.h"

#include "ExceptionText.h"
#include "FatalSignal.h"
#include "ModuleList.h"
#include "TracePoint.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace pf = hvk::platform;

namespace {

// -1 means no report file. It is atomic because the handler may read it while a setup call swaps
// it.
std::atomic<int> g_reportFd {-1};
std::atomic<bool> g_installed {false};
char g_pidText[32] = "";
// Modules as known at install time: the handler may not walk the loader's lists.
constexpr size_t kMaxModules = 256;
struct ModuleSlot {
    uint64_t base, end;
    char path[256];
};
ModuleSlot g_modules[kMaxModules];
size_t g_moduleCount = 0;
std::mutex g_setupLock;

// Both callers hold g_setupLock. Modules beyond the 256th are dropped, and a path is cut to 255
// characters plus the terminator.
void SnapshotModules()
{
    const auto list = pf::ListLoadedModules();
    size_t n = 0;
    for (const auto& m : list) {
        if (n >= kMaxModules)
            break;
        g_modules[n].base = m.base;
        g_modules[n].end = m.base + m.size;
        std::strncpy(g_modules[n].path, m.path.c_str(), sizeof g_modules[n].path - 1);
        g_modules[n].path[sizeof g_modules[n].path - 1] = '\0';
        ++n;
    }
    g_moduleCount = n;
}

void WriteAll(int fd, const char* p, size_t n)
{
    // write() may take just part of the text, so the rest is offered again. An error ends the
    // loop, as the handler has nobody to tell.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void Emit(const pf::SignalText& t)
{
    const int fd = g_reportFd.load();
    if (fd >= 0)
        WriteAll(fd, t.buf, t.len);
    WriteAll(STDERR_FILENO, t.buf, t.len);
}

// UTC date and time of now, computed without the run time's locale or time-zone code.
void PutUtcStamp(pf::SignalText& t)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Counts days from 1 March of year 0, so that a leap day is the last day of its computed year.
    // For 1 January 1970 z is 719468, era 4, doe 135080, yoe 369 and doy 306.
    int64_t z = ts.tv_sec / 86400 + 719468;
    const int64_t secs = ts.tv_sec % 86400;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. With doy 306, mp is 10, d is 1 and m is 1; January and
    // February belong to the next calendar year, so y is 369 + 1600 + 1 = 1970.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2);
    auto two = [&t](int64_t v) {
        if (v < 10)
            t.Put("0");
        t.Dec(v);
    };
    t.Dec(y);
    t.Put(".");
    two(m);
    t.Put(".");
    two(d);
    t.Put("-");
    two(secs / 3600);
    t.Put(":");
    two(secs / 60 % 60);
    t.Put(":");
    two(secs % 60);
    t.Put(" UTC");
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    }
    return "?";
}

// Gives the address as module base plus offset, which can be compared between runs that load the
// module elsewhere. Base 0x1000 and address 0x1234 give offset 0x234. An address outside the
// snapshot adds nothing.
void PutModuleOf(pf::SignalText& t, uint64_t addr)
{
    for (size_t i = 0; i < g_moduleCount; ++i)
        if (addr >= g_modules[i].base && addr < g_modules[i].end) {
            t.Put(" = ");
            t.Hex64(g_modules[i].base);
            t.Put(" + ");
            t.Hex(addr - g_modules[i].base, 8);
            t.Put(", ");
            t.Put(g_modules[i].path);
            return;
        }
}

void WriteReport(const pf::FaultInfo& f)
{
    char buf[1024];
    const uint32_t code = SignalExceptionCode(f.signal, f.code);
    // An instruction address of 0 counts as unknown; the fault address then stands in for it.
    const uint64_t at = f.instruction ? f.instruction : f.faultAddress;
    {
        pf::SignalText t {buf, sizeof buf};
        t.Put("\r\n");
        if (g_pidText[0]) {
            t.Put(g_pidText);
            t.Put(" ");
        }
        t.Put("CRASH REPORT>> ");
        PutUtcStamp(t);
        t.Put(" ============================\r\n");
        // The body's fixed number names the thread; a thread without one is named by its id.
        const int64_t tid = static_cast<int64_t>(syscall(SYS_gettid));
        t.Put("Thr.");
        t.Dec(f.threadNumber ? f.threadNumber : tid);
        t.Put(" unexp.prog.exc.");
        t.Hex(code, 8);
        t.Put(" (");
        t.Put(ExceptionCodeName(code));
        t.Put(") at ");
        t.Hex64(at);
        if (f.signal == SIGSEGV) {
            t.Put(f.write ? ", Wr " : ", Rd ");
            t.Hex64(f.faultAddress);
        }
        t.Put("\r\n");
        t.Put("Signal ");
        t.Dec(f.signal);
        t.Put(" (");
        t.Put(SignalName(f.signal));
        t.Put(") code ");
        t.Dec(f.code);
        t.Put(" thread ");
        t.Dec(tid);
        PutModuleOf(t, at);
        t.Put("\r\n");
        Emit(t);
    }
    if (f.haveRegisters) {
        static const char* const kNames[18] = {"Rip", "EFlags", "Rax", "Rbx", "Rcx", "Rdx", "Rsp", "Rbp", "Rsi", "Rdi",
            "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
        pf::SignalText t {buf, sizeof buf};
        for (int i = 0; i < 18; ++i) {
            t.Put(kNames[i]);
            t.Put("=");
            if (i == 1)
                t.Hex(f.regs[i], 8);
            else
                t.Hex64(f.regs[i]);
            // Breaks the line after the first two registers and then after every four.
            t.Put(i == 1 || i == 5 || i == 9 || i == 13 || i == 17 ? "\r\n" : " ");
        }
        Emit(t);
    }
    {
        pf::SignalText t {buf, sizeof buf};
        t.Put("TRACE POINTS>>\r\n");
        Emit(t);
        int n = 0;
        // Walks from the newest trace point to older ones. The cap of 64 also ends the walk if the
        // crash left the list looping.
        for (const CTracePoint* tp = CTracePoint::Current(); tp && n < 64; tp = tp->Older(), ++n) {
            // Can share buf with t because t has already been emitted.
            pf::SignalText l {buf, sizeof buf};
            l.Put(tp->State() == CTracePoint::kLive ? "Enter " : "Leave ");
            l.Put(tp->FileNamePart());
            l.Put(" ");
            l.Dec(tp->Line());
            l.Put(" ");
            l.Hex64(reinterpret_cast<uint64_t>(tp->CodeAddress()));
            l.Put(" D=");
            l.Dec(static_cast<int64_t>(tp->Data()));
            l.Put("\r\n");
            Emit(l);
        }
    }
    {
        pf::SignalText t {buf, sizeof buf};
        t.Put("BACKTRACE>>\r\n");
        Emit(t);
        void* frames[64];
        const int n = backtrace(frames, 64);
        const int fd = g_reportFd.load();
        // backtrace_symbols_fd writes straight to a descriptor, whereas backtrace_symbols would
        // allocate its result.
        if (fd >= 0)
            backtrace_symbols_fd(frames, n, fd);
        backtrace_symbols_fd(frames, n, STDERR_FILENO);
    }
    {
        pf::SignalText t {buf, sizeof buf};
        t.Put("LOADED MODULES >> ===========================\r\n");
        Emit(t);
        for (size_t i = 0; i < g_moduleCount; ++i) {
            pf::SignalText l {buf, sizeof buf};
            l.Hex(g_modules[i].base, 16);
            l.Put("-");
            l.Hex(g_modules[i].end, 16);
            l.Put(" [");
            l.Put(g_modules[i].path);
            l.Put("]\r\n");
            Emit(l);
        }
        pf::SignalText e {buf, sizeof buf};
        e.Put("CRASH REPORT<< (the process ends)\r\n");
        Emit(e);
    }
    const int fd = g_reportFd.load();
    if (fd >= 0)
        fdatasync(fd);
}

int OpenReportFile(const std::string& path)
{
    if (path.empty())
        return -1;
    // O_APPEND puts each write at the end of the file, so the report can share a file with the log
    // writer.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

} // namespace

bool InstallCrashReport(const std::string& path, const std::string& pidText)
{
    std::lock_guard<std::mutex> g(g_setupLock);
    // The last byte of the static array is never written and stays zero, so a longer text is cut
    // but still terminated.
    std::strncpy(g_pidText, pidText.c_str(), sizeof g_pidText - 1);
    SnapshotModules();
    // backtrace() loads its unwinder on first use; do that now, not inside the handler.
    void* warm[2];
    backtrace(warm, 2);
    const int fd = OpenReportFile(path);
    // Swapped before the old descriptor is closed, so a handler that starts later does not pick up
    // a closed one. A failed open stores -1 here, which leaves standard error alone.
    const int old = g_reportFd.exchange(fd);
    if (old >= 0)
        ::close(old);
    // The result tells whether the handler was registered, not whether the file could be opened.
    g_installed = pf::InstallFaultHandler(WriteReport);
    return g_installed;
}

void SetCrashReportFile(const std::string& path)
{
    if (!g_installed)
        return;
    std::lock_guard<std::mutex> g(g_setupLock);
    const int fd = OpenReportFile(path);
    // Unlike at installation, a failed open keeps the previous report file.
    if (fd < 0)
        return;
    // Takes in libraries loaded since the last snapshot.
    SnapshotModules();
    const int old = g_reportFd.exchange(fd);
    if (old >= 0)
        ::close(old);
}

bool IsCrashReportInstalled()
{
    return g_installed;
}
