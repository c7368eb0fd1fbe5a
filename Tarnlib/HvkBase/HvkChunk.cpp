/*
 * Ties the chunk ids of the container to one descriptor table and converts its framing records
 * between memory and file bytes. Lookups by id or index both end in that table, which therefore
 * must keep the order of the enum. The Parse and Write pairs work at fixed offsets and check no
 * lengths, so callers must supply whole records. The remaining functions build and test chunk
 * framing and scale positions between samples and audio bytes.
 */
#include "HvkChunk.h"

#include "HvkBytes.h"

#include <cstring>
#include <limits>

namespace {

// As an exclusive upper bound this leaves "meta" required in versions from 2100 up to one below
// the maximum.
constexpr uint32_t kAny = std::numeric_limits<uint32_t>::max();

// Indexed by HvkChunkKind.
const HvkChunkDesc kDescs[HvkChunkKindCount] = {
    {HvkChunkWfmt, "wfmt", HvkChunkPlace::Head, 0, kHvkV2100, 1},
    {HvkChunkChnl, "chnl", HvkChunkPlace::Head, 0, kHvkV2100, 1},
    {HvkChunkCrpt, "crpt", HvkChunkPlace::Head, 500, kHvkV2100, 1},
    {HvkChunkMeta, "meta", HvkChunkPlace::Head, kHvkV2100, kAny, 1},
    {HvkChunkInfo, "info", HvkChunkPlace::Tail, 0, 0, 1},
    {HvkChunkMark, "mark", HvkChunkPlace::Tail, 0, 0, 1},
    {HvkChunkBist, "bist", HvkChunkPlace::Tail, 0, 0, 1},
    {HvkChunkVdeo, "vdeo", HvkChunkPlace::Head, 0, 0, kHvkMaxVdeoInstances},
    {HvkChunkTabl, "tabl", HvkChunkPlace::Tail, 0, 0, 1},
    {HvkChunkRinf, "rinf", HvkChunkPlace::Tail, 0, 0, 1},
    {HvkChunkSign, "sign", HvkChunkPlace::Tail, 0, 0, 1},
    {HvkChunkHead, "head", HvkChunkPlace::HeadBlock, 0, 0, 0},
    {HvkChunkData, "data", HvkChunkPlace::Data, 0, 0, 1},
    {HvkChunkPtci, "ptci", HvkChunkPlace::Tail, 0, 0, 1},
};

char Lower(char c)
{
    // Only ASCII letters are folded, so matching does not depend on the locale.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A damaged record's position can scale beyond what an int64_t holds; it ends at the limit.
int64_t RoundedToInt64(double v)
{
    // The largest int64_t has no exact double, so the limit is 2^63 itself and is tested with >=.
    constexpr double kLimit = 9223372036854775808.0; // 2^63, the first value above the range
    // The negated test also catches NaN, which compares false with everything and becomes 0.
    // Converting an unrepresentable double to an integer is undefined, so both ends are handled
    // before the cast.
    if (!(v > -kLimit))
        return v != v ? 0 : std::numeric_limits<int64_t>::min();
    if (v >= kLimit)
        return std::numeric_limits<int64_t>::max();
    return int64_t(v);
}

} // namespace

// "head" and "data" are the two kinds left out of this order.
const HvkChunkKind kHvkReadOrder[12] = {HvkChunkWfmt, HvkChunkChnl, HvkChunkCrpt, HvkChunkMeta, HvkChunkInfo,
    HvkChunkMark, HvkChunkBist, HvkChunkTabl, HvkChunkSign, HvkChunkRinf, HvkChunkVdeo, HvkChunkPtci};

bool HvkEqualNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

const HvkChunkDesc* HvkChunkDescOf(int kind)
{
    return (kind >= 0 && kind < HvkChunkKindCount) ? &kDescs[kind] : nullptr;
}

HvkChunkKind HvkChunkKindOf(std::string_view id)
{
    if (id.size() < 4)
        return HvkChunkNone;
    for (const auto& d : kDescs)
        if (HvkEqualNoCase(d.id, id.data(), 4))
            return d.kind;
    return HvkChunkNone;
}

bool HvkChunkRequired(const HvkChunkDesc& d, uint32_t v)
{
    // For "crpt", version 2099 passes (500 <= 2099 < 2100) and version 2100 does not; from there
    // "meta" is required instead.
    return d.requiredBelow != 0 && v >= d.requiredFrom && v < d.requiredBelow;
}

std::string HvkChunkEntry::Id() const
{
    // The array has no terminator when all four characters are used, so the scan is bounded by 4.
    // SetId pads short ids with zeros, so "ab" comes back as "ab".
    size_t n = 0;
    while (n < 4 && id[n])
        ++n;
    return std::string(id, n);
}

void HvkChunkEntry::SetId(std::string_view s)
{
    for (size_t i = 0; i < 4; ++i)
        id[i] = i < s.size() ? s[i] : 0;
}

bool HvkChunkEntry::IsId(std::string_view s) const
{
    return s.size() >= 4 && HvkEqualNoCase(id, s.data(), 4);
}

HvkChunkEntry HvkChunkEntry::Parse(const uint8_t* p)
{
    HvkChunkEntry e;
    std::memcpy(e.id, p, 4);
    e.instance = HvkLe::I32(p + 4);
    e.offset = HvkLe::I64(p + 8);
    e.size = HvkLe::I64(p + 16);
    return e;
}

void HvkChunkEntry::Write(uint8_t* p) const
{
    std::memcpy(p, id, 4);
    HvkLe::PutU32(p + 4, uint32_t(instance));
    HvkLe::PutU64(p + 8, uint64_t(offset));
    HvkLe::PutU64(p + 16, uint64_t(size));
}

HvkHeadEntry HvkHeadEntry::ParseTrailer(const uint8_t* p)
{
    HvkHeadEntry h;
    h.offset = HvkLe::I64(p);
    h.size = HvkLe::I64(p + 8);
    return h;
}

bool HvkHeadEntry::PlacesWholeBlock(uint64_t fileLen, uint64_t after) const
{
    // The size must be 20 + 24 * n. With three entries it is 92; in a file of 1000 bytes with 12
    // after the block, only offset 896 fits, as 1000 - 896 = 12 + 92. The checks on sign and file
    // length come before the unsigned subtraction, which would otherwise wrap.
    return size >= int64_t(kHvkHeadEntrySize) && size <= kHvkMaxHeadBlock
        && (size - int64_t(kHvkHeadEntrySize)) % int64_t(kHvkChunkEntrySize) == 0 && offset >= int64_t(kHvkHeaderSize)
        && uint64_t(offset) <= fileLen && fileLen - uint64_t(offset) == after + uint64_t(size);
}

void HvkHeadEntry::Write(uint8_t* p) const
{
    std::memcpy(p, "head", 4);
    HvkLe::PutU64(p + 4, uint64_t(offset));
    HvkLe::PutU64(p + 12, uint64_t(size));
}

bool HvkCheckFraming(std::string_view id, const uint8_t* bytes, size_t size)
{
    // At least 20 bytes ensures that the head and the tail do not overlap. The instance number
    // between marker and body is not compared.
    if (id.size() < 4 || !bytes || size < kHvkChunkFrameSize)
        return false;
    const char* b = reinterpret_cast<const char*>(bytes);
    const char* e = b + size - kHvkChunkTailSize;
    return HvkEqualNoCase(b, id.data(), 4) && HvkEqualNoCase(b + 4, "#bgn", 4) && HvkEqualNoCase(e, id.data(), 4)
        && HvkEqualNoCase(e + 4, "#end", 4);
}

std::vector<uint8_t> HvkFrameChunk(std::string_view id, int32_t instance, const void* body, size_t bodySize)
{
    CHvkByteWriter w;
    // A body of 5 bytes gives 25 in all. The id needs at least four characters, or the frame comes
    // out shorter than its fixed size.
    w.Buf().reserve(bodySize + kHvkChunkFrameSize);
    w.Text(id.substr(0, 4));
    w.Text("#bgn");
    w.I32(instance);
    w.Bytes(body, bodySize);
    w.Text(id.substr(0, 4));
    w.Text("#end");
    // Buf returns a reference, so without the move the whole chunk would be copied.
    return std::move(w.Buf());
}

int64_t HvkSamplesToBytes(const HvkWaveFields& w, int64_t samples)
{
    if (!w.nSamplesPerSec)
        return 0;
    // At 8000 samples and 16000 bytes per second, 100 samples give 200.49, cut to 200. The 0.49
    // makes up for a division landing just below a whole number, while an exact half still goes
    // down. The result is not aligned to nBlockAlign.
    return RoundedToInt64(double(samples) / double(w.nSamplesPerSec) * double(w.nAvgBytesPerSec) + 0.49);
}

int64_t HvkBytesToSamples(const HvkWaveFields& w, int64_t bytes)
{
    if (!w.nAvgBytesPerSec)
        return 0;
    return RoundedToInt64(double(bytes) / double(w.nAvgBytesPerSec) * double(w.nSamplesPerSec) + 0.49);
}
