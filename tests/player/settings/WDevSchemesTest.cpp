/*
 * Checks how CWDevSchemes matches a chosen wave device, given by name or id, to a stored entry and
 * its mixer. CheckPrm fills in the missing parts of a CWDevPrm from the device lists, returns a
 * matching entry or stores a new one under the next number, and drops an entry whose mixer is
 * gone. Two fake lists stand in for the system's devices, so a test can change them between calls.
 * The entries live in a node that the tests reach under the lock of CMainOpt.
 */
#include "MainOpt.h"
#include "RegNode.h"
#include "RegValue.h"
#include "WDevSchemes.h"
#include "WaveDevList.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

// A mixer of -1 means that the device has none.
struct Dev {
    std::string name;
    int id;
    int mixer;
};

class FakeWaves : public IWaveDevList {
public:
    std::vector<Dev> devs;
    int preferred = -1;

    std::vector<WaveDevInfo> OutputDevices() const override { return {}; }
    // Names are compared exactly, the first match wins and -1 means not found.
    int FindIdByName(const std::string& n) const override
    {
        for (const Dev& d : devs)
            if (d.name == n)
                return d.id;
        return -1;
    }
    std::string GetDevNameById(int id) const override
    {
        for (const Dev& d : devs)
            if (d.id == id)
                return d.name;
        return {};
    }
    int GetMixerId(int id) const override
    {
        for (const Dev& d : devs)
            if (d.id == id)
                return d.mixer;
        return -1;
    }
    // An explicit choice wins, then the first device, and an empty list gives -1.
    int GetDefaultDev() const override { return preferred != -1 ? preferred : (devs.empty() ? -1 : devs[0].id); }
};

class FakeMixers : public IMixerDevList {
public:
    std::vector<std::pair<std::string, int>> mixers;
    int FindIdByName(const std::string& n) const override
    {
        for (auto& [name, id] : mixers)
            if (name == n)
                return id;
        return -1;
    }
    std::string GetNameById(int id) const override
    {
        for (auto& [name, mid] : mixers)
            if (mid == id)
                return name;
        return {};
    }
};

// opts is declared before schemes because schemes keeps working with its address: members are
// built in this order and destroyed in reverse.
struct Fixture {
    CMainOpt opts;
    std::shared_ptr<FakeWaves> waves = std::make_shared<FakeWaves>();
    std::shared_ptr<FakeMixers> mixers = std::make_shared<FakeMixers>();
    CWDevSchemes schemes {0, &opts};

    Fixture()
    {
        waves->devs = {{"default", 0, 256}, {"USB Headset", 1, 1}, {"Null output", 2, -1}};
        mixers->mixers = {{"default", 256}, {"USB Audio", 1}};
        // The lists are shared and not handed over, so a test can still edit waves and mixers and
        // the next CheckPrm sees the change.
        schemes.SetDevLists(waves, mixers);
    }
    // The result points into the schemes node. It has to be fetched again after a CheckPrm that
    // may have dropped the entry.
    CRegValue* Entry(const char* name)
    {
        std::lock_guard<std::recursive_mutex> g(opts.Lock());
        return schemes.GetNode()->Find(name);
    }
    // Plants an entry without going through CheckPrm, so it may name devices or mixers that do not
    // exist. The id must start with a number, as std::stoi throws otherwise.
    void AddEntry(const char* id, const char* wdev, const char* mdev, int use)
    {
        CWDevPrm p;
        p.m_schemeId = std::stoi(id);
        p.m_wDevName = wdev;
        p.m_mDevName = mdev;
        p.m_useMDev = use;
        std::unique_ptr<CRegValue> v = p.ToRegValue();
        // The name has to be set before Add, which uses it to replace an entry of the same name.
        v->SetName(id);
        std::lock_guard<std::recursive_mutex> g(opts.Lock());
        schemes.GetNode()->Add(std::move(v));
    }
    // This and Int expect an entry that holds a node with a value named n.
    std::string Str(CRegValue* e, const char* n) { return e->GetNode(0)->Find(n)->GetStr(0); }
    int Int(CRegValue* e, const char* n) { return e->GetNode(0)->Find(n)->GetInt(0); }
};

} // namespace

TEST(WDevSchemes, FirstCheckStoresEntryZeroWithTheDevicesMixer)
{
    Fixture f;
    CWDevPrm p;
    // With just the name given, the look-up runs from "USB Headset" to device id 1, then to mixer
    // id 1, whose name is "USB Audio".
    p.m_wDevName = "USB Headset";
    f.schemes.CheckPrm(p, true);
    EXPECT_EQ(p.m_schemeId, 0);
    EXPECT_EQ(p.m_wDevId, 1);
    EXPECT_EQ(p.m_mDevId, 1);
    EXPECT_TRUE(p.IsMDevUsed());
    CRegValue* e = f.Entry("0");
    ASSERT_TRUE(e);
    EXPECT_EQ(f.Str(e, "WDevName"), "USB Headset");
    EXPECT_EQ(f.Str(e, "MDevName"), "USB Audio");
    EXPECT_EQ(f.Int(e, "UseMDev"), 1);

    // A device without a mixer: flag 0, empty mixer name, the next id.
    CWDevPrm q;
    // This time just the id is given, and the name is filled in from it.
    q.m_wDevId = 2;
    f.schemes.CheckPrm(q, true);
    EXPECT_EQ(q.m_schemeId, 1);
    CRegValue* e1 = f.Entry("1");
    ASSERT_TRUE(e1);
    EXPECT_EQ(f.Int(e1, "UseMDev"), 0);
    EXPECT_EQ(f.Str(e1, "MDevName"), "");
    EXPECT_EQ(f.Str(e1, "WDevName"), "Null output");
}

