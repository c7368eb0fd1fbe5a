// The container's framing records: chunk kinds and their descriptors, chunk table entries, the
// head entry that ends the head block, the checksum block, and chunk framing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// File header: signature, major, minor.
constexpr size_t kHvkHeaderSize = 16;
constexpr const char kHvkSignature[] = "ORLTWQMS";
// The newest major version this reader understands.
constexpr uint32_t kHvkMaxMajor = 21;
// Version numbers are major * 100 + minor.
constexpr uint32_t kHvkV2100 = 2100;

// Chunk framing: "<id>#bgn", int32 instance, body, "<id>#end".
constexpr size_t kHvkChunkHeadSize = 12;
constexpr size_t kHvkChunkTailSize = 8;
constexpr size_t kHvkChunkFrameSize = kHvkChunkHeadSize + kHvkChunkTailSize;

constexpr size_t kHvkChunkEntrySize = 24;
constexpr size_t kHvkHeadEntrySize = 20;
constexpr size_t kHvkTrailerSize = 16;
constexpr size_t kHvkCsumBlockSize = 12;
// The largest chunk table a reader holds in memory; a larger head block means a damaged file.
constexpr int64_t kHvkMaxHeadBlock = int64_t(16) << 20;
// Number of "vdeo" instances looked up in a file.
constexpr int kHvkMaxVdeoInstances = 32;

// Index of a chunk kind wherever chunks are held in a fixed table.
enum HvkChunkKind : int {
    HvkChunkWfmt = 0,
    HvkChunkChnl = 1,
    HvkChunkCrpt = 2,
    HvkChunkMeta = 3,
    HvkChunkInfo = 4,
    HvkChunkMark = 5,
    HvkChunkBist = 6,
    HvkChunkVdeo = 7,
    HvkChunkTabl = 8,
    HvkChunkRinf = 9,
    HvkChunkSign = 10,
    HvkChunkHead = 11,
    HvkChunkData = 12,
    HvkChunkPtci = 13,
    HvkChunkKindCount = 14,
    HvkChunkNone = -1,
};

// Where a chunk of a kind stands in the file.
enum class HvkChunkPlace { Head, Tail, HeadBlock, Data };

// One descriptor per chunk kind: its id, its place and the versions that require it. The
// reader and writer walk this table instead of repeating per-id conditions.
struct HvkChunkDesc {
    HvkChunkKind kind;
    const char* id; // four characters
    HvkChunkPlace place;
    uint32_t requiredFrom;  // a file of version requiredFrom <= V < requiredBelow must hold it;
    uint32_t requiredBelow; // requiredBelow 0: never required
    int instances;          // instances looked up on reading
};

// The descriptor of a kind; null for an index outside the table.
const HvkChunkDesc* HvkChunkDescOf(int kind);
// The kind whose id matches the first four characters (case-insensitive); HvkChunkNone else.
HvkChunkKind HvkChunkKindOf(std::string_view id);
// True when a file of version v must hold a chunk of this kind.
bool HvkChunkRequired(const HvkChunkDesc& d, uint32_t v);
// The ids in the order a complete file's chunks are read.
extern const HvkChunkKind kHvkReadOrder[12];

// One entry of the chunk table.
struct HvkChunkEntry {
    char id[4] = {0, 0, 0, 0};
    int32_t instance = 0;
    int64_t offset = 0; // from the start of the file
    int64_t size = 0;   // header + body + trailer

    std::string Id() const;
    void SetId(std::string_view s);
    // Case-insensitive comparison of the id with the first four characters of s.
    bool IsId(std::string_view s) const;

    static HvkChunkEntry Parse(const uint8_t* p); // 24 bytes
    void Write(uint8_t* p) const;                 // 24 bytes
};

// The record that ends the head block; its last 16 bytes are the file's trailer.
struct HvkHeadEntry {
    int64_t offset = 0; // of the head block
    int64_t size = 0;   // of the head block: entries * 24 + 20

    static HvkHeadEntry ParseTrailer(const uint8_t* p); // the 16 trailer bytes
    void Write(uint8_t* p) const;                       // 20 bytes, "head" first
    // Whether the block stands whole in a file of fileLen bytes: behind the file header, ending
    // `after` bytes before the end of the file (the checksum block, if any), holding whole chunk
    // entries and its own entry, and no larger than a chunk table can be.
    bool PlacesWholeBlock(uint64_t fileLen, uint64_t after) const;
};

// Three position-weighted checksums of a file from 21.00.
struct HvkCsumBlock {
    uint32_t head = 0; // file header and head region
    uint32_t data = 0; // data chunk
    uint32_t tail = 0; // tail up to the last 4 bytes of the file

    bool operator==(const HvkCsumBlock&) const = default;
};

// True when bytes start with "<id>#bgn" and end with "<id>#end" (ids compared
// case-insensitively) and hold at least the framing.
bool HvkCheckFraming(std::string_view id, const uint8_t* bytes, size_t size);
// Builds a framed chunk around a body.
std::vector<uint8_t> HvkFrameChunk(std::string_view id, int32_t instance, const void* body, size_t bodySize);
// Case-insensitive comparison of n ASCII characters.
bool HvkEqualNoCase(const char* a, const char* b, size_t n);

// The rate record of a recording: what the chunk readers need to turn sample counts into
// audio byte positions and back.
struct HvkWaveFields {
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
};
// Samples stored in a chunk to audio bytes: trunc(samples / rate * byte rate + 0.49); 0 for rate 0;
// a result beyond the range of int64_t (a damaged count) ends at its limit.
int64_t HvkSamplesToBytes(const HvkWaveFields& w, int64_t samples);
// And back, with the rates exchanged.
int64_t HvkBytesToSamples(const HvkWaveFields& w, int64_t bytes);
