// The string tables of everything the program links agree: an id that two tables give
// different texts shows the first table's text in the other's place.
#include "StringTable.h"

#include <gtest/gtest.h>

#include <string>

TEST(ProgramStringTables, NoIdIsTakenByTwoTexts)
{
    std::string ids;
    for (unsigned id : StrTableConflicts())
        ids += std::to_string(id) + " ";
    EXPECT_TRUE(ids.empty()) << "ids with two texts: " << ids;
}
