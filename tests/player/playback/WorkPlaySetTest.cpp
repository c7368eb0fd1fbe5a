/*
 * Calls the play engine's setters for channels, levels, gain and speed and checks what they leave
 * behind. Mix settings are read back through GetMixChoice, the speed straight from the work file's
 * play state. The gain and speed cases run from tables, and each case gets a fresh fixture, so
 * none inherits another's settings. Speed cases start a play first, because the setter has no
 * effect on an idle engine.
 */
#include "PlayTestUtil.h"

#include <cmath>
#include <limits>

namespace {

using namespace playtest;

class WorkPlaySetTest : public PlayFixture {
protected:
    MixChoice Choice() const
    {
        MixChoice c;
        eng->GetMixChoice(c);
        return c;
    }
};

TEST_F(WorkPlaySetTest, ChannelMaskWithAMissingChannelChangesNothing)
{
    eng->SetChnlPlay(2); // the recording has channel 1 only
    EXPECT_EQ(Choice().mask, ~0u);
    eng->SetChnlPlay(1);
    EXPECT_EQ(Choice().mask, 1u);
    eng->SetChnlPlay(-1);
    EXPECT_EQ(Choice().mask, ~0u);
}

TEST_F(WorkPlaySetTest, LevelsAreStoredAndCleared)
{
    int levels[32];
    std::fill(levels, levels + 32, 100);
    levels[0] = 50;
    eng->SetChLevPlaying(levels);
    ASSERT_EQ(Choice().levels.size(), 32u);
    EXPECT_EQ(Choice().levels[0], 50);
    eng->SetChLevPlaying(nullptr);
    EXPECT_TRUE(Choice().levels.empty());
}

// A gain in dB becomes the factor 10^(dB/20), so 40 dB gives 100. -6 and 41 are out of range and
// keep the earlier 6 dB, which is 10^0.3.
struct GainCase {
    int dB;
    double factor; // expected after setting 6 dB first
};

class WorkPlayGain : public WorkPlaySetTest, public testing::WithParamInterface<GainCase> { };

TEST_P(WorkPlayGain, TakesZeroToFortyDb)
{
    eng->SetPlayGain(true, 6);
    eng->SetPlayGain(true, GetParam().dB);
    EXPECT_TRUE(Choice().gainOn);
    EXPECT_NEAR(Choice().gainFactor, GetParam().factor, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkPlayGain,
    testing::Values(GainCase {0, 1.0}, GainCase {40, 100.0}, GainCase {-6, std::pow(10.0, 0.3)},
        GainCase {41, std::pow(10.0, 0.3)}));

// Speeds are cut, not rounded, to two decimals (2.346 gives 2.34) and held within 0.5 to 3.0. NaN
// and infinity give 1.0 rather than a limit.
struct SpeedCase {
    double asked;
    double speed;
};

class WorkPlaySpeed : public WorkPlaySetTest, public testing::WithParamInterface<SpeedCase> { };

TEST_P(WorkPlaySpeed, FollowsTheStartsRule)
{
    StartPlay();
    eng->SetPlaySpeed(GetParam().asked, 0);
    EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), GetParam().speed);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkPlaySpeed,
    testing::Values(SpeedCase {1.5, 1.5}, SpeedCase {2.346, 2.34}, SpeedCase {0.999, 0.99}, SpeedCase {0.1, 0.5},
        SpeedCase {7.0, 3.0}, SpeedCase {std::numeric_limits<double>::quiet_NaN(), 1.0},
        SpeedCase {std::numeric_limits<double>::infinity(), 1.0}));

TEST_F(WorkPlaySetTest, SpeedOutsidePlayingAndKeptSpeed)
{
    eng->SetPlaySpeed(2.0, 0);
    EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), 1.0);
    StartPlay();
    // With 1 as the second argument the speed changes, yet dSpeedKept still holds the earlier 1.0.
    eng->SetPlaySpeed(2.0, 1);
    EXPECT_DOUBLE_EQ(wf->play->dSpeed.load(), 2.0);
    EXPECT_DOUBLE_EQ(wf->play->dSpeedKept, 1.0);
}

} // namespace
