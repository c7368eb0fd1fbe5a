// Text sink through which library code logs without knowing where the text goes. Each
// component hands in a subclass: into the debug log, a memory area, an exception's details,
// or nowhere (g_ReleaseModeDebProt).
#pragma once
#include <cstdint>

// Flag bits seen by the sinks.
constexpr int32_t RMD_NO_TIME = 0x1;       // no time prefix
constexpr int32_t RMD_ESCAPE = 0x2;        // Print escapes non-printable bytes first
constexpr int32_t RMD_NO_LINE_END = 0x100; // the memory-area sink adds no line end

class CReleaseModeDebug {
public:
    static constexpr int kPrintBufSize = 32768;

    virtual ~CReleaseModeDebug() = default;
    // One piece of debug text; the base version drops it.
    virtual void Output(int32_t flags, const char* text);
    // printf-style front end: formats into 32768 bytes (longer results are cut), with
    // RMD_ESCAPE through EscapeNonPrintable, then Output.
    void Print(int32_t flags, const char* format, ...) __attribute__((format(printf, 3, 4)));
};

// The silent sink: passed where a sink is required but nothing is to be written.
class CReleaseModeDebProt : public CReleaseModeDebug {
public:
    void Output(int32_t flags, const char* text) override;
};

extern CReleaseModeDebProt g_ReleaseModeDebProt;
