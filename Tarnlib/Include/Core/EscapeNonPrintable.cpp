/*
 * Makes arbitrary bytes printable within a fixed buffer; tracking whether the last output closed a
 * run lets neighbouring escapes share one full stop, so 0x0D 0x0A becomes \D\A. with a single
 * stop.
 */
#include "EscapeNonPrintable.h"

char* EscapeNonPrintable(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return dst;
    size_t o = 0;
    bool inRun = false; // the last thing written is the run's closing '.'
    if (src) {
        static const char kHex[] = "0123456789ABCDEF";
        for (const char* p = src; *p; ++p) {
            // One step adds at most four bytes, so the final NUL still fits; a size below 7 gives
            // an empty string.
            if (size - o < 7)
                break;
            const auto b = static_cast<unsigned char>(*p);
            if (b < 32 || b > 126) {
                if (inRun)
                    --o; // the next backslash takes the previous full stop's place
                dst[o++] = '\\';
                if (b >= 16)
                    dst[o++] = kHex[b >> 4];
                dst[o++] = kHex[b & 15];
                dst[o++] = '.';
                inRun = true;
                continue;
            }
            inRun = false;
            dst[o++] = static_cast<char>(b);
            if (b == '\\')
                dst[o++] = '\\';
        }
    }
    dst[o] = '\0';
    return dst;
}
