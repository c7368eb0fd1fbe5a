/*
 * Steps through the samples of one track in an MP4 file and deletes that file at the end. Open has
 * to succeed first: it chooses the track, loads its tables and finds "mdat". ReadSample then walks
 * the chunks with a few counters, while the size and duration getters look up the sample it will
 * hand out next, so they are asked before the read. The box getters and the search for "mdat"
 * share one box stack, and m_onMdat tells whether it still stands on "mdat".
 */
#include "Mp4Multi.h"

#include "BeBytes.h"
#include "MessError.h"
#include "MuError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kMaxTrackId = 10;

const char* const kMvhd[] = {"moov", "mvhd"};
const char* const kMdhd[] = {"moov", "trak", "mdia", "mdhd"};
const char* const kHdlr[] = {"moov", "trak", "mdia", "hdlr"};
const char* const kSmhd[] = {"moov", "trak", "mdia", "minf", "smhd"};
const char* const kDref[] = {"moov", "trak", "mdia", "minf", "dinf", "dref"};

} // namespace

CMp4Multi::CMp4Multi(CMessError* err, const char* handler) : m_err(err)
{
    // The fifth byte of the array stays zero and ends the text, which ChooseTrack appends to its
    // message as a string; handler must hold at least four characters.
    std::memcpy(m_handler, handler, 4);
}

CMp4Multi::~CMp4Multi()
{
    // Boxes on the stack refer to the buffer, and the buffer was attached to the file by plain
    // pointer, so the users go before what they use.
    m_stack.reset();
    m_buf.reset();
    m_file.reset();
    if (m_path.empty())
        return;
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT && m_err) {
        char line[600];
        std::snprintf(line, sizeof line, "GD1VAEXN5I3OFVT error=%d, del tmp-file %s\r\n", errno, m_path.c_str());
        m_err->Prot(line);
    }
}

bool CMp4Multi::Fail(const char* site, const ErPr_ERR_DESCR& d)
{
    m_err->SetFromDescr(site, &d);
    return false;
}

bool CMp4Multi::Fail13(const char* site, const std::string& text)
{
    m_err->SetError(site, 13, {}, text + " [" + m_path + "]");
    return false;
}

// The box at the end of a path whose "trak" step is the chosen track.
bool CMp4Multi::FindTrackBox(const char* const* path, int depth, const char* siteMissing, CMP4::CBox* out)
{
    if (!m_buf || !out)
        return false;
    CMP4::CPathStep steps[9];
    for (int i = 0; i < depth; ++i)
        steps[i] = {path[i], std::strcmp(path[i], "trak") == 0 ? uint32_t(m_track) : 1u};
    ErPr_ERR_DESCR d;
    m_stack->Reset();
    // The search moves the stack off "mdat", so the next ReadSample has to find it again.
    m_onMdat = false;
    if (!m_stack->FindBox(m_buf.get(), &d, std::span<const CMP4::CPathStep>(steps, size_t(depth))))
        return Fail(siteMissing, d);
    // A missing box is not a failure of FindBox: the level shows how far down the path the search
    // came.
    if (m_stack->level != depth)
        return Fail13(siteMissing, std::string("no box ") + path[depth - 1]);
    *out = m_stack->entries[depth].box;
    return true;
}

bool CMp4Multi::GetMvhd(CMP4::CBox* out)
{
    const int keep = m_track;
    m_track = 1;
    const bool ok = FindTrackBox(kMvhd, 2, "068NWWY7A6QCPLD", out);
    m_track = keep;
    return ok;
}

bool CMp4Multi::GetMdhd(CMP4::CBox* out)
{
    return FindTrackBox(kMdhd, 4, "G5U01OTFZDZWRQ4", out);
}

bool CMp4Multi::GetHdlr(CMP4::CBox* out)
{
    return FindTrackBox(kHdlr, 4, "9XY61JQLVOTD1W7", out);
}

