// Sequential and backward reads of 64 KiB through the HTTP file against a loop of "curl -r"
// over the same ranges of the same loopback server. Each case runs on two lengths; the
// difference per range is what a request costs, process start and set-up cancelling out.
#include "DiffReporter.h"
#include "IFile.h"
#include "RangeServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int64_t kRange = 65536;
// The long length also fixes the size of the served data: 32 ranges of 65536 bytes are 2 MiB. The
// short case reads only the first 8 ranges of it.
constexpr int kShort = 8, kLong = 32;

CRangeServer& Server()
{
    static CRangeServer* s = [] {
        std::string bytes(size_t(kLong * kRange), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 31 + i / 4099);
        // Created on the first call and never deleted, so every case shares one server and its
        // request counter runs on across them.
        return new CRangeServer(bytes);
    }();
    return *s;
}

std::string CacheDir()
{
    static const std::string d = [] {
        std::string t = (std::filesystem::temp_directory_path() / "hvkifbench-XXXXXX").string();
        return std::string(::mkdtemp(t.data()) ? t.c_str() : "/tmp");
    }();
    return d;
}

// GET requests of the last run of each case.
std::atomic<int> g_seqGets {0}, g_backGets {0};

// Each iteration opens a new reader, so opening falls inside the measured time and drops out only
// when the short run is subtracted from the long one.
void ReadRanges(benchmark::State& state, bool backward, std::atomic<int>& gets)
{
    const int n = int(state.range(0));
    std::string buf(static_cast<size_t>(kRange), '\0');
    for (auto _ : state) {
        // The counter is cumulative, so this iteration's requests are the difference from here
        // until after Close.
        const int before = Server().Gets();
        CIFile f;
        if (!f.InitReader(false, 15000) || !f.ParseUrl(Server().Url()) || f.ConnectUrl() != 1
            || !f.OpenCache(0, 15, 5, CacheDir())) {
            state.SkipWithError("cannot open the HTTP file");
            return;
        }
        f.SetBackward(backward);
        for (int i = 0; i < n; ++i) {
            // Backward with n = 8 starts at 7 * 65536 = 458752 and ends at 0. The 64-bit kRange
            // makes the product 64-bit as well.
            const int64_t at = (backward ? n - 1 - i : i) * kRange;
            f.Seek(at, IMPfFile::begin);
            if (f.Read(buf.data(), uint32_t(kRange)) != uint32_t(kRange)) {
                state.SkipWithError("short read");
                return;
            }
        }
        f.Close();
        // Each iteration overwrites the count, and the long case is registered after the short
        // one, so in a full run the value left is for 32 ranges, which Finalize divides by.
        gets = Server().Gets() - before;
    }
}

void BM_Seq(benchmark::State& state)
{
    ReadRanges(state, false, g_seqGets);
}
void BM_Back(benchmark::State& state)
{
    ReadRanges(state, true, g_backGets);
}

// Every range starts its own shell and curl, so that start-up grows with n and stays in the
// per-request difference.
void BM_CurlBack(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
        for (int i = n - 1; i >= 0; --i) {
            // Both ends of an HTTP byte range are inclusive, hence the - 1: i = 1 asks for
            // 65536-131071.
            const std::string cmd = "curl -s -o /dev/null -r " + std::to_string(i * kRange) + "-"
                + std::to_string((i + 1) * kRange - 1) + " '" + Server().Url() + "'";
            if (std::system(cmd.c_str()) != 0) {
                state.SkipWithError("curl failed");
                return;
            }
        }
}

// Named "<case>/<ranges>", as the reporter pairs the two lengths by name.
void RegisterAll()
{
    for (int n : {kShort, kLong}) {
        const std::string len = "/" + std::to_string(n);
        for (auto [name, fn] :
            {std::pair {"BM_Seq", &BM_Seq}, std::pair {"BM_Back", &BM_Back}, std::pair {"BM_CurlBack", &BM_CurlBack}})
            benchmark::RegisterBenchmark((name + len).c_str(), fn)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3)
                ->UseRealTime();
    }
}

class IFileReporter : public DiffReporter {
public:
    void Finalize() override
    {
        DiffReporter::Finalize();
        // The 24 ranges the long run has beyond the short one: 0.048 s of extra time would be 2 ms
        // per request.
        const double extra = kLong - kShort;
        const double ours = ExtraSeconds("BM_Back", kShort, kLong) / extra;
        const double curl = ExtraSeconds("BM_CurlBack", kShort, kLong) / extra;
        if (ours > 0 && curl > 0)
            std::printf("\nbackward, per request: ours %.3f ms, curl -r %.3f ms, ratio %.4f (target <= 1.2)\n",
                ours * 1e3, curl * 1e3, ours / curl);
        // This is 2 MiB, so one request per range gives 32 / 2 = 16, and a ratio of 1.00 in the
        // line below.
        const double mb = double(kLong * kRange) / (1 << 20);
        std::printf("backward requests per MB: %.1f (expect 16)\n", g_backGets.load() / mb);
        std::printf("requests per distinct range: backward %.2f, sequential %.2f (target <= 1.1)\n",
            g_backGets.load() / double(kLong), g_seqGets.load() / double(kLong));
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    IFileReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(CacheDir(), ec);
    return 0;
}