TEST(WDevSchemes, SystemDefaultLabelTakesTheDefaultDevicesEntry)
{
    Fixture f;
    f.AddEntry("3", "default", "default", 1);
    CWDevPrm p;
    // The label is no device name. It resolves to the default device, which is the first one here
    // with id 0, and its real name then matches entry 3.
    p.m_wDevName = "(system default)";
    f.schemes.CheckPrm(p, true);
    EXPECT_EQ(p.m_schemeId, 3);
    EXPECT_EQ(p.m_wDevId, 0);
    EXPECT_EQ(p.m_wDevName, "default");
    EXPECT_EQ(p.m_mDevId, 256);
}

TEST(WDevSchemes, NextIdReadsNamesAsNumbers)
{
    Fixture f;
    EXPECT_EQ(f.schemes.NextId(), 0);
    f.AddEntry("0", "a", "", 0);
    f.AddEntry("4", "b", "", 0);
    // The second "4" replaces the first. The next id is the highest number plus one, 5, and
    // neither the repeated entry nor the name "x" changes that.
    f.AddEntry("4", "b", "", 0);
    {
        std::lock_guard<std::recursive_mutex> g(f.opts.Lock());
        f.schemes.GetNode()->Add(std::make_unique<CRegValue>("x", CRegNode()));
    }
    EXPECT_EQ(f.schemes.NextId(), 5);
}

TEST(WDevSchemes, StaleMixerIsDroppedAndTheChoiceStoredAgain)
{
    Fixture f;
    // "Old Mixer" is missing from the mixer list, which makes this entry stale although its wave
    // device still exists.
    f.AddEntry("0", "USB Headset", "Old Mixer", 1);
    f.AddEntry("1", "Null output", "", 0);
    CWDevPrm p;
    p.m_wDevName = "USB Headset";
    f.schemes.CheckPrm(p, true);
    EXPECT_FALSE(f.Entry("0"));
    // Entry 1 is still there, so the new number is 2. The number freed by the dropped entry is not
    // used again.
    EXPECT_EQ(p.m_schemeId, 2);
    EXPECT_EQ(p.m_mDevName, "USB Audio");
    ASSERT_TRUE(f.Entry("2"));
    EXPECT_EQ(f.Str(f.Entry("2"), "MDevName"), "USB Audio");

    // With the device's mixer gone as well, the new entry uses none.
    f.mixers->mixers = {{"default", 256}};
    // devs[1] is the headset. Entry 2 named "USB Audio", which is now gone too, and the device
    // offers no replacement.
    f.waves->devs[1].mixer = -1;
    CWDevPrm q;
    q.m_wDevName = "USB Headset";
    f.schemes.CheckPrm(q, true);
    EXPECT_EQ(q.m_useMDev, 0);
    EXPECT_EQ(q.m_mDevId, -1);
}

TEST(WDevSchemes, ValidEntryIsReturnedWithoutWriting)
{
    Fixture f;
    f.AddEntry("7", "USB Headset", "default", 1); // the user chose another mixer
    CWDevPrm p;
    p.m_wDevId = 1;
    f.schemes.CheckPrm(p, true);
    EXPECT_EQ(p.m_schemeId, 7);
    // 256 belongs to the stored mixer "default". The headset's own mixer 1 does not override a
    // stored choice that still exists.
    EXPECT_EQ(p.m_mDevId, 256);
    std::lock_guard<std::recursive_mutex> g(f.opts.Lock());
    EXPECT_EQ(f.schemes.GetNode()->GetCount(), 1);
}

TEST(WDevSchemes, InputDirectionSkipsTheDeviceLookUp)
{
    Fixture f;
    CWDevSchemes in(1, &f.opts);
    in.SetDevLists(f.waves, f.mixers);
    CWDevPrm p;
    in.CheckPrm(p, true);
    EXPECT_EQ(p.m_schemeId, 0);
    // For direction 1 the device id stays at -1, yet an entry is stored. It goes into a node of
    // its own, apart from that of direction 0, although both share opts.
    EXPECT_EQ(p.m_wDevId, -1);
    {
        std::lock_guard<std::recursive_mutex> g(f.opts.Lock());
        ASSERT_TRUE(in.GetNode()->Find("0"));
        EXPECT_FALSE(f.schemes.GetNode()->Find("0"));
    }
    // A choice without name and id now matches that first entry.
    CWDevPrm q;
    EXPECT_TRUE(in.Load(q));
    EXPECT_EQ(q.m_schemeId, 0);
}

TEST(WDevPrm, EqualityIsCaseSensitiveAndTextNamesTheMixerWhenUsed)
{
    CWDevPrm a, b;
    a.m_wDevName = "Speakers";
    b.m_wDevName = "speakers";
    EXPECT_FALSE(a.IsEqual(&b, false));
    EXPECT_FALSE(a.IsEqual(nullptr, false));
    b.m_wDevName = "Speakers";
    b.m_schemeId = 3;
    // The scheme ids differ, -1 against 3, and count only when the second argument is true.
    EXPECT_TRUE(a.IsEqual(&b, false));
    EXPECT_FALSE(a.IsEqual(&b, true));
    EXPECT_EQ(a.Text(), "SchemID=-1 WDev=-1,[Speakers] UseMDev=0");
    a.m_useMDev = 1;
    a.m_mDevId = 2;
    a.m_mDevName = "Card";
    EXPECT_EQ(a.Text(), "SchemID=-1 WDev=-1,[Speakers] UseMDev=1 MDev=2,[Card]");
}
