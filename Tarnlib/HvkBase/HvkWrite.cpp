// Writing the container: new files, tails, the chunk table, the checksum block, and the safe
// in-place rewrite of a tail.
#include "HvkBase.h"

#include "CryptData.h"
#include "HvkBytes.h"
#include "HvkErr.h"
#include "IMPfFile.h"
#include "OneErrInfo.h"
#include "STLHelper.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

// Join copies the records in this order and WriteChunks hands out offsets in the same order, so
// the two must change together. "csum" stays last because from 21.00 the tail checksum goes into
// the last four bytes of the joined block.
constexpr const char* kSetIds[]
    = {"data", "info", "mark", "bist", "vdeo", "tabl", "rinf", "ptci", "sign", "head", "csum"};
// Read and write, others may read but not write.
constexpr uint32_t kFlagsWrite = FileOpenFlags::modeReadWrite | FileOpenFlags::shareDenyWrite;
constexpr uint32_t kFlagsCreate = kFlagsWrite | FileOpenFlags::modeCreate;

} // namespace

HvkChunkSet::HvkChunkSet()
{
    records.resize(std::size(kSetIds));
    // Only four characters go into the five-byte id, so the zero from its initializer still ends
    // the string.
    for (size_t i = 0; i < records.size(); ++i)
        std::memcpy(records[i].id, kSetIds[i], 4);
}

// Compares just the first four characters and ignores case, so "TABLE" finds "tabl". The pointer
// holds only while records is not resized. WriteChunks uses the result without a null test, which
// relies on the fixed ids set up by the constructor.
HvkChunkSet::Record* HvkChunkSet::Find(std::string_view id)
{
    if (id.size() < 4)
        return nullptr;
    for (auto& r : records)
        if (HvkEqualNoCase(r.id, id.data(), 4))
            return &r;
    return nullptr;
}

const HvkChunkSet::Record* HvkChunkSet::Find(std::string_view id) const
{
    return const_cast<HvkChunkSet*>(this)->Find(id);
}

// Empty records take no room: with 40 bytes of "info", 20 of "mark" and nothing in the other
// records before "tabl", *pTablPos becomes 60. When "tabl" itself is empty *pTablPos is left
// untouched, so the caller has to set it beforehand.
void HvkChunkSet::Join(size_t* pTablPos)
{
    joined.clear();
    size_t total = 0;
    for (const auto& r : records)
        total += r.bytes.size();
    joined.reserve(total);
    for (const auto& r : records) {
        if (r.bytes.empty())
            continue;
        if (pTablPos && HvkEqualNoCase(r.id, "tabl", 4))
            *pTablPos = joined.size();
        joined.insert(joined.end(), r.bytes.begin(), r.bytes.end());
    }
}

void HvkChunkSet::Free()
{
    for (auto& r : records)
        r.bytes.clear();
    joined.clear();
}

// For "a.dat" the result is "a.dat:footer".
std::string CHvkBase::FooterStreamPath(const std::string& path)
{
    return FormatStr("%s:%s", path.c_str(), "footer");
}

// Adds no second entry for the same id and instance: a known pair is updated in place, a new one
// is appended, and size 0 removes the entry or adds none. Where a new entry lands does not matter,
// because BuildHead sorts the table by offset.
void CHvkBase::SetChunkEntry(std::string_view id, int32_t instance, int64_t size, int64_t offset)
{
    if (id.size() < 4)
        return;
    for (auto it = m_chunks.begin(); it != m_chunks.end(); ++it) {
        if (it->IsId(id) && it->instance == instance) {
            if (size == 0)
                m_chunks.erase(it);
            else
                it->offset = offset, it->size = size;
            return;
        }
    }
    if (size == 0)
        return;
    HvkChunkEntry e;
    e.SetId(id);
    e.instance = instance;
    e.offset = offset;
    e.size = size;
    m_chunks.push_back(e);
}

