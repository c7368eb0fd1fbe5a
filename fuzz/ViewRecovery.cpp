// Takes any bytes as a recovery file the player view kept for a recording (its notes and
// bookmarks as XML) and applies it to an open recording. The file is read whole first: one
// that is refused must leave the recording's notes and bookmarks as they were, and none may
// crash, hang or read outside its buffers.
#include "MessError.h"
#include "ViewRecovery.h"
#include "WorkFile.h"
#include "fuzz/FuzzRamFile.h"
#include "tests/player/workfile/WorkTestRecording.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A recording of one second with no notes and no bookmarks, written once.
const std::string& Recording()
{
    static const std::string path = [] {
        const std::string p = FuzzRamFile("fuzz-vrec");
        structHvkTabl t;
        t.nAudioLen = 16000, t.nPosStep = 1, t.items = {{0, 0}};
        const std::vector<uint8_t> audio(16000, 0);
        COneErrInfo err;
        if (!hvktest::WriteRecording(p, hvktest::PcmMeta(1), t, audio.data(), audio.size(), nullptr, &err))
            std::abort();
        return p;
    }();
    return path;
}

std::unique_ptr<CWorkFile> Open()
{
    auto wf = std::make_unique<CWorkFile>(nullptr);
    if (!wf->OpenWFile(Recording(), false, 0, false))
        std::abort();
    return wf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static std::unique_ptr<CWorkFile> wf = Open();
    static const std::string kept = FuzzRamFile("fuzz-vrec-kept");
    {
        std::ofstream out(kept, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    WorkNotesData before, after;
    wf->info.GetData(before);
    const int count = wf->book.GetCount();
    CMessError err(1);
    if (CViewRecovery::Apply(*wf, kept, &err)) {
        // The next input starts from the recording as it is stored.
        wf = Open();
    } else {
        wf->info.GetData(after);
        if (wf->book.GetCount() != count || !(after == before))
            std::abort();
    }
    g_MessErr.Clear();
    std::remove(kept.c_str());
    return 0;
}
