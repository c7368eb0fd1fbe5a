/*
 * Tests process and machine helpers: processor load, free memory, the module walk, library loading
 * and event log records. The load tests feed CCpuLoad a hand-moved clock and counters, so their
 * results are exact. The log test collects records through a hook, and the module and library
 * tests work on the running process.
 */
#include "CpuLoad.h"
#include "DynLib.h"
#include "EventLogSrc.h"
#include "EventLogSyslog.h"
#include "MemStatus.h"
#include "MessError.h"
#include "ModuleEnumerator.h"

#include <gtest/gtest.h>
#include <unistd.h>

using hvk::platform::CpuTimes;

namespace {

// Processor times that a test moves on by hand.
struct FakeCpu {
    uint32_t tick = 1000;
    CpuTimes total;
    std::vector<CpuTimes> per;
    bool fail = false;

    // The returned object calls back into this FakeCpu through the captured this, so the FakeCpu
    // must stay in place and outlive it. Make also sizes per, which Run indexes, and so has to
    // come first.
    CCpuLoad Make(unsigned n, bool perProcessor = true)
    {
        per.assign(n, CpuTimes());
        return CCpuLoad(
            n,
            [this](CpuTimes& t, std::vector<CpuTimes>* p) {
                if (fail)
                    return false;
                t = total;
                if (p)
                    *p = per;
                return true;
            },
            [this] { return tick; }, perProcessor);
    }
    // Adds busy and idle time to one processor (and to the machine).
    void Run(unsigned cpu, uint64_t busy, uint64_t idle)
    {
        per[cpu].user += busy;
        per[cpu].idle += idle;
        // Kernel time includes idle time, so the total is kernel + user and the busy part is that
        // total minus idle. Run(0, 50, 50) gives 100 in total and 50 busy, or 50 %.
        per[cpu].kernel += idle;
        total.user += busy;
        total.idle += idle;
        total.kernel += idle;
    }
};

} // namespace

TEST(CpuLoad, SamplesAtMostEvery250ms)
{
    FakeCpu f;
    CCpuLoad load = f.Make(1);
    f.Run(0, 50, 50);
    f.tick += 300;
    EXPECT_EQ(load.GetTotalLoad(), 50);
    f.Run(0, 100, 0);
    f.tick += 100;
    EXPECT_EQ(load.GetTotalLoad(), 50); // within 250 ms: the previous result
    // The clock is now at 1600, only 200 ms after the last call but 300 ms after the last real
    // sample at 1300. A new sample is taken, so the interval does not restart on a cached answer.
    f.tick += 200;
    EXPECT_EQ(load.GetTotalLoad(), 100);
    f.tick += 300;
    EXPECT_EQ(load.GetTotalLoad(), 0); // no time passed on the machine
    f.fail = true;
    f.tick += 300;
    EXPECT_EQ(load.GetTotalLoad(), -1);
}

TEST(CpuLoad, ProcessorLoadTexts)
{
    FakeCpu f;
    CCpuLoad four = f.Make(4);
    const int loads[4] = {10, 20, 30, 45};
    for (unsigned i = 0; i < 4; ++i)
        f.Run(i, static_cast<uint64_t>(loads[i]), static_cast<uint64_t>(100 - loads[i]));
    // 45 is the highest load and 26 the average, 105 / 4 = 26.25 cut to a whole number. The clock
    // has not moved since Make, so the first reading is not held back by the 250 ms limit.
    EXPECT_EQ(four.GetLoadText(), "45/4:26");

    FakeCpu g;
    CCpuLoad two = g.Make(2);
    g.Run(0, 7, 93);
    g.Run(1, 12, 88);
    EXPECT_EQ(two.GetLoadText(), "07/12");
    // A processor whose idle time grew more than its total shows 0.
    g.tick += 300;
    // Idle grows by 50 but the total by only 10, which would make the busy part negative.
    g.per[0].idle += 50;
    g.per[0].user += 10;
    g.Run(1, 1, 0);
    EXPECT_EQ(two.GetLoadText(), "00/100");

    FakeCpu h;
    CCpuLoad none = h.Make(2, false);
    EXPECT_EQ(none.GetLoadText(), "?");
    EXPECT_EQ(none.GetProcessorLoads(), nullptr);
    FakeCpu e;
    CCpuLoad broken = e.Make(2);
    e.fail = true;
    EXPECT_EQ(broken.GetLoadText(), "err");
}