// Sorts the caller's table itself, not a copy, so after BuildTail m_chunks is in offset order too.
// The head entry stands last and its size counts the whole block including itself: five chunks
// give five chunk entries plus the head entry. From the end of the block a reader can thus get
// back to the first entry.
void CHvkBase::BuildHead(std::vector<HvkChunkEntry>& table, std::vector<uint8_t>& out, int64_t headOffset)
{
    std::stable_sort(
        table.begin(), table.end(), [](const HvkChunkEntry& a, const HvkChunkEntry& b) { return a.offset < b.offset; });
    const size_t size = table.size() * kHvkChunkEntrySize + kHvkHeadEntrySize;
    out.assign(size, 0);
    for (size_t i = 0; i < table.size(); ++i)
        table[i].Write(out.data() + i * kHvkChunkEntrySize);
    HvkHeadEntry h;
    h.offset = headOffset;
    h.size = int64_t(size);
    h.Write(out.data() + table.size() * kHvkChunkEntrySize);
}

// The sums stand at bytes 0, 4 and 8. WriteChunks lays out head and data in the same way, so a
// change here has to be made there as well.
void CHvkBase::BuildCsumBlock(std::vector<uint8_t>& out) const
{
    out.assign(kHvkCsumBlockSize, 0);
    HvkLe::PutU32(out.data(), m_csum.head);
    HvkLe::PutU32(out.data() + 4, m_csum.data);
    HvkLe::PutU32(out.data() + 8, m_csum.tail);
}

std::string CHvkBase::DumpChunkTable() const
{
    std::string s = "Chunk,\tID,\tSize,\tOffset\r\n";
    // The casts are needed because %lld takes long long, while int64_t may be plain long.
    for (const auto& e : m_chunks)
        s += FormatStr("%s,\t%d,\t%lld,\t%lld\r\n", e.Id().c_str(), e.instance, (long long)e.size, (long long)e.offset);
    return s;
}

// Builds the start of the file in memory: signature, version and the leading chunks. The version
// is split into two numbers, so 602 is stored as 6 and 2. Chunk offsets count from kHvkHeaderSize,
// so the bytes put into w before the chunks must come to exactly that size. The table is emptied
// first; entries for other chunks have to be added after this call.
bool CHvkBase::WriteMeta(uint32_t v, const CHvkMeta& meta, const CHvkDock& dock, const CHvkFixNota& fix,
    std::vector<HvkChunkEntry>& table, std::vector<uint8_t>& out, COneErrInfo* pErr)
{
    table.clear();
    table.reserve(10);
    CHvkByteWriter w;
    w.Text(kHvkSignature);
    w.U32(v / 100);
    w.U32(v % 100);
    std::vector<uint8_t> chunks;
    if (v < kHvkV2100) {
        if (!WriteLegacyChunks(v, kHvkHeaderSize, meta, dock, table, chunks, pErr)) {
            HvkErrPoint(pErr, "C8WQ0ZK5XT2MRNB");
            return false;
        }
    } else {
        if (!meta.WriteChunk(v, dock, fix, dock.m_nFormat, chunks, pErr)) {
            HvkErrPoint(pErr, "7KQZ2WT0XM9JRNB");
            return false;
        }
        HvkChunkEntry e;
        e.SetId("meta");
        e.offset = int64_t(kHvkHeaderSize);
        e.size = int64_t(chunks.size());
        table.push_back(e);
    }
    w.Bytes(chunks.data(), chunks.size());
    out = std::move(w.Buf());
    return true;
}

