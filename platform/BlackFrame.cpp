/*
 * Picks a black pattern from the header's format and writes it over the caller's buffer; picture
 * dimensions and row sizes are not consulted.
 */
#include "BlackFrame.h"

#include <cstring>

namespace hvk::platform {

void FillBlackFrame(const BITMAPINFOHEADER* header, uint8_t* buffer, uint32_t length)
{
    if (!header || !buffer)
        return;
    if (header->biCompression != kFourCcYuy2 || header->biBitCount != 16) {
        std::memset(buffer, 0, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i)
        buffer[i] = (i & 1) ? 0x80 : 0x10;
}

} // namespace hvk::platform