TEST(MemStatus, FreeTextOfTheMachine)
{
    CMemStatus m;
    EXPECT_GT(m.m_status.ullTotalPhys, 0u);
    // Known figures replace the real ones. 55 of 1000 is 5.5 % and 299 of 300 is 99.67 %; both are
    // cut, not rounded, giving 05 and 99.
    m.m_status.ullTotalPhys = 1000;
    m.m_status.ullAvailPhys = 55;
    m.m_status.ullTotalVirtual = 300;
    m.m_status.ullAvailVirtual = 299;
    EXPECT_EQ(m.GetFreeText(), "05_99");
}

TEST(ModuleEnumerator, WalksTheProcessModules)
{
    EXPECT_EQ(CModuleEnumerator(getpid() + 1).Next(), nullptr); // only this process can be walked
    CModuleEnumerator e(getpid());
    void* base = nullptr;
    uint32_t size = 0;
    void* first = e.Next(&base, &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, base);
    EXPECT_GT(size, 0u);
    EXPECT_NE(e.CurrentPath().find("TarnSystemTests"), std::string::npos);
    int count = 1;
    bool libc = false;
    while (e.Next()) {
        ++count;
        libc = libc || e.CurrentPath().find("libc.so") != std::string::npos;
    }
    EXPECT_TRUE(libc);
    // Once the walk has ended it stays ended until Reset, which starts again at the same first
    // module.
    EXPECT_EQ(e.Next(), nullptr);
    e.Reset();
    EXPECT_EQ(e.Next(), first);
    EXPECT_GT(count, 2);
}

TEST(DynLib, LoadsOnFirstUseAndRetriesAfterAFailure)
{
    CDynLib missing("libhvk-does-not-exist.so.9");
    CMessError err;
    EXPECT_EQ(missing.Load(&err), nullptr);
    EXPECT_TRUE(err.IsError());
    EXPECT_EQ(err.GetCode(), 126u);
    // With err cleared, a new error can only come from a second attempt, so the failure was not
    // remembered.
    err.Clear();
    EXPECT_EQ(missing.Load(&err), nullptr);
    EXPECT_TRUE(err.IsError());

    CDynLib m("libm.so.6");
    void* h = m.Load();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(m.Load(), h);
}

TEST(EventLogSrc, RecordsGoToTheLogWithTheirSeverity)
{
    struct Rec {
        std::string ident;
        hvk::platform::EventSeverity sev;
        std::string text;
    };
    std::vector<Rec> got;
    hvk::platform::SetEventLogHook([&](const std::string& ident, hvk::platform::EventSeverity s, const std::string& t) {
        got.push_back({ident, s, t});
    });
    {
        CEventLogSrc empty;
        // A source that was not registered returns 0 and writes nothing.
        EXPECT_EQ(empty.Report(EVT_ID_ERROR, "x"), 0);
        EXPECT_TRUE(got.empty());

        CEventLogSrc src;
        ASSERT_TRUE(src.Register("Halvern Player"));
        EXPECT_TRUE(src.Register("Other")); // keeps the first
        EXPECT_EQ(src.Report(EVT_ID_ERROR, "E"), 1);
        EXPECT_EQ(src.Report(EVT_ID_INFORMATION, "I"), 1);
        EXPECT_EQ(src.Report(EVT_ID_SUCCESS, "S"), 1);
        EXPECT_EQ(src.Report(EVT_ID_WARNING, std::string(40000, 'w')), 1);
    }
    // The hook holds a reference to got and must be removed before got goes out of scope.
    hvk::platform::SetEventLogHook(nullptr);
    ASSERT_EQ(got.size(), 4u);
    // The prefix is the process id in upper-case hex: 4660 gives "[1234] ".
    const std::string prefix = "[" + [] {
        char b[16];
        snprintf(b, sizeof b, "%X", static_cast<unsigned>(getpid()));
        return std::string(b);
    }() + "] ";
    EXPECT_EQ(got[0].ident, "Halvern Player");
    EXPECT_EQ(got[0].sev, hvk::platform::EventSeverity::Error);
    EXPECT_EQ(got[0].text, prefix + "E");
    EXPECT_EQ(got[1].sev, hvk::platform::EventSeverity::Information);
    EXPECT_EQ(got[2].sev, hvk::platform::EventSeverity::Success);
    EXPECT_EQ(got[3].sev, hvk::platform::EventSeverity::Warning);
    // The size limit covers the whole record, so the prefix is kept and the long message is cut.
    EXPECT_EQ(got[3].text.size(), CEventLogSrc::kMaxRecordText);
    EXPECT_EQ(got[3].text.substr(0, prefix.size()), prefix);
}