// Fills one buffer per chunk, enters each in the table and finally joins them. Steps have to
// follow the record order of the set, because m, the file offset of the next chunk, moves on by
// each size while Join lays the bytes out by record. With tailOffset 1000, 40 bytes of "info" and
// 20 of "mark", "info" is entered at 1000, "mark" at 1040 and the next chunk at 1060.
bool CHvkBase::WriteChunks(const HvkTailSource& src, int64_t tailOffset, std::vector<HvkChunkEntry>& table,
    HvkCsumBlock* pCsum, HvkChunkSet& set, const HvkSignFn& sign, void* pWork, COneErrInfo* pErr)
{
    const uint32_t v = src.version;
    int64_t m = tailOffset;
    auto setEntry = [&](const char* id, const std::vector<uint8_t>& bytes) {
        // The same rule as SetChunkEntry, on the given table.
        const int64_t size = int64_t(bytes.size());
        auto it = std::find_if(
            table.begin(), table.end(), [&](const HvkChunkEntry& e) { return e.IsId(id) && e.instance == 0; });
        if (it != table.end()) {
            if (size == 0)
                table.erase(it);
            else
                it->offset = m, it->size = size;
        } else if (size) {
            HvkChunkEntry e;
            e.SetId(id);
            e.offset = m;
            e.size = size;
            table.push_back(e);
        }
        m += size;
    };
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    CHvkBIst* hist = src.pHist;
    // 1 "info"
    {
        auto& r = set.Find("info")->bytes;
        std::string text;
        // A history with a raw body takes the notes as a structure, any other takes the text, so
        // the text is asked for only in the second case.
        const bool wantText = hist && !hist->HasRawBody();
        if (!CHvkFNote::WriteChunk(v, *src.pNotes, r, pErr, wantText ? &text : nullptr))
            return fail("1QZK8WT0XM5JRNB");
        setEntry("info", r);
        if (hist) {
            if (hist->HasRawBody())
                hist->SetInfo(*src.pNotes);
            else
                hist->SetInfoText(text);
        }
    }
    // 2 "mark"
    {
        auto& r = set.Find("mark")->bytes;
        std::string text;
        // Unlike for "info", the text is wanted for either kind of history, since the raw-body
        // branch below parses it.
        if (!CHvkBook::WriteChunk(v, src.wave, *src.pBook, r, pErr, hist ? &text : nullptr))
            return fail("W4QZ0KT8XM1JRNB");
        setEntry("mark", r);
        if (hist) {
            if (hist->HasRawBody()) {
                CHvkBook tmp;
                // The raw-body history receives the book as parsed back from the text just
                // produced, not a copy of src.pBook. A text that does not parse fails the whole
                // tail.
                if (!CHvkBook::ParseXml(v, src.wave, text.data(), text.size(), tmp, pErr))
                    return fail("8TQK3ZW0XM7JRNB");
                hist->SetBook(tmp);
            } else {
                hist->SetBookText(text);
            }
        }
    }
    // 3 "bist"
    {
        auto& r = set.Find("bist")->bytes;
        r.clear();
        // This comes after the two steps above because they hand the history its new notes and
        // marks. Without a history the buffer stays empty and setEntry drops any old "bist" entry.
        if (hist && !hist->WriteBIstChunk(&r))
            return fail("Z0WQ6KT1XM4JRNB");
        setEntry("bist", r);
    }
    // 4 "vdeo": below 6.00 the first stream stands in the tail.
    if (src.pMeta && v < 600) {
        auto& r = set.Find("vdeo")->bytes;
        r.clear();
        if (!src.pMeta->m_video.items.empty())
            WriteOldVdeoChunk(v, src.pMeta->m_video.items.front(), 0, r);
        setEntry("vdeo", r);
    }
    // 5 "tabl"
    size_t tailPosInTabl = 0;
    {
        // From 21.00 the XML form is used, from 3.00 to 20.99 the binary one, and below 3.00 the
        // buffer stays empty. The binary form takes the head and data sums now, but the tail sum
        // covers this chunk too and can only be filled in after the join.
        auto& r = set.Find("tabl")->bytes;
        r.clear();
        if (v >= kHvkV2100) {
            if (!CHvkTabl::BuildChunk(*src.pTabl, r, pErr))
                return fail("K7QZ0WT3XM8JRNB");
        } else if (v >= 300 && !(src.pTabl->items.empty() && src.pTabl->nAudioLen == 0 && src.pTabl->nPosStep == 0)) {
            // An empty table is left out as in the XML form: with step 0 the chunk would not read back.
            CHvkTabl::BuildOldChunk(
                v, src.channels, *src.pTabl, pCsum ? pCsum->head : 0, pCsum ? pCsum->data : 0, r, &tailPosInTabl);
        }
        setEntry("tabl", r);
    }
    // 6 "rinf"
    if (src.pRInf) {
        auto& r = set.Find("rinf")->bytes;
        r.clear();
        // Below 11.00 nothing is written, and the empty buffer makes setEntry remove an entry left
        // in the table.
        if (v >= 1100 && !CHvkRInf::WriteChunk(v, *src.pRInf, r, pErr))
            return fail("3ZWQ8KT0XM2JRNB");
        setEntry("rinf", r);
    }
    // 7 "ptci"
    if (v >= 2000) {
        auto& r = set.Find("ptci")->bytes;
        if (!CHvkPtc::WriteChunk(v, src.wave, *src.pPtc, r, pErr))
            return fail("Q1KZ5WT0XM6JRNB");
        setEntry("ptci", r);
    }
    // 8 "sign"
    if (src.pSign) {
        // The callback needs both sign and pWork; with either one null it is skipped. Offsets of
        // the chunks before this point are already in the table, so it must not change the size of
        // their buffers. src.pSign is read only after it returns, so what it stores there still
        // goes into the chunk.
        if (sign && pWork && !sign(pWork, set, pErr))
            return fail("T9WQ2KZ0XM3JRNB");
        auto& r = set.Find("sign")->bytes;
        r.clear();
        if (v >= 1100 && !CHvkSign::BuildChunk(v, *src.pSign, r, pErr))
            return fail("0MZQ7WK4XT1JRNB");
        setEntry("sign", r);
    }
    // 9 "head", 10 "csum"
    BuildHead(table, set.Find("head")->bytes, m);
    auto& cs = set.Find("csum")->bytes;
    cs.clear();
    if (v >= kHvkV2100 && pCsum) {
        cs.assign(kHvkCsumBlockSize, 0);
        HvkLe::PutU32(cs.data(), pCsum->head);
        HvkLe::PutU32(cs.data() + 4, pCsum->data);
    }
    // 11, 12: join and the tail checksum.
    size_t tablPos = 0;
    // Only now is the place of "tabl" in the block known. It starts as 0 because Join leaves it
    // alone when there is no such chunk.
    set.Join(&tablPos);
    if (v >= 602 && pCsum) {
        auto& j = set.joined;
        // From 21.00 the sum covers everything but its own last four bytes: for a block of 500
        // bytes it runs over 496 and is stored at 496.
        if (v >= kHvkV2100 && j.size() >= 4) {
            pCsum->tail = CalcChecksum(j.data(), uint32_t(j.size() - 4), 0);
            HvkLe::PutU32(j.data() + j.size() - 4, pCsum->tail);
        } else if (v < kHvkV2100 && tailPosInTabl) {
            // From 6.02 to 20.99 the sum runs over the whole block, including its own slot as it
            // stands before the value is stored. With "tabl" at 60 and the slot 24 bytes into it,
            // the value goes to 84. A slot position of 0 means there is no slot to fill.
            pCsum->tail = CalcChecksum(j.data(), uint32_t(j.size()), 0);
            HvkLe::PutU32(j.data() + tablPos + tailPosInTabl, pCsum->tail);
        }
    }
    return true;
}

