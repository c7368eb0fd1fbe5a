/*
 * Checks how faults, trace records, raw bytes and caught exceptions are turned into report text.
 * No real fault is raised: the tests fill an exception record or a piece of stack by hand and pass
 * it to the reporter. Output goes to a sink, either one that keeps separate lines or one that
 * joins them into a single text, and the checks read it back from there.
 */
#include "C_Exception.h"
#include "ExceptionText.h"
#include "FatalSignal.h"
#include "FileException.h"
#include "TracePoint.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>

namespace {

// A sink that keeps the lines it is given.
class LinesSink : public CReleaseModeDebug {
public:
    // Copies the text, so a line stays valid after the caller reuses its buffer. The flags are
    // dropped, so no time is put before the lines.
    void Output(int32_t, const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class NoMessage : public CException {
public:
    // Returning false forces GetExceptionText onto its fallback wording.
    bool GetErrorMessage(std::string&) const override { return false; }
};

} // namespace

TEST(ExceptionText, NamesAndFormats)
{
    EXPECT_STREQ(ExceptionCodeName(0xC0000005), "ACCESS_VIOLATION");
    EXPECT_STREQ(ExceptionCodeName(0xC00000FD), "STACK_OVERFLOW");
    EXPECT_STREQ(ExceptionCodeName(0x12345678), "?");
    EXPECT_EQ(SignalExceptionCode(SIGSEGV, SEGV_MAPERR), EXC_ACCESS_VIOLATION);
    EXPECT_EQ(SignalExceptionCode(SIGFPE, FPE_INTDIV), EXC_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(SignalExceptionCode(SIGILL, ILL_ILLOPC), EXC_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(SignalExceptionCode(SIGBUS, BUS_ADRALN), EXC_DATATYPE_MISALIGNMENT);

    // Here the third conversion is widened and the first %08X stays, because the code remains 32
    // bits while an address needs two halves: 0x401000 prints as 0.00401000. A third conversion of
    // another kind, a missing one or one cut short leaves the format as it was.
    EXPECT_EQ(WidenAddrFormat("Exc %08X (%s) at %08X!"), "Exc %08X (%s) at %X.%08X!");
    EXPECT_EQ(WidenAddrFormat("%d %d %s"), "%d %d %s");
    EXPECT_EQ(WidenAddrFormat("%d %d"), "%d %d");
    EXPECT_EQ(WidenAddrFormat("%d %d %08"), "%d %d %08");
}

TEST(ExceptionText, AccessViolationReport)
{
    ExceptionRecordInfo info;
    info.code = EXC_ACCESS_VIOLATION;
    info.address = 0x401000;
    info.numberParameters = 2;
    info.parameters[0] = 1; // write
    // The address that was touched, as opposed to the address of the instruction above; it appears
    // after Wr in the log line.
    info.parameters[1] = 0x10;
    LinesSink sink;
    std::string msg;
    ProtUnexpProgExc(&msg, 18, info.code, &info, &sink, nullptr);
    EXPECT_EQ(msg, "Unexpected program exception C0000005 (ACCESS_VIOLATION) at 0.00401000");
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines[0], "Thr.18 unexp.prog.exc.C0000005 (ACCESS_VIOLATION) at 0.00401000, Wr 0.00000010");
    EXPECT_EQ(sink.lines[1], "0.00401000"); // unreadable address: the single line
    // Without a record the address prints as zero, and a code with no known name prints as a
    // question mark.
    EXPECT_EQ(
        ProtUnexpProgExc(nullptr, 1, 0x40000015, nullptr, nullptr, "Oops %08X %s %08X"), "Oops 40000015 ? 0.00000000");
}

TEST(ExceptionText, StackScanShowsTraceRecordsOnce)
{
    // A stack area holding one live trace record and a code address of this program.
    alignas(8) uint64_t area[16] = {};
    static const char kFile[] = "src/ScanMe.cpp";
    // Length without the terminating zero, 14 here; the record carries it next to the pointer.
    const uint32_t live = CTracePoint::kLive, line = 77, len = sizeof kFile - 1;
    // The live mark and the line number are 32-bit fields sharing slot 2, so they are copied in by
    // bytes. Slot 2 lies 2 * 8 = 16 bytes into the area, hence +010 in the expected text; slots 8
    // and 9 give +040 and +048. A change to the layout of CTracePoint must be repeated here.
    std::memcpy(&area[2], &live, 4);
    std::memcpy(reinterpret_cast<char*>(&area[2]) + 4, &line, 4);
    area[3] = 0x12345678;
    area[4] = 0;
    area[5] = reinterpret_cast<uint64_t>(kFile);
    std::memcpy(&area[6], &len, 4);
    area[8] = reinterpret_cast<uint64_t>(&ExceptionCodeName);
    area[9] = area[8]; // a value already shown is skipped
    ExceptionRecordInfo info;
    info.code = EXC_INT_DIVIDE_BY_ZERO;
    info.scanStart = reinterpret_cast<uint64_t>(area);
    CExceptionExtInfo sink;
    ProtUnexpProgExc(nullptr, 5, info.code, &info, &sink, nullptr);
    const std::string text = sink.GetText();
    EXPECT_NE(text.find("+010: Enter ScanMe.cpp 77 0.12345678 D=0=0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("+040: "), std::string::npos); // the code address, five slots later
    EXPECT_EQ(text.find("+048: "), std::string::npos);
    EXPECT_NE(text.find("TarnLogTests"), std::string::npos);
    EXPECT_NE(text.find("Stack->:"), std::string::npos);
}

TEST(ExceptionText, TracePointDescription)
{
    HVK_TRACE();
    const CTracePoint* tp = CTracePoint::Current();
    ASSERT_NE(tp, nullptr);
    LinesSink sink;
    EXPECT_TRUE(CTracePoint::Describe(tp, 0, "> ", &sink));
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].rfind("> Enter ExceptionTextTest.cpp ", 0), 0u) << sink.lines[0];
    // Readable memory that holds no trace record must be refused, as a stack scan meets many such
    // values.
    uint64_t junk[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(CTracePoint::Describe(junk, 0, "", &sink));
    EXPECT_FALSE(CTracePoint::Describe(nullptr, 0, "", &sink));
}

TEST(ExceptionText, DumpHexLines)
{
    // Nineteen letters and the terminating zero make 20 bytes: a full line of 16, then 51 52 53
    // 00, where the zero shows as a dot in the text column.
    const char bytes[20] = "ABCDEFGHIJKLMNOPQRS";
    LinesSink sink;
    DumpHex(&sink, 0, "L:", bytes, 20);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_NE(
        sink.lines[0].find(": 41 42 43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50  ABCDEFGHIJKLMNOP"), std::string::npos)
        << sink.lines[0];
    EXPECT_NE(sink.lines[1].find(": 51 52 53 00  QRS."), std::string::npos) << sink.lines[1];

    // Emptied so that the indexes below count only the three new dumps. A wider gap follows each
    // group of four bytes, which is why the fifth byte stands apart.
    sink.lines.clear();
    DumpHex(&sink, DUMPHEX_NO_ADDRESS, "L:", bytes, 4);
    DumpHex(&sink, DUMPHEX_NO_ADDRESS | DUMPHEX_NO_TEXT, "L:", bytes, 5);
    DumpHex(&sink, DUMPHEX_NO_TEXT, "", bytes, 1);
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "L:41 42 43 44  ABCD");
    EXPECT_EQ(sink.lines[1], "L:41 42 43 44  45");
    EXPECT_EQ(sink.lines[2].substr(sink.lines[2].size() - 4), ": 41") << sink.lines[2];
}

TEST(ExceptionText, CaughtExceptionTexts)
{
    EXPECT_EQ(GetExceptionText(NoMessage()), "Unknown exception.");
    C_Exception e(3, "Broken", nullptr);
    EXPECT_EQ(GetExceptionText(e), "Broken");
    // Only the part with the error number is checked, leaving the rest of the wording free.
    const CFileException fe(CFileException::accessDenied, 5, "/x");
    const std::string t = GetExceptionText(fe);
    EXPECT_NE(t.find("OS error 5"), std::string::npos) << t;

    C_Exception* made = C_Exception::CreateObject();
    EXPECT_EQ(made->GetText(), "");
    // Catch points are added in the order the exception passes them, and the trace keeps that
    // order, one line each.
    made->AddCatchPoint("ABC m=0x113, wp=0x1, lp=0x0");
    made->AddCatchPoint("DEF");
    EXPECT_EQ(made->GetTrace(), "catch point: ABC m=0x113, wp=0x1, lp=0x0\r\ncatch point: DEF\r\n");
    made->Delete();

    CExceptionExtInfo info;
    info.Output(RMD_NO_TIME, "plain");
    info.Output(0, "timed");
    const std::string text = info.GetText();
    // "plain" and its line end take 7 characters, so the timed line starts at offset 7.
    EXPECT_EQ(text.substr(0, 7), "plain\r\n");
    EXPECT_TRUE(std::regex_search(text.substr(7), std::regex("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} timed\r\n$")))
        << text;
}
