/*
 * Guards a write behind a recording's data by first copying the old tail of the file into a side
 * journal. Begin saves the bytes and holds a lock on the journal, the caller then writes and
 * flushes the recording, and Commit removes the journal. RollBack, or a later opening through
 * HvkRecoverTail, parses the journal, writes the old bytes back and cuts the file to its old
 * length. The lock tells a save still running from one that died, and a journal that does not
 * parse is taken as one whose write never began.
 */
#include "HvkJournal.h"

#include "CryptData.h"
#include "HvkBase.h"
#include "HvkBytes.h"
#include "HvkErr.h"
#include "MPfFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char kJournalMagic[] = "HVKJRNL1";
constexpr const char kJournalEnd[] = "HVKJEND1";
// Head: magic, from, old length and checksum, 28 bytes in all; tail: the end mark. A journal of
// 500 saved bytes is 536 bytes long.
constexpr size_t kHead = 8 + 8 + 8 + 4, kTail = 8;
constexpr uint32_t kFlagsWrite = FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyWrite;
constexpr uint32_t kFlagsCreate = kFlagsWrite | FileOpenFlags::modeCreate;

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The journal's bytes, when it is no bigger than any tail can be.
bool ReadJournal(CMPfFile& jf, std::vector<uint8_t>& out)
{
    COneErrInfo e;
    return HvkFileStep(&e, "9ZQW0KT4XM2JRNB", [&] {
        const uint64_t n = jf.GetLength();
        out.clear();
        // An oversized file leaves out empty and still counts as read; Parse then turns it down
        // for being too short.
        if (n > uint64_t(kHvkMaxRegion) + kHead + kTail)
            return;
        out.resize(size_t(n));
        if (n)
            jf.ReadExact(out.data(), uint32_t(n));
    });
}

