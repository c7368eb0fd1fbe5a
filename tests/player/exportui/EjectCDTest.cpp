// Ejection over device operations the test plays: the drive list, the retried steps with
// their log lines and pauses, and the texts of a failure.
#include "EjectCD.h"
#include "ErrTexts.h"
#include "MainOpt.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "player/settings/OptStoreEnv.h"

#include <gtest/gtest.h>

using hvk::platform::IVolumeControl;

namespace {

// Collects the ejection's log without line ends, so that whole lines can be compared exactly and
// parts searched with Has.
struct LogLines : CReleaseModeDebug {
    std::vector<std::string> lines;
    void Output(int32_t, const char* text) override
    {
        std::string t(text);
        // One trailing line end is cut; the length test keeps the position from wrapping on texts
        // shorter than two characters.
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0)
            t.resize(t.size() - 2);
        lines.push_back(t);
    }
    bool Has(const std::string& part) const
    {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// What each device saw; the lock step fails busyLocks times first.
struct DeviceScript {
    int busyLocks = 0;
    uint32_t busyCode = 5;
    uint32_t openCode = 0;
    std::vector<std::string> calls;
};

// Writes each call into the shared script and answers from it. It holds only a reference, so the
// script must outlive the control, and the calls stay readable after the control is gone.
class ScriptedControl : public IVolumeControl {
public:
    explicit ScriptedControl(DeviceScript& s) : m_s(s) { }
    uint32_t Open(const std::string& path) override { return m_s.calls.push_back("open " + path), m_s.openCode; }
    uint32_t Lock() override
    {
        m_s.calls.push_back("lock");
        // The count is compared before it drops: busyLocks = 3 refuses three locks and accepts the
        // fourth. Below zero it keeps accepting.
        return m_s.busyLocks-- > 0 ? m_s.busyCode : 0;
    }
    uint32_t Dismount() override { return m_s.calls.push_back("dismount"), 0; }
    uint32_t AllowRemoval() override { return m_s.calls.push_back("removal"), 0; }
    uint32_t Eject() override { return m_s.calls.push_back("eject"), 0; }
    void Close() override { m_s.calls.push_back("close"); }

private:
    DeviceScript& m_s;
};

class EjectCDTest : public OptStoreEnv {
protected:
    void SetUp() override
    {
        OptStoreEnv::SetUp();
        opts = std::make_unique<CMainOpt>();
    }
    void TearDown() override
    {
        opts.reset();
        OptStoreEnv::TearDown();
    }
    // Runs a new ejection with the fixture's script, log and waits. These collect over several
    // runs, so a test that runs twice clears what it compares.
    bool Run(const std::string& drives)
    {
        CEjectCD e(drives, &err, *opts);
        e.SetControl([this] { return std::make_unique<ScriptedControl>(script); });
        e.SetLog(&log);
        e.SetWait([this](int ms) { waits.push_back(ms); });
        return e.Run();
    }
    std::unique_ptr<CMainOpt> opts;
    CMessError err;
    LogLines log;
    DeviceScript script;
    std::vector<int> waits;
};

} // namespace

TEST(EjectPathTest, MakeDevicePath)
{
    const struct {
        const char* drive;
        // Outer blanks go, and then one trailing slash at most: "/media/disc//" keeps one of its
        // two. An empty name stays empty.
        const char* path;
    } cases[] = {{"/dev/sr0", "/dev/sr0"}, {"  /dev/sr0/ ", "/dev/sr0"}, {"/media/disc//", "/media/disc/"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CEjectCD::MakeDevicePath(c.drive), c.path) << c.drive;
}

TEST_F(EjectCDTest, DriveLists)
{
    const struct {
        const char* list;
        std::vector<std::string> opened;
    } cases[] = {
        {"/dev/sr0, /dev/sr1", {"open /dev/sr0", "open /dev/sr1"}},
        {",,/dev/sr0", {"open /dev/sr0"}},
        {"", {}},
        {" , ", {}},
    };
    for (const auto& c : cases) {
        script.calls.clear();
        EXPECT_TRUE(Run(c.list)) << c.list;
        std::vector<std::string> opened;
        for (const std::string& call : script.calls)
            if (call.rfind("open ", 0) == 0)
                opened.push_back(call);
        EXPECT_EQ(opened, c.opened) << c.list;
    }
}

TEST_F(EjectCDTest, BusyDeviceIsRetriedThenEjected)
{
    // Three refusals mean four lock calls with a pause after each refused one. The pause is the
    // timeout divided by the tries, 10000 / 10 = 1000 ms.
    script.busyLocks = 3;
    ASSERT_TRUE(Run("/dev/sr0"));
    EXPECT_EQ(script.calls,
        (std::vector<std::string> {
            "open /dev/sr0", "lock", "lock", "lock", "lock", "dismount", "removal", "eject", "close"}));
    EXPECT_EQ(waits, (std::vector<int> {1000, 1000, 1000}));
    EXPECT_EQ(log.lines.front(), "RunEjectCD>>(timeout=10000 ms, retries=10)");
    EXPECT_TRUE(log.Has("RunEjectCD[Device control,drive=/dev/sr0]"));
    // n counts from 0 and starts again for each step, so n=3 is the fourth lock while the dismount
    // succeeds at n=0.
    EXPECT_TRUE(log.Has("RunEjectCD[LOCK_VOLUME>> n=3]"));
    EXPECT_TRUE(log.Has("RunEjectCD[LOCK_VOLUME_error=5," + SysErrText(5) + "]"));
    EXPECT_TRUE(log.Has("RunEjectCD[DISMOUNT_VOLUME>> n=0]"));
    EXPECT_TRUE(log.Has("RunEjectCD[STORAGE_EJECT_MEDIA>> n=0]"));
    EXPECT_EQ(log.lines.back(), "RunEjectCD<<(OK)");
}

TEST_F(EjectCDTest, OptionsShapeTheRetries)
{
    // 100 ms over 100 tries gives pauses of 1 ms.
    opts->SetOptInt("EjectLockTimeout", 100);
    opts->SetOptInt("EjectLockRetries", 100);
    opts->SetOptBool("EjectDisDismount", true);
    script.busyLocks = 2;
    ASSERT_TRUE(Run("/dev/sr0"));
    EXPECT_EQ(waits, (std::vector<int> {1, 1}));
    EXPECT_FALSE(log.Has("DISMOUNT_VOLUME")) << "the dismount step is left out";
}

TEST_F(EjectCDTest, FailureTexts)
{
    // More than the ten default tries, so the lock never succeeds. Code 5 gets its own sentence,
    // and the drive is named only in the extended text.
    script.busyLocks = 100; // held by another program on every try
    EXPECT_FALSE(Run("/dev/sr0"));
    EXPECT_EQ(err.GetCode(), 5u);
    EXPECT_EQ(err.GetText(), "Cannot eject CD/DVD because it is being used by another program.");
    EXPECT_EQ(err.GetTextExt(), "[/dev/sr0]\r\n");
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "lock"), 10);
    EXPECT_EQ(script.calls.back(), "close") << "the device is closed on every path";
    EXPECT_EQ(log.lines.back(), "RunEjectCD<<(ERROR)");

    err.Clear();
    // Resets the recorded calls and also the refusals left over from the first run, so that only
    // the open fails now.
    script = {};
    script.openCode = 2;
    EXPECT_FALSE(Run("/dev/sr9, /dev/sr8")) << "one failed drive fails the run, the others are still tried";
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "open /dev/sr8"), 1);
    // Only the beginning is compared, because the system's text for the code follows it.
    EXPECT_EQ(err.GetText().rfind("Cannot eject CD/DVD because of the following error:\r\n\r\n", 0), 0u)
        << err.GetText();
}
