// Reads any bytes as one of the journals a cut-short write leaves beside a recording: the
// tail journal ".hvkjournal" (first byte even) or the sealing journal ".hvkseal" (odd). A
// journal must be refused or taken whole; one taken may write only where it says, inside the
// recording as it was, and a tail journal read back must build the same bytes.
#include "HvkJournal.h"
#include "MemFile.h"
#include "MessError.h"
#include "WorkSeal.h"
#include "fuzz/FuzzRamFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// A recording of 4 KiB; the sealing journal's tail must match its end to be applied.
std::vector<uint8_t> Recording()
{
    std::vector<uint8_t> r(4096);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t(i * 7 + 3);
    return r;
}

void TailJournal(const uint8_t* data, size_t size)
{
    HvkJournalImage img;
    if (!img.Parse(data, size))
        return;
    if (img.from > img.oldLen || img.bytes.size() != img.oldLen - img.from)
        std::abort();
    const std::vector<uint8_t> again = img.Build();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
}

void SealJournal(const uint8_t* data, size_t size)
{
    static const std::string rec = FuzzRamFile("fuzz-jrn");
    {
        std::ofstream out(SealJournalPath(rec), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::vector<uint8_t> before = Recording();
    CHvkMemFile f(before, rec);
    CMessError err(1);
    (void)RecoverSealJournal(rec, f, &err);
    // Old bytes go back over the data only: the length never changes.
    if (f.Bytes().size() != before.size())
        std::abort();
    std::remove(SealJournalPath(rec).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    if (data[0] & 1)
        SealJournal(data + 1, size - 1);
    else
        TailJournal(data + 1, size - 1);
    return 0;
}
