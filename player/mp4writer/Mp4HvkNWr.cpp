/*
 * Records how a source stream can be rebuilt from the media of an MP4 file plus the bytes stored
 * here. WriteOwnData and WriteFrame store those bytes and describe the stream as a table of runs:
 * own bytes, media to copy, media to skip. WriteFrame leaves a pair of marks where a frame's place
 * in the MP4 is still open; NextFrame finds the pair and MatchFrame, called straight after it,
 * turns it into a skip. Finish writes the table, an index and a footer behind the own bytes. Open
 * must come first, and SetSources before NextFrame.
 */
#include "Mp4HvkNWr.h"

#include "MPfFile.h"
#include "OneErrInfo.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t kOpenFlags = FileOpenFlags::modeCreate | FileOpenFlags::shareDenyWrite | FileOpenFlags::modeWrite;
constexpr uint32_t kFootBuf = 65535;
constexpr unsigned kIdsInvalidStructure = 60957;

const StrTableEntry kStrings[] = {
    {kIdsInvalidStructure, "The %s file has an invalid structure.", "La structure du fichier %s n'est pas valide."},
};
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));

// Low byte first whatever the host: 0x01020304 in 4 bytes becomes 04 03 02 01. Bits above the
// given width are dropped.
void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Writes through one buffer of kFootBuf bytes, flushed whenever the next item would not fit.
class FootWriter {
public:
    explicit FootWriter(IMPfFile& f) : m_f(f) { m_buf.reserve(kFootBuf); }
    void Put(uint64_t v, int bytes)
    {
        if (m_buf.size() + size_t(bytes) > kFootBuf)
            Flush();
        PutLe(m_buf, v, bytes);
    }
    void PutTag(const char* tag)
    {
        if (m_buf.size() + 8 > kFootBuf)
            Flush();
        m_buf.insert(m_buf.end(), tag, tag + 8);
    }
    // Destruction does not flush, so this must be called after the last item, as WriteFoot does.
    void Flush()
    {
        if (!m_buf.empty())
            m_f.Write(m_buf.data(), uint32_t(m_buf.size()));
        m_buf.clear();
    }

private:
    IMPfFile& m_f;
    std::vector<uint8_t> m_buf;
};

uint32_t Payload(const CH264Frame::NAL& n)
{
    return n.size > n.prefix ? n.size - n.prefix : 0;
}

} // namespace

Mp4HvkNWr::Mp4HvkNWr(COneErrInfo* err) : m_err(err)
{
    (void)kRegistered;
}

Mp4HvkNWr::~Mp4HvkNWr()
{
    m_index.reset();
    m_table.reset();
    Close();
}

bool Mp4HvkNWr::Ready() const
{
    return m_file && m_file->IsOpen() && m_table;
}

// Takes over an error thrown by pointer: it is copied to m_err and then deleted here, so the
// caller must not use it again.
bool Mp4HvkNWr::Fail(const char* site, COneErrInfo* thrown)
{
    m_err->CopyFrom(*thrown);
    m_err->AddPoint(site);
    delete thrown;
    return false;
}

bool Mp4HvkNWr::Open(const std::string& path, uint32_t srcValue, uint64_t srcLength)
{
    m_srcValue = srcValue, m_srcLength = srcLength;
    Close();
    m_ownFile = std::make_unique<CMPfFile>();
    if (!m_ownFile->Open(path, kOpenFlags, m_err)) {
        m_err->AddPoint("X6H8DTL5J79GPIL");
        m_ownFile.reset();
        return false;
    }
    m_file = m_ownFile.get();
    m_path = path;
    m_table = std::make_unique<CHvNTabl>();
    m_table->items.reserve(100);
    // m_cursor is the table index where the search for marks goes on; m_matched is the media
    // position up to which matched runs account.
    m_cursor = 0, m_matched = 0, m_block = 0;
    try {
        m_file->SetLength(0);
        const std::string_view headBegin = "HVKN_HeB", headEnd = "HVKN_HeE";
        std::vector<uint8_t> head;
        head.insert(head.end(), headBegin.begin(), headBegin.end());
        PutLe(head, kHeadSize, 4);
        PutLe(head, 1, 4);
        head.insert(head.end(), headEnd.begin(), headEnd.end());
        m_file->Write(head.data(), uint32_t(head.size()));
    } catch (COneErrInfo* e) {
        return Fail("57D89IPN92KG37A", e);
    }
    return true;
}

