// Takes any bytes as the audio data of a recording with one video stream, written by the
// project's writer, and maps times to data positions and back, then follows the same file as a
// recording in progress: every walk must end with a position or an error, never hang, crash or
// read outside its buffers.
#include "HvkBase.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "fuzz/FuzzRamFile.h"
#include "tests/player/workfile/WorkTestRecording.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool Write(const std::string& path, const uint8_t* data, size_t size)
{
    CHvkMeta meta = hvktest::PcmMeta(1);
    HvkVideoStrm v;
    v.nResX = 320, v.nResY = 240, v.nBits = 24, v.nQual = 1, v.nRate = 25;
    v.bmi.assign(40, 1);
    meta.m_video.items.push_back(v);
    structHvkTabl t;
    t.nAudioLen = size / 2;
    t.nPosStep = 1;
    t.items = {{0, 0}};
    if (size > 64)
        t.items.push_back({1000, int64_t(size / 2)}); // a point the data need not agree with
    return hvktest::WriteRecording(path, meta, t, data, size);
}

void Walk(CWorkFile& wf, size_t size)
{
    const double secs[] = {0.6, 1.0, 1.3, 2.5, 9.0};
    for (double s : secs) {
        uint64_t d = 0, k = 0;
        double start = 0;
        g_MessErr.Clear();
        (void)wf.GetXPos(s, &d, &start, &k, 400);
        (void)wf.GetXPos(s, &d, nullptr, &k, 0);
    }
    const uint64_t positions[] = {1, size / 3, size / 2 + 7, size};
    for (uint64_t p : positions) {
        double sec = 0;
        g_MessErr.Clear();
        (void)wf.XPosToSec(p, &sec);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const std::string path = FuzzRamFile("fuzz-wpos");
    if (!Write(path, data, size))
        return 0;
    {
        CWorkFile wf(nullptr);
        if (wf.OpenWFile(path, false, 0, false))
            Walk(wf, size);
    }
    {
        // The same file followed as a recording in progress: the scan walks it to its end.
        CWorkFile wf(nullptr);
        if (wf.OpenWFile(path, true, 0, false)) {
            double t = 100;
            uint64_t pos = 0;
            g_MessErr.Clear();
            (void)wf.TablSecToPos(&t, &pos);
            Walk(wf, size);
        }
    }
    std::remove(path.c_str());
    return 0;
}