bool CMp4Multi::GetSmhd(CMP4::CBox* out)
{
    return FindTrackBox(kSmhd, 5, "W0TYZGIFOBVES2M", out);
}

bool CMp4Multi::GetDref(CMP4::CBox* out)
{
    return FindTrackBox(kDref, 6, "6RR94A3T9SYGCE8", out);
}

bool CMp4Multi::GetStsd(CMP4::CBox* out)
{
    const char* const path[] = {"moov", "trak", "mdia", "minf", "stbl", "stsd"};
    return FindTrackBox(path, 6, "J5E7QZPCBRKSNXR", out);
}

bool CMp4Multi::Open(const std::string& path)
{
    // Set before the file is opened, so the destructor deletes the file even when Open fails.
    m_path = path;
    m_file = std::make_unique<CFileMuPltf>();
    ErPr_ERR_DESCR d;
    if (!m_file->Open(path, CFileMuPltf::kReadOnly, &d))
        return Fail("KKB2WY4Q9I992BY", d);
    m_buf = std::make_unique<CFileBuf>();
    m_buf->Attach(m_file.get(), 256);
    m_stack = std::make_unique<CMP4::CBStack>();
    if (!ChooseTrack() || !ReadTables())
        return false;
    // GetSampleSize runs out at the first count and GetSampleDuration at the second; equal counts
    // make both end at the same sample.
    if (m_stsz.Count() != m_stts.TotalSamples())
        return Fail13("4X5RUXSNPN34BYV", "sample sizes and times disagree");
    if (!FindMdat("GWDBG2M35RKJO1F"))
        return false;
    Rewind();
    return true;
}

// The first of the track ids 1 to 10 whose handler is the wanted one.
bool CMp4Multi::ChooseTrack()
{
    for (uint32_t id = 1; id <= kMaxTrackId; ++id) {
        ErPr_ERR_DESCR d;
        m_stack->Reset();
        // The result is the ordinal of the "trak" box, not the id: 0 is an error that ends the
        // search, a negative value only means that no track has this id.
        const int t = CMP4::FindTrkInFileById(m_buf.get(), *m_stack, id, &d);
        if (t == 0)
            return Fail("NHO8MYB5PQYYAEY", d);
        if (t < 0)
            continue;
        // FindTrackBox takes the ordinal from m_track, so it is set for each candidate before the
        // handler is known.
        m_track = t;
        CMP4::CBox box;
        if (!FindTrackBox(kMdhd, 4, "EGQWKBA7XFKYV1M", &box))
            return false;
        uint8_t mdhd[36] = {};
        const bool v1 = box.ContentSize() > 0 && [&] {
            uint8_t v = 0;
            return box.ReadData(CMP4::CBox::kFromContent, 0, 1, &v, &d) == 1 && v == 1;
        }();
        // Version 1 stores its times in 64 bits: 36 bytes with the timescale at 20 (4 + 8 + 8),
        // against 24 bytes with the timescale at 12 (4 + 4 + 4).
        const uint32_t need = v1 ? 36 : 24;
        const int r = box.ReadData(CMP4::CBox::kFromContent, 0, need, mdhd, &d);
        if (r == 0)
            return Fail(v1 ? "AQFD3QOIPWWB6OQ" : "HL6BCA6JYQ9DT0H", d);
        if (r < 0)
            return Fail13(v1 ? "3SNCH4I6B48242L" : "63EU6KJJWQPWSRV", "short mdhd");
        m_timeScale = MuBe::U32(mdhd + (v1 ? 20 : 12));
        if (!FindTrackBox(kHdlr, 4, "4EL2FJD42QKYCFW", &box))
            return false;
        uint8_t hdlr[25] = {};
        const int h = box.ReadData(CMP4::CBox::kFromContent, 0, sizeof hdlr, hdlr, &d);
        if (h == 0)
            return Fail("B7G7PI2U0H2K0A3", d);
        if (h < 0)
            return Fail13("4D0UTJZVTSAN88P", "short hdlr");
        // The handler type stands after two 4-byte fields. On a match m_track and m_timeScale
        // already belong to this track, so nothing is left to set.
        if (std::memcmp(hdlr + 8, m_handler, 4) == 0)
            return true;
    }
    m_track = -1;
    return Fail13("5BXV5PSCATR51C9", std::string("no track of kind ") + m_handler);
}

