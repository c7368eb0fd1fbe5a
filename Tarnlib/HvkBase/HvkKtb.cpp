/*
 * Reads a bookmark side file and checks its layout before anything in it is used. OpenKtb checks
 * the header through a first opening, closes the file and lets ReadChunks open it again for the
 * body; ReadImage does the same work on bytes in memory. Both ways meet in ReadBody, which sees
 * the data only through a read callback and goes from the trailer to the head block, the chunk
 * table and the chunks. Layout errors come back as false, while read errors travel as exceptions
 * up to the callers, which record them.
 */
#include "HvkKtb.h"

#include "FileException.h"
#include "HvkBytes.h"
#include "HvkErr.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "PathUtil.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <cstring>
#include <memory>

namespace {

constexpr unsigned IDS_KTB_CORRUPTED = 60162;
constexpr unsigned IDS_KTB_CANNOT_OPEN = 60163;
constexpr unsigned IDS_KTB_NEWER = 60164;
constexpr unsigned IDS_KTB_READONLY = 60166;
constexpr uint32_t kBoxExclamation = 0x30;

// The texts are UTF-8. The French one is split after \xA9 because the following "e" is a hex digit
// and would be read as part of the escape.
const StrTableEntry kKtbStrings[] = {
    {IDS_KTB_CORRUPTED, "This file is corrupted or has an incorrect data format.",
        "Ce fichier est endommag\xC3\xA9 ou son format de donn\xC3\xA9"
        "es est incorrect."},
    {IDS_KTB_CANNOT_OPEN, "The program cannot open the file \"%s\".",
        "Le programme ne peut pas ouvrir le fichier \"%s\"."},
    {IDS_KTB_NEWER, "Use the latest version of the program to open the file.",
        "Utilisez la derni\xC3\xA8re version du programme pour ouvrir le fichier."},
    {IDS_KTB_READONLY, "This file is marked read-only.", "Ce fichier est en lecture seule."},
};
const bool kKtbStringsRegistered = RegisterStringTable(kKtbStrings, sizeof kKtbStrings / sizeof kKtbStrings[0]);

std::string CannotOpen(const std::string& path)
{
    return LoadStr(IDS_KTB_CANNOT_OPEN, path.c_str());
}
std::string CannotOpenBecause(const std::string& path, unsigned why)
{
    return CannotOpen(path) + "\r\n" + LoadStr(why);
}

std::string Hex(const void* p, size_t n)
{
    return CSTLHelper::HexDump(p, int64_t(n), 5, int(n));
}
// Shows the number as its eight bytes, low byte first, the order it has in the file.
std::string Hex64(uint64_t v)
{
    uint8_t b[8];
    HvkLe::PutU64(b, v);
    return Hex(b, sizeof b);
}

// Reads one whole chunk that the table places at [offset, offset + size): it must stand between
// the file header and the head block and carry its own framing.
bool ReadChunkAt(const HvkChunkEntry& e, int64_t headOffset, const CHvkKtb::ReadAtFn& readAt, std::vector<uint8_t>& out,
    CMessError* pErr)
{
    uint64_t end = 0;
    // The signed fields are tested before they are cast, and the sum is checked for overflow. With
    // the head block at 1000, a chunk at 400 may have up to 600 bytes. The size limit also bounds
    // the allocation below.
    const bool placeOk = e.offset >= int64_t(kHvkHeaderSize) && e.size > int64_t(kHvkChunkFrameSize)
        && e.size <= kKtbMaxChunk && HvkAddU64(uint64_t(e.offset), uint64_t(e.size), end)
        && end <= uint64_t(headOffset);
    if (!placeOk) {
        HvkMessError(pErr, "KT4R8ZQ2MVX0LCE", HvkErrNotRecording,
            FormatStr("chunk=%s offset=%lld size=%lld", e.Id().c_str(), (long long)e.offset, (long long)e.size));
        return false;
    }
    out.resize(size_t(e.size));
    readAt(uint64_t(e.offset), out.data(), out.size());
    if (!HvkCheckFraming(e.Id(), out.data(), out.size())) {
        HvkMessError(pErr, "KTF7W3NQ0SJ5BHD", HvkErrNotRecording, "chunk=" + e.Id() + " framing");
        return false;
    }
    return true;
}

const HvkChunkEntry* FirstOf(const std::vector<HvkChunkEntry>& table, const char* id)
{
    // Only instance 0 counts. No match is no error, since ReadBody treats both chunks as optional.
    for (const auto& e : table)
        if (e.IsId(id) && e.instance == 0)
            return &e;
    return nullptr;
}

// Every failure ends with the path in the extended text and, when nothing more precise was
// said, the two-line "corrupted" text.
void FinishFailure(CMessError* pErr, const std::string& path)
{
    if (!pErr)
        return;
    pErr->AddTextExt(path);
    // A text set earlier, such as the one asking for a newer program, is kept.
    if (pErr->GetText().empty())
        pErr->SetText(CannotOpenBecause(path, IDS_KTB_CORRUPTED));
}

} // namespace

