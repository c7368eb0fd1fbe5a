/*
 * Checks the mixer control twice: over an in-memory device that stores volumes in a map, and over
 * ALSA itself. For the first kind, a fixture installs an opener that hands each opened control a
 * fake reading the fixture's state, so a test fills in the elements, calls Init, then compares
 * what the control reports with what reached the map. The scale functions between 0..65535 and a
 * driver's own range are also tested directly. The ALSA tests use the machine's first card, or a
 * plugin card that a guard object makes the default through the environment.
 */
#include "MessError.h"
#include "MixerCtrl.h"
#include "platform/MixerAlsa.h"

#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

using hvk::platform::IMixerDevice;
using hvk::platform::MixerElemInfo;

namespace {

// Shared by the test and each fake opened on it, so a volume written through the control is
// visible to the test at once, and one the test writes is the next value read.
struct FakeState {
    std::vector<MixerElemInfo> elems;
    // Keyed by the element's index in elems and whether it is the capture side: {1, false} is the
    // playback volume of the second element.
    std::map<std::pair<size_t, bool>, int64_t> volumes;
    bool changed = false;
    int openError = 0;
};

// Doesn't own the state, which must outlive it. The elements are copied out at each call, so a
// test can replace them and call Init again.
class FakeMixer : public IMixerDevice {
public:
    explicit FakeMixer(FakeState* s) : m_s(s) { }
    std::vector<MixerElemInfo> Elements() override { return m_s->elems; }
    int GetVolume(size_t e, bool cap, int64_t& v) override
    {
        // An element never set reads as 0, because the map's [] inserts a zero.
        v = m_s->volumes[{e, cap}];
        return 0;
    }
    int SetVolume(size_t e, bool cap, int64_t v) override
    {
        m_s->volumes[{e, cap}] = v;
        return 0;
    }
    int GetSwitch(size_t, bool, bool& on) override
    {
        on = true;
        return 0;
    }
    int SetSwitch(size_t, bool, bool) override { return 0; }
    int GetEnumItem(size_t, unsigned& i) override
    {
        i = 0;
        return 0;
    }
    int SetEnumItem(size_t, unsigned) override { return 0; }
    // One descriptor is reported but none is filled in, so the result can be counted, not polled.
    int PollDescriptors(pollfd*, int) override { return 1; }
    // Reports a change once: the exchange clears the flag, so a second call without a new change
    // returns false.
    bool HandleEvents() override { return std::exchange(m_s->changed, false); }

private:
    FakeState* m_s;
};

MixerElemInfo PlayElem(const char* name, int64_t lo, int64_t hi, bool withSwitch = true)
{
    MixerElemInfo e;
    e.name = name;
    e.playVolume = true;
    e.playSwitch = withSwitch;
    e.playMin = lo;
    e.playMax = hi;
    return e;
}

// Volume and switch are chosen separately because a source may have only one of them: "Mic Boost"
// has just a volume, "Line" just a switch.
MixerElemInfo CapElem(const char* name, bool vol, bool sw)
{
    MixerElemInfo e;
    e.name = name;
    e.capVolume = vol;
    e.capSwitch = sw;
    e.capMax = 31;
    return e;
}

class MixerCtrlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error is written on success too, as 0. The state is read at each opening, so a test
        // can make one Init fail and the next succeed.
        CMixerCtrl::SetOpener([this](int, int* err, std::string* text) -> std::unique_ptr<IMixerDevice> {
            *err = state.openError;
            if (state.openError) {
                *text = "opening failed";
                return nullptr;
            }
            return std::make_unique<FakeMixer>(&state);
        });
    }
    // The opener captures the fixture, so it must be gone before the fixture is.
    void TearDown() override { CMixerCtrl::SetOpener(nullptr); }

    FakeState state;
    CMessError err {1};
};

} // namespace

TEST_F(MixerCtrlFixture, NoMixerIdLeavesTheControlClosed)
{
    CMixerCtrl m(&err);
    // Having no mixer is not an error for Init; the error comes with the first use of a volume.
    EXPECT_TRUE(m.Init(-1, nullptr, 0, 0));
    EXPECT_FALSE(m.IsOpen());
    uint32_t v = 0;
    EXPECT_FALSE(m.GetVolume(0, 0, &v));
    EXPECT_EQ(err.GetCode(), MIXERR_INVALCONTROL);
    // Only the first 15 characters of the error point are compared, so the test doesn't depend on
    // what follows them.
    EXPECT_EQ(err.GetPoint().substr(0, 15), "5WKX4LLFVETAC7W");
}

