// Option getters run on every play-loop and export step. Each is measured against the bare
// tree lookup of the same name in the same store, so the ratio is the cost of the lookup order,
// the lock and the rules; the store is filled like a real one (every option of the table in
// three profiles and the general profile).
#include "MainOpt.h"
#include "OptTable.h"
#include "RegNode.h"
#include "RegValue.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

CMainOpt& Store()
{
    static CMainOpt o;
    static const bool filled = [] {
        for (int prof = 0; prof < 3; ++prof) {
            o.SetActiveProf(prof);
            for (const OptDef& d : AllOptDefs())
                for (const std::string& n : OptDefNames(d))
                    if (d.type == OptType::Int || d.type == OptType::Bool)
                        o.SetOptInt(n.c_str(), static_cast<int32_t>(d.num));
        }
        o.SetActiveProf(1);
        o.SetOptInt("PlayWaitStop", 3000, true);
        return true;
    }();
    (void)filled;
    return o;
}

void BM_TreeFind(benchmark::State& st)
{
    CMainOpt& o = Store();
    std::lock_guard<std::recursive_mutex> g(o.Lock());
    CRegNode* opts = o.GetProfKey("Options");
    for (auto _ : st)
        benchmark::DoNotOptimize(opts->Find("PlayLevel"));
}
BENCHMARK(BM_TreeFind);

void BM_GetOptInt(benchmark::State& st)
{
    CMainOpt& o = Store();
    for (auto _ : st)
        benchmark::DoNotOptimize(o.GetOptInt("PlayLevel"));
}
BENCHMARK(BM_GetOptInt);

void BM_GetOptIntGeneral(benchmark::State& st)
{
    CMainOpt& o = Store();
    for (auto _ : st)
        benchmark::DoNotOptimize(o.GetOptInt("PlayWaitStop"));
}
BENCHMARK(BM_GetOptIntGeneral);

void BM_GetOptIntRule(benchmark::State& st)
{
    CMainOpt& o = Store();
    for (auto _ : st)
        benchmark::DoNotOptimize(o.GetOptInt("ExpWavBM"));
}
BENCHMARK(BM_GetOptIntRule);

// Readers on several threads while one thread writes now and then.
void BM_GetOptIntContended(benchmark::State& st)
{
    CMainOpt& o = Store();
    static std::atomic<bool> stop {false};
    static std::thread writer;
    if (st.thread_index() == 0) {
        stop = false;
        writer = std::thread([&o] {
            int i = 0;
            while (!stop) {
                o.SetOptInt("CadDelay", 1000 + (i++ % 10));
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    for (auto _ : st)
        benchmark::DoNotOptimize(o.GetOptInt("PlayLevel"));
    if (st.thread_index() == 0) {
        stop = true;
        writer.join();
    }
}
BENCHMARK(BM_GetOptIntContended)->Threads(4);

} // namespace

BENCHMARK_MAIN();
