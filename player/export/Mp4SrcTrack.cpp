/*
 * Presents a list of parts as one continuous MP4 track and builds the boxes that describe it. The
 * sample getters look at the current part's next sample, and ReadSample delivers it and moves to
 * the next part when this one is used up. AddSampleTime and AddChunk collect table entries, which
 * the Write methods later put out as boxes. Audio header boxes are copied from the source of the
 * first part, while those for video are built here. Samples are timed in the current part's scale,
 * finished parts in milliseconds, and the written durations in the largest scale among the parts.
 */
#include "Mp4SrcTrack.h"

#include "BeBytes.h"
#include "ErrTexts.h"
#include "MessError.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the high byte first, the byte order of MP4 boxes: 0x01020304 becomes 01 02 03 04.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int k = 3; k >= 0; --k)
        b.push_back(uint8_t(v >> (8 * k)));
}

void Put64(std::vector<uint8_t>& b, uint64_t v)
{
    Put32(b, uint32_t(v >> 32));
    Put32(b, uint32_t(v));
}

void PutType(std::vector<uint8_t>& b, const char* t)
{
    b.insert(b.end(), t, t + 4);
}

// A box from its content.
std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& content)
{
    std::vector<uint8_t> b;
    // The size field counts its own four bytes and the four of the type, so 12 bytes of content
    // give 20.
    Put32(b, uint32_t(content.size() + 8));
    PutType(b, type);
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

} // namespace

CMp4SrcTrack::CMp4SrcTrack(CMessError* err, Mp4ElParts parts) : m_err(err), m_parts(std::move(parts)) { }

// Settles the output time scale and a single sample description for the track. With several parts
// the descriptions must match byte for byte, because the samples of every part then refer to entry
// 1. An empty list returns false without recording an error.
bool CMp4SrcTrack::Init()
{
    if (m_parts.empty())
        return false;
    for (const auto& p : m_parts)
        m_outScale = std::max(m_outScale, p->src->GetTimeScale());
    m_srcScale = m_parts[0]->src->GetTimeScale();
    if (m_parts.size() == 1) {
        if (!m_parts[0]->src->GetStsd(&m_stsd)) {
            m_err->AddPoint("FSQHI5BTXV7GAV8");
            return false;
        }
        m_parts[0]->descrIndex = 1;
        return true;
    }
    std::vector<uint8_t> entries;
    for (const auto& p : m_parts) {
        std::vector<uint8_t> d;
        // The first 16 bytes are size, type, version with flags, and entry count; a box no longer
        // than that holds no entry.
        if (!p->src->GetStsd(&d) || d.size() <= 16) {
            m_err->AddPoint("PEEZHB1UUOLNEZE");
            return false;
        }
        const std::vector<uint8_t> mine(d.begin() + 16, d.end());
        if (entries.empty())
            entries = mine;
        else if (mine != entries) {
            // The dump is limited to 500 bytes of each description to keep the error text short.
            const auto dump = [](const std::vector<uint8_t>& b) {
                return BinToHexText(b.data(), int64_t(std::min<size_t>(b.size(), 500)));
            };
            m_err->SetError("YZ1Q3F6MKEHJWBQ", 13, {}, dump(entries) + "\r\n" + dump(mine));
            return false;
        }
        p->descrIndex = 1;
    }
    m_stsd.clear();
    // The box is put together by hand with an entry count of 1, reusing the entries that the parts
    // have in common.
    Put32(m_stsd, uint32_t(16 + entries.size()));
    PutType(m_stsd, "stsd");
    Put32(m_stsd, 0);
    Put32(m_stsd, 1);
    m_stsd.insert(m_stsd.end(), entries.begin(), entries.end());
    return true;
}

// The time base moves on by what was really read, not by the part's planned length. It must be
// computed before m_srcScale changes to the next part's scale: 45000 units at 90000 add 500 ms.
void CMp4SrcTrack::NextPart()
{
    m_finished += uint32_t(m_srcScale ? m_elapsed * 1000 / m_srcScale : 0);
    m_elapsed = 0;
    ++m_cur;
    if (CMp4ElSrc* s = Cur()) {
        s->SetBaseTime(m_finished);
        m_srcScale = s->GetTimeScale();
    }
}

