// Takes any bytes as the data stream of a two-channel recording written by the project's
// writer and plays it through the forward and the backward reader: every read must walk, stop
// or fail with a format error, never hang, crash, read outside its buffer or hand on more than
// was read.
#include "HvkBase.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "PlayReadBwd.h"
#include "PlayReadFwd.h"
#include "SealArea.h"
#include "WorkFile.h"
#include "fuzz/FuzzRamFile.h"
#include "tests/player/workfile/WorkTestRecording.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool Write(const std::string& path, const uint8_t* data, size_t size)
{
    structHvkTabl t;
    t.nAudioLen = size / 2;
    t.nPosStep = 1;
    t.items = {{0, 0}};
    return hvktest::WriteRecording(path, hvktest::PcmMeta(3), t, data, size);
}

void Seal(CWorkFile& wf, size_t size)
{
    BookArea a;
    a.SetBegin(size / 3, size / 6, 0);
    a.SetEnd(size / 2, size / 4, 0);
    a.State = SAS_MARKS;
    wf.book.SetSealMap({a});
}

void Play(CWorkFile& wf, size_t size)
{
    uint64_t handed = 0;
    CPlayReadFwd rd(wf, [&](uint32_t, const uint8_t* d, uint32_t len, double) {
        handed += len;
        return d != nullptr;
    });
    rd.Start(0, 0, 0);
    g_MessErr.Clear();
    // Every read advances, so the stream's own length bounds the reads.
    for (size_t i = 0; i <= size + 1 && rd.ReadForward() == 1; ++i)
        ;
    if (handed > size || rd.GetXPos() > wf.GetEndXPos(true) + CPlayReadFwd::kMaxRecord)
        std::abort();
}

void PlayBack(CWorkFile& wf, size_t size)
{
    uint64_t handed = 0;
    CPlayReadBwd rd(wf, [&](uint32_t, const uint8_t* d, uint32_t len, double) {
        handed += len;
        return d != nullptr;
    });
    const uint64_t end = wf.GetEndXPos(true);
    rd.Start(end, wf.GetEndPos(true));
    g_MessErr.Clear();
    // Every window moves the read position back, so the stream's length bounds the reads.
    uint64_t last = end;
    for (size_t i = 0; i <= 2 * size + 2 && rd.ReadBackward() == 1; ++i) {
        if (rd.GetXPos() > last)
            std::abort();
        last = rd.GetXPos();
    }
    if (handed > size || rd.GetXPos() > end)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = FuzzRamFile("fuzz-prf");
    if (!Write(path, data, size))
        return 0;
    for (bool sealed : {false, true}) {
        CWorkFile wf(nullptr);
        if (!wf.OpenWFile(path, false, 0, false))
            continue;
        if (sealed)
            Seal(wf, size);
        Play(wf, size);
        PlayBack(wf, size);
    }
    std::remove(path.c_str());
    return 0;
}
