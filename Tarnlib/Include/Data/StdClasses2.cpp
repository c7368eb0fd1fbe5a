/*
 * Stateless helpers for releasing memory and descriptors, sizing bitmap headers, rounding,
 * converting counts, rates and times, making short texts and rearranging audio or byte blocks.
 * Nothing is kept between calls, so they can be used in any order. Some build on others: the
 * bitmap copy takes its length from the size function, which in turn uses the colour count, and
 * the nearest and non-zero roundings start from the plain ones. Unusable arguments mostly give
 * zero, false or no action.
 */
#include "StdClasses2.h"

#include <malloc.h>
#include <sys/random.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using hvk::platform::BITMAPINFO;
using hvk::platform::BITMAPINFOHEADER;

namespace {

constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

// Truncation of a non-negative double to 64 bits without undefined behaviour: negative
// results and NaN give 0, results beyond the range the largest value.
uint64_t TruncToU64(double x)
{
    // Written as a negated comparison because NaN fails every ordered comparison and so lands here
    // too.
    if (!(x > 0.0))
        return 0;
    // The bound is 2 to the power 64, which a double holds exactly; the largest 64-bit integer
    // would be rounded up to it.
    if (x >= 18446744073709551616.0)
        return kMax64;
    return static_cast<uint64_t>(x);
}

} // namespace

void WipeFreeAndNullRaw(void** p)
{
    if (!p || !*p)
        return;
    // The allocator may hand out more than was asked for, so the usable size is wiped. A memset
    // just before free could be optimised away; explicit_bzero is not.
    explicit_bzero(*p, malloc_usable_size(*p));
    std::free(*p);
    *p = nullptr;
}

void CloseHandleSafe(int* fd)
{
    if (!fd)
        return;
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

uint64_t GetBitmapColourCount(const BITMAPINFOHEADER* h)
{
    if (!h)
        return 0;
    if (h->biBitCount > 8)
        return uint64_t(h->biClrUsed) + (h->biCompression == hvk::platform::BI_BITFIELDS ? 3 : 0);
    return h->biClrUsed ? h->biClrUsed : uint64_t(1) << h->biBitCount;
}

uint64_t GetBitmapInfoSize(const BITMAPINFO* bi)
{
    if (!bi)
        return 0;
    // An 8-bit header with biClrUsed 0 has 1 << 8 = 256 colours and gives 40 + 4 x 256 = 1064
    // bytes.
    return hvk::platform::kBitmapInfoHeaderSize + 4 * GetBitmapColourCount(&bi->bmiHeader);
}

void CopyBitmapInfoGlobal(BITMAPINFO** out, const BITMAPINFO* bi)
{
    if (!out || !bi)
        return;
    const uint64_t size = GetBitmapInfoSize(bi);
    // Where size_t has 32 bits, the cast would cut off a larger size and the block would be too
    // small.
    void* block = size <= std::numeric_limits<size_t>::max() ? std::calloc(1, size_t(size)) : nullptr;
    if (block)
        std::memcpy(block, bi, size_t(size));
    *out = static_cast<BITMAPINFO*>(block);
}

int ChannelCount(uint32_t mask)
{
    return std::popcount(mask);
}

uint32_t AllChannelsMask(int n)
{
    if (n <= 0 || n > 32)
        return 0;
    // Shifting a 32-bit value by 32 is undefined, hence the separate case; 6 channels give (1 <<
    // 6) - 1 = 63.
    return n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

uint64_t RoundDown(uint64_t v, uint64_t step)
{
    if (step < 2)
        return v;
    return v / step * step;
}

uint64_t RoundUp(uint64_t v, uint64_t step)
{
    if (step < 2)
        return v;
    // Keeps the sum below from wrapping. 1000 with step 512 becomes 1511 / 512 * 512 = 1024.
    if (v > kMax64 - step)
        return kMax64;
    return (v + step - 1) / step * step;
}

uint64_t RoundNearest(uint64_t v, uint64_t step)
{
    const uint64_t down = RoundDown(v, step);
    const uint64_t up = RoundUp(v, step);
    // The strict comparison sends a tie down: with step 4, 6 is 2 away from both 4 and 8 and gives
    // 4, while 7 gives 8.
    return up - v < v - down ? up : down;
}

uint64_t RoundDownNonZero(uint64_t v, uint64_t step)
{
    const uint64_t down = RoundDown(v, step);
    return down == 0 ? step : down;
}

uint64_t RatePair_ToB(int64_t valueA, const RatePair* rates)
{
    if (!rates || rates->rateA == 0)
        return 0;
    // With rate A 2 and rate B 1, 3 is 1.5 + 0.49 = 1.99 and gives 1. Negative positions end at 0
    // through TruncToU64.
    return TruncToU64(double(valueA) / double(rates->rateA) * double(rates->rateB) + 0.49);
}

uint64_t RatePair_ToA(uint64_t valueB, const RatePair* rates)
{
    if (!rates || rates->rateB == 0)
        return 0;
    return TruncToU64(double(valueB) / double(rates->rateB) * double(rates->rateA) + 0.49);
}

double RatePair_Seconds(int64_t valueB, const RatePair* rates)
{
    if (!rates || rates->rateB == 0)
        return 0.0;
    return double(valueB) / double(rates->rateB);
}

double CountToSeconds(int64_t count, uint32_t rate)
{
    return rate == 0 ? 0.0 : double(count) / double(rate);
}

int64_t FileTimeDiffMs(const uint64_t* a, const uint64_t* b)
{
    if (!a || !b)
        return 0;
    // The smaller count is taken from the larger, as the unsigned difference would wrap otherwise.
    // Both signs truncate towards zero: 19999 units give 1 or -1.
    if (*a >= *b)
        return int64_t((*a - *b) / 10000);
    return -int64_t((*b - *a) / 10000);
}

double FileTimeDiffSec(const uint64_t* a, const uint64_t* b)
{
    return double(FileTimeDiffMs(a, b)) / 1000.0;
}

void SecToHms(uint64_t seconds, uint64_t* hours, uint32_t* minutes, uint32_t* secs)
{
    if (hours)
        *hours = seconds / 3600;
    if (minutes)
        *minutes = uint32_t(seconds % 3600 / 60);
    if (secs)
        *secs = uint32_t(seconds % 60);
}

int64_t HmsToSec(int32_t hours, uint32_t minutes, uint32_t seconds)
{
    if (minutes >= 60 || seconds >= 60)
        return -1;
    // Widened before multiplying, since a large hour count times 3600 exceeds 32 bits. 1:02:05
    // gives 3600 + 120 + 5 = 3725.
    return int64_t(hours) * 3600 + int64_t(minutes) * 60 + seconds;
}

std::string FourCCToText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<unsigned char>(code >> (8 * i));
        if (b >= 0x20 && b <= 0x7E)
            text[i] = static_cast<char>(b);
    }
    return text;
}

