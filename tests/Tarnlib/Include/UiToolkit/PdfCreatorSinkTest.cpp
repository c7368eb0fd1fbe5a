#include "PdfCreatorSink.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct RecordingTarget : IPdfProgressTarget {
    intptr_t answer = -1;
    struct Call {
        uint32_t msg;
        intptr_t w;
        int64_t l;
    };
    std::vector<Call> calls;
    intptr_t OnPdfMessage(uint32_t m, intptr_t w, int64_t l) override
    {
        calls.push_back({m, w, l});
        return answer;
    }
};

TEST(PdfCreatorSink, NoTargetAnswersTrueAndSendsNothing)
{
    CPdfCreatorSink sink;
    sink.message = 1025;
    EXPECT_EQ(sink.Progress(1, 42.9), -1);
}

struct ProgressCase {
    int32_t value;
    double progress;
    intptr_t answer;
    intptr_t wParam;
    int64_t lParam;
    int16_t result;
};

TEST(PdfCreatorSink, ForwardsAndCutsTheAnswer)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ProgressCase cases[] = {
        {1, 42.9, -1, 1, 42, -1},
        {-1, -3.7, 0, intptr_t(-1), -3, 0},
        {1, 1.0, 0x10000, 1, 1, 0},
        {0, nan, -1, 0, 0, -1},
        {0, 1e300, -1, 0, std::numeric_limits<int64_t>::max(), -1},
        {0, -1e300, -1, 0, std::numeric_limits<int64_t>::min(), -1},
        {0, 0.5, 0x18000, 0, 0, int16_t(-32768)},
    };
    for (const ProgressCase& c : cases) {
        RecordingTarget target;
        target.answer = c.answer;
        CPdfCreatorSink sink;
        sink.message = 1025;
        sink.target = &target;
        EXPECT_EQ(sink.Progress(c.value, c.progress), c.result) << c.progress;
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_EQ(target.calls[0].msg, 1025u);
        EXPECT_EQ(target.calls[0].w, c.wParam);
        EXPECT_EQ(target.calls[0].l, c.lParam) << c.progress;
    }
}

TEST(PdfCreatorSink, MessageZeroIsStillSent)
{
    RecordingTarget target;
    CPdfCreatorSink sink;
    sink.target = &target;
    sink.Progress(2, 3);
    ASSERT_EQ(target.calls.size(), 1u);
    EXPECT_EQ(target.calls[0].msg, 0u);
}

} // namespace