void HvkKtbContent::Clear()
{
    nVerMajor = nVerMinor = 0;
    chunks.clear();
    bHasNotes = false;
    notes.Clear();
    mark.clear();
}

// After this m_pErr is never null, so OpenKtb and ReadChunks use it untested; the static functions
// get theirs from the caller and may be handed null.
CHvkKtb::CHvkKtb(CMessError* pErr) : m_pErr(pErr ? pErr : &g_MessErr)
{
    (void)kKtbStringsRegistered;
}

CHvkKtb::~CHvkKtb()
{
    Abort();
}

bool CHvkKtb::CheckHeader(const uint8_t* hdr, const std::string& path, HvkKtbContent& out, CMessError* pErr)
{
    if (!HvkEqualNoCase(reinterpret_cast<const char*>(hdr), kKtbSignature, 8)) {
        HvkMessError(pErr, "KTS1G9DLX6PWE2A", HvkErrNotRecording, Hex(hdr, kHvkHeaderSize));
        return false;
    }
    // The version is stored before it is judged, so it can be read from out after a refusal too.
    out.nVerMajor = HvkLe::I32(hdr + 8);
    out.nVerMinor = HvkLe::I32(hdr + 12);
    // The cast also turns down negative majors: -1 becomes 4294967295, which is above 2. The minor
    // is not limited.
    if (uint32_t(out.nVerMajor) > kKtbMaxMajor) {
        if (pErr)
            pErr->SetError("KTV5N0CQ8RH3YZM", HvkErrNotRecording, CannotOpenBecause(path, IDS_KTB_NEWER),
                FormatStr("%d.%.2d", out.nVerMajor, out.nVerMinor), kBoxExclamation);
        return false;
    }
    return true;
}

bool CHvkKtb::ReadBody(uint64_t L, const ReadAtFn& readAt, HvkKtbContent& out, CMessError* pErr)
{
    if (L < kHvkHeaderSize) {
        HvkMessError(pErr, "KTL2C7VB4X9QJ0E", HvkErrNotRecording, Hex64(L));
        return false;
    }
    uint8_t trailer[kHvkTrailerSize];
    // The trailer is the last part of the head block and says where the block starts and how long
    // it is, so reading begins at the end of the file.
    readAt(L - kHvkTrailerSize, trailer, sizeof trailer);
    const int64_t H = HvkLe::I64(trailer), S = HvkLe::I64(trailer + 8);
    // The head block ends the file, holds whole entries and its own head entry, and stands
    // after the file header.
    const bool headOk = S > 0 && H >= int64_t(kHvkHeaderSize) && uint64_t(H) <= L && L - uint64_t(H) == uint64_t(S)
        && S >= int64_t(kHvkHeadEntrySize) && S <= kKtbMaxChunk;
    if (!headOk) {
        HvkMessError(pErr, "KTH6M1ZP3WQ8UDF", HvkErrNotRecording,
            Hex64(uint64_t(S)) + "\r\n" + Hex64(uint64_t(H)) + "\r\n" + Hex64(L));
        return false;
    }
    {
        std::vector<uint8_t> block(static_cast<size_t>(S));
        readAt(uint64_t(H), block.data(), block.size());
        // The subtraction cannot wrap, because at grows by one entry only when a whole entry was
        // left.
        for (size_t at = 0; block.size() - at >= kHvkChunkEntrySize; at += kHvkChunkEntrySize) {
            HvkChunkEntry e = HvkChunkEntry::Parse(block.data() + at);
            // The head block's own entry closes the table; what follows it is not read as entries.
            if (e.IsId("head"))
                break;
            out.chunks.push_back(e);
        }
    }

    std::vector<uint8_t> bytes;
    if (const HvkChunkEntry* info = FirstOf(out.chunks, "info")) {
        if (!ReadChunkAt(*info, H, readAt, bytes, pErr))
            return false;
        // The notes reader reports into a record of its own, so that its text can be passed on as
        // a detail instead of becoming the message.
        COneErrInfo rec(CMessError::GetDefaultChannel());
        if (!CHvkFNote::ReadChunk(kKtbReadVersion, bytes.data(), bytes.size(), out.notes, &rec)) {
            // The record's system text (of a Win32 code) would tell the user nothing: the file
            // is refused as malformed, with the record's details as extended text.
            HvkMessError(pErr, "KTN9E4RA2YS7GLB", HvkErrNotRecording, rec.GetText());
            return false;
        }
        out.bHasNotes = true;
    }
    if (const HvkChunkEntry* mark = FirstOf(out.chunks, "mark")) {
        if (!ReadChunkAt(*mark, H, readAt, bytes, pErr))
            return false;
        // The chunk is kept whole, framing included, for the bookmark model to parse.
        out.mark = std::move(bytes);
    }
    return true;
}

