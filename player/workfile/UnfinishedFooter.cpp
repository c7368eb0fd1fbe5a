/*
 * Tells from the first bytes of a recording's footer stream whether the recording is still in
 * progress; a stream that cannot be opened or read gives false.
 */
#include "UnfinishedFooter.h"

#include "FileOpenFlags.h"
#include "HvkBase.h"
#include "MPfFile.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"

bool HasUnfinishedFooter(const std::string& path)
{
    CMPfFile strm;
    COneErrInfo oe;
    if (!strm.Open(CHvkBase::FooterStreamPath(path), FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &oe))
        return false;
    uint8_t head[5] = {};
    bool unfinished = false;
    try {
        // The fifth byte is the finished mark, looked at only once all five bytes have arrived.
        unfinished = strm.GetLength() >= 17 && strm.Read(head, 5) == 5 && head[4] != 1;
    } catch (COneErrInfo* e) {
        delete e;
    }
    strm.CloseEx(&g_ReleaseModeDebProt);
    return unfinished;
}
