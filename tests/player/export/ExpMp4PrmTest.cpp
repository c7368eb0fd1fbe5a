/*
 * Compares the complete log text that CExpMp4Prm builds from its fields, line break included, for
 * a reversible, a multi-stream and a plain export.
 */
#include "ExpMp4Prm.h"

#include <gtest/gtest.h>

namespace {

TEST(ExpMp4Prm, TextNamesTheKindOfExport)
{
    // Reversible wins when both flags are set; with neither, the main index is left out.
    struct Case {
        uint32_t reversible, multi;
        const char* text;
    } const cases[] = {
        {1, 1, "\r\nMp4: vChUse=5, reverse(main=1), re-enc all/multi=1/0x4, useElSrc=1"},
        {0, 1, "\r\nMp4: vChUse=5, multi(main=1), re-enc all/multi=1/0x4, useElSrc=1"},
        {0, 0, "\r\nMp4: vChUse=5, re-enc all/multi=1/0x4, useElSrc=1"},
    };
    for (const Case& c : cases) {
        CExpMp4Prm p;
        p.mask = 5;
        p.mainIndex = 1;
        p.reversible = c.reversible;
        p.multiStream = c.multi;
        p.reencode = true;
        p.probeMask = 4;
        p.useElemSrc = 1;
        std::string text;
        p.GetText(text);
        EXPECT_EQ(text, c.text);
    }
}

} // namespace