// On failure out may still hold the version and the chunks read so far, so its contents count only
// when the result is true.
bool CHvkKtb::ReadImage(const uint8_t* data, size_t size, const std::string& path, HvkKtbContent& out, CMessError* pErr)
{
    out.Clear();
    auto fail = [&] {
        FinishFailure(pErr, path);
        return false;
    };
    if (!data || size < kHvkHeaderSize) {
        HvkMessError(pErr, "KTL8B3XW0QF5MNC", HvkErrNotRecording, Hex64(size));
        return fail();
    }
    if (!CheckHeader(data, path, out, pErr))
        return fail();
    auto readAt = [&](uint64_t offset, void* buffer, size_t count) {
        // Comparing with size - offset avoids the sum offset + count, which could overflow. The
        // exception is of the type a file read throws, so ReadBody needs no second error path.
        if (offset > size || count > size - offset)
            throw new CFileException(CFileException::endOfFile, 38, path);
        std::memcpy(buffer, data + offset, count);
    };
    try {
        if (!ReadBody(size, readAt, out, pErr))
            return fail();
    } catch (CFileException* e) {
        if (pErr)
            pErr->SetFileError("KTX0Q5J8VC2LRNW", e, CannotOpen(path), path);
        e->Delete();
        return fail();
    } catch (const std::bad_alloc&) {
        HvkMessError(pErr, "KTA3D6HY1ZT9PVE", 8);
        return fail();
    }
    return true;
}

int CHvkKtb::OpenKtb(const std::string& path, bool shared)
{
    m_content.Clear();
    CMessError* pErr = m_pErr;
    auto fail = [&] {
        FinishFailure(pErr, path);
        Abort();
        return 0;
    };
    CFileException fe;
    // This opening is for reading only, whatever shared says: a file with a wrong signature or
    // version is refused before write access is asked for.
    if (!Open(path, modeRead | (shared ? shareDenyNone : shareDenyWrite), &fe)) {
        pErr->SetFileError("KTO4Y7PF2NB6XHA", &fe, CannotOpen(path), path);
        return fail();
    }
    try {
        const uint64_t L = GetLength64();
        if (L < kHvkHeaderSize) {
            HvkMessError(pErr, "KTL5W2EJ9GQ3ZUR", HvkErrNotRecording, Hex64(L));
            return fail();
        }
        uint8_t hdr[kHvkHeaderSize];
        ReadAt64(0, hdr, sizeof hdr);
        if (!CheckHeader(hdr, path, m_content, pErr))
            return fail();
        // ReadChunks opens the same object again with its own flags, so the first opening has to
        // end here.
        Close();
    } catch (CFileException* e) {
        pErr->SetFileError("KTR1U8MC5DZ0TKS", e, CannotOpen(path), path);
        e->Delete();
        return fail();
    }
    if (!ReadChunks(path, shared)) {
        // ReadChunks has recorded the error already; this only adds the place it passed through.
        pErr->AddPoint("KTC6J3RV9XH1PAQ");
        return fail();
    }
    return 1;
}

int CHvkKtb::ReadChunks(const std::string& path, bool shared)
{
    CMessError* pErr = m_pErr;
    // Clear resets the version as well, so what CheckHeader stored is carried over it, here and in
    // fail. GetMajor and GetMinor thus still answer after a failed read.
    const int32_t major = m_content.nVerMajor, minor = m_content.nVerMinor;
    m_content.Clear();
    m_content.nVerMajor = major, m_content.nVerMinor = minor;
    auto fail = [&] {
        m_content.Clear();
        m_content.nVerMajor = major, m_content.nVerMinor = minor;
        Abort();
        return 0;
    };
    CFileException fe;
    // An unshared opening asks for write access, which a read-only file refuses; the branch below
    // gives that case a message of its own.
    const uint32_t flags = shared ? (modeRead | shareDenyNone) : (modeReadWrite | shareDenyWrite);
    if (!Open(path, flags, &fe)) {
        if (IsFileReadOnly(path))
            pErr->SetError("KTW8P2GN4LC7YEB", fe.m_lOsError < 0 ? 0u : uint32_t(fe.m_lOsError),
                CannotOpenBecause(path, IDS_KTB_READONLY), path);
        else
            pErr->SetFileError("KTQ3H9ZS6VA0MJD", &fe, CannotOpen(path), path);
        return fail();
    }
    try {
        const ReadAtFn readAt
            = [this](uint64_t offset, void* buffer, size_t count) { ReadAt64(offset, buffer, count); };
        if (!ReadBody(GetLength64(), readAt, m_content, pErr))
            return fail();
    } catch (CFileException* e) {
        pErr->SetFileError("KTE7X1BW5RM8QZN", e, CannotOpen(path), path);
        e->Delete();
        return fail();
    } catch (const std::bad_alloc&) {
        HvkMessError(pErr, "KTM2F5LT8YD4CWG", 8);
        return fail();
    }
    return 1;
}