TEST_F(MixerCtrlFixture, WaveLineScaleBothWays)
{
    state.elems = {PlayElem("Master", 0, 65535), PlayElem("PCM", 0, 100), PlayElem("Headphone", 0, 87)};
    CMixerCtrl m(&err);
    ASSERT_TRUE(m.Init(3, nullptr, 0, 0));
    EXPECT_EQ(m.GetDestCount(), 1);
    EXPECT_EQ(m.Lines(0).size(), 3u); // two sources, then the destination
    EXPECT_EQ(m.Lines(0).back().componentType, MIXLINE_DST_SPEAKERS);
    ASSERT_TRUE(m.SetVolume(0, 0, 65535));
    EXPECT_EQ((state.volumes[{1, false}]), 100);
    state.volumes[{1, false}] = 50;
    uint32_t v = 0;
    ASSERT_TRUE(m.GetVolume(0, 0, &v));
    EXPECT_EQ(v, 32767u);
    // A line id of a source with a volume is used as it stands.
    ASSERT_TRUE(m.SetVolume(0, 2, 65535));
    EXPECT_EQ((state.volumes[{2, false}]), 87);
    // One above the top of the scale is refused, not clamped.
    EXPECT_FALSE(m.SetVolume(0, 0, 65536));
    EXPECT_EQ(err.GetPoint().substr(0, 15), "D4B2CJUJ7NK2MMF");
}

TEST_F(MixerCtrlFixture, WithoutAWaveLineTheMasterVolumeServes)
{
    state.elems = {PlayElem("Headphone", 0, 87), PlayElem("Master", 0, 65535)};
    CMixerCtrl m(&err);
    ASSERT_TRUE(m.Init(0, nullptr, 0, 0));
    ASSERT_TRUE(m.SetVolume(0, 0, 32768));
    EXPECT_EQ((state.volumes[{1, false}]), 32768);
    uint32_t v = 0;
    ASSERT_TRUE(m.GetVolume(0, -1, &v));
    EXPECT_EQ(v, 32768u);
}

TEST_F(MixerCtrlFixture, EqualBoundsFailInsteadOfDividing)
{
    // With both bounds at 5 the range is 0, which would be the divisor when a value is turned into
    // the scale.
    state.elems = {PlayElem("Master", 5, 5)};
    CMixerCtrl m(&err);
    ASSERT_TRUE(m.Init(0, nullptr, 0, 0));
    uint32_t v = 0;
    EXPECT_FALSE(m.GetVolume(0, 0, &v));
    EXPECT_EQ(err.GetPoint().substr(0, 15), "F3XL3S53PVILL86");
    EXPECT_EQ(err.GetCode(), MIXERR_INVALCONTROL);
}

// Each row is checked in both directions, so its raw value must lead back to exactly the same
// scaled value. 32768 x 2^20 is 2^35, already too large for 32 bits.
TEST(MixerScale, SixtyFourBitRanges)
{
    struct Case {
        uint32_t scaled;
        int64_t lo, hi, raw;
    };
    // The last rows overflow a 32-bit product.
    for (const Case& c : {Case {32768, 0, 65535, 32768}, Case {65535, 0, 100, 100}, Case {0, -6400, 0, -6400},
             Case {65535, 0, 1 << 20, 1 << 20}, Case {32768, 0, 1 << 20, 524296},
             Case {65535, -(1LL << 31), 1LL << 31, 1LL << 31}}) {
        EXPECT_EQ(MixerScaleToValue(c.scaled, c.lo, c.hi), c.raw) << c.scaled << " " << c.hi;
        EXPECT_EQ(MixerValueToScale(c.raw, c.lo, c.hi), c.scaled) << c.raw;
    }
    // 50 of 100 is exactly 32767.5 and must give 32767, while 524296 of 2^20 lies just under 32768
    // and must give 32768. Together they rule out both plain truncation and rounding halves up.
    EXPECT_EQ(MixerValueToScale(50, 0, 100), 32767u);
    EXPECT_EQ(MixerValueToScale(500, 0, 100), 65535u); // a driver value out of its range is clamped
}

