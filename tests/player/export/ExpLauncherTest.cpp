// The launchers' shape: the thread number while the body runs, its result passed on, and an
// escaping exception recorded with the launcher's site code as -1.
#include "C_Exception.h"
#include "ExpLauncher.h"
#include "MessError.h"
#include "SeTranslator.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Both tests hand a lambda to RunExpLauncher and look at state outside it: the first reads the
// current translator number during and after the body, the second the global g_MessErr, which is
// cleared before each launch.
TEST(ExpLauncher, NumbersAndResults)
{
    const struct {
        ExpLaunch kind;
        int number;
    } cases[] = {{ExpLaunch::WavBook, 29}, {ExpLaunch::CddaFiles, 26}, {ExpLaunch::HvkCopy, 25}, {ExpLaunch::Mp4, 44},
        {ExpLaunch::Media, 30}, {ExpLaunch::Pdf, 27}, {ExpLaunch::Burn, 11}};
    // Taken from the running thread rather than assumed, so the restore check holds whatever
    // number was set earlier.
    const int before = SeTranslatorRestore::Current();
    for (const auto& c : cases) {
        // Matches no expected number, so a body that was not run fails the check.
        int inside = -1;
        EXPECT_EQ(RunExpLauncher(c.kind,
                      [&] {
                          inside = SeTranslatorRestore::Current();
                          return 0;
                      }),
            0);
        EXPECT_EQ(inside, c.number);
        EXPECT_EQ(SeTranslatorRestore::Current(), before);
    }
}

TEST(ExpLauncher, ExceptionsBecomeFailures)
{
    g_MessErr.Clear();
    // The explicit return type is needed: a lambda that only throws would deduce void.
    EXPECT_EQ(RunExpLauncher(ExpLaunch::WavBook, []() -> int { throw new C_Exception(77, "inner", "trace"); }), -1);
    EXPECT_EQ(g_MessErr.GetCode(), 77u);
    EXPECT_EQ(g_MessErr.GetText(), "inner");
    EXPECT_NE(g_MessErr.GetPoint().find("Y5MZXXMCF0TXF1Z"), std::string::npos);
    g_MessErr.Clear();
    EXPECT_EQ(RunExpLauncher(ExpLaunch::WavBook, []() -> int { throw std::runtime_error("bad"); }), -1);
    EXPECT_TRUE(g_MessErr.IsError());
    // Same launcher kind as above but another site code, so the code also depends on the
    // exception's type.
    EXPECT_NE(g_MessErr.GetPoint().find("LOCU3GL5CS2I3H8"), std::string::npos);
    g_MessErr.Clear();
    EXPECT_EQ(RunExpLauncher(ExpLaunch::Pdf, [] { return 1; }), 1);
    EXPECT_FALSE(g_MessErr.IsError());
}
