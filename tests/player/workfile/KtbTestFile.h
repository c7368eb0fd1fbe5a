// Auto-bookmark side files built byte by byte: the framing a recorder leaves beside a recording,
// with its notes and bookmark chunks written by the project's own chunk writers.
#pragma once
#include "HvkBook.h"
#include "HvkFNote.h"
#include "KtbFile.h"
#include "OneErrInfo.h"
#include "WorkBook.h"
#include "Tarnlib/HvkBase/HvkTestFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hvktest {

constexpr uint32_t kKtbBps = 16000;

// A local clock time on 2000-01-01.
inline BookTime ClockAt(int h, int m, int s)
{
    const uint64_t base = 125911584000000000ull; // 2000-01-01 00:00:00
    return base + (uint64_t(h) * 3600 + uint64_t(m) * 60 + uint64_t(s)) * 10000000ull;
}

inline CBookItem KtbItem(uint32_t kind, uint32_t num, int64_t pos, BookTime loc, const char* note = "")
{
    CBookItem it;
    it.Id = MakeBookId(kind, num);
    it.Pos = pos;
    it.CrTimeLoc = it.CrTimeUtc = loc;
    it.PublNote = note;
    return it;
}

// A side file with the given framed chunks.
inline Bytes SideFile(const std::vector<std::pair<std::string, Bytes>>& chunks)
{
    Bytes b {'O', 'R', 'L', 'T', 'K', 'T', 'B', 'S'};
    Put32(b, 2);
    Put32(b, 0);
    std::vector<std::pair<uint64_t, uint64_t>> places;
    for (const auto& c : chunks) {
        places.push_back({b.size(), c.second.size()});
        b.insert(b.end(), c.second.begin(), c.second.end());
    }
    const uint64_t at = b.size();
    for (size_t i = 0; i < chunks.size(); ++i) {
        b.insert(b.end(), chunks[i].first.begin(), chunks[i].first.end());
        Put32(b, 0);
        Put64(b, places[i].first);
        Put64(b, places[i].second);
    }
    b.insert(b.end(), {'h', 'e', 'a', 'd'});
    Put64(b, at);
    Put64(b, chunks.size() * 24 + 20);
    return b;
}

inline Bytes NotesChunk(const std::string& text)
{
    structHvkFNote n;
    n.strNote = text;
    Bytes out;
    COneErrInfo rec;
    EXPECT_TRUE(CHvkFNote::WriteChunk(kKtbReadVersion, n, out, &rec));
    return out;
}

// The recorder's bookmarks, written with a rate (their stored positions are then not 0).
inline Bytes MarkChunk(const std::vector<CBookItem>& items)
{
    CWorkBook src;
    BookRate r {kKtbBps / 2, kKtbBps, 2};
    src.SetWaveFmt(&r);
    for (const CBookItem& it : items)
        src.AddItem(it);
    CHvkBook set;
    src.WriteBook(&set, CWorkBook::WB_USER_PUBL | CWorkBook::WB_USER_PRIV | CWorkBook::WB_SYSTEM);
    Bytes out;
    COneErrInfo rec;
    const HvkWaveFields w {kKtbBps / 2, kKtbBps, 2};
    EXPECT_TRUE(CHvkBook::WriteChunk(kKtbReadVersion, w, set, out, &rec)) << rec.GetText();
    return out;
}

} // namespace hvktest