TEST_F(MixerCtrlFixture, RecordingSourcesByListAndBoostByName)
{
    MixerElemInfo list;
    list.name = "Capture Source";
    list.isEnum = true;
    list.enumCapture = true;
    list.enumItems = {"Mic", "Line"};
    // The list takes precedence: "Mic" also has a capture switch, but the recording lines stay at
    // the two list items and the destination.
    state.elems = {PlayElem("Master", 0, 31), CapElem("Capture", true, true), list, CapElem("Mic Boost", true, false),
        CapElem("Mic", true, true)};
    CMixerCtrl m(&err);
    ASSERT_TRUE(m.Init(0, nullptr, 0, 1));
    EXPECT_EQ(m.GetDestCount(), 2);
    EXPECT_EQ(m.GetRecDest(), 1);
    EXPECT_EQ(m.GetSelectMethod(), 1);
    // A list has one current item, so several sources can't be selected together; with separate
    // capture switches, below, they can.
    EXPECT_EQ(m.GetMultiSelect(), 0);
    ASSERT_EQ(m.Lines(1).size(), 3u);
    EXPECT_EQ(m.Lines(1)[0].name, "Mic");
    EXPECT_EQ(m.Lines(1)[0].componentType, MIXLINE_SRC_MICROPHONE);
    EXPECT_NE(m.Lines(1).back().controlId, -1);
    EXPECT_NE(m.GetBoostId(), -1);
    EXPECT_TRUE(m.HasVolume(1, m.Lines(1)[0].lineId));

    // Without a list, sources are the elements with capture switches.
    state.elems = {CapElem("Capture", true, true), CapElem("Mic", true, true), CapElem("Line", false, true)};
    ASSERT_TRUE(m.Init(0, nullptr, 0, 1));
    // With no playback elements the recording destination moves to index 0, but its lines are
    // still asked for with 1: that argument means recording, not a destination index.
    EXPECT_EQ(m.GetPlayDest(), -1);
    EXPECT_EQ(m.GetRecDest(), 0);
    EXPECT_EQ(m.GetSelectMethod(), 2);
    EXPECT_EQ(m.GetMultiSelect(), 1);
    EXPECT_EQ(m.Lines(1).size(), 3u);
    EXPECT_EQ(m.GetBoostId(), -1);
}

TEST_F(MixerCtrlFixture, OpenFailuresAndNotices)
{
    state.elems = {PlayElem("Master", 0, 31)};
    CMixerCtrl m(&err);
    // A missing device counts as having no mixer, so Init succeeds and stays closed. Another
    // error, as -EIO below, makes it fail.
    state.openError = -ENOENT;
    EXPECT_TRUE(m.Init(4, nullptr, 0, 0));
    EXPECT_FALSE(m.IsOpen());
    state.openError = -EIO;
    EXPECT_FALSE(m.Init(4, nullptr, 0, 0));
    EXPECT_EQ(err.GetPoint().substr(0, 15), "3WT92UIITNAFMCW");
    state.openError = 0;
    int notices = 0;
    ASSERT_TRUE(m.Init(
        4, [&] { ++notices; }, 0, 0));
    EXPECT_EQ(m.PollDescriptors(nullptr, 0), 1);
    // Nothing has changed yet, so this call must not notify; the count of 1 below covers both
    // calls.
    m.HandleEvents();
    state.changed = true;
    m.HandleEvents();
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(m.PlayStart());
    EXPECT_EQ(m.GetPlayState(), 0);
    m.PlayStop();
    EXPECT_EQ(m.GetPlayState(), -1);
    m.Close();
    EXPECT_EQ(m.GetMixerId(), -1);
    EXPECT_EQ(m.PollDescriptors(nullptr, 0), 0);
}

TEST(MixerCtrlAlsa, FirstCardOfTheSystem)
{
    const auto cards = hvk::platform::MixerCards();
    if (cards.empty())
        GTEST_SKIP() << "this machine has no sound card and no default mixer";
    CMixerCtrl m;
    ASSERT_TRUE(m.Init(cards.front().id, nullptr, 0, 1));
    EXPECT_TRUE(m.IsOpen());
    uint32_t v = 0;
    // A real card need not have a playback volume, so the read is tried only where one is
    // reported.
    if (m.HasVolume(0, 0)) {
        EXPECT_TRUE(m.GetVolume(0, 0, &v));
    }
}

