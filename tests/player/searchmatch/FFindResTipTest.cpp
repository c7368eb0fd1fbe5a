/*
 * Checks the tip text built for one search result: a line for each docket field with a value, then
 * file name and folder split from the path, each line ended by CR LF.
 */
#include "FFindResTip.h"

#include <gtest/gtest.h>

namespace {

TEST(FFindResTip, FilledFieldsThenFileNameAndFolder)
{
    CFFindRes res;
    res.strPath = "/srv/court/2024/hearing.hvk";
    res.nDockCnt = 3;
    res.strDockLabel[0] = "Judge";
    res.strDockValue[0] = "Smith";
    res.strDockLabel[1] = "Room"; // empty value: left out
    res.strDockValue[2] = "Appeal";
    EXPECT_EQ(
        FFindResRowTip(res), "Judge: Smith\r\n- : Appeal\r\nFilename: hearing.hvk\r\nFolder: /srv/court/2024\r\n");
    EXPECT_EQ(res.strDockLabel[2], "- ");
}

TEST(FFindResTip, RowWithoutFieldsOrWithoutResult)
{
    CFFindRes results[1];
    results[0].strPath = "/data/a.hvk";
    EXPECT_EQ(FFindResRowTip(results, 1, 0), "Filename: a.hvk\r\nFolder: /data\r\n");
    EXPECT_EQ(FFindResRowTip(results, 1, 1), "");
    // An index outside the array, on either side, gives an empty tip.
    EXPECT_EQ(FFindResRowTip(results, 1, -1), "");
    EXPECT_EQ(FFindResRowTip(nullptr, 0, 0), "");
}

} // namespace
