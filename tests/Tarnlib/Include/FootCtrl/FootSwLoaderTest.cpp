// Vendor foot switches through the libraries of the test tree: a complete pair, a serial
// library without its close, none at all; and the vendor's settings around a probe.
#include "FootCtrlFakes.h"
#include "FCtrlIdentity.h"
#include "OlympusReg.h"
#include "RegAccess.h"
#include "TempConfigRoot.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace {

// The environment variable tells the loader where to look for the libraries, so the tests that
// load them set it before they make their map. It is removed after each test, as it would
// otherwise reach the next one in the same process.
class FootSwLoader : public ::testing::Test {
protected:
    void UseFolder(const char* dir) { setenv("HVK_FOOTSW_DIR", dir, 1); }
    void TearDown() override { unsetenv("HVK_FOOTSW_DIR"); }

    // The vendor's value, or "(none)".
    static std::string VendorValue(const char* name)
    {
        CRegAccess reg;
        // A missing key reads differently from a missing value, so a test also notices when the
        // whole key has gone.
        if (reg.OpenIfExists(HKEY_CURRENT_USER, kOlympusRegKey, KEY_READ) != 1)
            return "(no key)";
        std::string text;
        return reg.ReadStr(name, &text) == 1 ? text : "(none)";
    }
    static void SetVendorValue(const char* name, const char* text)
    {
        CRegAccess reg;
        // An ASSERT ends only this helper; the test that called it runs on, marked as failed.
        ASSERT_TRUE(reg.Open(HKEY_CURRENT_USER, kOlympusRegKey, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY));
        ASSERT_TRUE(reg.SetStr(name, text));
    }

    TempConfigRoot m_reg;
};

// The codes alone, so that one comparison covers content, order and number of entries.
std::vector<int> Codes(const std::vector<CFootMap::FCtrlList>& list)
{
    std::vector<int> out;
    for (const auto& d : list)
        out.push_back(d.devCode);
    return out;
}

TEST_F(FootSwLoader, CompleteLibrariesListTheirSwitchesAndRestoreTheVendorSettings)
{
    UseFolder(HVK_FAKESW_FULL_DIR);
    SetVendorValue("SelectFootSWDevice", "USB"); // "SelectComPorts" absent before the probe
    FakeFootMap f;
    // The low bits of the mask match those of the switch codes: 0x4 takes out 0x02000104, and
    // ports 1, 2 and 4 remain as 0x101, 0x102 and 0x108.
    f.SetMask(0x04000000 | 0x01000000 | 0x4); // no pedal, no joysticks, no COM3
    std::vector<CFootMap::FCtrlList> list;
    f.map.GetFoundFCtrls(list);
    EXPECT_EQ(Codes(list), (std::vector<int> {0x02000400, 0x02000101, 0x02000102, 0x02000108}));
    EXPECT_EQ(list[0].name, "Olympus R23/24 Foot Switch USB");
    EXPECT_EQ(list[3].name, "Olympus R23/24 Foot Switch COM4");
    EXPECT_EQ(VendorValue("SelectFootSWDevice"), "USB");
    EXPECT_EQ(VendorValue("SelectComPorts"), "(none)") << "a value absent before stays absent";

    PedalListener view;
    const int id = f.map.ConnectFCtrl(0x02000102, list[2].name, &view, 3);
    CMessError* err = nullptr;
    int status = -1;
    f.map.GetFCtrlStatus(id, &status, &err);
    EXPECT_EQ(status, 0) << err->GetInfoText();
    EXPECT_EQ(VendorValue("SelectComPorts"), "COM2") << "the open switch's port stays set";
    // Refused with id 0, although COM1 itself was listed as present.
    EXPECT_EQ(f.map.ConnectFCtrl(0x02000101, list[1].name, &view, 3), 0)
        << "the library drives one serial switch at a time";
    // A marker that no probe would write: if the listing touched the settings, COM9 would be
    // replaced.
    SetVendorValue("SelectComPorts", "COM9");
    f.map.GetFoundFCtrls(list);
    // The other serial ports drop out of the list while COM2 is open, since the one serial library
    // cannot look at them without disturbing it.
    EXPECT_EQ(Codes(list), (std::vector<int> {0x02000400, 0x02000102})) << "the open switch, not probed again";
    EXPECT_EQ(VendorValue("SelectComPorts"), "COM9") << "no probe, no rewrite";
}

