#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "FastLog10.h"

namespace {

// Values over the whole range of normal doubles, close to 1, on both sides of the square root
// of 2 (where the mantissa is folded) and of powers of two, in lengths that leave a tail.
std::vector<double> Table()
{
    std::vector<double> x
        = {0.0, 1.0, 2.0, 10.0, 0.5, std::numeric_limits<double>::min(), std::numeric_limits<double>::max()};
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> exponent(-1021.0, 1023.0);
    for (int i = 0; i < 20000; ++i)
        x.push_back(std::pow(2.0, exponent(gen)));
    for (int i = -500; i <= 500; ++i)
        x.push_back(1.0 + i * 1e-7);
    for (int e = -40; e <= 40; ++e)
        for (const double m : {std::sqrt(2.0), 1.0, 2.0})
            for (const double to : {0.0, 4.0})
                x.push_back(std::ldexp(std::nextafter(m, to), e));
    return x;
}

TEST(FastLog10, StaysWithinItsErrorOfTheLibraryLogarithm)
{
    const std::vector<double> x = Table();
    for (const size_t n : {x.size(), x.size() - 1, size_t(3)}) {
        std::vector<double> y(n);
        // Without AVX2 the fast form is refused, and its callers take std::log10.
        const bool fast = FastLog10(x.data(), y.data(), int(n));
        ASSERT_EQ(fast, __builtin_cpu_supports("avx2") != 0);
        if (!fast)
            return;
        for (size_t i = 0; i < n; ++i)
            ASSERT_NEAR(y[i], x[i] > 0 ? std::log10(x[i]) : 0.0, kFastLog10Err) << x[i];
    }
}

TEST(FastLog10, RefusesWhatIsNeitherZeroNorAPositiveNormalNumber)
{
    for (const double bad : {-1.0, 1e-310, HUGE_VAL, std::nan("")}) {
        std::vector<double> x(9, 3.0), y(9);
        x[6] = bad;
        EXPECT_FALSE(FastLog10(x.data(), y.data(), 9)) << bad;
        EXPECT_FALSE(FastLog10(x.data() + 6, y.data(), 1)) << bad;
    }
}

} // namespace
