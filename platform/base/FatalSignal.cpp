#include "FatalSignal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace hvk::platform {

namespace {

FaultWriter g_writer = nullptr;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kAltStackSize = 64 * 1024;

// The thread's alternate stack from EnsureFaultStack to the end of the thread. The stack the
// thread had before (a sanitizer's runtime gives each thread one) is put back then, before
// its owner frees it, and ours is freed: no stack is lost or freed by the wrong owner.
struct ThreadAltStack {
    char* mem = nullptr;
    stack_t previous = {};

    ~ThreadAltStack()
    {
        if (!mem)
            return;
        stack_t back = previous;
        back.ss_flags &= SS_DISABLE;
        sigaltstack(&back, nullptr);
        delete[] mem;
    }
};

thread_local ThreadAltStack t_altStack;

// Plain thread-local int: readable from the signal handler without any locking.
thread_local int t_threadNumber = 0;

void FillRegisters(FaultInfo& fi, void* uctx)
{
#if defined(__x86_64__)
    if (!uctx)
        return;
    const auto* uc = static_cast<const ucontext_t*>(uctx);
    const greg_t* g = uc->uc_mcontext.gregs;
    const int order[18] = {REG_RIP, REG_EFL, REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
        REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    for (int i = 0; i < 18; ++i)
        fi.regs[i] = static_cast<uint64_t>(g[order[i]]);
    fi.haveRegisters = true;
    fi.instruction = static_cast<uintptr_t>(g[REG_RIP]);
    fi.stackPointer = static_cast<uintptr_t>(g[REG_RSP]);
    fi.write = fi.signal == SIGSEGV && (g[REG_ERR] & 2) != 0;
#else
    (void)fi;
    (void)uctx;
#endif
}

void OnFault(int sig, siginfo_t* si, void* uctx)
{
    FaultInfo fi;
    fi.signal = sig;
    fi.code = si ? si->si_code : 0;
    fi.faultAddress = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
    fi.threadNumber = t_threadNumber;
    FillRegisters(fi, uctx);
    if (FaultWriter w = g_writer)
        w(fi);
    // End the process with the same signal, as an unhandled fault would.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr); // the signal is blocked while its handler runs
    raise(sig);
    _exit(128 + sig);
}

} // namespace

int SetFaultThreadNumber(int number)
{
    const int old = t_threadNumber;
    t_threadNumber = number;
    return old;
}

int GetFaultThreadNumber()
{
    return t_threadNumber;
}

bool EnsureFaultStack()
{
    ThreadAltStack& a = t_altStack;
    if (a.mem)
        return true;
    if (sigaltstack(nullptr, &a.previous) != 0)
        return false;
    // Kept for the thread's life: the kernel may switch to it at any moment.
    a.mem = new char[kAltStackSize];
    stack_t ss = {};
    ss.ss_sp = a.mem;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        delete[] a.mem;
        a.mem = nullptr;
        return false;
    }
    return true;
}

bool InstallFaultHandler(FaultWriter writer)
{
    g_writer = writer;
    if (!EnsureFaultStack())
        return false;
    struct sigaction sa = {};
    sa.sa_sigaction = OnFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (int s : kSignals)
        ok = sigaction(s, &sa, nullptr) == 0 && ok;
    return ok;
}

bool SafeRead(const void* addr, void* out, size_t n)
{
    if (!addr)
        return false;
    if (n == 0)
        return true;
    struct iovec local = {out, n};
    struct iovec remote = {const_cast<void*>(addr), n};
    ssize_t got;
    do {
        got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(n))
        return true;
    if (got >= 0 || errno == EFAULT)
        return false;
    // Where the call is refused (a sandbox), the kernel still checks the bytes when they
    // are written into a pipe: EFAULT marks an unreadable address.
    if (n > 4096)
        return false;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;
    bool ok = write(fds[1], addr, n) == static_cast<ssize_t>(n) && read(fds[0], out, n) == static_cast<ssize_t>(n);
    close(fds[0]);
    close(fds[1]);
    return ok;
}

void SignalText::PutN(const char* s, size_t n)
{
    for (size_t i = 0; i < n && len + 1 < cap; ++i)
        buf[len++] = s[i];
    if (cap)
        buf[len] = '\0';
}

void SignalText::Put(const char* s)
{
    PutN(s, s ? strlen(s) : 0);
}

void SignalText::Hex(uint64_t v, int minDigits)
{
    char tmp[17];
    int n = 0;
    do {
        tmp[n++] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v && n < 16);
    while (n < minDigits && n < 16)
        tmp[n++] = '0';
    char out[17];
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    PutN(out, static_cast<size_t>(n));
}

void SignalText::Dec(int64_t v)
{
    char tmp[21];
    int n = 0;
    const bool neg = v < 0;
    uint64_t u = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg)
        PutN("-", 1);
    char out[21];
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    PutN(out, static_cast<size_t>(n));
}

void SignalText::Hex64(uint64_t v)
{
    Hex(v >> 32);
    Put(".");
    Hex(v & 0xFFFFFFFFu, 8);
}

} // namespace hvk::platform