// A recording without any write permission bit is read-only to the player, whoever runs it.
bool IsReadOnlyAttr(const std::string& path)
{
    struct stat st { };
    // A failed stat counts as writable and leaves the verdict to the Open that follows.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string HvkJournalPath(const std::string& path)
{
    return path + ".hvkjournal";
}

void HvkErrPointFrom(COneErrInfo* pErr, const COneErrInfo& e, const char* site)
{
    if (pErr)
        pErr->CopyFrom(e);
    HvkErrPoint(pErr, site);
}

void HvkWriteAll(IMPfFile& f, uint64_t at, const uint8_t* p, size_t n)
{
    f.Seek(int64_t(at), IMPfFile::begin);
    while (n) {
        // Write takes a 32-bit count, so a large block goes out in pieces of at most 1 GiB: 2.5
        // GiB becomes 1, 1 and 0.5.
        const uint32_t piece = uint32_t(std::min<size_t>(n, 1u << 30));
        f.Write(p, piece);
        p += piece;
        n -= piece;
    }
}

std::vector<uint8_t> HvkJournalImage::Build() const
{
    CHvkByteWriter w;
    w.Text(kJournalMagic);
    w.U64(from);
    w.U64(oldLen);
    w.U32(CalcChecksum(bytes.data(), uint32_t(bytes.size()), 0));
    w.Bytes(bytes.data(), bytes.size());
    w.Text(kJournalEnd);
    return std::move(w.Buf());
}

bool HvkJournalImage::Parse(const uint8_t* p, size_t n)
{
    if (n < kHead + kTail || std::memcmp(p, kJournalMagic, 8) != 0 || std::memcmp(p + n - kTail, kJournalEnd, 8) != 0)
        return false;
    const uint64_t f = HvkLe::U64(p + 8), len = HvkLe::U64(p + 16);
    const size_t body = n - kHead - kTail;
    // f > len is tested first because the unsigned len - f would wrap. With from 1000 and old
    // length 1500 the body has to be exactly 500 bytes.
    if (f > len || len - f != body || body > size_t(kHvkMaxRegion))
        return false;
    if (CalcChecksum(p + kHead, uint32_t(body), 0) != HvkLe::U32(p + 24))
        return false;
    // The fields change only after every test has passed, so a failed Parse leaves the image as it
    // was.
    from = f;
    oldLen = len;
    bytes.assign(p + kHead, p + kHead + body);
    return true;
}

CHvkJournal::~CHvkJournal()
{
    // Neither committed nor rolled back: the journal stays for the next opening.
    if (m_pFile)
        m_pFile->Close();
}

bool CHvkJournal::Begin(IMPfFile& f, const std::string& path, uint64_t from, COneErrInfo* pErr)
{
    HvkJournalImage img;
    if (!HvkFileStep(pErr, "X3WQ0ZK9TM5JRNB", [&] {
            img.oldLen = f.GetLength();
            // A place at or past the end saves no bytes. The journal then carries the old length
            // alone, which is enough to cut off what the write appends.
            img.from = std::min(from, img.oldLen);
            img.bytes.resize(size_t(img.oldLen - img.from));
            if (!img.bytes.empty()) {
                f.Seek(int64_t(img.from), IMPfFile::begin);
                f.ReadExact(img.bytes.data(), uint32_t(img.bytes.size()));
            }
        }))
        return false;
    if (img.bytes.size() > size_t(kHvkMaxRegion)) {
        HvkErrSet(pErr, "5QZK1WT0XM8JRNB", HvkErrChunk, "tail too long for the journal");
        return false;
    }
    const std::string jpath = HvkJournalPath(path);
    auto jf = std::make_unique<CMPfFile>();
    if (!jf->Open(jpath, kFlagsCreate, pErr)) {
        HvkErrPoint(pErr, "M8WQ3ZK0XT6JRNB");
        return false;
    }
    // Held while the journal exists, so that no other opening restores it meanwhile.
    if (!jf->LockRange(0, 1, IMPfFile::lockExclusive | IMPfFile::lockFailImmediately)) {
        // The journal belongs to another holder here, so it is not removed.
        HvkErrSet(pErr, "4TQZ8WK0XM2JRNB", HvkErrChunk, "journal in use: " + jpath);
        return false;
    }
    const std::vector<uint8_t> bytes = img.Build();
    if (!HvkFileStep(pErr, "2KQZ9WT0XM1JRNB", [&] {
            // Leftovers of a longer journal must go: Parse looks for the end mark in the last 8
            // bytes and wants the body length to match exactly.
            jf->SetLength(0);
            HvkWriteAll(*jf, 0, bytes.data(), bytes.size());
            // The journal has to be flushed before the caller touches the recording, or a crash
            // could leave changed data with nothing to restore it from.
            jf->Flush();
        })) {
        RemoveFile(jpath);
        return false;
    }
    // Taken over only once complete, so IsActive means that there is a full journal to roll back
    // to.
    m_pFile = std::move(jf);
    m_path = path;
    return true;
}

void CHvkJournal::Commit()
{
    if (!m_pFile)
        return;
    // Removed while still locked: no opening can meet a journal of a finished write.
    RemoveFile(HvkJournalPath(m_path));
    m_pFile->Close();
    m_pFile.reset();
}

void CHvkJournal::RollBack(IMPfFile& f, uint32_t flags)
{
    if (!m_pFile)
        return;
    f.Close();
    // HvkRecoverTail locks the journal through a handle of its own. Were this one still open, it
    // would look like a save in progress and nothing would be restored.
    m_pFile->Close();
    m_pFile.reset();
    COneErrInfo ignore;
    HvkRecoverTail(m_path, nullptr, &ignore);
    // Errors of the restore and of this opening are dropped, so the caller has to ask f whether it
    // is open.
    f.Open(m_path, flags, &ignore);
}

HvkRecovery HvkRecoverTail(const std::string& path, HvkJournalImage* pImage, COneErrInfo* pErr)
{
    const std::string jpath = HvkJournalPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(jpath, ec))
        return HvkRecovery::Clean;
    CMPfFile jf;
    COneErrInfo e;
    // Write access is tried first because an exclusive lock and the removal of the journal depend
    // on it; a read-only handle is enough to get the image.
    bool mayWrite = jf.Open(jpath, FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyNone, &e);
    if (!mayWrite && !jf.Open(jpath, FileOpenFlags::modeRead | FileOpenFlags::shareDenyNone, &e)) {
        // What the recording was before the cut-short write cannot be told.
        HvkErrPointFrom(pErr, e, "N5QZ2WK8XT0JRNB");
        HvkErrExt(pErr, jpath);
        return HvkRecovery::Failed;
    }
    // A save still running holds its journal: leave it alone.
    if (!jf.LockRange(0, 1, (mayWrite ? IMPfFile::lockExclusive : 0) | IMPfFile::lockFailImmediately))
        return HvkRecovery::Clean;
    std::vector<uint8_t> j;
    HvkJournalImage img;
    if (!ReadJournal(jf, j) || !img.Parse(j.data(), j.size())) {
        // A journal cut short: the recording itself was not touched yet.
        if (mayWrite)
            RemoveFile(jpath);
        return HvkRecovery::Clean;
    }
    CMPfFile f;
    COneErrInfo openErr;
    if (!mayWrite || IsReadOnlyAttr(path) || !f.Open(path, kFlagsWrite, &openErr)) {
        // The journal stays on disk for an opening that may write. A caller without pImage, such
        // as RollBack, just gets the result.
        if (pImage)
            *pImage = std::move(img);
        return HvkRecovery::Waiting;
    }
    if (!HvkFileStep(pErr, "6KZQ1WT3XM0JRNB", [&] {
            HvkWriteAll(f, img.from, img.bytes.data(), img.bytes.size());
            // Cuts off what the broken write appended. With from 1000, old length 1500 and a file
            // grown to 1800, bytes 1000 to 1499 are rewritten and the last 300 dropped.
            f.SetLength(img.oldLen);
            f.Flush();
            f.Close();
        }))
        return HvkRecovery::Failed;
    // Only after the flush. If the restore fails, the journal remains and the same bytes can be
    // written again at the next opening.
    RemoveFile(jpath);
    return HvkRecovery::Clean;
}