// The result holds pointers into this object and owns nothing, so it may be used only while the
// object lives and its members stay in place. BuildTail uses it under the lock.
HvkTailSource CHvkBase::TailSource()
{
    HvkTailSource s;
    s.version = GetVersion();
    s.wave = GetWaveFields();
    s.channels = m_nChnlCount;
    s.pNotes = &m_fnote.m_notes;
    s.pBook = &m_book;
    s.pHist = m_pHist.get();
    s.pTabl = &m_tabl.m_tabl;
    s.pPtc = &m_ptc.m_items;
    s.pMeta = &m_meta;
    s.pRInf = &m_rinf.m_rinf;
    s.pSign = &m_sign.m_sign;
    return s;
}

// Besides filling *pSet this updates m_chunks and m_csum, so they describe the tail just built
// before it is in the file. The lock is held during the sign callback as well; being recursive, it
// lets the callback enter locked methods on the same thread.
bool CHvkBase::BuildTail(int64_t tailOffset, HvkChunkSet* pSet, const HvkSignFn& sign, void* pWork, COneErrInfo* pErr)
{
    if (!pSet)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    return WriteChunks(TailSource(), tailOffset, m_chunks, &m_csum, *pSet, sign, pWork, pErr);
}

// Answers by trying to take the lock and giving it back at once. Without an open file the answer
// is false unless m_bOnline is set.
bool CHvkBase::IsRecordingInProgress()
{
    if (m_bOnline)
        return true;
    if (!m_pFile || !m_pFile->IsOpen())
        return false;
    // The recorder holds byte 7 for as long as it records. A read-only descriptor can only
    // test with a shared lock, which still meets the recorder's exclusive one.
    const bool writable = m_bWritable || (m_nOpenFlags & FileOpenFlags::modeAccessMask) != FileOpenFlags::modeRead;
    bool taken = false;
    try {
        taken = m_pFile->LockRange(7, 1, (writable ? IMPfFile::lockExclusive : 0) | IMPfFile::lockFailImmediately);
    } catch (COneErrInfo* e) {
        // Errors are thrown as pointers, so the catcher deletes them. A lock that cannot be tested
        // counts as a recording in progress, which keeps the writing methods off the file.
        delete e;
        return true;
    }
    if (!taken)
        return true;
    try {
        m_pFile->UnlockRange(7, 1);
    } catch (COneErrInfo* e) {
        // A failed unlock does not change the answer: the lock was obtained, so nobody else held
        // it.
        delete e;
    }
    return false;
}

