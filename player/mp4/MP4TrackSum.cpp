#include "MP4TrackSum.h"

#include "MP4TblBox.h"

namespace CMP4 {

namespace {

// Reads one table of track `ordinal` into reader; false when the track has none or it fails
// its checks.
template<class Reader>
bool ReadTable(CFileBuf* file, CBStack& st, uint32_t ordinal, const char* type, Reader& reader, ErPr_ERR_DESCR* d)
{
    if (!st.FindBox(file, d, {{"moov", 1}, {"trak", ordinal}, {"mdia", 1}, {"minf", 1}, {"stbl", 1}, {type, 1}}))
        return false;
    if (st.level != 6)
        return false;
    if constexpr (requires { reader.ReadAndCheck(st.entries[6].box, 0, d); })
        return reader.ReadAndCheck(st.entries[6].box, 0, d);
    else
        return reader.ReadAndCheckBase(st.entries[6].box, 0, d);
}

uint32_t TrackId(CFileBuf* file, CBStack& st, uint32_t ordinal, ErPr_ERR_DESCR* d)
{
    uint32_t id = 0;
    if (st.FindBox(file, d, {{"moov", 1}, {"trak", ordinal}, {"tkhd", 1}}) && st.level == 3)
        ReadTrackId(st.entries[3].box, id, d);
    return id;
}

// Duration units: per entry of "stts", its sample count times its delta.
uint64_t Units(const TblBoxEx_stts& stts)
{
    uint64_t units = 0;
    for (uint32_t i = 0; i < stts.Count(); ++i)
        units += uint64_t(MuBe::U32(stts.Entry(i))) * MuBe::U32(stts.Entry(i) + 4);
    return units;
}

// The sync samples among the first `samples`: the entries of a checked "stss" rise, so they are
// the entries that number one of those samples.
uint32_t Syncs(const TblBoxEx_stss& stss, uint32_t samples)
{
    uint32_t syncs = 0;
    for (uint32_t i = 0; i < stss.Count() && MuBe::U32(stss.Entry(i)) <= samples; ++i)
        syncs += MuBe::U32(stss.Entry(i)) >= 1 ? 1 : 0;
    return syncs;
}

} // namespace

TrackSumResult ReadTrackSum(CFileBuf* file, CBStack& st, uint32_t ordinal, TrackSum& sum, ErPr_ERR_DESCR* d)
{
    sum = TrackSum();
    if (!st.FindBox(file, d, {{"moov", 1}, {"trak", ordinal}}))
        return TrackSumResult::Error;
    if (st.level < 2)
        return TrackSumResult::NoMore;
    sum.id = TrackId(file, st, ordinal, d);
    CBStack byId;
    sum.foundAs = FindTrkInFileById(file, byId, sum.id, d);
    TblBoxEx_stsz stsz;
    TblBoxEx_stco stco;
    TblBoxEx_co64 co64;
    TblBoxEx_stss stss;
    TblBoxEx_stts stts;
    const bool hasSizes = ReadTable(file, st, ordinal, "stsz", stsz, d);
    const bool has32 = ReadTable(file, st, ordinal, "stco", stco, d);
    const bool has64 = ReadTable(file, st, ordinal, "co64", co64, d);
    const bool hasSync = ReadTable(file, st, ordinal, "stss", stss, d);
    const bool hasTimes = ReadTable(file, st, ordinal, "stts", stts, d);
    sum.samples = hasSizes ? stsz.Count() : 0;
    sum.chunks = has64 ? co64.Count() : has32 ? stco.Count() : 0;
    sum.offsets = has64 ? "co64" : has32 ? "stco" : "";
    const uint32_t timed = hasTimes ? stts.TotalSamples() : 0;
    sum.syncTable = hasSync;
    sum.syncs = !hasSync || stss.Count() == 0 ? timed : Syncs(stss, timed);
    sum.units = hasTimes ? Units(stts) : 0;
    return TrackSumResult::Track;
}

} // namespace CMP4
