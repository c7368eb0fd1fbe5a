/*
 * Turns a hardware fault or a caught exception into readable text. A fault first becomes an
 * ExceptionRecordInfo, its signal mapped to an exception code; ProtUnexpProgExc then names that
 * code, sends the details line by line to an optional sink and returns a one-line message. Memory
 * at the address and on the stack is probed with SafeRead, and a failed probe shortens the dump or
 * ends the scan. Each report has its own module map, filled at the first lookup and reused for
 * every stack value after it.
 */
#include "ExceptionText.h"

#include "ErrTexts.h"
#include "FatalSignal.h"
#include "FileException.h"
#include "LogFileIo.h"
#include "ModuleList.h"
#include "STLHelper.h"
#include "TimeText.h"
#include "TracePoint.h"

#include <csignal>
#include <cstring>
#include <set>

using hvk::platform::SafeRead;

namespace {

struct CodeName {
    uint32_t code;
    const char* name;
};

// Searched from the top by ExceptionCodeName. It also names codes that SignalExceptionCode does
// not produce, such as GUARD_PAGE, since a code can reach ProtUnexpProgExc straight from its
// caller.
constexpr CodeName kNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

// Hi and Lo split a 64-bit value for the "%X.%08X" form: 0x7FFF12345678 gives 7FFF and 12345678,
// printed as 7FFF.12345678. The arguments must come in that order.
unsigned Hi(uint64_t v)
{
    return static_cast<unsigned>(v >> 32);
}
unsigned Lo(uint64_t v)
{
    return static_cast<unsigned>(v & 0xFFFFFFFFu);
}

} // namespace

const char* ExceptionCodeName(uint32_t code)
{
    for (const CodeName& n : kNames)
        if (n.code == code)
            return n.name;
    return "?";
}

// Where one signal covers several causes, siCode picks the code; a SIGFPE with an unlisted siCode
// counts as an invalid operation. Any other signal, SIGABRT for one, gives 0, which
// ExceptionCodeName shows as "?".
uint32_t SignalExceptionCode(int signal, int siCode)
{
    switch (signal) {
    case SIGSEGV: return EXC_ACCESS_VIOLATION;
    case SIGBUS: return siCode == BUS_ADRALN ? EXC_DATATYPE_MISALIGNMENT : EXC_IN_PAGE_ERROR;
    case SIGILL: return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? EXC_PRIV_INSTRUCTION : EXC_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV: return EXC_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXC_INT_OVERFLOW;
        case FPE_FLTDIV: return EXC_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXC_FLT_OVERFLOW;
        case FPE_FLTUND: return EXC_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXC_FLT_INEXACT_RESULT;
        default: return EXC_FLT_INVALID_OPERATION;
        }
    case SIGTRAP: return EXC_BREAKPOINT;
    }
    return 0;
}

ExceptionRecordInfo RecordFromFault(const hvk::platform::FaultInfo& f)
{
    ExceptionRecordInfo r;
    r.code = SignalExceptionCode(f.signal, f.code);
    // With no instruction address the accessed address takes its place, so the report still has a
    // location to name and dump.
    r.address = f.instruction ? f.instruction : f.faultAddress;
    if (f.signal == SIGSEGV || f.signal == SIGBUS) {
        r.numberParameters = 2;
        r.parameters[0] = f.write ? 1 : 0;
        r.parameters[1] = f.faultAddress;
    }
    // The record only points at the caller's FaultInfo, so f must outlive every use of the record.
    r.context = f.haveRegisters ? &f : nullptr;
    r.scanStart = f.stackPointer;
    return r;
}

// ProtUnexpProgExc passes the address as two 32-bit halves, so a format written for one "%08X"
// address must take two conversions. "%08X (%s) at %08X" becomes "%08X (%s) at %X.%08X"; a format
// that already has the wide form does not match "%08X" at its third '%' and comes back unchanged.
std::string WidenAddrFormat(const std::string& format)
{
    size_t pos = std::string::npos;
    int seen = 0;
    for (size_t i = 0; i < format.size(); ++i)
        if (format[i] == '%' && ++seen == 3) {
            pos = i;
            break;
        }
    if (pos == std::string::npos || format.compare(pos, 4, "%08X") != 0)
        return format;
    std::string out = format;
    out.replace(pos, 4, "%X.%08X");
    return out;
}

void CExceptionExtInfo::Output(int32_t flags, const char* text)
{
    std::string prefix;
    if (!(flags & RMD_NO_TIME)) {
        char p[15];
        MsToClockPattern(hvk::platform::TickCount(), p);
        // The first two characters of the clock pattern are skipped. A null text still yields a
        // line, with the time alone.
        prefix = std::string(p + 2) + " ";
    }
    m_text += prefix + (text ? text : "") + "\r\n";
}

