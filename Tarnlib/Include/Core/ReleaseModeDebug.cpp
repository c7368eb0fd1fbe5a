/*
 * Turns a printf-style call into one finished text and hands it to the virtual Output, which a
 * subclass overrides to choose the destination. The base class and the silent sink drop the text.
 */
#include "ReleaseModeDebug.h"

#include "EscapeNonPrintable.h"
#include "FormatLocale.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

CReleaseModeDebProt g_ReleaseModeDebProt;

void CReleaseModeDebug::Output(int32_t, const char*) { }

void CReleaseModeDebProt::Output(int32_t, const char*) { }

void CReleaseModeDebug::Print(int32_t flags, const char* format, ...)
{
    if (!format)
        return;
    // Heap, not stack: worker threads may run on small stacks.
    auto buf = std::make_unique<char[]>(kPrintBufSize);
    int n;
    {
        CFormatLocaleScope loc;
        va_list args;
        va_start(args, format);
        n = std::vsnprintf(buf.get(), kPrintBufSize, format, args);
        va_end(args);
    }
    // A rejected format still reaches Output, as an empty text.
    if (n < 0)
        buf[0] = '\0';
    buf[kPrintBufSize - 1] = '\0';
    if (!(flags & RMD_ESCAPE)) {
        Output(flags, buf.get());
        return;
    }
    // Escaping can lengthen the text, so it gets its own buffer of the same size.
    auto esc = std::make_unique<char[]>(kPrintBufSize);
    EscapeNonPrintable(esc.get(), kPrintBufSize, buf.get());
    Output(flags, esc.get());
}