// The tests' card plugin (tests/player/playback/alsa) as this process's default control
// device: the mixer then runs over ALSA's own control and simple-mixer layers.
class TestAlsaCard {
public:
    TestAlsaCard()
    {
        const char* old = std::getenv("ALSA_CONFIG_PATH");
        // Copied, because the setenv below may invalidate the pointer; left empty when the
        // variable was unset, so the destructor can tell unset from blank.
        if (old)
            m_oldPath = old;
        // The process id keeps test processes running side by side from sharing the file.
        m_conf = std::filesystem::temp_directory_path() / ("hvk-test-alsa-" + std::to_string(getpid()) + ".conf");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ALSA reads it. The "!" replaces the default control device instead of merging with it.
        std::ofstream(m_conf) << "ctl_type.hvktest { lib \"" HVK_TEST_ALSA_CTL "\" open \"_snd_ctl_hvktest_open\" }\n"
                              << "ctl.!default { type hvktest }\n";
        // The system's configuration is loaded first, then this file, whose definitions therefore
        // win.
        const std::string path = std::string(snd_config_topdir()) + "/alsa.conf:" + m_conf.string();
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        // Drops the configuration ALSA has cached, so the next open reads the new path.
        snd_config_update_free_global();
    }
    ~TestAlsaCard()
    {
        if (m_oldPath)
            setenv("ALSA_CONFIG_PATH", m_oldPath->c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
        // Freed after the variable is restored, so later tests load the usual configuration again.
        snd_config_update_free_global();
        std::filesystem::remove(m_conf);
    }

private:
    std::optional<std::string> m_oldPath;
    std::filesystem::path m_conf;
};

TEST(MixerCtrlAlsa, VolumesNoticesAndSourcesOfACardGoThroughAlsa)
{
    TestAlsaCard card;
    ASSERT_FALSE(hvk::platform::MixerCards().empty());
    EXPECT_EQ(hvk::platform::MixerCards().front().id, hvk::platform::kMixerDefaultId);

    // The wave line is the card's "PCM"; the destination is "Master".
    CMixerCtrl play;
    ASSERT_TRUE(play.Init(hvk::platform::kMixerDefaultId, nullptr, 0, 0));
    ASSERT_EQ(play.Lines(0).size(), 2u);
    EXPECT_EQ(play.Lines(0).back().componentType, MIXLINE_DST_SPEAKERS);
    // Full volume first, so that setting 0 later is a real change and raises an event.
    ASSERT_TRUE(play.SetVolume(0, 0, 65535));
    uint32_t v = 0;
    ASSERT_TRUE(play.GetVolume(0, 0, &v));
    EXPECT_EQ(v, 65535u);

    // A volume changed by another program (another open of the card) is a notice here.
    int notices = 0;
    CMixerCtrl view;
    ASSERT_TRUE(view.Init(
        hvk::platform::kMixerDefaultId, [&] { ++notices; }, 0, 0));
    pollfd fds[8];
    const int n = view.PollDescriptors(fds, 8);
    ASSERT_GE(n, 1);
    // Made through the other control after the view is open, so the event has to travel through
    // the card.
    ASSERT_TRUE(play.SetVolume(0, 0, 0));
    ASSERT_GT(poll(fds, nfds_t(n), 10000), 0) << "no change notice reached the view's descriptors";
    // ALSA's simple mixer refreshes its stored values while handling events, so this comes before
    // the view reads the volume.
    view.HandleEvents();
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(view.GetVolume(0, 0, &v));
    EXPECT_EQ(v, 0u);

    // Recording: the sources are the items of the card's input-source list.
    CMixerCtrl rec;
    ASSERT_TRUE(rec.Init(hvk::platform::kMixerDefaultId, nullptr, 0, 1));
    EXPECT_EQ(rec.GetSelectMethod(), 1);
    ASSERT_EQ(rec.Lines(1).size(), 3u); // the two sources, then the destination
    EXPECT_EQ(rec.Lines(1)[0].name, "Mic");
    EXPECT_EQ(rec.Lines(1)[1].name, "Line");
}