// Keeps the pointer and makes no copy, so the lists must outlive the last NextFrame and the frames
// it returns.
void Mp4HvkNWr::SetSources(const Exp::SrcCadrList* const* lists, int count)
{
    if (!Ready())
        return;
    m_lists = lists, m_listCnt = lists ? count : 0;
}

// Only own runs extend the last entry; media payloads keep entries of their own, as MatchFrame
// compares them one by one. A length of kMaxRun + 5 is cut into kMaxRun and 5, and 0 adds nothing.
void Mp4HvkNWr::AddRun(uint32_t kind, uint64_t n)
{
    auto& t = m_table->items;
    if (kind == CHvNTabl::kOwn && !t.empty() && CHvNTabl::Kind(t.back()) == CHvNTabl::kOwn
        && CHvNTabl::Len(t.back()) < CHvNTabl::kMaxRun) {
        const uint64_t grow = std::min<uint64_t>(n, CHvNTabl::kMaxRun - CHvNTabl::Len(t.back()));
        t.back() += uint32_t(grow);
        n -= grow;
    }
    while (n > 0) {
        const uint32_t run = uint32_t(std::min<uint64_t>(n, CHvNTabl::kMaxRun));
        t.push_back(kind | run);
        n -= run;
    }
}

void Mp4HvkNWr::Insert(size_t at, uint32_t e)
{
    m_table->items.insert(m_table->items.begin() + ptrdiff_t(at), e);
}

bool Mp4HvkNWr::At(uint64_t i, uint32_t* e, const char* site)
{
    if (i >= m_table->items.size()) {
        m_err->SetError(
            site, 13, nullptr, FormatStr("entry=%llu of %zu", (unsigned long long)i, m_table->items.size()).c_str());
        return false;
    }
    *e = m_table->items[size_t(i)];
    return true;
}

bool Mp4HvkNWr::WriteOwnData(const uint8_t* data, uint32_t length)
{
    if (!Ready())
        return false;
    try {
        if (length)
            m_file->Write(data, length);
    } catch (COneErrInfo* e) {
        return Fail("NI36E8Q0LZ62NP4", e);
    }
    AddRun(CHvNTabl::kOwn, length);
    return true;
}

// Payloads over 15 bytes are taken from the MP4; smaller ones and all start codes are stored here.
// In an empty table, 4-byte start codes with payloads 10, 1000, 500 and 5 give own 18, two marks,
// media 1000, own 4, skip 4, media 500, own 9, skip 9.
bool Mp4HvkNWr::WriteFrame(int stream, int frame, const uint8_t* data, uint32_t length)
{
    if (!Ready() || !data)
        return false;
    // pending counts MP4 bytes the rebuilt stream must pass over: length fields, and small
    // payloads already stored as own data.
    uint64_t pending = 0, total = 0;
    bool started = false;
    auto marks = [&] {
        m_table->items.push_back(CHvNTabl::kMark | (uint32_t(stream) & CHvNTabl::kMaxRun));
        m_table->items.push_back(CHvNTabl::kMark | (uint32_t(frame) & CHvNTabl::kMaxRun));
    };
    CH264Frame::NAL n;
    while (CH264Frame::GetNextNal(data, length, CH264Frame::kAnnexB, n, n, false)) {
        total += n.size;
        if (!WriteOwnData(data + n.offset, n.prefix))
            return false;
        pending += 4; // the unit's length field in the MP4 sample
        const uint32_t payload = Payload(n);
        if (payload <= 15) {
            if (!WriteOwnData(data + n.offset + n.prefix, payload))
                return false;
            pending += payload;
            continue;
        }
        if (!started) {
            marks();
            started = true;
            pending = 0; // the sample's head is measured when the frame is placed
        } else if (pending) {
            AddRun(CHvNTabl::kSkip, pending);
            pending = 0;
        }
        AddRun(CHvNTabl::kMedia, payload);
    }
    // Each byte of the frame must lie in some unit, or the rebuilt stream would lack it.
    if (total != length) {
        m_err->SetError("EQ9SVSVEE3XCFK9", 13, nullptr,
            FormatStr("units=%llu, frame=%u", (unsigned long long)total, length).c_str());
        return false;
    }
    if (!started)
        marks();
    else if (pending)
        AddRun(CHvNTabl::kSkip, pending);
    return true;
}