void DumpHex(CReleaseModeDebug* sink, int32_t flags, const char* label, const void* address, int count)
{
    if (!sink)
        return;
    const uint64_t a = reinterpret_cast<uint64_t>(address);
    uint8_t probe;
    // One byte is probed before any line is built. A null or unreadable address, or a count below
    // 1, leaves a single line with just the label and the address.
    if (!address || count < 1 || !SafeRead(address, &probe, 1)) {
        sink->Print(flags, "%s%X.%08X", label ? label : "", Hi(a), Lo(a));
        return;
    }
    const auto* p = static_cast<const uint8_t*>(address);
    for (int off = 0; off < count; off += 16) {
        std::string hex, chars;
        bool stop = false;
        for (int i = 0; i < 16 && off + i < count; ++i) {
            uint8_t b;
            if (!SafeRead(p + off + i, &b, 1)) {
                hex += "..";
                // The first unreadable byte ends the whole dump, but the line begun is still
                // printed, with ".." after the bytes that could be read.
                stop = true;
                break;
            }
            // Bytes are parted by one blank and groups of four by two, so the wider gaps fall
            // before bytes 4, 8 and 12.
            if (i)
                hex += (i % 4 == 0) ? "  " : " ";
            hex += FormatStr("%02X", b);
            chars += (b >= 32 && b < 127) ? static_cast<char>(b) : '.';
        }
        const uint64_t line = a + static_cast<uint64_t>(off);
        const char* l = label ? label : "";
        const bool noAddr = flags & DUMPHEX_NO_ADDRESS, noText = flags & DUMPHEX_NO_TEXT;
        if (noAddr && noText)
            sink->Print(flags, "%s%s", l, hex.c_str());
        else if (noAddr)
            sink->Print(flags, "%s%s  %s", l, hex.c_str(), chars.c_str());
        else if (noText)
            sink->Print(flags, "%s%X.%08X: %s", l, Hi(line), Lo(line), hex.c_str());
        else
            sink->Print(flags, "%s%X.%08X: %s  %s", l, Hi(line), Lo(line), hex.c_str(), chars.c_str());
        if (stop)
            break;
    }
}

void CModuleMap::Build()
{
    // Set before the list is read, so an empty list is not asked for again at each lookup.
    m_built = true;
    for (const auto& m : hvk::platform::ListLoadedModules())
        m_modules.push_back({m.base, m.base + m.size, m.path});
}

// False means only that the address is at or below 0xFFFF. An address outside every module still
// returns true, with kind 1, so callers must test kind >= 2 before they use base, offset or
// fileName.
bool CModuleMap::FindModule(uint64_t address, Record& out)
{
    out = Record();
    if (address <= 0xFFFF)
        return false;
    if (!m_built)
        Build();
    out.several = m_modules.size() > 1;
    for (size_t i = 0; i < m_modules.size(); ++i) {
        const Module& m = m_modules[i];
        if (address >= m.base && address < m.end) {
            // The first entry of the list is taken as the main program, so Build must keep the
            // order in which the modules were listed.
            out.kind = i == 0 ? 2 : 3;
            out.base = m.base;
            out.offset = static_cast<uint32_t>(address - m.base);
            out.fileName = m.path.empty() ? std::string("???") : m.path;
            const size_t slash = out.fileName.find_last_of('/');
            // Points into out.fileName, so it is valid only while that string stays unchanged; a
            // copy of the record would still point into the first one.
            out.namePart = out.fileName.c_str() + (slash == std::string::npos ? 0 : slash + 1);
            return true;
        }
    }
    out.kind = 1;
    return true;
}

