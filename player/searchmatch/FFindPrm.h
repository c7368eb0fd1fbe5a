// The criteria of a search of recordings, as the find window builds them; the search engine
// keeps a copy for the duration of a search and the light reader matches recordings with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "WinTime.h"

constexpr int kFFindDockTexts = 10;

struct FFindPrm {
    FFindPrm() = default;
    // Copies every field; of the docket field texts only the valid ones (docket field count,
    // at most ten), the others are left empty.
    FFindPrm(const FFindPrm& other);
    FFindPrm& operator=(const FFindPrm& other);

    // The docket field count limited to the ten texts there are.
    int DockCount() const { return nDockCnt > uint32_t(kFFindDockTexts) ? kFFindDockTexts : int(nDockCnt); }

    std::string strPattern; // file-name pattern with * and ?
    std::vector<std::string> arrFolders;
    uint32_t bSubFolders = 0;
    int32_t bUseIndex = 0;
    uint32_t nPhonAlg = 0;  // 0 none, 1 Double Metaphone, 2 Soundex-type
    std::string strText;    // the words to find
    uint32_t nDateMode = 0; // 0 none, 1 one day, 2 a range of days
    hvk::platform::SYSTEMTIME stDate1 {};
    hvk::platform::SYSTEMTIME stDate2 {};
    std::string strDockFld[kFFindDockTexts]; // a date field carries "%04d%02d%02d"
    uint32_t nDockCnt = 0;
};
