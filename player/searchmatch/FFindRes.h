// One hit of a search of recordings: a recording as a whole (file hit) or one docket of it
// (docket hit, with the docket's fields). Copied field by field.
#pragma once
#include <cstdint>
#include <string>

#include "FindPos.h"

constexpr int kFFindDockFields = 10;

class CFFindRes {
public:
    CFFindRes() = default;

    std::string strPath;    // full path; the server's reference for the server find
    std::string strName;    // empty in local results; the name shown by the server find
    uint64_t ftStart = 0;   // file hit: the recording's start; docket hit: the docket's time
    uint64_t ftEnd = 0;     // file hit: the recording's end
    uint32_t nDuration = 0; // file hit: the length in whole seconds
    CFindPos pos;           // where the first hit lies
    int32_t nDockUse[kFFindDockFields] = {};
    std::string strDockLabel[kFFindDockFields];
    std::string strDockValue[kFFindDockFields];
    uint32_t nDockCnt = 0; // 0 for a file hit, else the docket field slots filled
};
