// Hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are not resumed: a handler running on an
// alternate stack hands the fault to one report writer, then the process ends with the same
// signal. The writer must be async-signal-safe (no allocation, no locks, no stdio).
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace hvk::platform {

struct FaultInfo {
    int signal = 0;
    int code = 0;               // si_code
    uintptr_t faultAddress = 0; // si_addr: the address accessed (or the instruction for SIGILL/SIGFPE)
    uintptr_t instruction = 0;  // instruction pointer at the fault, 0 when unknown
    bool write = false;         // page fault while writing (x86-64 only)
    bool haveRegisters = false;
    // rip, rflags, rax, rbx, rcx, rdx, rsp, rbp, rsi, rdi, r8 ... r15 (x86-64)
    uint64_t regs[18] = {};
    uintptr_t stackPointer = 0;
    int threadNumber = 0; // the faulting thread's number (SetFaultThreadNumber), 0 when none
};

using FaultWriter = void (*)(const FaultInfo& info);

// Installs the handler for the four signals and an alternate stack for the calling thread.
// A second call replaces the writer. Returns false when the system refuses.
bool InstallFaultHandler(FaultWriter writer);

// Gives the calling thread its own alternate stack (each thread body calls it once so that
// a stack overflow can still be reported). Idempotent per thread.
bool EnsureFaultStack();

// The fixed number of the calling thread's body that a crash report names ("Thr.32 ...");
// 0 when the thread has none. Set returns the previous number so a scope can restore it.
int SetFaultThreadNumber(int number);
int GetFaultThreadNumber();

// Copies n bytes from addr without faulting; false when any of them cannot be read.
bool SafeRead(const void* addr, void* out, size_t n);

// Async-signal-safe text helpers for writers.
struct SignalText {
    char* buf;
    size_t cap;
    size_t len = 0;
    void Put(const char* s);
    void PutN(const char* s, size_t n);
    void Hex(uint64_t v, int minDigits = 1); // upper-case
    void Dec(int64_t v);
    void Hex64(uint64_t v); // "%X.%08X" of the two halves
};

} // namespace hvk::platform
