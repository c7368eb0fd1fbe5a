// The frame plan of the audio slices, driven as the media export drives it: a fresh history
// entry per 0.1 s slice, the real frames taken from the list and the repeats counted.
#include "ExpPreReadFile.h"
#include "MessError.h"

#include <gtest/gtest.h>

namespace {

// Frame times in ms: every `step` ms from `from` to `to` (exclusive).
void AddFrames(Exp::SrcCadrList& list, int from, int to, int step)
{
    for (int t = from; t < to; t += step) {
        Exp::_SrcCadrInf f;
        f.time = t;
        list.push_back(f);
    }
}

struct PlanRun {
    std::vector<int> real, repeats;
    int written = 0, repeated = 0;
};

// The export loop over `seconds` of audio at `rate`: per slice the plan, then the planned real
// frames taken from the list.
PlanRun Drive(int policy, const Exp::SrcCadrList& list, uint32_t rate, double seconds)
{
    CMessError err;
    CExpPreReadFile plan(&err);
    EXPECT_TRUE(plan.Init(policy, &list, rate, nullptr, 0.1));
    const int budget = std::max(int(seconds * rate) - int(list.size()), 0);
    PlanRun run;
    int next = 0;
    const int slices = int(seconds * 10 + 0.5);
    for (int i = 0; i < slices; ++i) {
        plan.NewSlice();
        const int64_t p = plan.Plan(
            next, -1, i / 10.0, (i + 1) / 10.0, i + 1 < slices, run.written == 0, budget, run.written, run.repeated);
        EXPECT_NE(-1, p);
        const int c = int(uint32_t(p)), r = int(p >> 32);
        run.real.push_back(c), run.repeats.push_back(r);
        next += c;
        run.written += c + std::max(r, 0);
        run.repeated += std::max(r, 0);
    }
    return run;
}

TEST(ExpPreReadFile, SteadyRecordingNeedsNoRepeats)
{
    Exp::SrcCadrList list;
    AddFrames(list, 0, 10100, 40); // 25 fps, a little longer than the 10 s of audio
    for (int policy : {0, 1}) {
        SCOPED_TRACE(policy);
        const PlanRun run = Drive(policy, list, 25, 10.0);
        for (size_t i = 0; i < run.real.size(); ++i) {
            EXPECT_GE(run.real[i], 2) << i;
            EXPECT_LE(run.real[i], 3) << i;
            EXPECT_EQ(0, run.repeats[i]) << i;
        }
        EXPECT_NEAR(250, run.written, 1);
    }
}

// A gap of 2 s: the constant rate fills every slice of it up to the target, never above the
// per-slice maximum; AVI only repeats while it is behind, and only within its budget.
TEST(ExpPreReadFile, GapFilledByPolicy)
{
    Exp::SrcCadrList list;
    AddFrames(list, 0, 3000, 40);
    AddFrames(list, 5000, 10000, 40);
    {
        SCOPED_TRACE("constant rate");
        const PlanRun run = Drive(1, list, 25, 10.0);
        for (size_t i = 30; i < 49; ++i) { // the slice ending at 5 s holds the frame at 5 s
            EXPECT_EQ(0, run.real[i]) << i;
            EXPECT_GE(run.repeats[i], 2) << i;
            EXPECT_LE(run.real[i] + run.repeats[i], 25 / 10 + 1) << i;
        }
        EXPECT_NEAR(250, run.written, 1);
    }
    {
        SCOPED_TRACE("AVI");
        const PlanRun run = Drive(0, list, 25, 10.0);
        const int budget = 250 - int(list.size());
        EXPECT_LE(run.repeated, budget);
        EXPECT_GT(run.repeated, 0);
        for (size_t i = 0; i < 30; ++i)
            EXPECT_EQ(0, run.repeats[i]) << i;
        EXPECT_NEAR(250, run.written, 1);
    }
}

TEST(ExpPreReadFile, FirstSliceTakesAFrameThatComesLater)
{
    Exp::SrcCadrList list;
    AddFrames(list, 350, 1000, 40);
    CMessError err;
    CExpPreReadFile plan(&err);
    plan.Init(0, &list, 25, nullptr, 0.1);
    plan.NewSlice();
    const int64_t p = plan.Plan(0, -1, 0.0, 0.1, true, true, 0, 0, 0);
    EXPECT_EQ(1, int(uint32_t(p)));
    EXPECT_EQ(0, int(p >> 32));
    // Once something is written, a slice before the frames gets none.
    plan.NewSlice();
    EXPECT_EQ(0, int(uint32_t(plan.Plan(1, -1, 0.1, 0.2, true, false, 0, 1, 0))));
}

TEST(ExpPreReadFile, FramesWithoutTimeArePassedOver)
{
    Exp::SrcCadrList list;
    AddFrames(list, 0, 100, 40);
    list.insert(list.begin() + 1, Exp::_SrcCadrInf {}); // only needed for decoding
    CMessError err;
    CExpPreReadFile plan(&err);
    plan.Init(0, &list, 25, nullptr, 0.1);
    plan.NewSlice();
    EXPECT_EQ(3, int(uint32_t(plan.Plan(0, -1, 0.0, 0.1, false, true, 0, 0, 0))));
}

} // namespace