// Null means not ready, no further pair of marks, or marks outside the source lists; the cursor
// then stays put. On success it stands just behind the pair, where MatchFrame expects it.
const Exp::_SrcCadrInf* Mp4HvkNWr::NextFrame(int* stream)
{
    if (stream)
        *stream = -1;
    if (!Ready())
        return nullptr;
    const auto& t = m_table->items;
    for (uint64_t i = m_cursor; i + 1 < t.size(); ++i) {
        if (!CHvNTabl::IsMark(t[size_t(i)]) || !CHvNTabl::IsMark(t[size_t(i + 1)]))
            continue;
        const uint32_t s = CHvNTabl::Len(t[size_t(i)]), f = CHvNTabl::Len(t[size_t(i + 1)]);
        if (int(s) >= m_listCnt || !m_lists[s] || f >= m_lists[s]->size())
            return nullptr;
        if (stream)
            *stream = int(s);
        m_cursor = i + 2;
        return &(*m_lists[s])[f];
    }
    return nullptr;
}

bool Mp4HvkNWr::MatchFrame(
    const uint8_t* sample, uint32_t size, uint64_t mediaPos, const std::vector<CH264Frame::NAL>& nals)
{
    if (!Ready() || !sample || !size || nals.empty())
        return false;
    auto& t = m_table->items;
    auto mismatch = [&](const char* what, uint64_t at) {
        m_err->SetError("R2QK7ZB0MXW4NDE", 13, nullptr,
            FormatStr("%s, entry=%llu, pos=%llu", what, (unsigned long long)at, (unsigned long long)mediaPos).c_str());
        return false;
    };
    if (m_cursor < 2 || m_cursor > t.size() || !CHvNTabl::IsMark(t[size_t(m_cursor - 2)])
        || !CHvNTabl::IsMark(t[size_t(m_cursor - 1)]))
        return mismatch("no frame", m_cursor);
    const uint64_t k = m_cursor - 2;
    // p becomes the position of the first payload taken from the MP4. With the sample at 5000 and
    // payloads 10 and 1000 it is 5000 + 4 + 10 + 4 = 5018. If all are small, it is the end of the
    // sample.
    uint64_t p = mediaPos + 4;
    size_t u = 0;
    for (; u < nals.size() && Payload(nals[u]) <= 15; ++u)
        p += Payload(nals[u]) + (u + 1 < nals.size() ? 4 : 0);
    // Runs only move forward through the media, so frames must be matched in rising MP4 position.
    if (p < m_matched)
        return mismatch("sample before the media placed", k);
    // The two marks become one skip, followed by more if the gap exceeds kMaxRun. With m_matched
    // at 4000 and p at 5018 the gap is 1018.
    t.erase(t.begin() + ptrdiff_t(k + 1));
    uint64_t skip = p - m_matched;
    size_t at = size_t(k);
    t[at] = CHvNTabl::kSkip | uint32_t(std::min<uint64_t>(skip, CHvNTabl::kMaxRun));
    skip -= CHvNTabl::Len(t[at]);
    while (skip > 0) {
        const uint32_t run = uint32_t(std::min<uint64_t>(skip, CHvNTabl::kMaxRun));
        Insert(++at, CHvNTabl::kSkip | run);
        skip -= run;
    }
    m_matched = p;
    uint64_t i = at + 1;
    for (; u < nals.size(); ++u) {
        const uint32_t payload = Payload(nals[u]);
        if (payload <= 15)
            continue;
        uint32_t e = 0;
        if (!At(i, &e, "R2QK7ZB0MXW4NDE") || CHvNTabl::Kind(e) != CHvNTabl::kMedia || CHvNTabl::Len(e) != payload)
            return mismatch("media run", i);
        m_matched += payload;
        ++i;
        if (u + 1 == nals.size())
            break;
        // WriteFrame puts an own run and a skip behind a large payload unless it ends the frame.
        // The two already cover any small units that follow, which the loop therefore passes over.
        uint32_t own = 0, sk = 0;
        if (!At(i, &own, "R2QK7ZB0MXW4NDE") || !At(i + 1, &sk, "R2QK7ZB0MXW4NDE")
            || CHvNTabl::Kind(own) != CHvNTabl::kOwn || CHvNTabl::Kind(sk) != CHvNTabl::kSkip)
            return mismatch("units between payloads", i);
        m_matched += CHvNTabl::Len(sk);
        i += 2;
    }
    m_cursor = i;
    return true;
}

