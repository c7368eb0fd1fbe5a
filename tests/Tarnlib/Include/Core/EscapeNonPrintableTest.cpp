/*
 * Checks how control and high bytes are turned into readable escapes, first in EscapeNonPrintable
 * alone and then through the Print calls of the debug sinks. A table of cases feeds one
 * parameterised test, and further tests cover null input and small buffers. The sink tests gather
 * texts in a CollectSink, which also shows what the calls to the sinks that write nothing would
 * have produced.
 */
#include "EscapeNonPrintable.h"
#include "ReleaseModeDebug.h"
#include "CoreTestLog.h"

#include <gtest/gtest.h>
#include <string>
#include <type_traits>

namespace {

struct EscapeCase {
    const char* name;
    std::string in;
    std::string out;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(EscapeTest, WritesTheExpectedText)
{
    char buf[256];
    EscapeNonPrintable(buf, sizeof buf, GetParam().in.c_str());
    EXPECT_EQ(GetParam().out, std::string(buf));
}

// Codes are written in hex without a leading zero, and one stop closes a whole run: tab and line
// feed, 0x09 and 0x0A, give \9\A. together. The literal in SeparateRuns is split because b is a
// hex digit and would otherwise join the \x01 before it.
INSTANTIATE_TEST_SUITE_P(Cases, EscapeTest,
    ::testing::Values(EscapeCase {"TabLineFeedShareOneStop", "\t\n", "\\9\\A."},
        EscapeCase {"OneAndTwo", "\x01\x02", "\\1\\2."},
        EscapeCase {"SeparateRuns",
            "a\x01"
            "b\x7F",
            "a\\1.b\\7F."},
        EscapeCase {"HighBytesTwoDigits", "\xC3\xA9", "\\C3\\A9."}, EscapeCase {"BackslashDoubled", "a\\b", "a\\\\b"},
        EscapeCase {"PlainText", "Hello, World ~", "Hello, World ~"}, EscapeCase {"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EscapeNonPrintable, NullSourceGivesEmpty)
{
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(buf, EscapeNonPrintable(buf, sizeof buf, nullptr));
    EXPECT_STREQ("", buf);
}

TEST(EscapeNonPrintable, StopsWhenFewerThanSevenBytesRemain)
{
    // With 10 bytes, copying stops once fewer than 7 remain: 4 characters fit.
    char buf[10];
    EscapeNonPrintable(buf, sizeof buf, "abcdefghij");
    EXPECT_STREQ("abcd", buf);
    // An escape of four bytes always has room and the NUL still fits.
    char small[7];
    // With all 7 bytes free the first escape is written; its three characters leave 4, so the
    // second is not started.
    EscapeNonPrintable(small, sizeof small, "\x01\x02\x03");
    EXPECT_STREQ("\\1.", small);
}

TEST(ReleaseModeDebug, PrintCutsLongTextsAndEscapesOnRequest)
{
    CollectSink sink;
    const std::string longText(40000, 'x');
    sink.Print(0, "%s", longText.c_str());
    ASSERT_EQ(1u, sink.texts.size());
    EXPECT_EQ(32767u, sink.texts[0].size());

    // The tab comes in only through %c, so escaping must work on the formatted text, not on the
    // format string.
    sink.Print(RMD_ESCAPE, "a%cb", '\t');
    EXPECT_EQ("a\\9.b", sink.texts[1]);
    EXPECT_EQ(RMD_ESCAPE, sink.lastFlags);
}

TEST(ReleaseModeDebug, BaseAndSilentSinksAcceptTextAndWriteNothing)
{
    static_assert(std::is_base_of_v<CReleaseModeDebug, CReleaseModeDebProt>, "passed where a sink is required");
    CReleaseModeDebug base;
    CReleaseModeDebug* sinks[] = {&base, &g_ReleaseModeDebProt};
    const std::string longText(40000, 'y');
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (CReleaseModeDebug* s : sinks) {
        s->Print(0, "%d", 1);
        s->Print(RMD_ESCAPE | RMD_NO_TIME, "%s", "\x01\t");
        s->Print(0, "%s", longText.c_str());
        s->Print(0, nullptr);
        s->Output(0, nullptr);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // What the silent sink drops is what a collecting sink of the same calls keeps.
    CollectSink kept;
    kept.Print(0, "%d", 1);
    kept.Print(RMD_ESCAPE | RMD_NO_TIME, "%s", "\x01\t");
    ASSERT_EQ(kept.texts.size(), 2u);
    EXPECT_EQ(kept.texts[0], "1");
    EXPECT_EQ(kept.texts[1], "\\1\\9.");
}

} // namespace