std::string MakeRandomCode(int32_t length)
{
    static constexpr char kAlphabet[] = "23456789ABCDEFGHIJKLMNPRSTUVWXYZ";
    // The mask 31 below indexes the alphabet, so its length must stay 32; sizeof also counts the
    // terminating null.
    static_assert(sizeof kAlphabet - 1 == 32);
    std::string code;
    if (length <= 0)
        return code;
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // carries on from got; other errors leave the rest to random_device.
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    if (got < bytes.size()) {
        std::random_device rd;
        for (size_t i = got; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(rd());
    }
    code.resize(bytes.size());
    // 256 is a multiple of 32, so the low five bits are uniform.
    for (size_t i = 0; i < bytes.size(); ++i)
        code[i] = kAlphabet[bytes[i] & 31];
    return code;
}

char HexDigit(unsigned value)
{
    return "0123456789abcdef"[value & 15];
}

bool SpreadToChannels(
    int bitsPerSample, int channels, uint32_t mask, const void* samples, size_t byteCount, void* out, size_t outSize)
{
    if (!samples || !out || channels < 1)
        return false;
    if (channels == 1) {
        if (outSize < byteCount)
            return false;
        std::memcpy(out, samples, byteCount);
        return true;
    }
    if (bitsPerSample != 8 && bitsPerSample != 16)
        return false;
    const size_t width = size_t(bitsPerSample) / 8;
    // An incomplete sample at the end is dropped: 5 bytes of 16-bit audio are 2 samples.
    const size_t count = byteCount / width;
    const size_t n = size_t(channels);
    // Divides instead of multiplying, so no product can overflow. An outSize of 12 with 16 bits
    // and 2 channels has room for 12 / 2 / 2 = 3 samples.
    if (count > outSize / width / n)
        return false;
    // The mask has 32 bits and a larger shift is undefined, so channels from the 33rd on are
    // silent.
    auto on = [mask](size_t k) { return k < 32 && (mask >> k & 1u) != 0; };
    if (width == 1) {
        const auto* in = static_cast<const uint8_t*>(samples);
        auto* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i)
            for (size_t k = 0; k < n; ++k)
                *o++ = on(k) ? in[i] : 128;
    } else {
        const auto* in = static_cast<const uint8_t*>(samples);
        auto* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < count; ++i) {
            for (size_t k = 0; k < n; ++k, o += 2) {
                if (on(k)) {
                    o[0] = in[2 * i];
                    o[1] = in[2 * i + 1];
                } else {
                    o[0] = o[1] = 0;
                }
            }
        }
    }
    return true;
}

void CopyBlocksReversed(const void* src, void* dest, size_t count, size_t blockSize)
{
    if (!src || !dest || blockSize == 0)
        return;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dest);
    size_t end = count;
    while (end > 0) {
        // With 10 bytes and blocks of 4 the pieces are bytes 6-9, 2-5 and then the short 0-1. len
        // is never above end, so end reaches exactly 0.
        const size_t len = end >= blockSize ? blockSize : end;
        std::memcpy(d, s + end - len, len);
        d += len;
        end -= len;
    }
}

void ErPr_ClearErrDescr(ErPr_ERR_DESCR* d)
{
    if (d)
        d->Clear();
}

void ErPr_CopyErrDescr(ErPr_ERR_DESCR* dest, const ErPr_ERR_DESCR* src)
{
    if (!dest || !src || dest == src)
        return;
    *dest = *src;
}
