// A mouse button held where the toolkit cannot see it (as while the window manager moves a
// window) is still known: the X server is asked. Runs on an X server this program starts
// itself under (xvfb-run), the button pressed by another client through the test extension.
#include "PointerButtons.h"
#include "UiTestApp.h"
#include "WaitUntil.h"
#include "XOtherClient.h"
#include "XvfbRerun.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr const char* kLiveVar = "HVK_POINTER_LIVE";
constexpr const char* kPointerLiveStarted = "POINTER-LIVE-X-STARTED";

TEST(PointerButtonsXvfb, ButtonHeldOutsideTheProgramIsSeen)
{
    if (IsXvfbLiveRun(kLiveVar))
        GTEST_SKIP() << "this is the live run itself";
    TestApp();
    const XvfbRun run = RerunUnderXvfb(kLiveVar, "PointerButtonsLive.*", kPointerLiveStarted);
    if (!run.skipReason.empty())
        GTEST_SKIP() << run.skipReason;
    const std::string out = run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << out;
    EXPECT_FALSE(run.output.contains("FAILED")) << out;
}

TEST(PointerButtonsLive, ServerTellsTheButtonState)
{
    if (!IsXvfbLiveRun(kLiveVar))
        GTEST_SKIP() << "runs on an X server started by PointerButtonsXvfb";
    TestApp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    std::cout << kPointerLiveStarted << std::endl;
    OtherClient other;
    EXPECT_FALSE(IsPointerButtonHeld());
    other.Button(XCB_BUTTON_PRESS, 1);
    EXPECT_TRUE(WaitUntil([] { return IsPointerButtonHeld(); }, 2000));
    EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton) << "the toolkit saw the press itself";
    other.Button(XCB_BUTTON_RELEASE, 1);
    EXPECT_TRUE(WaitUntil([] { return !IsPointerButtonHeld(); }, 2000));
}

} // namespace