TEST_F(FootSwLoader, ASerialLibraryWithoutItsCloseIsNotUsed)
{
    UseFolder(HVK_FAKESW_NOCLOSE_DIR);
    FakeFootMap f;
    // 0x400 switches off the USB switch, so the result depends on the serial library alone.
    f.SetMask(0x04000000 | 0x01000000 | 0x400);
    std::vector<CFootMap::FCtrlList> list;
    f.map.GetFoundFCtrls(list);
    EXPECT_TRUE(list.empty());
    PedalListener view;
    const int id = f.map.ConnectFCtrl(0x02000101, "Olympus R23/24 Foot Switch COM1", &view, 3);
    CMessError* err = nullptr;
    int status = -1;
    f.map.GetFCtrlStatus(id, &status, &err);
    EXPECT_EQ(status, 3);
    // The same outer point as for a failed HID init, with the loader's own point after the colon.
    EXPECT_EQ(err->GetPoint(), "9WGTASZJWETA72G:84NRG4A366WWPAZ");
    std::string text;
    f.map.GetTraceText(text);
    EXPECT_NE(text.find("Olympus COM -----------------\r\n\r\nInit error"), std::string::npos) << text;
}

TEST_F(FootSwLoader, NoLibrariesAndNoFolderOutsideTheProgramsOwn)
{
    // A relative folder is treated like one that does not exist: no library is loaded, and the
    // status and the point are the same.
    for (const char* dir : {"/nonexistent-footsw", "relative/dir"}) {
        UseFolder(dir);
        FakeFootMap f;
        PedalListener view;
        const int id = f.map.ConnectFCtrl(0x02000400, "Olympus R23/24 Foot Switch USB", &view, 3);
        CMessError* err = nullptr;
        int status = -1;
        f.map.GetFCtrlStatus(id, &status, &err);
        EXPECT_EQ(status, 3) << dir;
        EXPECT_EQ(err->GetPoint(), "9WGTASZJWETA72G:JHJAX5LGC2JNNXP") << dir;
        EXPECT_EQ(COlympusLib(COlympusLib::kUsb).Path().front(), '/') << "always an absolute path";
        std::string text;
        f.map.GetTraceText(text);
        EXPECT_NE(text.find("Olympus USB -----------------\r\n\r\nInit error"), std::string::npos);
    }
}

TEST_F(FootSwLoader, TheVendorSettingsComeBackWhicheverWayTheProbeEnds)
{
    SetVendorValue("SelectFootSWDevice", "USB");
    SetVendorValue("SelectComPorts", "COM3");
    {
        // The guard takes the values when it is made and puts them back at the end of its scope,
        // so it must stand before the call that changes them.
        COlympusRegGuard guard;
        // Ports are given as bits, 1, 2, 4 and 8 for COM1 to COM4, so 8 selects COM4.
        SetRegConnect_Olympus(kOlympusSubSerial, 8);
        EXPECT_EQ(VendorValue("SelectFootSWDevice"), "RS232C");
        EXPECT_EQ(VendorValue("SelectComPorts"), "COM4");
    }
    EXPECT_EQ(VendorValue("SelectFootSWDevice"), "USB");
    EXPECT_EQ(VendorValue("SelectComPorts"), "COM3");
    {
        // Both values are deleted, so that the second probe starts without any.
        CRegAccess reg;
        reg.Open(HKEY_CURRENT_USER, kOlympusRegKey, KEY_READ | KEY_SET_VALUE);
        reg.DeleteValue("SelectFootSWDevice");
        reg.DeleteValue("SelectComPorts");
    }
    try {
        COlympusRegGuard guard;
        SetRegConnect_Olympus(kOlympusSubSerial, 1);
        // Unwinding destroys the guard before the handler runs. The values must then be absent
        // again, not present and empty.
        throw 1;
    } catch (int) { }
    EXPECT_EQ(VendorValue("SelectFootSWDevice"), "(none)");
    EXPECT_EQ(VendorValue("SelectComPorts"), "(none)");
}

TEST_F(FootSwLoader, ASwitchCodeReachesTheListenerThroughTheLibrarysWindow)
{
    UseFolder(HVK_FAKESW_FULL_DIR);
    FakeFootMap f;
    PedalListener view;
    const int id = f.map.ConnectFCtrl(0x02000400, "Olympus R23/24 Foot Switch USB", &view, 3);
    f.map.EnableFCtrl(id, true, false);
    // With RTLD_NOLOAD this returns the copy the map has already loaded, or null if there is none,
    // so it must come after the connect. A second copy would have its own state and know nothing
    // of the open switch.
    void* lib = dlopen(HVK_FAKESW_FULL_DIR "/libdssusbf.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto press = reinterpret_cast<int (*)(uint32_t)>(dlsym(lib, "FakeSwPress"));
    // Code 0x4 reaches the listener as a press of pedal 3. The message passes through the
    // library's window, so the test waits for it instead of calling OnEvent.
    ASSERT_EQ(press(0x4), 1);
    EXPECT_TRUE(WaitUntil([&] { return !view.got.empty(); }));
    EXPECT_EQ(view.got, (std::vector<std::pair<int, int>> {{1, 3}}));
    f.map.DisconnectFCtrl(id, nullptr);
    // The handle taken above keeps the library loaded after the control has gone, so the function
    // can still be called here.
    EXPECT_EQ(press(0x8004), 0) << "the switch was closed with its control";
    // RTLD_NOLOAD also counts as a reference, which this gives back.
    dlclose(lib);
}

} // namespace
