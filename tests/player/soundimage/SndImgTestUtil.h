// What the worker's tests stand on: recordings written by the project's writer, an option set
// with the plain signal (no speech stage, the simple mixing), the worker run to its end, and
// ffmpeg's levels of every 0.1 s of raw PCM as the independent reference.
#pragma once
#include "CodecFixtures.h"
#include "MainOpt.h"
#include "MessError.h"
#include "SndImgData.h"
#include "WorkFile.h"
#include "WorkSndImg.h"
#include "player/workfile/WorkTestLoop.h"
#include "player/workfile/WorkTestRecording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sndimgtest {

inline std::string TempPath(const std::string& tag)
{
    static int n = 0;
    return (std::filesystem::temp_directory_path()
        / ("sndimg-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++n)))
        .string();
}

inline std::vector<uint8_t> Bytes(const std::vector<int16_t>& s)
{
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& b)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
}

// (min, max) in 16-bit units.
using Levels = std::vector<std::pair<int, int>>;

// ffmpeg's minimum and maximum of every 0.1 s of raw 16-bit PCM; filter runs first (a mix).
inline Levels FfmpegLevels(const std::string& raw, int rate, int channels, const std::string& filter = {})
{
    const std::string out = raw + ".levels.txt";
    const std::string cmd = "ffmpeg -v error -y -f s16le -ar " + std::to_string(rate) + " -ac "
        + std::to_string(channels) + " -i '" + raw + "' -af '" + (filter.empty() ? "" : filter + ",")
        + "aformat=sample_fmts=flt,asetnsamples=n=" + std::to_string(rate / 10)
        + ":p=0,astats=metadata=1:reset=1,ametadata=mode=print:file=" + out + "' -f null -";
    Levels l;
    if (!codecfx::Run(cmd))
        return l;
    std::ifstream in(out);
    std::string line;
    int lo = 0;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const double v = std::atof(line.c_str() + eq + 1);
        if (line.find("Overall.Min_level") != std::string::npos)
            lo = int(std::lround(v * 32768));
        else if (line.find("Overall.Max_level") != std::string::npos)
            l.emplace_back(lo, int(std::lround(v * 32768)));
    }
    std::remove(out.c_str());
    return l;
}

inline Levels SlotLevels(const SndImgData& data)
{
    Levels l;
    for (const auto& s : data.CopySlots())
        l.emplace_back(s.state ? int(std::lround(s.levels[0] * 32768)) : 99999,
            s.state ? int(std::lround(s.levels[1] * 32768)) : 99999);
    return l;
}

class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hvktest::App();
        g_MessErr.Clear();
        opts.SetOptBool("SpeechUse", 0);
        opts.SetOptBool("SpeechAgcUse", 0);
        opts.SetOptInt("PlayMethMix", 0);
        data.SetOptions(&opts);
    }
    void TearDown() override
    {
        worker.Close();
        wf.reset();
        for (const auto& p : files)
            std::remove(p.c_str());
    }
    // Writes a complete recording (one channel's audio length in the table) and opens it.
    // points: the position table's (time, data position) points; the start alone by default.
    void Write(CHvkMeta meta, uint64_t oneChnlLen, const std::vector<uint8_t>& bytes, const HvkPtcList* ptc = nullptr,
        const std::vector<HvkTablItem>& points = {{0, 0}})
    {
        const std::string path = TempPath("rec") + ".hvk";
        files.push_back(path);
        structHvkTabl t;
        t.nAudioLen = oneChnlLen, t.nPosStep = 1, t.items = points;
        COneErrInfo err;
        ASSERT_TRUE(hvktest::WriteRecording(path, meta, t, bytes.data(), bytes.size(), ptc, &err)) << err.GetText();
        wf = std::make_unique<CWorkFile>(nullptr);
        wf->SetOptions(&opts);
        ASSERT_TRUE(wf->OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    }
    // The worker's run from the play position, to its end.
    bool RunFrom(double playSec)
    {
        wf->play->dCurSec = playSec;
        if (!worker.IsOpen()) {
            if (!worker.Open(wf.get(), &data))
                return false;
        } else {
            worker.Start(false);
        }
        worker.WaitFinished();
        return !worker.Failed();
    }
    std::string Raw(const std::vector<uint8_t>& pcm)
    {
        const std::string p = TempPath("raw") + ".raw";
        files.push_back(p);
        WriteFile(p, pcm);
        return p;
    }

    CMainOpt opts;
    SndImgData data;
    CWorkSndImg worker;
    std::unique_ptr<CWorkFile> wf;
    std::vector<std::string> files;
};

} // namespace sndimgtest