bool CMp4Multi::ReadTables()
{
    const bool video = std::memcmp(m_handler, "vide", 4) == 0;
    // The order matters: the index picks the reader in the switch below, 3 allows the fallback to
    // "co64", and 4, looked for in video only, may be missing.
    const char* names[] = {"stts", "stsc", "stsz", "stco", "stss"};
    for (int i = 0; i < (video ? 5 : 4); ++i) {
        const char* path[] = {"moov", "trak", "mdia", "minf", "stbl", names[i]};
        CMP4::CPathStep steps[6];
        for (int k = 0; k < 6; ++k)
            steps[k] = {path[k], k == 1 ? uint32_t(m_track) : 1u};
        ErPr_ERR_DESCR d;
        m_stack->Reset();
        m_onMdat = false;
        if (!m_stack->FindBox(m_buf.get(), &d, steps))
            return Fail("7KHVJM1XGFO198F", d);
        const bool found = m_stack->level == 6;
        if (!found && i == 4)
            continue; // no sync table: every sample is a sync sample
        if (!found && i == 3) {
            // A writer that needed 64-bit offsets: the same table in the wide form.
            steps[5].type = "co64";
            m_stack->Reset();
            if (!m_stack->FindBox(m_buf.get(), &d, steps))
                return Fail("7KHVJM1XGFO198F", d);
            if (m_stack->level != 6)
                return Fail13("DRNTLTGLMYCWUI6", "no box stco");
            if (!m_co64.ReadAndCheckBase(m_stack->entries[6].box, CMP4::kTblNotEmpty, &d))
                return Fail("39IYH164IFSJDGG", d);
            continue;
        }
        if (!found)
            return Fail13("DRNTLTGLMYCWUI6", std::string("no box ") + names[i]);
        CMP4::CBox& box = m_stack->entries[6].box;
        const int flags = CMP4::kTblNotEmpty | CMP4::kTblOneSampleDesc;
        bool ok = false;
        switch (i) {
        case 0: ok = m_stts.ReadAndCheck(box, flags, &d); break;
        case 1: ok = m_stsc.ReadAndCheck(box, flags, &d); break;
        case 2: ok = m_stsz.ReadAndCheckBase(box, 0, &d); break;
        case 3: ok = m_stco.ReadAndCheckBase(box, CMP4::kTblNotEmpty, &d); break;
        default: ok = m_stss.ReadAndCheck(box, 0, &d); break;
        }
        if (!ok)
            return Fail("39IYH164IFSJDGG", d);
    }
    return true;
}

bool CMp4Multi::FindMdat(const char* siteMissing)
{
    ErPr_ERR_DESCR d;
    m_stack->Reset();
    if (!m_stack->FindBox(m_buf.get(), &d, {{"mdat", 1}}))
        return Fail(siteMissing, d);
    if (m_stack->level != 1)
        return Fail13(siteMissing, "no box mdat");
    m_onMdat = true;
    return true;
}

uint64_t CMp4Multi::ChunkOffset(uint32_t chunk) const
{
    // ReadTables fills one of the two offset tables, and an empty "stco" reader means the wide one
    // is in use. A chunk beyond the table gives 0.
    if (!m_stco.IsEmpty())
        return chunk < m_stco.Count() ? m_stco.Offset(chunk) : 0;
    return chunk < m_co64.Count() ? m_co64.Offset(chunk) : 0;
}

void CMp4Multi::Rewind()
{
    m_sample = m_chunk = m_stscEntry = m_inChunk = 0;
    m_pos = ChunkOffset(0);
}

