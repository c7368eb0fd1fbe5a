/*
 * Builds the debug-log text of an export's MP4 parameters, naming the main stream for reversible
 * or multi-stream selections, reversible taking precedence.
 */
#include "ExpMp4Prm.h"

#include "STLHelper.h"

void CExpMp4Prm::GetText(std::string& out) const
{
    std::string kind;
    if (reversible)
        kind = FormatStr(", reverse(main=%d)", mainIndex);
    else if (multiStream)
        kind = FormatStr(", multi(main=%d)", mainIndex);
    out = FormatStr("\r\nMp4: vChUse=%d%s, re-enc all/multi=%d/%#x, useElSrc=%d", int(mask), kind.c_str(),
        int(reencode), probeMask, int(useElemSrc));
}
