/*
 * Checks the table of two-key symbols first as data, then through its look-ups. One test walks all
 * entries for order, duplicates and the count per character set. The other asks which symbol a
 * prefix key and a letter give in a set, where 0 means none, and whether a key starts a sequence
 * there.
 */
#include "SymbolKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

// The step through uint8_t keeps a negative char from being sign-extended, which would set all the
// upper bits of the result.
constexpr uint16_t Ctrl(char c)
{
    return uint16_t(uint8_t(c)) | kSymKeyCtrl;
}

TEST(SymbolKeys, TableHoldsTheFiveCharacterSetsInOrder)
{
    const SymbolKeyTable t = BuildSymbolKeyTable();
    ASSERT_EQ(t.size(), 233u);
    std::map<int, int> count;
    std::set<std::tuple<int, int, int>> keys;
    std::set<std::pair<int, int>> symbols;
    const int order[] = {0, 162, 163, 186, 238};
    size_t group = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const auto& e = t[i];
        ++count[e.charset];
        // The group only moves forward: a set that comes back after a later one, say 162 after
        // 163, runs it to 5 and fails the assertion below.
        while (group < 5 && order[group] != e.charset)
            ++group;
        ASSERT_LT(group, 5u) << "character set out of order at " << i;
        if (i > 0 && t[i - 1].charset == e.charset) {
            EXPECT_LT(t[i - 1].symbol, e.symbol) << i;
        }
        EXPECT_GE(e.symbol, 128);
        EXPECT_NE(e.typed, 0);
        // A set may not use the same key and letter twice, or a look-up would have two answers;
        // the next line asks the same of the symbols.
        EXPECT_TRUE(keys.insert({e.charset, e.key, e.typed}).second) << i;
        EXPECT_TRUE(symbols.insert({e.symbol, e.charset}).second) << i;
    }
    // The counts add up to the 233 entries above, and comparing whole maps also rules out a sixth
    // set.
    EXPECT_EQ(count, (std::map<int, int> {{0, 67}, {162, 61}, {163, 52}, {186, 22}, {238, 31}}));
}

struct FindCase {
    uint16_t prefix;
    char letter;
    uint8_t charset;
    uint8_t symbol;
};

TEST(SymbolKeys, LookUpsOfTheTable)
{
    const FindCase cases[] = {
        {Ctrl('\''), 'e', 0, 233},               // e acute
        {Ctrl('\''), 'D', 0, 208},               // eth
        {Ctrl(':'), 'Y', 0, 159},                // Y diaeresis
        {Ctrl('&'), 's', 0, 223},                // sharp s
        {Ctrl('^') | kSymKeyAlt, 'S', 0, 138},   // S caron
        {Ctrl('^'), 'S', 0, 0},                  // a circumflex S does not exist
        {Ctrl('&'), 'A', 186, 175},              // AE in the Baltic code page
        {Ctrl('^') | kSymKeyAlt, 'z', 186, 254}, // Baltic z caron
        {Ctrl('\''), 'D', 162, 0},               // no eth in Turkish
        {Ctrl(','), 'c', 238, 231}, {Ctrl('`'), 'a', 238, 0},
        {Ctrl('\''), 'e', 1, 0}, // a character set without hot keys
    };
    const SymbolKeyTable t = BuildSymbolKeyTable();
    for (const auto& c : cases)
        EXPECT_EQ(FindSymbolByHotKey(t, c.prefix, uint8_t(c.letter), c.charset), c.symbol)
            << c.prefix << " " << c.letter << " " << int(c.charset);
    EXPECT_TRUE(IsSymbolHotKey(t, Ctrl('`'), 0));
    EXPECT_FALSE(IsSymbolHotKey(t, Ctrl('`'), 238));
    EXPECT_FALSE(IsSymbolHotKey(t, Ctrl('/'), 186));
    EXPECT_TRUE(IsSymbolHotKey(t, Ctrl('^') | kSymKeyAlt, 238));
    EXPECT_FALSE(IsSymbolHotKey(t, uint16_t('\''), 0)); // without Ctrl
}

} // namespace
