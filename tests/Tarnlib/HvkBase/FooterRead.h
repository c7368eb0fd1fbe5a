// The out-parameters of the online footer read, kept from pass to pass as the work file keeps
// them.
#pragma once
#include "HvkBase.h"
#include "MPfFile.h"
#include "OneErrInfo.h"

#include <memory>

namespace hvktest {

struct FooterRead {
    CMPfFile strm, work;
    HvkFooterState st;
    uint64_t dataLen = 0;
    std::unique_ptr<structHvkTabl> t;
    std::unique_ptr<structHvkFNote> n;
    std::unique_ptr<CHvkBook> bk;
    std::unique_ptr<HvkPtcList> p;
    COneErrInfo log;
    // workFile: the file object the tail is read through, when not `work`.
    int Read(CHvkBase& b, bool lockPoint = false, IMPfFile* workFile = nullptr)
    {
        return b.ReadFooter_Online(&strm, workFile ? workFile : &work, st, &dataLen, lockPoint, &t, &n, &bk, &p, &log);
    }
};

} // namespace hvktest