// The old bytes from the tail offset on stay in the journal until the new ones are flushed.
// Inside a journaled write of the caller's (BeginJournaledWrite) that journal covers this one.
bool CHvkBase::WriteTailSafely(int64_t tailOffset, const std::vector<uint8_t>& j, COneErrInfo* pErr)
{
    const std::string path = m_pFile->GetFilePath();
    // No journal of its own is begun when the caller's is open, or when the path is empty or names
    // nothing on disk, as with a file held in memory.
    const bool own = !InJournaledWrite() && !path.empty() && std::filesystem::exists(path);
    CHvkJournal journal;
    if (own && !journal.Begin(*m_pFile, path, uint64_t(tailOffset), pErr))
        return false;
    StepHook(1);
    const bool ok = HvkFileStep(pErr, "H6ZQ0WK2XT7JRNB", [&] {
        // The file gets its final length first, so that nothing of a longer old tail remains
        // behind the new one. The journal must have begun before this, since the cut already
        // destroys old bytes.
        m_pFile->SetLength(uint64_t(tailOffset) + j.size());
        StepHook(2);
        // Writing in two parts gives StepHook(3) a point where the tail is half written. For 101
        // bytes the parts are 50 and 51.
        const size_t half = j.size() / 2;
        HvkWriteAll(*m_pFile, uint64_t(tailOffset), j.data(), half);
        StepHook(3);
        HvkWriteAll(*m_pFile, uint64_t(tailOffset) + half, j.data() + half, j.size() - half);
        m_pFile->Flush();
        StepHook(4);
    });
    // When the caller's journal covers the write, the one here was never begun, and the old bytes
    // return through EndJournaledWrite(false).
    if (!ok) {
        // Put the old tail back at once; what cannot be put back now is put back on the next open.
        journal.RollBack(*m_pFile, kFlagsWrite);
        return false;
    }
    journal.Commit();
    return true;
}

// Opens one journal over several writes; a second one is refused while it is open. Nothing below
// from may be written before EndJournaledWrite, because WriteTailSafely then keeps no old bytes
// itself.
bool CHvkBase::BeginJournaledWrite(uint64_t from, COneErrInfo* pErr)
{
    if (!m_pFile || !m_pFile->IsOpen() || InJournaledWrite()) {
        HvkErrSet(pErr, "V1KQ8ZW3XT6MJRB", HvkErrChunk, "not writable");
        return false;
    }
    auto j = std::make_unique<CHvkJournal>();
    if (!j->Begin(*m_pFile, m_pFile->GetFilePath(), from, pErr))
        return false;
    // The member is set only after Begin succeeded, so a failed start leaves no journal behind
    // that would make later writes skip their own.
    m_pJournal = std::move(j);
    StepHook(0);
    return true;
}

void CHvkBase::EndJournaledWrite(bool commit)
{
    if (!m_pJournal)
        return;
    if (commit)
        m_pJournal->Commit();
    else
        m_pJournal->RollBack(*m_pFile, m_nOpenFlags);
    m_pJournal.reset();
}

