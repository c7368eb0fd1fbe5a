/*
 * Copies search criteria so that docket texts past the valid count arrive empty; the copy
 * constructor goes through the assignment, so both follow the same rule.
 */
#include "FFindPrm.h"

FFindPrm::FFindPrm(const FFindPrm& other)
{
    *this = other;
}

FFindPrm& FFindPrm::operator=(const FFindPrm& other)
{
    if (this == &other)
        return *this;
    strPattern = other.strPattern;
    arrFolders = other.arrFolders;
    bSubFolders = other.bSubFolders;
    bUseIndex = other.bUseIndex;
    nPhonAlg = other.nPhonAlg;
    strText = other.strText;
    nDateMode = other.nDateMode;
    stDate1 = other.stDate1;
    stDate2 = other.stDate2;
    // The raw count is kept: 12 stays 12, although only ten texts are copied.
    nDockCnt = other.nDockCnt;
    const int valid = other.DockCount();
    for (int i = 0; i < kFFindDockTexts; ++i) {
        if (i < valid)
            strDockFld[i] = other.strDockFld[i];
        else
            strDockFld[i].clear();
    }
    return *this;
}
