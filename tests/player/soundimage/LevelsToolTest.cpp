// hvkplay --levels prints the worker's slots of the sample recording; they equal ffmpeg's
// levels of every 0.1 s of the same three channels averaged as the simple mixing averages
// (each channel divided by three, truncated towards zero).
#include "SndImgTestUtil.h"

#include <cstdio>

using namespace sndimgtest;

namespace {

Levels ToolLevels(const std::string& path, int* skipped)
{
    Levels l;
    FILE* p = popen(("'" HVK_HVKPLAY "' --levels '" + path + "'").c_str(), "r");
    if (!p)
        return l;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        double t = 0, lo = 0, hi = 0;
        if (std::sscanf(line, "%lf\t%lf\t%lf", &t, &lo, &hi) == 3)
            l.emplace_back(int(std::lround(lo * 32768)), int(std::lround(hi * 32768)));
        else if (std::strstr(line, "\t-"))
            ++*skipped;
    }
    if (pclose(p) != 0)
        l.clear();
    return l;
}

TEST_F(WorkerTest, TheToolsLevelsOfTheSampleEqualFfmpegs)
{
    wf = std::make_unique<CWorkFile>(nullptr);
    ASSERT_TRUE(wf->OpenWFile(HVK_SAMPLE_RECORDING, false, 0, false)) << g_MessErr.GetText();
    ASSERT_EQ(wf->nChnlCnt, 3);
    const auto fmt = WFmtFromBytes(wf->pWaveFmt.data(), wf->pWaveFmt.size());
    ASSERT_TRUE(fmt && fmt->wFormatTag == 1 && fmt->wBitsPerSample == 16);
    // The sample's data are the interleaved frames alone.
    const uint64_t n = wf->GetDataEnd(true);
    std::vector<uint8_t> frames(static_cast<size_t>(n), 0);
    ASSERT_EQ(wf->ReadFileAt(wf->nDataOffset, uint32_t(n), frames.data()), n);
    const Levels ff = FfmpegLevels(Raw(frames), int(fmt->nSamplesPerSec), 3,
        "aeval=exprs=(trunc(val(0)*32768/3)+trunc(val(1)*32768/3)+trunc(val(2)*32768/3))/32768:channel_layout=mono");
    ASSERT_FALSE(ff.empty());

    int skipped = 0;
    const Levels tool = ToolLevels(HVK_SAMPLE_RECORDING, &skipped);
    EXPECT_EQ(skipped, 0);
    // ffmpeg also measures the last part shorter than a slot, which has no slot.
    ASSERT_GE(ff.size(), tool.size());
    ASSERT_LE(ff.size(), tool.size() + 1);
    for (size_t i = 0; i < tool.size(); ++i)
        ASSERT_EQ(tool[i], ff[i]) << "slot " << i;
}

} // namespace