uint32_t CMp4Multi::GetSampleSize()
{
    if (!m_buf || m_sample >= m_stsz.Count())
        return 0;
    // A value other than 0 here is one size shared by all samples; otherwise each sample has its
    // own entry.
    const uint32_t fixed = MuBe::U32(m_stsz.Content() + 4);
    return fixed ? fixed : m_stsz.SampleSize(m_sample);
}

uint32_t CMp4Multi::GetSampleDuration()
{
    if (!m_buf || m_sample >= m_stts.TotalSamples())
        return 0;
    const uint8_t* e = m_stts.GetEntryForSample(m_sample);
    if (!e)
        return 0;
    const uint32_t delta = MuBe::U32(e + 4);
    // With a timescale of 48000 a stored 0 becomes 480.
    return delta ? delta : uint32_t(m_timeScale * 0.01);
}

bool CMp4Multi::IsSyncSample(uint32_t n)
{
    return m_stss.IsSyncSample(n);
}

bool CMp4Multi::ReadSample(const uint8_t** out, bool repeat)
{
    if (!m_buf)
        return false;
    if (!m_onMdat && !FindMdat("BSSTL8RCCBIMG0A"))
        return false;
    // The move to the next chunk waits until a further sample is asked for. Samples follow each
    // other without a gap only within a chunk, so a new chunk takes its position from the offset
    // table.
    if (m_inChunk >= m_stsc.SamplesPerChunk(m_stscEntry)) {
        // "stsc" numbers chunks from 1 while m_chunk counts from 0, so the chunk about to start
        // has the number m_chunk + 2: on leaving m_chunk 4, the fifth chunk, an entry whose first
        // chunk is 6 takes over.
        if (m_stscEntry + 1 < m_stsc.Count() && m_stsc.FirstChunk(m_stscEntry + 1) == m_chunk + 2)
            ++m_stscEntry;
        m_inChunk = 0;
        ++m_chunk;
        m_pos = ChunkOffset(m_chunk);
    }
    if (m_sample >= m_stsz.Count())
        return Fail13("ZCLR576NR5CZSME", "read beyond the samples");
    const uint32_t size = GetSampleSize();
    ErPr_ERR_DESCR d;
    const uint8_t* p = m_buf->GetReadPtr(int64_t(m_pos), int32_t(size), &d);
    if (!p)
        return Fail("ZCLR576NR5CZSME", d);
    *out = p;
    // Counted only once the bytes are there, so after a failed read the next call tries the same
    // sample again.
    m_pos += size;
    ++m_sample;
    ++m_inChunk;
    // Rewinding now rather than at the next read lets the size and duration getters describe the
    // first sample at once.
    if (repeat && m_sample >= m_stsz.Count())
        Rewind();
    return true;
}

bool Mp4WriteUdta(CMP4::CBStack& w, ErPr_ERR_DESCR* d)
{
    // The bytes written must add up to what Mp4GetUdtaSize returns: 8 for "udta", 12 for "meta"
    // with its 4 zero bytes, 32 for "hdlr" (8 + 8 + 4 + 12), 8 for "list" and 8 for "Xtra" make
    // 68.
    CFileBuf* f = w.entries[0].box.file;
    static const uint8_t kZero[12] = {};
    static const uint8_t kXtra[8] = {0, 0, 0, 8, 'X', 't', 'r', 'a'};
    return w.BeginWriteBox("udta", nullptr, 0, d) && w.BeginWriteBox("meta", nullptr, 0, d) && f->Write(kZero, -1, 4, d)
        && w.BeginWriteBox("hdlr", nullptr, 0, d) && f->Write(kZero, -1, 8, d) && f->Write("mdir", -1, 4, d)
        && f->Write(kZero, -1, 12, d) && w.EndWriteBox("hdlr", d) && w.BeginWriteBox("list", nullptr, 0, d)
        && w.EndWriteBox("list", d) && w.EndWriteBox("meta", d) && f->Write(kXtra, -1, 8, d)
        && w.EndWriteBox("udta", d);
}