// The tail is built in memory before the file is touched, so a failed build leaves the file as it
// was. Then the file is reopened for writing if needed, tested for a recorder, written and put
// back into its former mode. m_nOpenFlags keeps that former mode throughout.
bool CHvkBase::RewriteTail(const HvkSignFn& sign, void* pWork, COneErrInfo* pErrIn)
{
    CHvkErrRec local;
    COneErrInfo* pErr = local.Use(pErrIn);
    if (!m_pFile || !m_pFile->IsOpen() || m_bOnline) {
        HvkErrSet(pErr, "B2WQ8ZK0XT5JRNB", HvkErrChunk, "not writable");
        return false;
    }
    const int64_t tailOffset = int64_t(m_nDataStart + m_nDataLen + kHvkChunkTailSize);
    HvkChunkSet set;
    if (!BuildTail(tailOffset, &set, sign, pWork, pErr)) {
        HvkErrPoint(pErr, "R7QZ0WK1XT4JRNB");
        return false;
    }
    const std::string path = m_pFile->GetFilePath();
    const bool reopen = (m_nOpenFlags & FileOpenFlags::modeAccessMask) != FileOpenFlags::modeReadWrite;
    auto restore = [&] {
        if (!reopen)
            return true;
        m_pFile->Close();
        return m_pFile->Open(path, m_nOpenFlags, pErr);
    };
    if (reopen) {
        m_pFile->Close();
        if (!m_pFile->Open(path, kFlagsWrite, pErr)) {
            HvkErrPoint(pErr, "4ZWQ9KT0XM7JRNB");
            // Back to the mode it had; the error of the write open is the one reported.
            COneErrInfo ignore;
            m_pFile->Open(path, m_nOpenFlags, &ignore);
            return false;
        }
    }
    // After a reopen m_nOpenFlags may still say read-only although the handle can write. The flag
    // makes IsRecordingInProgress try the exclusive lock all the same.
    m_bWritable = true;
    const bool inProgress = IsRecordingInProgress();
    m_bWritable = false;
    if (inProgress) {
        HvkErrSet(pErr, "Z5KQ0WT2XM8JRNB", HvkErrChunk, "recording in progress");
        COneErrInfo ignore;
        if (reopen) {
            m_pFile->Close();
            m_pFile->Open(path, m_nOpenFlags, &ignore);
        }
        return false;
    }
    if (!WriteTailSafely(tailOffset, set.joined, pErr)) {
        HvkErrPoint(pErr, "8WQZ3KT0XM1JRNB");
        COneErrInfo ignore;
        if (reopen) {
            m_pFile->Close();
            m_pFile->Open(path, m_nOpenFlags, &ignore);
        }
        return false;
    }
    // The new tail is already in the file at this point; failure here concerns only the return to
    // the former open mode.
    if (!restore()) {
        HvkErrPoint(pErr, "J1QZ6WK0XT3JRNB");
        return false;
    }
    return true;
}

// Returns the number of tail bytes written, or 0 on failure. The reserve moves the tail that many
// bytes away from the end of the data chunk, and the offsets in the chunk table move with it.
uint32_t CHvkBase::WriteFooter(uint32_t reserve, COneErrInfo* pErrIn)
{
    CHvkErrRec local;
    COneErrInfo* pErr = local.Use(pErrIn);
    if (!m_pFile || !m_pFile->IsOpen())
        return 0;
    if ((m_nOpenFlags & FileOpenFlags::modeAccessMask) == FileOpenFlags::modeRead) {
        HvkErrSet(pErr, "8KZQ2WT5XM0JRNB", HvkErrChunk, "opened for reading");
        return 0;
    }
    if (IsRecordingInProgress()) {
        HvkErrSet(pErr, "W3ZQ0KT9XM6JRNB", HvkErrChunk, "recording in progress");
        return 0;
    }
    // The data entry must be current before BuildTail, which writes the table out. A data start
    // too small to have a chunk head before it gets offset 0 instead of a subtraction below zero.
    SetChunkEntry("data", 0, int64_t(m_nDataLen + kHvkChunkFrameSize),
        m_nDataStart < 13 ? 0 : int64_t(m_nDataStart - kHvkChunkHeadSize));
    const int64_t tailOffset = int64_t(m_nDataStart + m_nDataLen + kHvkChunkTailSize + reserve);
    HvkChunkSet set;
    if (!BuildTail(tailOffset, &set, nullptr, nullptr, pErr)) {
        HvkErrPoint(pErr, "1KQZ7WT0XM4JRNB");
        return 0;
    }
    if (set.joined.empty())
        return 0;
    if (!WriteTailSafely(tailOffset, set.joined, pErr)) {
        HvkErrPoint(pErr, "6ZWQ2KT0XM9JRNB");
        return 0;
    }
    return uint32_t(set.joined.size());
}

