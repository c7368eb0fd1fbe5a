// The stream information of one video frame record of a recording, by format version: the
// key-frame flag always, a second flag from version 500, the stream number from 1000 and a time
// correction in milliseconds from 1700.
#pragma once
#include <cstdint>

namespace Exp {

struct _CadrExt {
    uint8_t key = 0;
    uint8_t flag2 = 0;
    uint8_t stream = 0;
    int16_t timeCorrMs = 0;
};

} // namespace Exp

// Fills ext from the record bytes (5 bytes at most are read); nothing without them.
void GetCadrExt(Exp::_CadrExt& ext, const uint8_t* record, int version);
