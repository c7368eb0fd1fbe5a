// The sample-table readers of the MP4 layer ("stts", "stsc", "stsz", "stco", "co64", "stss").
// Each reads its box's content into one block (kept byte for byte, big-endian), checks the
// entry count against the length and, for "stsc", "stss" and "stts", the entries, and then
// answers look-ups in place. The look-ups keep a cursor, so asking in increasing sample order
// costs constant time on average; asking before the cursor restarts from the first entry.
// An empty reader (no content) stands for an absent box.
#pragma once
#include "BeBytes.h"
#include "MP4Box.h"

#include <string>

namespace CMP4 {

enum : int {
    kTblNotEmpty = 1,     // the table must have entries
    kTblFirstSync = 2,    // stss: the first sync sample is sample 1
    kTblOneSampleDesc = 4 // stsc: every entry uses sample description 1
};

// What every reader holds: the content block, its length, the entry count and the text of
// the box it came from (for error messages).
class TblBoxBase {
public:
    TblBoxBase() = default;
    TblBoxBase(const TblBoxBase& o);
    TblBoxBase& operator=(const TblBoxBase&) = delete;
    virtual ~TblBoxBase() = default;

    bool IsEmpty() const { return !m_content; }
    uint32_t Count() const { return m_count; }
    uint8_t* Content() const { return m_content.get(); }
    uint32_t Length() const { return m_length; }
    const std::string& Description() const { return m_descr; }
    // A new zeroed table of count entries (layout as the box content); false without memory.
    bool Allocate(uint32_t count, ErPr_ERR_DESCR* d);

protected:
    bool ReadBase(CBox& box, int flags, uint32_t countAt, uint32_t entriesAt, uint32_t entrySize, ErPr_ERR_DESCR* d);
    bool CheckFailed(const char* function, ErPr_ERR_DESCR* d) const;
    // Cursors and kept sums of a reader, cleared before each read.
    virtual void ClearState() { }
    virtual uint32_t CountAt() const = 0;
    virtual uint32_t EntriesAt() const = 0;
    virtual uint32_t EntrySize() const = 0;

    MuBlock m_content;
    uint32_t m_length = 0;
    uint32_t m_count = 0;
    std::string m_descr;
};

template<uint32_t CountOfs, uint32_t EntriesOfs, uint32_t EntryBytes> class TblBoxEx : public TblBoxBase {
public:
    bool ReadAndCheckBase(CBox& box, int flags, ErPr_ERR_DESCR* d)
    {
        return ReadBase(box, flags, CountOfs, EntriesOfs, EntryBytes, d);
    }
    const uint8_t* Entry(uint32_t i) const { return m_content.get() + EntriesOfs + size_t(i) * EntryBytes; }
    uint8_t* Entry(uint32_t i) { return m_content.get() + EntriesOfs + size_t(i) * EntryBytes; }

protected:
    uint32_t CountAt() const override { return CountOfs; }
    uint32_t EntriesAt() const override { return EntriesOfs; }
    uint32_t EntrySize() const override { return EntryBytes; }
};

class TblBoxEx_stsz : public TblBoxEx<8, 12, 4> {
public:
    uint32_t SampleSize(uint32_t i) const { return MuBe::U32(Entry(i)); }
};

class TblBoxEx_stco : public TblBoxEx<4, 8, 4> {
public:
    uint32_t Offset(uint32_t i) const { return MuBe::U32(Entry(i)); }
};

class TblBoxEx_co64 : public TblBoxEx<4, 8, 8> {
public:
    uint64_t Offset(uint32_t i) const { return MuBe::U64(Entry(i)); }
};

class TblBoxEx_stsc : public TblBoxEx<4, 8, 12> {
public:
    static constexpr uint64_t kNoOffset = ~uint64_t(0);

    uint32_t FirstChunk(uint32_t i) const { return MuBe::U32(Entry(i)); }
    uint32_t SamplesPerChunk(uint32_t i) const { return MuBe::U32(Entry(i) + 4); }
    uint32_t SampleDescIndex(uint32_t i) const { return MuBe::U32(Entry(i) + 8); }

    bool ReadAndCheck(CBox& box, int flags, ErPr_ERR_DESCR* d);
    // The runs against the other tables of the track: every first chunk within the chunk
    // count, and the samples of all runs adding up to the sample count.
    bool CheckRuns(uint32_t chunkCount, uint32_t sampleCount, ErPr_ERR_DESCR* d) const;
    // File offset of sample s (from 0) from the chunk offsets of stco (when given) or co64;
    // kNoOffset when its chunk lies beyond the chunk-offset table or s beyond the sizes.
    uint64_t GetSampleOffset(
        uint32_t s, const TblBoxEx_stsz& sizes, const TblBoxEx_stco* stco, const TblBoxEx_co64* co64);

private:
    void ClearState() override { m_cur = Cursor(); }

    struct Cursor {
        uint32_t entry = 0;
        uint32_t sampleInChunk = 0;
        uint32_t sample = 0;
        uint32_t chunk = 0; // from 0
        uint64_t offset = 0;
    } m_cur;
};

class TblBoxEx_stss : public TblBoxEx<4, 8, 4> {
public:
    bool ReadAndCheck(CBox& box, int flags, ErPr_ERR_DESCR* d);
    // An empty reader: every sample is a sync sample.
    bool IsSyncSample(uint32_t s);

private:
    void ClearState() override { m_entry = 0; }
    uint32_t m_entry = 0;
};

class TblBoxEx_stts : public TblBoxEx<4, 8, 8> {
public:
    bool ReadAndCheck(CBox& box, int flags, ErPr_ERR_DESCR* d);
    uint32_t TotalSamples() const { return m_total; }
    // The stored entry (sample count, sample delta) that holds sample s (from 0); null for a
    // sample beyond the table.
    const uint8_t* GetEntryForSample(uint32_t s);

private:
    void ClearState() override
    {
        m_cur = Cursor();
        m_total = 0;
    }

    struct Cursor {
        uint32_t entry = 0;
        uint32_t consumed = 0;
        uint32_t sample = 0;
    } m_cur;
    uint32_t m_total = 0;
};

} // namespace CMP4
