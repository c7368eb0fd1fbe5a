// The play device's mixer as the view uses it: the volume slider sets the scheme's wave line
// while playing and follows it, and a mixer that cannot be opened stops the start with a
// message that names the device.
#include "MixerCtrl.h"
#include "ViewPlayFixture.h"
#include "WDevSchemes.h"
#include "WaveDevList.h"
#include "WaitUntil.h"

#include <QSlider>

#include <map>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using hvk::platform::IMixerDevice;
using hvk::platform::MixerElemInfo;

namespace {

// Kept apart from the device because the opener makes a new FakeMixer for each opening; the
// volumes and counters outlast them all and stay readable for the test.
struct MixerState {
    // Keyed by the element's index in Elements(): 0 is the master, 1 is PCM. An element has no
    // entry until it is read or written.
    std::map<size_t, int64_t> volumes;
    int openError = 0;
    // Counts failed openings too, since the opener raises it before looking at the error.
    int opens = 0;
    // The change notices: a byte in the pipe is a change; how many the view handled.
    int notice[2] = {-1, -1};
    int handled = 0;
    // Plays the part of another mixer program. The volume is stored before the byte is written, so
    // whoever wakes on the notice already reads the new value.
    void Changed(size_t e, int64_t v)
    {
        volumes[e] = v;
        const char b = 1;
        ASSERT_EQ(::write(notice[1], &b, 1), 1);
    }
};

class FakeMixer : public IMixerDevice {
public:
    explicit FakeMixer(MixerState* s) : m_s(s) { }
    // The order fixes the indexes used by the other calls and by the tests. With a maximum of 100
    // the stored volumes read as percentages.
    std::vector<MixerElemInfo> Elements() override
    {
        MixerElemInfo master, pcm;
        master.name = "Master", pcm.name = "PCM";
        for (MixerElemInfo* e : {&master, &pcm})
            e->playVolume = true, e->playMax = 100;
        return {master, pcm};
    }
    int GetVolume(size_t e, bool, int64_t& v) override
    {
        // The index operator creates a missing entry with volume 0, so even a read leaves a trace
        // in the map.
        v = m_s->volumes[e];
        return 0;
    }
    int SetVolume(size_t e, bool, int64_t v) override
    {
        m_s->volumes[e] = v;
        return 0;
    }
    int GetSwitch(size_t, bool, bool& on) override { return on = true, 0; }
    int SetSwitch(size_t, bool, bool) override { return 0; }
    int GetEnumItem(size_t, unsigned& i) override { return i = 0, 0; }
    int SetEnumItem(size_t, unsigned) override { return 0; }
    // Offers the read end of the notice pipe for watching, or nothing when the caller has no room
    // for one descriptor.
    int PollDescriptors(pollfd* fds, int space) override
    {
        if (space < 1)
            return 0;
        fds[0] = {m_s->notice[0], POLLIN, 0};
        return 1;
    }
    // One read takes up to 16 bytes, so several waiting notices count as one handled change. On an
    // empty pipe the read fails at once and the result is false, with no count.
    bool HandleEvents() override
    {
        char b[16];
        const bool changed = ::read(m_s->notice[0], b, sizeof b) > 0;
        m_s->handled += changed ? 1 : 0;
        return changed;
    }

private:
    MixerState* m_s;
};

// One output device with id 1, whose mixer has id 7. The device and its mixer bear different
// names, so a lookup has to go through the mixer id and cannot succeed by reusing the device's
// name.
class Waves : public IWaveDevList {
public:
    std::vector<WaveDevInfo> OutputDevices() const override { return {}; }
    int FindIdByName(const std::string& n) const override { return n == "USB Headset" ? 1 : -1; }
    std::string GetDevNameById(int id) const override { return id == 1 ? "USB Headset" : std::string(); }
    int GetMixerId(int id) const override { return id == 1 ? 7 : -1; }
    int GetDefaultDev() const override { return 1; }
};

class Mixers : public IMixerDevList {
public:
    int FindIdByName(const std::string& n) const override { return n == "USB Audio" ? 7 : -1; }
    std::string GetNameById(int id) const override { return id == 7 ? "USB Audio" : std::string(); }
};

class ViewMixer : public ViewPlayFixture {
public:
    void SetUp() override
    {
        ViewPlayFixture::SetUp();
        // Non-blocking, because HandleEvents may be called with no notice waiting and would
        // otherwise hang in the read.
        ASSERT_EQ(::pipe2(mixer.notice, O_NONBLOCK), 0);
        // The opener is set for the whole class and captures this fixture, so TearDown has to take
        // it back before the fixture is gone. A failure is reported through the two pointers
        // together with a null device.
        CMixerCtrl::SetOpener([this](int, int* err, std::string* text) -> std::unique_ptr<IMixerDevice> {
            ++mixer.opens;
            *err = mixer.openError;
            if (mixer.openError) {
                *text = "opening failed";
                return nullptr;
            }
            return std::make_unique<FakeMixer>(&mixer);
        });
        opts.GetDevSchemes()->SetDevLists(std::make_shared<Waves>(), std::make_shared<Mixers>());
        // The option holds the device's name; the list above turns it into id 1, which the first
        // test expects to reach the player.
        opts.SetOptStr("PlayDev", "USB Headset");
    }
    void TearDown() override
    {
        CMixerCtrl::SetOpener(nullptr);
        opts.GetDevSchemes()->SetDevLists(nullptr, nullptr);
        ViewPlayFixture::TearDown();
        // Closed only after the base class has destroyed the view, which watches the read end of
        // this pipe.
        for (int fd : mixer.notice)
            ::close(fd);
    }
    QSlider* Volume() { return qobject_cast<QSlider*>(view->Control(1010)); }
    MixerState mixer;
};

TEST_F(ViewMixer, TheVolumeGoesToTheWaveLineAndFollowsIt)
{
    // 0x8000 is half of the full 0xFFFF, so the start should bring PCM to about 50 of 100.
    view->SetVolSlider(0x8000);
    Open(Recording("vol.hvk"));
    EXPECT_FALSE(view->IsCommandEnabled(1010)) << "no mixer chosen yet";
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1) << (host.errors.empty() ? "" : host.errors[0]);
    EXPECT_EQ(player.lastDev.devId, 1);
    EXPECT_EQ(player.lastDev.name, "USB Headset");
    EXPECT_TRUE(view->IsCommandEnabled(1010));
    EXPECT_NEAR(double(mixer.volumes[1]), 50, 1) << "the slider's volume on PCM";
    // A stronger check than comparing the volume: the entry would exist if the master had been
    // read through GetVolume, even without being set.
    EXPECT_EQ(mixer.volumes.count(0), 0u) << "the master stays";

