/*
 * With a record present, resets ext before decoding, so fields the version lacks read zero, not an
 * earlier frame's values.
 */
#include "ExpCadrExt.h"

void GetCadrExt(Exp::_CadrExt& ext, const uint8_t* record, int version)
{
    if (!record)
        return;
    ext = Exp::_CadrExt();
    ext.key = record[0];
    if (version >= 500)
        ext.flag2 = record[1];
    if (version >= 1000)
        ext.stream = record[2];
    if (version >= 1700)
        ext.timeCorrMs = int16_t(uint16_t(record[3] | record[4] << 8));
}
