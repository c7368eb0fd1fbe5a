// Takes any bytes as the data stream of a two-channel recording written by the project's
// writer and runs the channel-activity search over it, the full detection and a jump search:
// each must end with a result or a format error, never hang, crash or read outside its buffers.
#include "MessError.h"
#include "WorkCad.h"
#include "WorkFile.h"
#include "fuzz/FuzzRamFile.h"
#include "tests/player/workfile/WorkTestRecording.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    static const std::string path = FuzzRamFile("fuzz-cad");
    structHvkTabl t;
    t.nAudioLen = size / 2;
    t.nPosStep = 1;
    t.items = {{0, 0}};
    if (!hvktest::WriteRecording(path, hvktest::PcmMeta(3), t, data, size))
        return 0;
    {
        CWorkFile wf(nullptr);
        if (wf.OpenWFile(path, false, 0, false)) {
            for (int watched : {-1, 1}) {
                g_MessErr.Clear();
                CWorkCad cad(wf);
                const int r = cad.CadProc(watched, 0.0);
                if (r != 1 && r != -1)
                    std::abort(); // nothing cancels it here
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