// Passes over parts that have no sample at all. The check for zero elapsed time limits this to
// parts from which nothing has been read yet. The getters call it first, which is why they are not
// const.
void CMp4SrcTrack::SkipEmptyParts()
{
    while (Cur() && m_elapsed == 0 && Cur()->GetSampleDuration() == 0)
        NextPart();
}

bool CMp4SrcTrack::HasSample()
{
    SkipEmptyParts();
    return Cur() && Cur()->GetSampleDuration() != 0;
}

uint32_t CMp4SrcTrack::GetSampleSize()
{
    SkipEmptyParts();
    return Cur() ? Cur()->GetSampleSize() : 0;
}

uint32_t CMp4SrcTrack::GetSampleDuration()
{
    SkipEmptyParts();
    return Cur() ? Cur()->GetSampleDuration() : 0;
}

bool CMp4SrcTrack::IsSyncSample(uint32_t n)
{
    SkipEmptyParts();
    return Cur() && Cur()->IsSyncSample(n);
}

const Exp::_SrcCadrInf* CMp4SrcTrack::GetSampleInfo()
{
    SkipEmptyParts();
    return Cur() ? Cur()->GetSampleInfo() : nullptr;
}

uint32_t CMp4SrcTrack::GetTimeShift()
{
    SkipEmptyParts();
    return Cur() ? Cur()->GetTimeShift() : 0;
}

// Like IsPassThrough, this is const and does not step over empty parts, so it describes the part
// at which the previous non-const call left the track.
int32_t CMp4SrcTrack::GetDescrIndex() const
{
    return m_cur < m_parts.size() ? m_parts[m_cur]->descrIndex : 0;
}

bool CMp4SrcTrack::IsPassThrough() const
{
    return Cur() && Cur()->Kind() == CMp4ElSrc::stpFixed;
}

bool CMp4SrcTrack::ReadSample(const uint8_t** out)
{
    SkipEmptyParts();
    CMp4ElSrc* s = Cur();
    if (!s)
        return false;
    // Taken before the read, because afterwards the source reports the duration of its following
    // sample.
    const uint32_t d = s->GetSampleDuration();
    if (!s->ReadSample(out))
        return false;
    m_elapsed += d;
    bool ended;
    // A repeated title does not run out by itself, so it ends once the track time reaches the
    // part's planned end: with 3000 ms finished and an end of 5000, after 2000 ms of title. A zero
    // duration ends it too, as the time would otherwise stand still.
    if (s->Kind() == CMp4ElSrc::stpRepeat)
        ended = d == 0 || m_parts[m_cur]->end <= (m_srcScale ? m_elapsed * 1000 / m_srcScale : 0) + m_finished;
    else
        ended = s->GetSampleDuration() == 0;
    if (ended)
        NextPart();
    return true;
}

uint32_t CMp4SrcTrack::GetTimeMs() const
{
    return m_finished + uint32_t(m_elapsed && m_srcScale ? m_elapsed * 1000 / m_srcScale : 0);
}

uint32_t CMp4SrcTrack::GetSampleEndMs()
{
    // This call has to come first, since it may step to another part and so change m_elapsed,
    // m_srcScale and m_finished used below.
    const uint64_t next = GetSampleDuration();
    return m_srcScale ? uint32_t((m_elapsed + next) * 1000 / m_srcScale) + m_finished : m_finished;
}

// Sums the planned part lengths, whereas GetMediaDuration sums the sample durations collected so
// far, in units of m_outScale.
uint32_t CMp4SrcTrack::GetDurationMs() const
{
    uint32_t sum = 0;
    for (const auto& p : m_parts)
        sum += p->end - p->start;
    return sum;
}

// Records the sample that is next to be read, so it has to be called before ReadSample moves on.
// Equal neighbours share an entry: 40, 40, 50 become two of 40 and one of 50.
void CMp4SrcTrack::AddSampleTime()
{
    uint32_t d = GetSampleDuration();
    // Converts to the track's common scale, cutting off any fraction: 500 units at 1000 become
    // 45000 at 90000.
    if (m_srcScale != m_outScale && m_srcScale)
        d = uint32_t(double(d) / m_srcScale * m_outScale);
    if (!m_stts.empty() && m_stts.back().delta == d)
        ++m_stts.back().count;
    else
        m_stts.push_back({1, d});
}