// Clears the object first, so a failure does not bring back what it held before. After success the
// new file is open for reading and writing, with an empty data chunk that AppendAudio can extend.
bool CHvkBase::WriteFile(const std::string& path, uint32_t v, const CHvkMeta& meta, const CHvkDock& dock,
    const structHvkFixNota* pFix, COneErrInfo* pErrIn)
{
    CHvkErrRec local;
    COneErrInfo* pErr = local.Use(pErrIn);
    Clear();
    if (v / 100 > kHvkMaxMajor) {
        HvkErrSet(pErr, "E4WQ1ZK0XT8JRNB", HvkErrNewerVersion, FormatStr("%d > %d", int(v / 100), int(kHvkMaxMajor)));
        return false;
    }
    m_ownFile.emplace();
    m_pFile = &*m_ownFile;
    m_bPresetVersion = false;
    m_nMajor = v / 100;
    m_nMinor = v % 100;
    m_dock.Assign(dock);
    if (pFix)
        m_fixNota.Set(*pFix);
    m_meta.Copy(meta);
    // A recording without a usable wave format could never be opened again.
    const auto& w = m_meta.m_audio.wfmt;
    if (!HvkIsSaneWaveFormat(w.data(), w.size())) {
        HvkErrSet(pErr, "W7QN2KX5ZT1MRJB", HvkErrNotRecording, FormatStr("wfmt=%lld", (long long)w.size()));
        return false;
    }
    TakeWaveFields();
    m_dwChnlMask = m_meta.m_audio.dwChnlMask;
    m_nChnlCount = m_meta.m_audio.nChnlCount;
    // Written whole under a temporary name, so that a reader never meets half a file.
    const std::string tmp = FormatStr("%s.tmp%d", path.c_str(), int(getpid()));
    m_nOpenFlags = kFlagsCreate;
    if (!m_pFile->Open(tmp, kFlagsCreate, pErr)) {
        HvkErrPoint(pErr, "Q6ZK0WT8XM2JRNB");
        return false;
    }
    std::error_code ec;
    auto failFile = [&] {
        m_pFile->Close();
        std::filesystem::remove(tmp, ec);
        return false;
    };
    std::vector<uint8_t> start;
    // This empties m_chunks and enters the leading chunks, so the "data" entry below has to come
    // after it.
    if (!WriteMeta(v, m_meta, m_dock, m_fixNota, m_chunks, start, pErr)) {
        HvkErrPoint(pErr, "2WQZ5KT0XM7JRNB");
        return failFile();
    }
    m_csum.head = CalcChecksum(start.data(), uint32_t(start.size()), 0);
    const uint64_t n = start.size();
    // The empty data chunk is 8 bytes of opening mark, 4 zero bytes and 8 bytes of end mark. If
    // start has 500 bytes, the chunk lies at 500, its audio will begin at 512 and the tail at 520.
    uint8_t data[kHvkChunkFrameSize];
    std::memcpy(data, "data#bgn", 8);
    HvkLe::PutU32(data + 8, 0);
    std::memcpy(data + 12, "data#end", 8);
    m_nDataStart = n + kHvkChunkHeadSize;
    m_nDataLen = 0;
    SetChunkEntry("data", 0, int64_t(kHvkChunkFrameSize), int64_t(n));
    m_csum.data = CalcChecksum(data, sizeof data, 0);
    if (v >= 1300) {
        HvkEditorInfo ed;
        ed.strNameApp = m_meta.m_props.strNameApp;
        ed.strUserLog = m_meta.m_props.strUserLog;
        ed.strMachine = m_meta.m_props.strMachine;
        ed.nVerApp = uint32_t(m_meta.m_props.nVerApp);
        ed.nBuildApp = uint32_t(m_meta.m_props.nBuildApp);
        m_pHist = std::make_unique<CHvkBIst>(v, GetWaveFields(), ed, pErr);
    }
    // The items also become the notes, so BuildTail writes them into "info".
    if (pFix && !pFix->items.empty()) {
        structHvkFNote notes;
        for (const auto& f : pFix->items)
            notes.items.push_back({f.strTitle, f.strText});
        m_fnote.Set(notes);
    }
    HvkChunkSet set;
    if (!BuildTail(int64_t(n + kHvkChunkFrameSize), &set, nullptr, nullptr, pErr)) {
        HvkErrPoint(pErr, "T8KQ0ZW3XM5JRNB");
        return failFile();
    }
    const bool ok = HvkFileStep(pErr, "0ZQW7KT1XM4JRNB", [&] {
        m_pFile->SetLength(0);
        HvkWriteAll(*m_pFile, 0, start.data(), start.size());
        HvkWriteAll(*m_pFile, n, data, sizeof data);
        HvkWriteAll(*m_pFile, n + kHvkChunkFrameSize, set.joined.data(), set.joined.size());
        m_pFile->Flush();
        // Closing inside the step lets an error on close fail the write before the rename can
        // replace the target.
        m_pFile->Close();
    });
    if (!ok)
        return failFile();
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The message is taken from ec before the remove below overwrites it.
        HvkErrSet(pErr, "K2WQ9ZT0XM6JRNB", HvkErrChunk, "rename " + tmp + ": " + ec.message());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    // The create flag must go, since EndJournaledWrite passes m_nOpenFlags on to RollBack and
    // opening with that flag can empty the file.
    m_nOpenFlags = kFlagsWrite;
    if (!m_pFile->Open(path, kFlagsWrite, pErr)) {
        HvkErrPoint(pErr, "5QZW0KT8XM3JRNB");
        return false;
    }
    m_strPath = path;
    return true;
}