// Without a sink only the message is built. A null info counts as address 0 with no registers and
// no scan start, so the module line and the stack scan are left out.
std::string ProtUnexpProgExc(std::string* out, int threadSite, uint32_t code, const ExceptionRecordInfo* info,
    CReleaseModeDebug* sink, const char* format)
{
    const char* name = ExceptionCodeName(code);
    const uint64_t a = info ? info->address : 0;
    if (sink) {
        CModuleMap map;
        std::string access;
        if (code == EXC_ACCESS_VIOLATION && info && info->numberParameters >= 2)
            access = FormatStr(
                ", %s %X.%08X", info->parameters[0] ? "Wr" : "Rd", Hi(info->parameters[1]), Lo(info->parameters[1]));
        sink->Print(
            0, "Thr.%i unexp.prog.exc.%08X (%s) at %X.%08X%s", threadSite, code, name, Hi(a), Lo(a), access.c_str());
        DumpHex(sink, RMD_NO_TIME, "", reinterpret_cast<const void*>(a), 16);
        CModuleMap::Record rec;
        if (map.FindModule(a, rec) && rec.kind >= 2)
            sink->Print(
                RMD_NO_TIME, " = %X.%08X + %08X, %s", Hi(rec.base), Lo(rec.base), rec.offset, rec.fileName.c_str());
        uint64_t scan = info ? info->scanStart : 0;
        if (info && info->context) {
            // The printing below fixes the order of regs: 0 Rip, 1 EFlags, 2 to 5 Rax, Rbx, Rcx,
            // Rdx, 6 to 9 Rsp, Rbp, Rsi, Rdi, then R8 to R15 from 10 to 17. Whoever fills the
            // array must keep to it.
            const uint64_t* r = info->context->regs;
            sink->Print(RMD_NO_TIME, "Rip=%X.%08X EFlags=%08X", Hi(r[0]), Lo(r[0]), Lo(r[1]));
            sink->Print(RMD_NO_TIME, "Rax=%X.%08X Rbx=%X.%08X Rcx=%X.%08X Rdx=%X.%08X", Hi(r[2]), Lo(r[2]), Hi(r[3]),
                Lo(r[3]), Hi(r[4]), Lo(r[4]), Hi(r[5]), Lo(r[5]));
            sink->Print(RMD_NO_TIME, "Rsp=%X.%08X Rbp=%X.%08X Rsi=%X.%08X Rdi=%X.%08X", Hi(r[6]), Lo(r[6]), Hi(r[7]),
                Lo(r[7]), Hi(r[8]), Lo(r[8]), Hi(r[9]), Lo(r[9]));
            sink->Print(RMD_NO_TIME, "R8=%X.%08X R9=%X.%08X R10=%X.%08X R11=%X.%08X", Hi(r[10]), Lo(r[10]), Hi(r[11]),
                Lo(r[11]), Hi(r[12]), Lo(r[12]), Hi(r[13]), Lo(r[13]));
            sink->Print(RMD_NO_TIME, "R12=%X.%08X R13=%X.%08X R14=%X.%08X R15=%X.%08X", Hi(r[14]), Lo(r[14]), Hi(r[15]),
                Lo(r[15]), Hi(r[16]), Lo(r[16]), Hi(r[17]), Lo(r[17]));
        } else {
            sink->Print(RMD_NO_TIME, "CONTEXT::ContextFlags=%08X", 0u);
        }
        sink->Print(RMD_NO_TIME, "Stack:");
        DumpHex(sink, RMD_NO_TIME, "", reinterpret_cast<const void*>(scan), 64);
        sink->Print(RMD_NO_TIME, "Stack->:");
        std::set<uint64_t> shown;
        int mainShown = 0, otherShown = 0, noneShown = 0;
        // Looks at no more than 1000 slots of 8 bytes, 8000 bytes in all, and stops at the first
        // slot that cannot be read. A scan start of 0 skips the loop.
        for (int i = 0; scan && i < 1000; ++i) {
            const uint64_t slot = scan + static_cast<uint64_t>(i) * 8;
            uint64_t value;
            if (!SafeRead(reinterpret_cast<const void*>(slot), &value, 8))
                break;
            const std::string label = FormatStr("+%03X: ", i * 8);
            if (CTracePoint::Describe(reinterpret_cast<const void*>(slot), RMD_NO_TIME, label.c_str(), sink)) {
                i += 4; // the record's five slots
                continue;
            }
            // Only values that point at readable memory are worth a dump line.
            uint8_t probe;
            CModuleMap::Record vr;
            if (!SafeRead(reinterpret_cast<const void*>(value), &probe, 1) || !map.FindModule(value, vr)
                || shown.count(value))
                continue;
            // Each kind of target has its own budget: 8 values in the main program, 4 in other
            // modules and 4 outside them. That keeps the report to 16 such dumps, and many heap
            // pointers cannot crowd out the code addresses. The reference makes the increment
            // below reach the right counter.
            int& counter = vr.kind == 2 ? mainShown : vr.kind == 3 ? otherShown : noneShown;
            const int limit = vr.kind == 2 ? 8 : 4;
            if (counter >= limit)
                continue;
            ++counter;
            shown.insert(value);
            DumpHex(sink, RMD_NO_TIME, label.c_str(), reinterpret_cast<const void*>(value), 16);
            if (vr.kind >= 2)
                sink->Print(
                    RMD_NO_TIME, " = %X.%08X + %08X, %s", Hi(vr.base), Lo(vr.base), vr.offset, vr.fileName.c_str());
        }
    }
    // A null or empty format selects the default text. Widening comes last, so both kinds of
    // format accept the four arguments below.
    const std::string fmt
        = WidenAddrFormat(format && *format ? format : "Unexpected program exception %08X (%s) at %08X");
    std::string msg;
    // The format is the program's own (or a caller's constant); it gets exactly these four.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char buf[1024];
    // snprintf cuts the message at 1023 characters and still ends it with a zero.
    snprintf(buf, sizeof buf, fmt.c_str(), code, name, Hi(a), Lo(a));
#pragma GCC diagnostic pop
    msg = buf;
    if (out)
        *out = msg;
    return msg;
}

std::string GetExceptionText(const CException& e)
{
    std::string msg;
    if (!e.GetErrorMessage(msg) || msg.empty())
        msg = "Unknown exception.";
    // An m_lOsError of -1 is taken as no OS error, and the message then stays as it is.
    if (const auto* fe = dynamic_cast<const CFileException*>(&e); fe && fe->m_lOsError != -1)
        msg += FormatStr(
            "\r\nOS error %d: %s", fe->m_lOsError, SysCodeText(static_cast<uint32_t>(fe->m_lOsError)).c_str());
    return msg;
}
