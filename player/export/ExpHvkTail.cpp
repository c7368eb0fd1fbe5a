// The end of a recording copy: the attachments of a partial copy appended to its data, the
// data chunk closed, and the chunks after it handed to the container writer, which writes
// them with the head and the checksum block. Then the content folder beside the copy.
#include "ExpHvkCopy.h"

#include "HvkBytes.h"
#include "MessError.h"
#include "STLHelper.h"

#include <cstring>
#include <filesystem>

namespace {

constexpr uint32_t kPiece = 65535;
constexpr uint32_t kMaxAttachHeader = 16u << 20;
constexpr uint8_t kDataEnd[8] = {'d', 'a', 't', 'a', '#', 'e', 'n', 'd'};
constexpr uint32_t kAttachSealed = 2;

} // namespace

int CExpHvkCopy::CopyAttachments()
{
    if (!m_partial || m_version < 800 || !m_prm.attachments)
        return 1;
    for (const CBookItem& it : m_book.GetItemsCopy()) {
        if (it.Kind() != BK_ATTACH)
            continue;
        if (Cancelled())
            return 0;
        if (!CopyOneAttachment(it.Id))
            return -1;
    }
    return FlushOut() ? 1 : -1;
}

// One attachment record from the recording into the copy; a sealed one is deciphered in
// mode 3 when the recording is unlocked, else it stays as it is. Every length is checked
// against the record and the data before a byte is taken.
bool CExpHvkCopy::CopyOneAttachment(uint32_t id)
{
    const uint64_t src = uint64_t(m_book.GetItemEndPos(id));
    m_book.SetItemPos(id, m_book.GetItemPos(id), int64_t(m_outPos));
    uint8_t head[20];
    auto read = [&](uint64_t at, uint8_t* p, uint32_t n) {
        COneErrInfo oe;
        return at + n <= m_dataEnd && m_wf.ReadFileAt(m_wf.nDataOffset + at, n, p, &oe) == n;
    };
    auto damaged = [&](const char* what) {
        g_MessErr.SetError("PLRP5CCMRPYJAMG", 13, "The recording's data is damaged.",
            FormatStr("id=0x%X, pos=0x%llX: %s", unsigned(id), (unsigned long long)src, what));
        return false;
    };
    if (!read(src, head, sizeof head) || !HvkEqualNoCase(reinterpret_cast<const char*>(head), "attx#bgn", 8))
        return damaged("no attachment record");
    const uint64_t T = HvkLe::U64(head + 8);
    const uint32_t h = HvkLe::U32(head + 16);
    if (h < 4 || h > kMaxAttachHeader || T < uint64_t(h) + 36 || src + T > m_dataEnd)
        return damaged("lengths");
    uint8_t tail[16];
    if (!read(src + T - 16, tail, 16) || HvkLe::U64(tail) != T || std::memcmp(tail + 8, "attx#end", 8) != 0)
        return damaged("record end");
    std::vector<uint8_t> buf(size_t(h) + 20);
    if (!read(src, buf.data(), uint32_t(buf.size())))
        return damaged("header");
    const bool sealed = HvkLe::U32(buf.data() + 20) & kAttachSealed;
    const bool unseal = sealed && m_prm.securMode == 3 && m_decipher;
    if (unseal) {
        HvkLe::PutU32(buf.data() + 20, HvkLe::U32(buf.data() + 20) & ~kAttachSealed);
        const int off = 0;
        m_book.SetItemFlags(id, &off, &off);
    }
    if (!Out(buf.data(), buf.size()))
        return false;
    const uint64_t size = T - h - 36;
    buf.resize(kPiece);
    for (uint64_t at = 0; at < size;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kPiece, size - at));
        if (!read(src + h + 20 + at, buf.data(), n))
            return damaged("data");
        if (unseal)
            CryptData_CryptInPlace(&m_crypt, buf.data(), int32_t(n));
        if (!Out(buf.data(), n))
            return false;
        at += n;
    }
    return Out(tail, 16);
}

// The data chunk's closing tag, its length and checksum into the writer.
bool CExpHvkCopy::CloseData()
{
    if (!Out(kDataEnd, 8) || !FlushOut())
        return false;
    m_outPos -= 8;
    m_out.m_nDataLen = m_outPos;
    m_out.m_csum.data = m_csum;
    const uint64_t end = m_partial ? m_p2 : m_wf.GetEndPos(true);
    m_book.TrimToEnd(int64_t(end), int64_t(m_outPos));
    RebuildSealMarks();
    m_tabl.SetLength(end);
    return true;
}

// The seal marks of a partial copy are where its written data changes between plain and
// sealed: the marks the model brought along are replaced.
void CExpHvkCopy::RebuildSealMarks()
{
    if (!m_partial)
        return;
    std::vector<uint32_t> old;
    for (const CBookItem& it : m_book.GetItemsCopy())
        if (it.Kind() == BK_SEAL_BEGIN || it.Kind() == BK_SEAL_END)
            old.push_back(it.Id);
    m_book.DeleteItems(old.data(), int(old.size()));
    if (m_lastSealed)
        NoteSealState(false); // the last area closes at the end of the data
    for (size_t i = 0; i < m_sealChanges.size(); ++i) {
        CBookItem it;
        it.Id = MakeBookId(i % 2 == 0 ? BK_SEAL_BEGIN : BK_SEAL_END, 0);
        it.Pos = int64_t(m_sealChanges[i].first);
        it.DataPos = int64_t(m_sealChanges[i].second);
        it.PublNote = it.GetKindName();
        m_book.AddItem(it);
    }
}

bool CExpHvkCopy::WriteTail()
{
    if (m_prm.fileNotes) {
        CHvkFNote rec;
        m_wf.info.SaveFNote(&rec);
        structHvkFNote notes;
        rec.GetWithFlag(&notes);
        m_out.SetFNote(notes);
    }
    CHvkBook set;
    m_book.WriteBook(&set, m_prm.bookMask);
    m_out.SetBook(set);
    if (m_version >= 300) {
        CHvkTabl rec;
        m_tabl.SaveTabl(&rec);
        m_out.SetTabl(rec);
    }
    if (m_version >= 1100) {
        CHvkRInf rec;
        m_wf.rinf.SaveRInf(&rec);
        m_out.SetRInf(rec.Data());
    }
    if (m_version >= 2000) {
        CHvkPtc rec;
        if (!m_partial) {
            m_wf.ptc.SavePtc(&rec);
        } else if (m_copyPtc) {
            m_copyPtc->SavePtc(&rec);
            SortPtcByChnl(rec);
        }
        m_out.SetPtc(rec.Items());
    }
    COneErrInfo oe;
    if (!m_out.WriteFooter(0, &oe) || oe.GetCode()) {
        g_MessErr.SetFromOneErr("CJDHYPNUFZ9ULLS", &oe);
        if (!g_MessErr.IsError())
            g_MessErr.SetError("CJDHYPNUFZ9ULLS", 29, "The copy could not be completed.");
        return false;
    }
    m_out.Close();
    return true;
}

int CExpHvkCopy::CopyContent()
{
    if (Cancelled())
        return 0;
    if (m_prm.contentFolder.empty())
        return 1;
    const std::string dir = std::filesystem::path(m_prm.path).parent_path().string();
    const int r = m_wf.CopyContFiles(m_prm.contentFolder, dir, m_prm.report);
    if (r < 0)
        g_MessErr.AddPoint("YHKXT685FX7ZC99");
    return r;
}
