/*
 * Checks the complex and real transforms against sums computed directly from the definition, then
 * checks that one pair of work areas can serve transforms of different kind and length. The
 * transforms overwrite their data, so the tests keep a copy of the input to compare with. Work
 * owns the two areas, which are handed from call to call along with whatever tables they hold by
 * then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "Fft.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The fixed seed makes each run see the same values, and equal seeds give equal arrays.
std::vector<double> RandomData(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<double> v(n);
    for (auto& x : v)
        x = d(gen);
    return v;
}

// Both areas start zeroed and must live as long as the transforms that share them. The size n is
// the point count, so a complex transform of n points passes 2 * n as its length but still uses
// Work(n).
struct Work {
    explicit Work(int n) : ip(FftIpLen(n), 0), w(n, 0.0) { }
    std::vector<int> ip;
    std::vector<double> w;
};

// The parameter counts complex points in one test and real samples in the other.
class FftSizes : public ::testing::TestWithParam<int> { };

TEST_P(FftSizes, ComplexMatchesDirectDftBothSigns)
{
    const int m = GetParam(); // complex points
    Work work(m);
    for (int sign : {1, -1}) {
        std::vector<double> data = RandomData(2 * m, unsigned(m + sign + 7));
        const std::vector<double> in = data;
        FftComplex(2 * m, sign, data.data(), work.ip.data(), work.w.data());
        double maxErr = 0;
        for (int k = 0; k < m; ++k) {
            cd sum = 0;
            for (int j = 0; j < m; ++j)
                sum += cd(in[2 * j], in[2 * j + 1]) * std::polar(1.0, sign * 2 * kPi * j * k / m);
            maxErr = std::max(maxErr, std::abs(sum - cd(data[2 * k], data[2 * k + 1])));
        }
        // The bound grows with the size because rounding errors add up in the direct sum as well.
        EXPECT_LT(maxErr, 1e-9 * m) << "sign " << sign;
    }
}

TEST_P(FftSizes, RealForwardPackingAndInverseScale)
{
    const int n = GetParam();
    Work work(n);
    std::vector<double> a = RandomData(n, unsigned(n));
    const std::vector<double> in = a;
    FftReal(n, 1, a.data(), work.ip.data(), work.w.data());
    double maxErr = 0;
    for (int k = 0; k <= n / 2; ++k) {
        double R = 0, I = 0;
        for (int j = 0; j < n; ++j) {
            R += in[j] * std::cos(2 * kPi * j * k / n);
            I += in[j] * std::sin(2 * kPi * j * k / n);
        }
        if (k == 0) {
            maxErr = std::max(maxErr, std::fabs(a[0] - R));
        } else if (k == n / 2) {
            maxErr = std::max(maxErr, std::fabs(a[1] - R));
        } else {
            maxErr = std::max({maxErr, std::fabs(a[2 * k] - R), std::fabs(a[2 * k + 1] - I)});
        }
    }
    EXPECT_LT(maxErr, 1e-9 * n);
    // The round trip is not normalised: it returns the input times n/2, for n = 8 four times the
    // input, so a caller has to multiply by 2/n.
    FftReal(n, -1, a.data(), work.ip.data(), work.w.data());
    for (int j = 0; j < n; ++j)
        ASSERT_NEAR(a[j], in[j] * n / 2, 1e-9 * n) << j;
}

// 16 points and more go through the permutation in groups of sixteen: a real transform of 32
// is the first of them.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftSizes, ::testing::Values(4, 8, 16, 32, 64, 256, 1024, 2048));

TEST(Fft, OneWorkAreaServesComplexAndRealOfSameLength)
{
    // The equalisers run a complex transform of N points and a real one of N points through the
    // same areas, in either order; a table built for one must serve the other.
    const int n = 512;
    Work shared(n);
    // The second round swaps the order and also starts with areas already filled by the first,
    // while the fresh ones start empty each time.
    for (int round = 0; round < 2; ++round) {
        std::vector<double> c = RandomData(2 * n, 3), r = RandomData(n, 4);
        std::vector<double> c2 = c, r2 = r;
        Work fresh1(n), fresh2(n);
        if (round == 0) {
            FftComplex(2 * n, 1, c.data(), shared.ip.data(), shared.w.data());
            FftReal(n, 1, r.data(), shared.ip.data(), shared.w.data());
        } else {
            FftReal(n, 1, r.data(), shared.ip.data(), shared.w.data());
            FftComplex(2 * n, 1, c.data(), shared.ip.data(), shared.w.data());
        }
        FftComplex(2 * n, 1, c2.data(), fresh1.ip.data(), fresh1.w.data());
        FftReal(n, 1, r2.data(), fresh2.ip.data(), fresh2.w.data());
        for (int i = 0; i < 2 * n; ++i)
            ASSERT_NEAR(c[i], c2[i], 1e-9);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(r[i], r2[i], 1e-9);
    }
    // A table built for a longer transform serves shorter ones.
    std::vector<double> small = RandomData(64, 5), small2 = small;
    Work fresh(64);
    // The shared areas were last used for 512 points, the fresh ones only for these 64.
    FftReal(64, 1, small.data(), shared.ip.data(), shared.w.data());
    FftReal(64, 1, small2.data(), fresh.ip.data(), fresh.w.data());
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(small[i], small2[i], 1e-12);
}

} // namespace
