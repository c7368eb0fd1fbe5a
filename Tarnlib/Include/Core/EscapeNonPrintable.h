#pragma once
#include <cstddef>

// Copies src into dst (size bytes), writing each byte below 32 or above 126 as '\', one or two
// upper-case hex digits and '.', where a run of such bytes shares one final '.'; a backslash
// is doubled. Stops at the end of src or when fewer than 7 bytes of room remain; dst always
// ends with a NUL (when size > 0). A null src gives an empty dst. Returns dst.
char* EscapeNonPrintable(char* dst, size_t size, const char* src);