    // Written straight into the map without a notice, so the view learns of it only through the
    // UpdateView call that follows.
    mixer.volumes[1] = 100; // changed outside the player
    view->UpdateView();
    EXPECT_EQ(Volume()->value(), 0) << "full volume at the top";

    // The scale is turned round, with 0 as full volume, so position 75 stands for 25 percent.
    // setValue alone does not emit actionTriggered; the signal is sent by hand to act as the
    // user's move.
    Volume()->setValue(75);
    emit Volume()->actionTriggered(QAbstractSlider::SliderMove);
    Run();
    EXPECT_EQ(opts.GetOptInt("PlayLevel"), view->GetVolumeFromSlider());
    EXPECT_NEAR(double(mixer.volumes[1]), 25, 1);

    // Taken before the second start, so the comparison shows that stopping and starting again did
    // not call the opener.
    const int opens = mixer.opens;
    view->StopPlay();
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1);
    EXPECT_EQ(mixer.opens, opens) << "the same scheme keeps its open mixer";
}

// A volume changed elsewhere (another mixer program) shows as the mixer's notice arrives.
TEST_F(ViewMixer, AVolumeChangedElsewhereShowsOnTheMixersNotice)
{
    view->SetVolSlider(0x8000);
    Open(Recording("notice.hvk"));
    ASSERT_EQ(view->StartPlay(0, 0, 0), 1) << (host.errors.empty() ? "" : host.errors[0]);
    mixer.Changed(1, 100);
    // Waiting on the handled count proves that the view read the pipe by itself; no UpdateView is
    // called here, unlike in the test above.
    ASSERT_TRUE(WaitUntil([&] { return mixer.handled > 0; })) << "the view watches the mixer";
    EXPECT_EQ(Volume()->value(), 0) << "the new volume shows with the notice";
    view->StopPlay();
}

TEST_F(ViewMixer, AMixerThatCannotBeOpenedStopsTheStart)
{
    mixer.openError = 19;
    Open(Recording("bad.hvk"));
    // -1 is a start that failed with an error, as opposed to 0 for a start refused without a
    // recording. The player's count of 0 shows that the mixer is opened before the player is asked
    // to start.
    EXPECT_EQ(view->StartPlay(0, 0, 0), -1);
    EXPECT_EQ(player.starts, 0);
    EXPECT_FALSE(view->IsPlaying());
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], "The \"'USB Headset'\" audio mixer has not been initialized properly.");
}

} // namespace