// An entry holds until the next one, so it is added only when the sample count or description
// changes: chunks of 5, 5 and 3 samples give two entries, the second naming the third chunk.
void CMp4SrcTrack::AddChunk(uint32_t samples, uint32_t descrIndex)
{
    if (m_stsc.empty() || m_stsc.back().samples != samples || m_stsc.back().descr != descrIndex)
        m_stsc.push_back({m_chunk, samples, descrIndex});
    ++m_chunk;
}

uint64_t CMp4SrcTrack::GetMediaDuration() const
{
    uint64_t sum = 0;
    for (const Stts& e : m_stts)
        sum += uint64_t(e.count) * e.delta;
    return sum;
}

bool CMp4SrcTrack::IsAudio() const
{
    return !m_parts.empty() && m_parts[0]->src->Kind() == CMp4ElSrc::stpAudio;
}

bool CMp4SrcTrack::GetMvhd(CMP4::CBox* out)
{
    return IsAudio() && m_parts[0]->src->GetMvhd(out);
}

bool CMp4SrcTrack::GetSmhd(CMP4::CBox* out)
{
    return IsAudio() && m_parts[0]->src->GetSmhd(out);
}

// Reads the whole box, header included, from the file it lies in, so the result can be used like
// the ones built by Box.
bool CMp4SrcTrack::CopyBox(const CMP4::CBox& box, std::vector<uint8_t>* out)
{
    out->resize(size_t(box.size));
    ErPr_ERR_DESCR d;
    if (!box.file || !box.file->Read(out->data(), int64_t(box.start), int32_t(box.size), &d)) {
        m_err->SetFromDescr("CF8IZM86T3K6MJ3", &d);
        return false;
    }
    return true;
}

bool CMp4SrcTrack::GetMdhd(std::vector<uint8_t>* out)
{
    if (m_parts.empty() || !out)
        return false;
    CMP4::CBox box;
    if (IsAudio())
        return m_parts[0]->src->GetMdhd(&box) && CopyBox(box, out);
    const uint64_t duration = uint64_t(GetDurationMs() / 1000.0 * m_outScale);
    // A duration beyond 32 bits needs version 1 of the box, in which both dates and the duration
    // take 64 bits. The dates are left at zero.
    const bool wide = duration > UINT32_MAX;
    std::vector<uint8_t> c;
    Put32(c, wide ? 0x01000000u : 0); // version, flags
    if (wide)
        Put64(c, 0), Put64(c, 0), Put32(c, m_outScale), Put64(c, duration);
    else
        Put32(c, 0), Put32(c, 0), Put32(c, m_outScale), Put32(c, uint32_t(duration));
    c.push_back(0x55), c.push_back(0xC4); // "und"
    c.push_back(0), c.push_back(0);
    *out = Box("mdhd", c);
    return true;
}

bool CMp4SrcTrack::GetHdlr(std::vector<uint8_t>* out)
{
    if (m_parts.empty() || !out)
        return false;
    CMP4::CBox box;
    if (IsAudio())
        return m_parts[0]->src->GetHdlr(&box) && CopyBox(box, out);
    // Eight zero bytes for version, flags and a predefined field precede the handler type; twelve
    // reserved ones follow it.
    std::vector<uint8_t> c(8, 0);
    PutType(c, "vide");
    c.resize(c.size() + 12, 0);
    const char name[] = "VideoHandler";
    c.insert(c.end(), name, name + 12);
    *out = Box("hdlr", c);
    return true;
}

bool CMp4SrcTrack::GetDref(std::vector<uint8_t>* out)
{
    if (m_parts.empty() || !out)
        return false;
    CMP4::CBox box;
    if (IsAudio())
        return m_parts[0]->src->GetDref(&box) && CopyBox(box, out);
    // One entry of 12 bytes whose flag 1 says that the media data is in the same file, so no
    // address follows.
    std::vector<uint8_t> c;
    Put32(c, 0);
    Put32(c, 1);
    Put32(c, 12);
    PutType(c, "url ");
    Put32(c, 1);
    *out = Box("dref", c);
    return true;
}