// The new audio overwrites the old end mark and tail; a new mark and a rebuilt tail follow it.
bool CHvkBase::AppendAudio(const uint8_t* bytes, size_t n, COneErrInfo* pErrIn)
{
    CHvkErrRec local;
    COneErrInfo* pErr = local.Use(pErrIn);
    if (!m_pFile || !m_pFile->IsOpen() || IsRecordingInProgress()) {
        HvkErrSet(pErr, "P3WQ0ZK6XT9JRNB", HvkErrChunk, "not writable");
        return false;
    }
    const uint64_t oldEnd = m_nDataStart + m_nDataLen;
    const uint64_t newLen = m_nDataLen + n;
    // The sum is corrected without reading the old audio again: the end mark is taken out at its
    // old position, the new audio added there and the mark added at its new one. With 100 bytes
    // present and 50 added, the mark leaves position 112, the audio enters at 112 and the mark
    // returns at 162. Unsigned wraparound does not disturb this.
    static const uint8_t kEnd[] = {'d', 'a', 't', 'a', '#', 'e', 'n', 'd'};
    // The data checksum counts positions from the data chunk's first byte.
    m_csum.data = m_csum.data - CalcChecksum(kEnd, 8, 12 + m_nDataLen)
        + CalcChecksum(bytes, uint32_t(n), 12 + m_nDataLen) + CalcChecksum(kEnd, 8, 12 + newLen);
    const uint64_t saveLen = m_nDataLen;
    m_nDataLen = newLen;
    // BuildTail writes m_chunks into the head block, so the grown data chunk has to be entered
    // before the call.
    SetChunkEntry("data", 0, int64_t(newLen + kHvkChunkFrameSize), int64_t(m_nDataStart - kHvkChunkHeadSize));
    HvkChunkSet set;
    if (!BuildTail(int64_t(m_nDataStart + newLen + kHvkChunkTailSize), &set, nullptr, nullptr, pErr)) {
        m_nDataLen = saveLen;
        HvkErrPoint(pErr, "8ZKQ1WT0XM3JRNB");
        return false;
    }
    // Audio, mark and tail go out as one block, so one journal covers them. With n of 50 the mark
    // lands at oldEnd + 50 and the tail at oldEnd + 58, the offset BuildTail was given.
    std::vector<uint8_t> block;
    block.reserve(n + 8 + set.joined.size());
    block.insert(block.end(), bytes, bytes + n);
    block.insert(block.end(), kEnd, kEnd + 8);
    block.insert(block.end(), set.joined.begin(), set.joined.end());
    if (!WriteTailSafely(int64_t(oldEnd), block, pErr)) {
        m_nDataLen = saveLen;
        SetChunkEntry("data", 0, int64_t(saveLen + kHvkChunkFrameSize), int64_t(m_nDataStart - kHvkChunkHeadSize));
        HvkErrPoint(pErr, "Q4WZ0KT7XM1JRNB");
        return false;
    }
    return true;
}