// The running sums after every complete block; every entry is checked on the way.
bool Mp4HvkNWr::BuildIndex()
{
    const auto& t = m_table->items;
    const uint64_t n = t.size();
    // The block grows with the table, which keeps the index within kMaxIndexRecs records, the zero
    // record included.
    m_block = std::max<uint32_t>(kMinBlock, uint32_t(n / kMaxIndexRecs) + 1);
    m_index = std::make_unique<CHvNTInd>();
    // Record j holds the sums before entry j * m_block, hence the zeros for j = 0. With a block of
    // 100, the position of entry 250 is record 2 plus entries 200 to 249.
    m_index->items.push_back({});
    CHvNTInd::Rec sum;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t e = t[size_t(i)];
        if (!CHvNTabl::IsValid(e)) {
            m_err->SetError("ZKIEVRYNSMCOIL2", 0, LoadStr(kIdsInvalidStructure, "hvkn").c_str(),
                FormatStr("data=%#08x", e).c_str());
            m_err->SetCode(2);
            return false;
        }
        const uint32_t len = CHvNTabl::Len(e);
        if (CHvNTabl::Kind(e) == CHvNTabl::kOwn)
            sum.out += len, sum.own += len;
        else if (CHvNTabl::Kind(e) == CHvNTabl::kMedia)
            sum.out += len, sum.media += len;
        else
            sum.media += len;
        if (n > m_block && (i + 1) % m_block == 0)
            m_index->items.push_back(sum);
    }
    return true;
}

uint64_t Mp4HvkNWr::WriteFoot(uint64_t mp4Length, uint64_t mdatOffset)
{
    const auto& t = m_table->items;
    const uint64_t n = t.size(), m = m_index->items.size();
    // a is a multiple of 4, so a % 8 is 0 or 4 and adding it reaches a multiple of 8: 5 entries
    // and 1 record give 44 + 4 = 48. The 16 are the opening tag and size. The fields from
    // m_srcValue to the closing tag take 68 bytes, which kFooterSize must equal for s to be right.
    const uint64_t a = 4 * (n + 6 * m), pad = a % 8, s = a + pad + 16 + kFooterSize;
    FootWriter w(*m_file);
    w.PutTag("HVKN_FoB");
    w.Put(s, 8);
    for (uint32_t e : t)
        w.Put(e, 4);
    for (const auto& r : m_index->items) {
        w.Put(r.out, 8);
        w.Put(r.own, 8);
        w.Put(r.media, 8);
    }
    if (pad)
        w.Put(0, int(pad));
    w.Put(m_srcValue, 4);
    w.Put(m_srcLength, 8);
    w.Put(mp4Length, 8);
    w.Put(mdatOffset, 8);
    w.Put(n, 4);
    w.Put(4, 4);
    w.Put(m, 4);
    w.Put(kIndexRecSize, 4);
    w.Put(m_block, 4);
    w.Put(1, 4);
    // The size stands at both ends of the foot, so its start can be found from the end of the
    // file.
    w.Put(s, 8);
    w.PutTag("HVKN_FoE");
    w.Flush();
    return s;
}

bool Mp4HvkNWr::Finish(uint64_t mp4Length, uint64_t mdatOffset, uint64_t* fileLength, uint64_t* footSize)
{
    if (!Ready())
        return false;
    bool ok = BuildIndex();
    try {
        if (ok) {
            const uint64_t s = WriteFoot(mp4Length, mdatOffset);
            const uint64_t len = m_file->GetPosition();
            m_file->SetLength(len);
            // Both results are set before Close, so they may be filled in even when Close throws
            // and this returns false.
            if (footSize)
                *footSize = s;
            if (fileLength)
                *fileLength = len;
            m_file->Close();
        }
    } catch (COneErrInfo* e) {
        ok = Fail("VUYNS08YXNW714Z", e);
    }
    m_index.reset();
    return ok;
}

// The destructor runs this too, so a close error is deleted and not passed on. m_file points to
// the object m_ownFile owns and is nulled with it.
void Mp4HvkNWr::Close()
{
    if (!m_ownFile)
        return;
    try {
        m_ownFile->Close();
    } catch (COneErrInfo* e) {
        delete e;
    }
    m_ownFile.reset();
    m_file = nullptr;
}