bool CMp4SrcTrack::GetVmhd(std::vector<uint8_t>* out) const
{
    if (m_parts.empty() || !out)
        return false;
    *out = Box("vmhd", {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    return true;
}

bool CMp4SrcTrack::GetStsd(std::vector<uint8_t>* out) const
{
    if (m_parts.empty() || !out)
        return false;
    *out = m_stsd;
    return true;
}

uint32_t CMp4SrcTrack::GetPictureSize() const
{
    if (m_stsd.size() < 103)
        return 0;
    // Width is at offset 48 and height at 50, inside the first sample entry. They are packed with
    // the width in the low half: 1920 by 1080 gives 0x04380780.
    return (uint32_t(m_stsd[48]) << 8 | m_stsd[49]) | (uint32_t(m_stsd[50]) << 8 | m_stsd[51]) << 16;
}

// The file is taken from the bottom entry of the stack, so an enclosing box must already be open.
// The chain stops at the first failing step, and its error is recorded under the caller's site
// code.
bool CMp4SrcTrack::WriteTable(CMP4::CBStack& w, const char* type, const std::vector<uint8_t>& content, const char* site)
{
    ErPr_ERR_DESCR d;
    CFileBuf* f = w.entries[0].box.file;
    if (!w.BeginWriteBox(type, nullptr, 0, &d) || !f->Write(content.data(), -1, uint32_t(content.size()), &d)
        || !w.EndWriteBox(type, &d)) {
        m_err->SetFromDescr(site, &d);
        return false;
    }
    return true;
}

bool CMp4SrcTrack::WriteStts(CMP4::CBStack& w)
{
    std::vector<uint8_t> c;
    Put32(c, 0);
    Put32(c, uint32_t(m_stts.size()));
    for (const Stts& e : m_stts)
        Put32(c, e.count), Put32(c, e.delta);
    return WriteTable(w, "stts", c, "MD2C648OOS2QWRL");
}

bool CMp4SrcTrack::WriteStsc(CMP4::CBStack& w)
{
    std::vector<uint8_t> c;
    Put32(c, 0);
    Put32(c, uint32_t(m_stsc.size()));
    for (const Stsc& e : m_stsc)
        Put32(c, e.first), Put32(c, e.samples), Put32(c, e.descr);
    return WriteTable(w, "stsc", c, "ZCV7TFOZLM9J309");
}

bool CMp4SrcTrack::WriteStsz(CMP4::CBStack& w)
{
    std::vector<uint8_t> c;
    c.reserve(12 + 4 * m_sizes.size());
    Put32(c, 0);
    // A common sample size of zero tells readers that a size for each sample follows the count.
    Put32(c, 0);
    Put32(c, uint32_t(m_sizes.size()));
    for (uint32_t s : m_sizes)
        Put32(c, s);
    return WriteTable(w, "stsz", c, "8O84J9GH5LSELI6");
}

// The stored offsets are relative to base. The narrow form cuts the sum to 32 bits, so the caller
// must ask for wide when base plus the largest offset does not fit.
bool CMp4SrcTrack::WriteChunkOffsets(CMP4::CBStack& w, bool wide, uint64_t base)
{
    std::vector<uint8_t> c;
    c.reserve(8 + (wide ? 8 : 4) * m_offsets.size());
    Put32(c, 0);
    Put32(c, uint32_t(m_offsets.size()));
    for (uint64_t o : m_offsets)
        wide ? Put64(c, base + o) : Put32(c, uint32_t(base + o));
    return WriteTable(w, wide ? "co64" : "stco", c, "GF4FTSIU9PMP6E4");
}

// With no sync samples a box with a count of zero is still written; leaving the box out would mean
// that every sample is one.
bool CMp4SrcTrack::WriteStss(CMP4::CBStack& w)
{
    std::vector<uint8_t> c;
    Put32(c, 0);
    Put32(c, uint32_t(m_sync.size()));
    for (uint32_t s : m_sync)
        Put32(c, s);
    return WriteTable(w, "stss", c, "6TTWWER8J4L9R28");
}
