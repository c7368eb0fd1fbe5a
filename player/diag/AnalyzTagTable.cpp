/*
 * Finds four-character identifiers in a block of bytes and tells which suffix stands at a given
 * position. FindNext uses the byte at each offset to pick a row of candidate kinds from a table
 * built at its first call, and compares whole 32-bit words only for those candidates. SuffixAt
 * needs no table and tries the suffixes in turn.
 */
#include "AnalyzTagTable.h"

#include <array>
#include <cstring>

namespace AnalyzTag {
namespace {

constexpr const char* kNames[kKindCount] = {"chnl", "wfmt", "data", "audi", "cadr", "tabl", "info", "mark", "vdeo",
    "head", "crpt", "meta", "attx", "sign", "rinf", "bist", "ptci", "ptch"};
constexpr const char* kSuffixes[kSuffixCount] = {"#bgn", "#end", "#mrk", "#crp", "#str", "#stp"};

uint32_t Load32(const uint8_t* p)
{
    // Copied rather than cast because p may have any alignment. Names and data are both loaded
    // this way, so equality holds in either byte order.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Per first byte: the kinds whose identifier starts with it (at most three share one: "chnl",
// "cadr" and "crpt").
struct FirstByteTable {
    static constexpr int kMaxPerByte = 4;
    std::array<std::array<int8_t, kMaxPerByte>, 256> kinds {};
    std::array<uint32_t, kKindCount> words {};
    FirstByteTable()
    {
        for (auto& row : kinds)
            row.fill(-1);
        for (int k = 0; k < kKindCount; ++k) {
            words[size_t(k)] = Load32(reinterpret_cast<const uint8_t*>(kNames[k]));
            // Kinds fill the row in ascending order: the row of 'c' ends up as 0, 4, 10, -1.
            auto& row = kinds[uint8_t(kNames[k][0])];
            for (auto& slot : row)
                if (slot < 0) {
                    slot = int8_t(k);
                    break;
                }
        }
    }
};

const FirstByteTable& Table()
{
    static const FirstByteTable t;
    return t;
}

} // namespace

const char* Name(int kind)
{
    return kind >= 0 && kind < kKindCount ? kNames[kind] : "????";
}

int SuffixAt(const uint8_t* p)
{
    const uint32_t w = Load32(p);
    for (int s = 0; s < kSuffixCount; ++s)
        if (w == Load32(reinterpret_cast<const uint8_t*>(kSuffixes[s])))
            return s;
    return kNone;
}

int64_t FindNext(const uint8_t* buf, size_t start, size_t count, int* kind)
{
    if (!buf || count <= 2 || count < 4)
        return -1;
    const FirstByteTable& t = Table();
    // The last offset with four bytes left: count 10 gives 6. The length test above keeps this
    // unsigned subtraction from wrapping.
    const size_t last = count - 4;
    for (size_t o = start; o <= last; ++o) {
        const auto& row = t.kinds[buf[o]];
        if (row[0] < 0)
            continue;
        const uint32_t w = Load32(buf + o);
        for (int8_t k : row) {
            if (k < 0)
                break;
            if (w == t.words[size_t(k)]) {
                *kind = k;
                return int64_t(o);
            }
        }
    }
    return -1;
}

} // namespace AnalyzTag
