// The wizard's pages offscreen: the device page lists and selects, the event page learns the
// pedals through the map's posted messages, and Finish hands the table back.
#include "FCWizActPage.h"
#include "FCWizDevPage.h"
#include "FCWizFinPage.h"
#include "FCWizSheet.h"
#include "FCWizTestKit.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kJoy = kFCtrlCodeJoystick;

TEST(FCWizSheetPages, ThreePedalsLearnedThroughThePagesAndHandedBack)
{
    WizTestApp();
    FakeFootMap f;
    f.joy.joy = {{"Other"}, {"USB Pedal"}};
    FCWizContext ctx;
    ctx.map = &f.map;
    ctx.values.devCode = kJoy + 1;
    ctx.values.devName = "usb pedal";
    ctx.values.numbPedal = 3;
    ctx.found = {{kJoy, "Other"}, {kJoy + 1, "USB Pedal"}};
    std::vector<unsigned> messages;
    ctx.message = [&](unsigned id, bool) { messages.push_back(id); };
    CFCWizSheet sheet(nullptr, ctx);
    sheet.show();
    sheet.next();
    auto* dev = qobject_cast<CFCWizDevPage*>(sheet.currentPage());
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Devices()->count(), 2);
    EXPECT_EQ(dev->Devices()->currentIndex(), 1) << "the current device, named in other letter case";
    EXPECT_EQ(dev->Pedals()->currentData().toInt(), 3);
    sheet.next();
    CFCWizActPage* act = sheet.ActPage();
    ASSERT_EQ(sheet.currentPage(), act);
    EXPECT_FALSE(act->isComplete());
    EXPECT_TRUE(act->IsLabelShown(1));
    EXPECT_EQ(sheet.windowTitle(), "Foot Control Wizard");
    EXPECT_EQ(act->StartButton()->text(), "Start");
    EXPECT_EQ(act->LabelText(0), "Left\r\npedal");
    EXPECT_EQ(act->LabelText(2), "Right\r\npedal");
    act->StartButton()->click();
    EXPECT_EQ(act->StartButton()->text(), "Stop");
    EXPECT_EQ(act->PromptText(), "Press Left pedal");
    CFootCtrl* ctrl = f.map.Find(sheet.Controller().ControlId());
    ASSERT_NE(ctrl, nullptr);
    for (uint32_t b : {1u, 0u, 3u, 0u, 2u, 0u}) {
        f.joy.joy[1].buttons = b;
        ctrl->OnEvent(0);
        QCoreApplication::sendPostedEvents(act);
        if (b == 3) {
            EXPECT_EQ(act->LabelColor(1), CFCWizController::kRed);
        }
    }
    EXPECT_EQ(messages, (std::vector<unsigned> {58648}));
    EXPECT_TRUE(act->isComplete());
    sheet.next();
    auto* fin = qobject_cast<CFCWizFinPage*>(sheet.currentPage());
    ASSERT_NE(fin, nullptr);
    EXPECT_TRUE(fin->isComplete());
    EXPECT_EQ(fin->Headline(), "You have successfully tuned your settings.");
    sheet.accept();
    EXPECT_EQ(sheet.Values().devCode, kJoy + 1);
    EXPECT_EQ(sheet.Values().devName, "USB Pedal");
    EXPECT_EQ(sheet.Values().pedalEvent, (std::array<int, 5> {kJoy + 1, 0x10000, 0x30000, 0x20000, 0}));
}

// The wizard's context for two pedals of one USB foot control the map knows.
FCWizContext TwoUsbPedalsContext(FakeFootMap& f)
{
    f.joy.joy = {{"USB Pedal"}};
    FCWizContext ctx;
    ctx.map = &f.map;
    ctx.values.numbPedal = 2;
    ctx.found = {{kJoy, "USB Pedal"}};
    ctx.message = [](unsigned, bool) {};
    return ctx;
}

TEST(FCWizSheetPages, TwoPedalsHideTheMiddleLabelAndAFailedCaptureLocksFinish)
{
    WizTestApp();
    FakeFootMap f;
    const FCWizContext ctx = TwoUsbPedalsContext(f);
    CFCWizSheet sheet(nullptr, ctx);
    sheet.show();
    sheet.next();
    sheet.next();
    CFCWizActPage* act = sheet.ActPage();
    EXPECT_FALSE(act->IsLabelShown(1));
    act->StartButton()->click();
    act->StartButton()->click(); // Stop before any pedal
    EXPECT_FALSE(sheet.Controller().Succeeded());
    sheet.back();
    EXPECT_EQ(sheet.currentId(), 1);
    sheet.next();
    sheet.reject();
    EXPECT_FALSE(f.map.Find(sheet.Controller().ControlId())->IsRunning());
}

// With the virtual foot control the event page is the main frame's target of pedal messages
// while it lives; a sheet that ends (shown on that page or never shown) hands the target back
// through its context, so that no message goes to the ended page.
TEST(FCWizSheetPages, VirtualPedalForwardingEndsWithTheSheet)
{
    WizTestApp();
    for (const bool onEventPage : {false, true}) {
        SCOPED_TRACE(onEventPage ? "shown on the event page" : "never shown");
        FakeFootMap f;
        FCWizContext ctx = TwoUsbPedalsContext(f);
        ctx.virtualFC = true;
        // Held on the heap, as the main frame's setter holds its frame.
        auto targets = std::make_shared<std::vector<QObject*>>();
        ctx.setPedalForward = [targets](QObject* target) { targets->push_back(target); };
        QObject* act = nullptr;
        {
            CFCWizSheet sheet(nullptr, ctx);
            act = sheet.ActPage();
            if (onEventPage) {
                sheet.show();
                sheet.next();
                sheet.next();
                ASSERT_EQ(sheet.currentPage(), act);
            }
            EXPECT_EQ(*targets, (std::vector<QObject*> {act}));
        }
        EXPECT_EQ(*targets, (std::vector<QObject*> {act, nullptr}));
    }
}

} // namespace
