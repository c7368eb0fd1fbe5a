// Texts of program exceptions: the names of exception codes, the report of an unexpected
// program exception (first line, memory at the address, registers, a bounded scan of the
// stack with trace points and code addresses), the detail sink that collects it, and the
// message of a caught exception. Hardware faults themselves end the process (CrashReport.h);
// these builders serve that report and the catch handlers of thread bodies.
#pragma once
#include "Exception.h"
#include "ReleaseModeDebug.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hvk::platform {
struct FaultInfo;
}

// Exception codes the reports name.
constexpr uint32_t EXC_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t EXC_IN_PAGE_ERROR = 0xC0000006;
constexpr uint32_t EXC_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr uint32_t EXC_BREAKPOINT = 0x80000003;
constexpr uint32_t EXC_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t EXC_PRIV_INSTRUCTION = 0xC0000096;
constexpr uint32_t EXC_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t EXC_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t EXC_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t EXC_FLT_INEXACT_RESULT = 0xC000008F;
constexpr uint32_t EXC_FLT_INVALID_OPERATION = 0xC0000090;
constexpr uint32_t EXC_FLT_OVERFLOW = 0xC0000091;
constexpr uint32_t EXC_FLT_UNDERFLOW = 0xC0000093;
constexpr uint32_t EXC_STACK_OVERFLOW = 0xC00000FD;

// "ACCESS_VIOLATION" and its kin; "?" for other codes.
const char* ExceptionCodeName(uint32_t code);
// The exception code that stands for a fatal signal and its si_code.
uint32_t SignalExceptionCode(int signal, int siCode);

// What a report knows of one exception.
struct ExceptionRecordInfo {
    uint32_t code = 0;
    uint64_t address = 0;     // where it happened (the instruction)
    int numberParameters = 0; // 2 for an access violation: write flag, address accessed
    uint64_t parameters[2] = {};
    const hvk::platform::FaultInfo* context = nullptr; // registers, null when unknown
    uint64_t scanStart = 0;                            // stack address to scan from (0: none)
};
ExceptionRecordInfo RecordFromFault(const hvk::platform::FaultInfo& fault);

// The one-line message; with a sink also the details, each line through sink->Print.
std::string ProtUnexpProgExc(std::string* out, int threadSite, uint32_t code, const ExceptionRecordInfo* info,
    CReleaseModeDebug* sink, const char* format);
// The format with its third conversion widened from "%08X" to "%X.%08X".
std::string WidenAddrFormat(const std::string& format);

// Collects everything written to it, each piece with a tick-count time (unless flag 1) and
// CR LF.
class CExceptionExtInfo : public CReleaseModeDebug {
public:
    void Output(int32_t flags, const char* text) override;
    std::string GetText() const { return m_text; }

private:
    std::string m_text;
};

// Memory as lines of 16 bytes "%s%X.%08X: %s  %s"; ".." where a byte cannot be read. The
// flags go on to the sink; DUMPHEX_NO_ADDRESS drops the address column, DUMPHEX_NO_TEXT the
// text column.
constexpr int32_t DUMPHEX_NO_ADDRESS = 0x4;
constexpr int32_t DUMPHEX_NO_TEXT = 0x10;
void DumpHex(CReleaseModeDebug* sink, int32_t flags, const char* label, const void* address, int count);

// Resolves code and data addresses to the loaded module that holds them, from the list of
// loaded modules alone: the address itself is never read, so any value may be looked up.
class CModuleMap {
public:
    struct Record {
        int kind = 0;         // 0 invalid (at or below 0xFFFF), 1 outside every module, 2 main program, 3 other module
        bool several = false; // the table holds more than one module
        uint64_t base = 0;
        uint32_t offset = 0;
        std::string fileName;
        const char* namePart = "";
    };
    bool FindModule(uint64_t address, Record& out);

private:
    struct Module {
        uint64_t base, end;
        std::string path;
    };
    void Build();
    bool m_built = false;
    std::vector<Module> m_modules;
};

// The message of a caught exception ("Unknown exception." when it has none); a file
// exception adds its OS error code and text.
std::string GetExceptionText(const CException& e);
