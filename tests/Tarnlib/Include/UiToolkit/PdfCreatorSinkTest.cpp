/*
 * Runs CPdfCreatorSink against a target that records its messages, and checks both what is sent on
 * and what is answered. A progress call becomes one message with the sink's message number, the
 * value and the progress as a 64-bit integer. The target's answer comes back cut to 16 bits from
 * Progress, and as true or false from the callback. The last test hands that callback to a connect
 * function and looks at the error left when it is refused.
 */
#include "PdfCreatorSink.h"

#include "MessError.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct RecordingTarget : IPdfProgressTarget {
    // The low 16 bits are not zero, so a test that sets no answer of its own reads as go on.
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
    // Without a target the answer is -1, the same as from a target that wants to go on.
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
    // The progress loses its fraction towards zero (42.9 gives 42, -3.7 gives -3), NaN gives 0 and
    // values beyond 64 bits stop at the limits; a plain cast of those would be undefined. The
    // answer keeps its low 16 bits as a signed number: 0x10000 gives 0, 0x18000 leaves 0x8000,
    // which is -32768.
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

// What the PDF layer sees through its callback: the answers of the target as true or false.
TEST(PdfCreatorSink, CallbackAnswersThePdfLayer)
{
    const struct {
        bool withTarget;
        double value;
        intptr_t answer;
        int64_t lParam;
        bool goOn;
    } rows[] = {
        {false, 10, 0, 0, true}, // no window yet: go on
        {true, 57.9, -1, 57, true},
        {true, 3, -1, 3, true},
        {true, 3, 0, 3, false},       // the export was cancelled
        {true, 3, 0x10000, 3, false}, // only the low 16 bits count
        {true, 3, 0x1FFFF, 3, true},
    };
    for (const auto& r : rows) {
        RecordingTarget target;
        target.answer = r.answer;
        CPdfCreatorSink sink;
        sink.message = 1025;
        if (r.withTarget)
            sink.target = &target;
        const PdfProgressFn progress = sink.Callback();
        EXPECT_EQ(progress(7, r.value), r.goOn) << r.value << " " << r.answer;
        ASSERT_EQ(target.calls.size(), r.withTarget ? 1u : 0u);
        if (r.withTarget) {
            EXPECT_EQ(target.calls[0].w, 7);
            EXPECT_EQ(target.calls[0].l, r.lParam);
        }
    }
}

TEST(PdfCreatorSink, ARefusedConnectionIsTheExportsError)
{
    CPdfCreatorSink sink;
    PdfProgressFn taken;
    CMessError err;
    EXPECT_TRUE(sink.Connect(
        [&](PdfProgressFn fn) {
            // The function is kept past the end of Connect and called below; the sink has no
            // target, so it answers true.
            taken = std::move(fn);
            return true;
        },
        &err));
    EXPECT_FALSE(err.IsError());
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken(1, 2));

    EXPECT_FALSE(sink.Connect([](PdfProgressFn) { return false; }, &err));
    EXPECT_EQ(err.GetCode(), 0x80040004u) << "no connection";
    EXPECT_EQ(err.GetPoint().substr(0, 15), "DK86HEBCE7LE66Z");
    // A fresh error object, since err still holds the refusal above and would prove nothing about
    // the null connector.
    CMessError none;
    EXPECT_FALSE(sink.Connect(nullptr, &none));
    EXPECT_TRUE(none.IsError());
}

} // namespace
