/*
 * Opens a recording and holds its parsed contents. The private Open steps run in a fixed order:
 * BeginOpen empties the object, Open deals with a leftover journal, OpenBody finds the head block
 * and the audio, and ReadChunks sends the chunk bodies to the readers in kReaders. Those readers
 * depend on each other through members: version, wave fields and channel count must be set before
 * bookmarks, the position table and part-time channels are parsed. Errors travel as a false return
 * with a filled record, while file calls may throw a COneErrInfo pointer that Open catches. The
 * rest converts between times and byte positions, replaces records under a lock and builds the XML
 * list of changes.
 */
#include "HvkBase.h"

#include "HvkBytes.h"
#include "HvkErr.h"
#include "IMPfFile.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <new>

namespace {

// The docket kind of an object that has read no docket.
constexpr int32_t kNoDocketKind = 2;

// The format must hold exactly one %lld, because the argument reaches FormatStr as a long long;
// callers cast their values for that reason.
std::string Fmt(const char* f, long long a)
{
    return FormatStr(f, a);
}

} // namespace

// State of one Open: the two regions read into memory and what the history needs later.
struct CHvkBase::OpenCtx {
    // Major times 100 plus minor, so 13.00 is 1300; the version comparisons in the readers use
    // this form.
    uint32_t v = 0;
    uint64_t fileLen = 0;
    uint64_t aStart = kHvkHeaderSize; // head region
    std::vector<uint8_t> a;
    uint64_t bStart = 0; // data trailer, reserve, tail, head block, checksum block
    std::vector<uint8_t> b;
    HvkEditorInfo* pEditor = nullptr;
    // Filled by ReadMark and ReadInfo, and used only when OpenBody has to start a history for a
    // file that brought none.
    std::string markText; // raw bodies for the bookmark history
    std::string infoText;
    // Texts only: the regions are not read; each chunk is read alone into one.
    bool textsOnly = false;
    // Kept apart from the sizes of a and b, because with textsOnly those vectors stay empty while
    // ChunkBytes still needs the bounds to check a chunk's place.
    uint64_t aLen = 0;
    uint64_t bLen = 0;
    // Overwritten by the next ChunkBytes call of a texts-only open, so a pointer into it must not
    // be kept across two chunks.
    std::vector<uint8_t> one;
};

namespace {

// The kinds a texts-only open reads; the position table only where old seal marks need it.
bool NeededForTexts(HvkChunkKind kind, uint32_t version)
{
    // The audio descriptions belong here although they are no texts: the bookmark reader is handed
    // the wave fields taken from them. The position table serves FixOldBookPositions, which does
    // nothing from 13.00 on.
    switch (kind) {
    case HvkChunkWfmt:
    case HvkChunkChnl:
    case HvkChunkCrpt:
    case HvkChunkMeta:
    case HvkChunkInfo:
    case HvkChunkMark: return true;
    case HvkChunkTabl: return version < 1300;
    default: return false;
    }
}

} // namespace

// Reader per chunk kind, in no particular order; kinds absent here are located and checked,
// and their bodies left to readers of their own.
const CHvkBase::ReaderDesc CHvkBase::kReaders[] = {
    {HvkChunkWfmt, &CHvkBase::ReadLegacy},
    {HvkChunkChnl, &CHvkBase::ReadLegacy},
    {HvkChunkCrpt, &CHvkBase::ReadLegacy},
    {HvkChunkMeta, &CHvkBase::ReadMeta},
    {HvkChunkInfo, &CHvkBase::ReadInfo},
    {HvkChunkMark, &CHvkBase::ReadMark},
    {HvkChunkVdeo, &CHvkBase::ReadVdeo},
    {HvkChunkPtci, &CHvkBase::ReadPtci},
    {HvkChunkTabl, &CHvkBase::ReadTablChunk},
    {HvkChunkBist, &CHvkBase::ReadBist},
    {HvkChunkSign, &CHvkBase::ReadSignChunk},
    {HvkChunkRinf, &CHvkBase::ReadRinfChunk},
};

// Five members receive this object's address, which is one reason the object must stay where it
// was built; copying is deleted in the class.
CHvkBase::CHvkBase() : m_meta(this), m_fnote(this), m_tabl(this), m_sign(this), m_rinf(this)
{
    m_dock.Reset();
    m_dock.m_nKind = kNoDocketKind;
    Clear();
}

// Closes a file the object opened itself or a journal file. A file given by the caller is only
// forgotten, not closed.
CHvkBase::~CHvkBase()
{
    Clear();
}

// Call this before Open. The numbers outlast the Clear inside BeginOpen because of the flag, and
// OpenBody then skips both the signature check and the version fields of the header. Close ends
// the effect.
void CHvkBase::SetPresetVersion(uint32_t major, uint32_t minor)
{
    m_bPresetVersion = true;
    m_nMajor = major;
    m_nMinor = minor;
}

// Runs at the start of an open, on closing and on destruction. The texts-only switch and its gate
// are settings for later opens and are left alone.
void CHvkBase::Clear()
{
    if (!m_bPresetVersion)
        m_nMajor = m_nMinor = 0;
    m_chunks.clear();
    m_nDataStart = m_nDataLen = 0;
    m_nSamplesPerSec = m_nAvgBytesPerSec = 0;
    m_nBlockAlign = 0;
    m_meta.Reset();
    m_dock.Reset();
    // Set after Reset, so that the marker for "no docket read" stands whatever kind Reset leaves
    // behind.
    m_dock.m_nKind = kNoDocketKind;
    m_fnote.Clear();
    m_fixNota.Clear();
    m_fixNota.m_nFormat = 1;
    m_book.Clear();
    m_sign.Clear();
    m_rinf.Clear();
    m_strPath.clear();
    m_pHist.reset();
    m_bOnline = false;
    m_bHistChanged = false;
    m_dwChnlMask = m_nChnlCount = 0;
    // An error on closing is swallowed and its object deleted, since this also runs from the
    // destructor, where an escaping exception would end the program.
    if (m_ownFile) {
        try {
            m_ownFile->Close();
        } catch (COneErrInfo* e) {
            delete e;
        }
        m_ownFile.reset();
    }
    if (m_pJournalFile) {
        m_pJournalFile->Close();
        m_pJournalFile.reset();
    }
    m_pJournal.reset();
    m_bSaveWaiting = false;
    // May have pointed into m_ownFile or m_pJournalFile, both destroyed above, so it must not
    // outlive them.
    m_pFile = nullptr;
}

// Unlike Clear, this closes whichever file is in use, including one the caller gave.
void CHvkBase::Close()
{
    if (m_pFile) {
        try {
            m_pFile->Close();
        } catch (COneErrInfo* e) {
            delete e;
        }
    }
    // Dropped before Clear, so that Clear also zeroes the version numbers.
    m_bPresetVersion = false;
    Clear();
}

bool CHvkBase::FindChunk(std::string_view id, int32_t instance, int64_t* pOffset, int64_t* pSize) const
{
    if (pOffset)
        *pOffset = 0;
    if (pSize)
        *pSize = 0;
    // Identifiers are compared on four characters, so a shorter one can match nothing.
    if (id.size() < 4)
        return false;
    for (const auto& e : m_chunks) {
        if (e.IsId(id) && e.instance == instance) {
            if (pOffset)
                *pOffset = e.offset;
            if (pSize)
                *pSize = e.size;
            return true;
        }
    }
    return false;
}

// Appends to m_chunks without emptying it; an open relies on the Clear in BeginOpen for that.
// Reading stops at the "head" entry, which is not stored, or when less than a whole entry is left.
void CHvkBase::ParseChunkTable(const uint8_t* bytes, size_t length)
{
    if (!bytes)
        return;
    // The subtraction cannot wrap: at grows by one entry only after a whole entry was found to
    // fit, so it stays at or below length.
    for (size_t at = 0; length - at >= kHvkChunkEntrySize; at += kHvkChunkEntrySize) {
        HvkChunkEntry e = HvkChunkEntry::Parse(bytes + at);
        if (e.IsId("head"))
            break;
        m_chunks.push_back(e);
    }
}

// Three little-endian 32-bit sums at bytes 0, 4 and 8. A null pointer or any other length leaves
// m_csum as it was.
void CHvkBase::SetCsumBlock(const uint8_t* bytes, size_t length)
{
    if (!bytes || length != kHvkCsumBlockSize)
        return;
    m_csum.head = HvkLe::U32(bytes);
    m_csum.data = HvkLe::U32(bytes + 4);
    m_csum.tail = HvkLe::U32(bytes + 8);
}

// The setters share m_cs with the member form of BuildBmLst, so a change from another thread lands
// either before the list is built or after its flags are cleared, and is not lost in between. The
// mutex is recursive, so a thread already holding it may call them.
void CHvkBase::SetFNote(const structHvkFNote& notes)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_fnote.SetWithFlag(notes); // a change the work file marks goes into the next change list
}

void CHvkBase::SetVideoStrms(const HvkVideoStrmList& list)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_meta.SetVideoStrms(list);
}

void CHvkBase::SetTabl(const CHvkTabl& tabl)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_tabl.Set(tabl.Data());
}

void CHvkBase::SetBook(const CHvkBook& book)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    const int32_t ver = m_book.nEditVer;
    m_book.Replace(book);
    m_book.nEditVer = ver;
}

void CHvkBase::SetPtc(const HvkPtcList& items)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_ptc.Assign(items);
}

void CHvkBase::SetRInf(const structHvkRInf& rec)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_rinf.Set(rec);
}

void CHvkBase::SetSign(const structHvkSign& sign)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_sign.Replace(sign);
}

void CHvkBase::SetMeta(const CHvkMeta& meta)
{
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    m_meta.Copy(meta);
}

void CHvkBase::BeginOpen(IMPfFile* pFile, uint32_t flags)
{
    Clear();
    // Reset here and not in Clear, so the answer of PassedOver can still be asked after the object
    // was closed.
    m_bPassedOver = false;
    m_chunks.reserve(10);
    if (pFile) {
        m_pFile = pFile;
    } else {
        m_ownFile.emplace();
        m_pFile = &*m_ownFile;
    }
    m_nOpenFlags = flags;
}

// The inner Open writes into rec, and the caller's object is touched only on failure. An open
// stopped by the text gate also returns false here, with nothing recorded, so callers using a gate
// must ask PassedOver before treating false as an error.
bool CHvkBase::Open(IMPfFile* pFile, const std::string& path, uint32_t flags, HvkEditorInfo* pEditor, CMessError* pErr)
{
    CHvkErrRec rec;
    bool ok = Open(pFile, path, flags, pEditor, rec.Get());
    if (!ok && pErr)
        pErr->SetFromOneErr("FR3UQLM1FASOA9G", rec.Get());
    return ok;
}

// Returns true only when the recording was read to the end. After a failure members may hold part
// of the file until the next Clear, Close or Open.
bool CHvkBase::Open(
    IMPfFile* pFile, const std::string& path, uint32_t flags, HvkEditorInfo* pEditor, COneErrInfo* pErrIn)
{
    CHvkErrRec local;
    COneErrInfo* pErr = local.Use(pErrIn);
    BeginOpen(pFile, flags);
    // A save that was cut short left the old tail beside the file: put it back first. An
    // opening that may not write reads the recording as the journal says it was.
    if (!path.empty()) {
        HvkJournalImage img;
        // Must run before the file is opened below, because it may put the old tail back. An empty
        // path skips it, as there is no place to look for a journal.
        switch (HvkRecoverTail(path, &img, pErr)) {
        case HvkRecovery::Clean: break;
        case HvkRecovery::Failed:
            // Lets IsSaveWaiting tell this failure from an ordinary one.
            m_bSaveWaiting = true;
            HvkErrPoint(pErr, "J4WQ0ZK8XT2MRNB");
            return false;
        case HvkRecovery::Waiting:
            // Only a file of our own can be swapped for the journal view; a file given by the
            // caller is read as it stands. m_pFile still points at the object destroyed here until
            // it is set again three lines on.
            if (m_ownFile) {
                m_bSaveWaiting = true;
                m_ownFile.reset();
                m_pJournalFile = std::make_unique<CHvkJournalFile>(std::move(img));
                m_pFile = m_pJournalFile.get();
            }
            break;
        }
    }
    // A file that is already open is used as it is, and path and flags have no effect on it.
    if (!m_pFile->IsOpen() && !m_pFile->Open(path, flags, pErr)) {
        HvkErrPoint(pErr, "R3SW0GGDOTY8V8G");
        return false;
    }
    // Lives for this call only, so both regions are freed on return and readers must copy what
    // they want to keep.
    OpenCtx ctx;
    ctx.pEditor = pEditor;
    ctx.textsOnly = m_bTextsOnly;
    bool ok = false;
    try {
        ok = OpenBody(ctx, pErr);
    } catch (COneErrInfo* e) {
        // The error was thrown as a pointer, so the handler has to delete it; the guard does so
        // even if the copying throws.
        std::unique_ptr<COneErrInfo> own(e);
        pErr->CopyFrom(*e);
        HvkErrPoint(pErr, "H6I8DJ0T4FXKQLU");
    } catch (const std::bad_alloc&) {
        HvkErrSet(pErr, "Q3KIATMJLVMWLRY", 8);
    }
    if (!ok)
        return false;
    // Set only on success, so GetPath stays empty after a failed open.
    m_strPath = path;
    return true;
}

// Works from the outside in: header, trailer at the end, head block, checksum block, audio
// position, the two regions, then the chunks. Each size or offset taken from the file is checked
// before it is used to allocate or seek.
bool CHvkBase::OpenBody(OpenCtx& ctx, COneErrInfo* pErr)
{
    const uint64_t L = m_pFile->GetLength();
    ctx.fileLen = L;
    if (L < kHvkHeaderSize) {
        HvkErrSet(pErr, "QHBNMA6FSBLPV8V", HvkErrNotRecording, Fmt("len=%lld", (long long)L));
        return false;
    }
    if (!m_bPresetVersion) {
        uint8_t hdr[kHvkHeaderSize];
        try {
            m_pFile->Seek(0, IMPfFile::begin);
            m_pFile->ReadExact(hdr, sizeof hdr);
        } catch (COneErrInfo* e) {
            std::unique_ptr<COneErrInfo> own(e);
            pErr->CopyFrom(*e);
            HvkErrPoint(pErr, "MAT4D2X5UAF4MPO");
            uint32_t sys = e->GetCode();
            // These codes are reported as HvkErrUnavailable without text; other codes pass on as
            // they came.
            if (sys == 6 || sys == 33 || sys == 59) {
                pErr->SetCode(HvkErrUnavailable);
                pErr->ClearText();
            }
            return false;
        }
        if (!HvkEqualNoCase(reinterpret_cast<const char*>(hdr), kHvkSignature, 8)) {
            HvkErrSet(
                pErr, "AC0Y0RL4JFB0A9S", HvkErrNotRecording, CSTLHelper::HexDump(hdr, sizeof hdr, 5, int(sizeof hdr)));
            return false;
        }
        m_nMajor = HvkLe::U32(hdr + 8);
        m_nMinor = HvkLe::U32(hdr + 12);
    }
    // Checked before the minor number, so a file of a newer major version is reported as newer and
    // not as damaged.
    if (m_nMajor > kHvkMaxMajor) {
        HvkErrSet(pErr, "V7PS4EG9ZXJGC2S", HvkErrNewerVersion, FormatStr("%d > %d", int(m_nMajor), int(kHvkMaxMajor)));
        return false;
    }
    // Minor numbers above 99 would make the version number ambiguous.
    if (m_nMinor > 99) {
        // For example 12.100 would come out as 1300, the same number as 13.00.
        HvkErrSet(pErr, "2FAHF915G1K3WP4", HvkErrDamaged, Fmt("minor=%lld", (long long)m_nMinor));
        return false;
    }
    ctx.v = GetVersion();
    // Zero below 21.00, so the offsets counted back from the end work for files with and without
    // the checksum block.
    const uint64_t C = ctx.v >= kHvkV2100 ? kHvkCsumBlockSize : 0;
    // Makes sure the subtraction that finds the trailer cannot wrap below zero.
    if (L < kHvkHeaderSize + C + kHvkTrailerSize) {
        HvkErrSet(pErr, "ONKPF6MGBNNJ38V", HvkErrDamaged, Fmt("filelen=%lld", (long long)L));
        return false;
    }

    uint8_t trailer[kHvkTrailerSize];
    // The trailer closes the head block and directly precedes the checksum block; it tells where
    // the head block starts and how long it is.
    m_pFile->Seek(int64_t(L - kHvkTrailerSize - C), IMPfFile::begin);
    m_pFile->ReadExact(trailer, sizeof trailer);
    const HvkHeadEntry head = HvkHeadEntry::ParseTrailer(trailer);
    const int64_t H = head.offset, S = head.size;
    // The head block must end the file, before the checksum block.
    if (!head.PlacesWholeBlock(L, C)) {
        HvkErrSet(pErr, "H346QRURHG0E40A", HvkErrDamaged,
            FormatStr("filelen=%lld headsize=%lld headoffset=%lld", (long long)L, (long long)S, (long long)H));
        return false;
    }
    {
        // Offset and size come from the file, so the allocation waits until PlacesWholeBlock has
        // accepted them.
        std::vector<uint8_t> block(static_cast<size_t>(S));
        m_pFile->Seek(H, IMPfFile::begin);
        m_pFile->ReadExact(block.data(), uint32_t(S));
        ParseChunkTable(block.data(), block.size());
    }
    if (C) {
        uint8_t sums[kHvkCsumBlockSize];
        m_pFile->Seek(int64_t(L - C), IMPfFile::begin);
        m_pFile->ReadExact(sums, sizeof sums);
        // ReadTablChunk has to leave these sums alone when the position table is read later.
        SetCsumBlock(sums, sizeof sums);
    }

    // The first "data" entry places the audio; it must lie between the head region and the
    // head block.
    int64_t dOff = 0, dSize = 0;
    // Takes the first entry with this id whatever its instance number, which FindChunk would not
    // do. Without one, offset and size stay 0 and the next check fails.
    for (const auto& e : m_chunks)
        if (e.IsId("data")) {
            dOff = e.offset, dSize = e.size;
            break;
        }
    uint64_t dEnd = 0;
    // Order matters: the first two comparisons rule out negative values, so the casts to unsigned
    // are sound, and the sum is compared only if it did not overflow.
    if (dOff < int64_t(kHvkHeaderSize) || dSize < int64_t(kHvkChunkFrameSize)
        || !HvkAddU64(uint64_t(dOff), uint64_t(dSize), dEnd) || dEnd > uint64_t(H)) {
        HvkErrSet(pErr, "1WG1T569HIXR70E", HvkErrDamaged,
            FormatStr("size=%lld offset=%lld", (long long)dSize, (long long)dOff));
        HvkErrExt(pErr, "chunk=data");
        return false;
    }
    // The table's size counts the framing around the audio, so a chunk that is nothing but its
    // frame gives a length of 0.
    m_nDataLen = uint64_t(dSize) - kHvkChunkFrameSize;
    m_nDataStart = uint64_t(dOff) + kHvkChunkHeadSize;

    // Region A: everything between the file header and the data chunk; region B: from the
    // data chunk's trailer to the end of the file.
    const uint64_t aLen = uint64_t(dOff) - kHvkHeaderSize;
    ctx.bStart = m_nDataStart + m_nDataLen;
    const uint64_t bLen = L - ctx.bStart;
    // The limit is 256 MiB for each region. It stands before the resizes, and it also keeps the
    // lengths within the 32-bit count that ReadExact is given.
    if (aLen > uint64_t(kHvkMaxRegion) || bLen > uint64_t(kHvkMaxRegion)) {
        HvkErrSet(
            pErr, "BHAKNAJ6ISUGMKU", HvkErrDamaged, FormatStr("head=%lld tail=%lld", (long long)aLen, (long long)bLen));
        return false;
    }
    ctx.aLen = aLen;
    ctx.bLen = bLen;
    if (!ctx.textsOnly) {
        ctx.a.resize(size_t(aLen));
        if (aLen) {
            m_pFile->Seek(int64_t(ctx.aStart), IMPfFile::begin);
            m_pFile->ReadExact(ctx.a.data(), uint32_t(aLen));
        }
        ctx.b.resize(size_t(bLen));
        if (bLen) {
            m_pFile->Seek(int64_t(ctx.bStart), IMPfFile::begin);
            m_pFile->ReadExact(ctx.b.data(), uint32_t(bLen));
        }
    }

    // ReadVdeo and ReadPtci append to the video list in m_meta, so it has to be empty before the
    // chunks are read.
    m_meta.Reset();
    if (!ReadChunks(ctx, pErr))
        return false;
    // Reached without a history when the file had no history chunk. From 13.00 on one is started
    // from the raw bookmark and notes bodies, so that later changes have something to be compared
    // with.
    if (!m_pHist && ctx.v >= 1300 && !ctx.textsOnly) {
        if (!CreateHist(ctx, pErr))
            return false;
        m_pHist->SetBookText(ctx.markText);
        m_pHist->SetInfoText(ctx.infoText);
        if (!CommitHist(pErr))
            return false;
    }
    // Comes last because it needs the bookmarks, the audio description and the position table
    // together.
    if (!FixOldBookPositions(pErr)) {
        HvkErrPoint(pErr, "S3YL4IK261XCNX6");
        return false;
    }
    return true;
}

// Hands the gate the bare bodies, without framing and unparsed. An entry that is missing, too
// short or out of place gives an empty view.
bool CHvkBase::GateLetsThrough(OpenCtx& ctx)
{
    std::string_view bodies[2];
    const HvkChunkKind kinds[2] = {HvkChunkInfo, HvkChunkMark};
    // ChunkBytes reuses one buffer here, so the second chunk would overwrite the first; the copies
    // keep both alive until the gate has answered.
    std::string keep[2];
    for (int i = 0; i < 2; ++i) {
        int64_t off = 0, size = 0;
        if (!FindChunk(HvkChunkDescOf(kinds[i])->id, 0, &off, &size) || size < int64_t(kHvkChunkFrameSize))
            continue;
        // A damaged entry is left for the chunk's reader to report.
        if (const uint8_t* bytes = ChunkBytes(ctx, off, size)) {
            keep[i].assign(reinterpret_cast<const char*>(bytes) + kHvkChunkHeadSize, size_t(size) - kHvkChunkFrameSize);
            bodies[i] = keep[i];
        }
    }
    return m_textGate(bodies[0], bodies[1]);
}

// The order comes from kHvkReadOrder and not from the file's table, since readers build on what
// earlier ones stored.
bool CHvkBase::ReadChunks(OpenCtx& ctx, COneErrInfo* pErr)
{
    // Asked before any chunk is parsed, so a recording without a hit costs only two small lookups.
    if (ctx.textsOnly && m_textGate && !GateLetsThrough(ctx)) {
        m_bPassedOver = true;
        return false;
    }
    for (HvkChunkKind kind : kHvkReadOrder) {
        const HvkChunkDesc& d = *HvkChunkDescOf(kind);
        // Only video descriptions are numbered through; other kinds are looked up as instance 0. A
        // gap in the video numbers is skipped, not taken as the end.
        const int instances = kind == HvkChunkVdeo ? kHvkMaxVdeoInstances : 1;
        if (ctx.textsOnly && !NeededForTexts(kind, ctx.v))
            continue;
        for (int inst = 0; inst < instances; ++inst) {
            int64_t off = 0, size = 0;
            if (!FindChunk(d.id, inst, &off, &size)) {
                if (kind == HvkChunkVdeo)
                    continue;
                // Whether a chunk may be missing depends on the file's version: a required one
                // makes the file damaged, others are passed by.
                if (HvkChunkRequired(d, ctx.v)) {
                    HvkErrSet(pErr, "LIX5DVBCU6J27BQ", HvkErrDamaged, Fmt("size=%lld", 0));
                    HvkErrExt(pErr, std::string("chunk=") + d.id);
                    return false;
                }
                // Files before the position table kept no audio length of their own.
                if (kind == HvkChunkTabl && ctx.v < 300)
                    m_tabl.SetAudioLen(m_nChnlCount ? m_nDataLen / m_nChnlCount : 0);
                continue;
            }
            if (!ReadOneChunk(ctx, kind, off, size, pErr)) {
                HvkErrExt(pErr, std::string("chunk=") + d.id);
                return false;
            }
        }
    }
    return true;
}

// Locates the chunk, checks its framing, then calls the reader for its kind. A kind without an
// entry in kReaders succeeds once the framing is right.
bool CHvkBase::ReadOneChunk(OpenCtx& ctx, HvkChunkKind kind, int64_t offset, int64_t size, COneErrInfo* pErr)
{
    const HvkChunkDesc& d = *HvkChunkDescOf(kind);
    const uint8_t* bytes = ChunkBytes(ctx, offset, size);
    // A zero-sized entry skips the framing check and still reaches its reader, with size 0.
    if (!bytes || (size > 0 && !HvkCheckFraming(d.id, bytes, size_t(size)))) {
        HvkErrSet(pErr, "ZC8S0VHUISXILJ3", HvkErrDamaged,
            FormatStr("size=%lld offset=%lld", (long long)size, (long long)offset));
        return false;
    }
    for (const auto& r : kReaders) {
        if (r.kind != kind)
            continue;
        if (!(this->*r.read)(ctx, bytes, size_t(size), pErr)) {
            HvkErrPoint(pErr, "IQHTUFROUIQO1YD");
            return false;
        }
        break;
    }
    return true;
}

// The result points into ctx and is valid only as long as that is; with textsOnly, only until the
// next call. A read error in that mode is thrown, not returned as null.
const uint8_t* CHvkBase::ChunkBytes(OpenCtx& ctx, int64_t offset, int64_t size)
{
    // The chunk must lie wholly inside one of the two regions.
    uint64_t end = 0;
    // Table values are signed and come from the file, so negative ones and sums that overflow are
    // refused before the bounds are compared.
    if (offset < 0 || size < 0 || !HvkAddU64(uint64_t(offset), uint64_t(size), end))
        return nullptr;
    const uint64_t off = uint64_t(offset);
    // With bStart 5000 and bLen 1000, a chunk at 5200 of 300 bytes ends at 5500 and is found at
    // byte 200 of region B. With 900 bytes it would end at 6100, beyond 6000, and the result is
    // null.
    const bool inA = off >= ctx.aStart && end <= ctx.aStart + ctx.aLen;
    const bool inB = off >= ctx.bStart && end <= ctx.bStart + ctx.bLen;
    if (ctx.textsOnly && (inA || inB)) {
        ctx.one.resize(std::max<size_t>(size_t(size), 1)); // an empty chunk still has an address
        if (size > 0) {
            m_pFile->Seek(offset, IMPfFile::begin);
            m_pFile->ReadExact(ctx.one.data(), uint32_t(size));
        }
        return ctx.one.data();
    }
    if (inA)
        return ctx.a.data() + (off - ctx.aStart);
    if (inB)
        return ctx.b.data() + (off - ctx.bStart);
    return nullptr;
}

// Copies the rate, byte rate and block size out of the wave format, at bytes 4, 8 and 12. For
// 16-bit stereo at 48000 Hz they are 48000, 192000 and 4. A format shorter than 14 bytes sets the
// three to 0, which LengthMs understands as unknown.
void CHvkBase::TakeWaveFields()
{
    const auto& w = m_meta.m_audio.wfmt;
    if (w.size() < 14) {
        m_nSamplesPerSec = m_nAvgBytesPerSec = 0;
        m_nBlockAlign = 0;
        return;
    }
    m_nSamplesPerSec = HvkLe::U32(w.data() + 4);
    m_nAvgBytesPerSec = HvkLe::U32(w.data() + 8);
    m_nBlockAlign = HvkLe::U16(w.data() + 12);
}

bool CHvkBase::ReadMeta(OpenCtx&, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    if (!m_meta.ReadChunk(chunk, size, &m_dock, &m_fixNota, pErr))
        return false;
    // From 21.00 on this chunk carries the wave format and channels as well; in older files
    // ReadLegacy takes them from chunks of their own.
    if (GetVersion() >= kHvkV2100) {
        const auto& w = m_meta.m_audio.wfmt;
        // Checked before the fields are taken, because later readers calculate with them.
        if (!HvkIsSaneWaveFormat(w.data(), w.size())) {
            HvkErrSet(pErr, "DTZFC9GXNWSJ016", HvkErrNotRecording, Fmt("wfmt=%lld", (long long)w.size()));
            return false;
        }
        TakeWaveFields();
        m_dwChnlMask = m_meta.m_audio.dwChnlMask;
        m_nChnlCount = m_meta.m_audio.nChnlCount;
    }
    return true;
}

bool CHvkBase::ReadInfo(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    if (!m_fnote.Read(chunk, size, pErr))
        return false;
    // The raw body is wanted only for starting a history, which a texts-only open does not do.
    if (!ctx.textsOnly)
        ctx.infoText.assign(reinterpret_cast<const char*>(chunk + kHvkChunkHeadSize), size - kHvkChunkFrameSize);
    return true;
}

bool CHvkBase::ReadMark(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    if (!ReadMarkChunk(chunk, size, pErr))
        return false;
    if (!ctx.textsOnly)
        ctx.markText.assign(reinterpret_cast<const char*>(chunk + kHvkChunkHeadSize), size - kHvkChunkFrameSize);
    return true;
}

// Relies on the version and wave fields already being set, so the audio description has to be read
// first.
bool CHvkBase::ReadMarkChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    return CHvkBook::ReadChunk(GetVersion(), GetWaveFields(), chunk, size, m_book, pErr);
}

bool CHvkBase::ReadTabl(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    const uint32_t v = GetVersion();
    // In these files the sums come out of the table chunk itself, so values from before must not
    // linger.
    if (v < kHvkV2100)
        m_csum = HvkCsumBlock();
    return CHvkTabl::ReadChunk(
        v, m_nChnlCount, chunk, size, &m_tabl.m_tabl, &m_csum.head, &m_csum.data, &m_csum.tail, pErr);
}

bool CHvkBase::ReadTablChunk(OpenCtx&, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    if (GetVersion() >= kHvkV2100) {
        // The checksum block of these files is not in the table chunk.
        const HvkCsumBlock keep = m_csum;
        // The sums were already taken from the end of the file in OpenBody; no targets are passed,
        // and the saved value is put back afterwards.
        const bool ok = CHvkTabl::ReadChunk(
            GetVersion(), m_nChnlCount, chunk, size, &m_tabl.m_tabl, nullptr, nullptr, nullptr, pErr);
        m_csum = keep;
        return ok;
    }
    return ReadTabl(chunk, size, pErr);
}

bool CHvkBase::ReadSignChunk(OpenCtx&, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    return m_sign.ReadChunk(chunk, size, pErr);
}

bool CHvkBase::ReadRinfChunk(OpenCtx&, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    return m_rinf.ReadChunk(chunk, size, pErr);
}

// A caller without editor details gets a default record. Version and wave fields must be known by
// now, since the history is built with them.
bool CHvkBase::CreateHist(OpenCtx& ctx, COneErrInfo* pErr)
{
    HvkEditorInfo ed;
    if (ctx.pEditor)
        ed = *ctx.pEditor;
    m_pHist = std::make_unique<CHvkBIst>(ctx.v, GetWaveFields(), ed, pErr);
    return true;
}

// Commits the differences found on opening as an entry of an unknown editor.
bool CHvkBase::CommitHist(COneErrInfo* pErr)
{
    if (!m_pHist->CheckPending())
        return false;
    if (m_pHist->IsChanged()) {
        if (!m_pHist->WriteBIstChunk(nullptr)) {
            HvkErrPoint(pErr, "T0KQ8ZW3XM6JRNB");
            return false;
        }
        // Tells the owner through IsHistChanged that the history in memory has gained an entry the
        // file does not have yet.
        m_bHistChanged = true;
    }
    return true;
}

bool CHvkBase::ReadBist(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // A history chunk in a file before 13.00 is ignored without an error, and OpenBody starts no
    // history for such a file either.
    if (ctx.v < 1300)
        return true;
    CreateHist(ctx, pErr);
    if (!m_pHist->ReadChunk(chunk, size))
        return false;
    // Notes and bookmarks are handed over after the stored history was read, so CommitHist can
    // find where they differ from it. Both must therefore have been read before this chunk.
    structHvkFNote notes;
    m_fnote.GetWithFlag(&notes);
    m_pHist->SetInfo(notes);
    CHvkBook copy;
    GetBookInto(copy);
    m_pHist->SetBook(copy);
    return CommitHist(pErr);
}

bool CHvkBase::ReadVdeo(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // Files below 21.00 describe at most eight video streams.
    if (ctx.v < kHvkV2100 && m_meta.m_video.items.size() >= 8) {
        // Eight streams are already held, so this one would be the ninth.
        HvkErrSet(pErr, "9QWZ3KT0XM5JRNB", HvkErrDamaged, "vdeo > 8");
        return false;
    }
    HvkVideoStrm strm;
    if (!ReadVdeoChunk(ctx.v, strm, chunk, size, pErr))
        return false;
    // Added only after a successful read, so a bad chunk leaves no half-filled stream in the list.
    m_meta.m_video.items.push_back(std::move(strm));
    return true;
}

// Serves three kinds, so it takes the identifier from the chunk's own first four bytes, which the
// framing check has already compared with the table's.
bool CHvkBase::ReadLegacy(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    std::string_view id(reinterpret_cast<const char*>(chunk), size >= 4 ? 4 : 0);
    const HvkChunkKind kind = HvkChunkKindOf(id);
    // Protection descriptions count from 5.00 on.
    if (size && kind == HvkChunkCrpt && ctx.v < 500)
        return true;
    if (!size)
        return true;
    if (!ReadLegacyChunk(id, chunk, size, pErr))
        return false;
    if (kind == HvkChunkWfmt) {
        const auto& w = m_meta.m_audio.wfmt;
        if (!HvkIsSaneWaveFormat(w.data(), w.size())) {
            HvkErrSet(pErr, "W31WLE7BRL5UQZO", HvkErrNotRecording, Fmt("wfmt=%lld", (long long)w.size()));
            return false;
        }
        // Later readers use the members and not the raw format, so they are refreshed as soon as
        // the format is accepted.
        TakeWaveFields();
    } else if (kind == HvkChunkChnl) {
        m_dwChnlMask = m_meta.m_audio.dwChnlMask;
        m_nChnlCount = m_meta.m_audio.nChnlCount;
    }
    return true;
}

bool CHvkBase::ReadPtci(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    // Part-time channels exist from 20.00; an older file holding the chunk is not one of ours.
    if (ctx.v < 2000)
        return ReadLegacyChunk("ptci", chunk, size, pErr);
    if (!ReadPtciChunk(chunk, size, pErr))
        return false;
    // Collects the channels of the part-time items, so that the recording's mask can take them
    // into account. The count is then the number of set bits: a mask of 0x3F gives 6.
    uint32_t b = 0;
    for (const auto& it : m_ptc.Items())
        b |= uint32_t(it.nChnlMask);
    m_dwChnlMask = HvkFrameChnlMask(m_dwChnlMask, b);
    m_nChnlCount = uint32_t(std::popcount(m_dwChnlMask));
    for (const auto& it : m_ptc.Items())
        if (it.nVideoStrm >= 0 && it.pVideo)
            m_meta.m_video.items.push_back(*it.pVideo);
    return true;
}

// Needs the byte rate from the wave format, because BuildAreas works out the items' areas with it.
bool CHvkBase::ReadPtciChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr)
{
    if (!CHvkPtc::ReadChunk(GetVersion(), GetWaveFields(), chunk, size, m_ptc.m_items, pErr))
        return false;
    // The walker asks which channels are active at a place, so the items need their areas.
    for (auto& it : m_ptc.m_items)
        CHvkPtc::BuildAreas(m_nAvgBytesPerSec, it.positions, it.areas);
    return true;
}

// With 192000 bytes per second and a block of 4, 1.00001 s gives 192001.92, plus 0.49 and cut off
// 192002, rounded down to the block 192000. A missing or short format gives 0.
uint64_t CHvkBase::SecToDataPos(const uint8_t* wfmt, size_t wfmtLen, double seconds) const
{
    if (!wfmt || wfmtLen < 14)
        return 0;
    const uint32_t avg = HvkLe::U32(wfmt + 8);
    const uint16_t align = HvkLe::U16(wfmt + 12);
    // The 0.49 lets a product that falls just short of a whole byte through floating-point error
    // still reach it: 191999.6 becomes 192000.
    const double t = seconds * double(avg) + 0.49;
    uint64_t pos = 0;
    // This is the largest double below 2 to the 64th; converting anything larger to 64 bits is
    // undefined, so it is capped first. Negative times and NaN fail both tests and stay at 0.
    if (t >= 18446744073709549568.0)
        pos = UINT64_MAX;
    else if (t > 0)
        pos = uint64_t(t);
    // Also keeps a block size of 0 from being used as a divisor.
    if (align >= 2)
        pos -= pos % align;
    return std::min(pos, m_tabl.GetAudioLen());
}

// 1000000 bytes at 192000 per second last 5208.33 ms, which gives 5208. Without a byte rate the
// result is 0 instead of a division by zero.
uint64_t CHvkBase::LengthMs() const
{
    if (!m_nAvgBytesPerSec)
        return 0;
    return uint64_t(double(m_tabl.GetAudioLen()) / double(m_nAvgBytesPerSec) * 1000.0 + 0.49);
}

bool CHvkBase::FixOldBookPositions(COneErrInfo* pErr)
{
    // Seal marks of files from 5.00 to 12.99 hold data positions; they get audio positions.
    const uint32_t v = GetVersion();
    if (v < 500 || v >= 1300 || !m_book.bHasSealMarks)
        return true;
    HvkAudioDesc audio;
    m_meta.Get(&audio);
    // The marks are changed in a copy, so a position that cannot be converted leaves m_book
    // untouched.
    structHvkBook copy;
    m_book.Get(&copy);
    for (auto& m : copy.marks) {
        // Kinds 6 and 7 are the seal marks; other marks keep their positions.
        const uint32_t k = m.Kind();
        if (k != 6 && k != 7)
            continue;
        // Goes by way of the play time: XPosToSec allows for the records lying between the audio,
        // and SecToDataPos turns the time into a position in the audio alone.
        double sec = 0;
        if (!XPosToSec(uint64_t(m.nDataPos), audio, &sec, pErr)) {
            HvkErrPoint(pErr, "5MZQ0WK7XT1JRNB");
            return false;
        }
        m.nPos = int64_t(SecToDataPos(audio.wfmt.data(), audio.wfmt.size(), sec));
    }
    m_book.Set(copy);
    return true;
}

// Puts bookmark changes and notes under one root and clears their change marks only when the text
// is complete.
bool CHvkBase::BuildBmLst(
    uint32_t v, const HvkWaveFields& w, CHvkBook* pBook, structHvkFNote* pNotes, std::string& out, COneErrInfo* pErr)
{
    const bool book = pBook && pBook->HasChanges();
    const bool notes = pNotes && pNotes->bChanged;
    if (!book && !notes)
        return true;
    XMLBase xml;
    auto fail = [&](const char* site) {
        HvkErrGeneric(pErr, site, HvkErrChunk);
        return false;
    };
    if (!xml.Create("Root") || !xml.GetRoot())
        return fail("W2KQ9ZT0XM4JRNB");
    if (book) {
        XMLNode lst = xml.AddElement(xml.GetRoot(), "bmLst");
        if (!lst || !CHvkBook::BuildChangeList(v, w, *pBook, xml, lst, pErr))
            return fail("0QZK3WT7XM1JRNB");
    }
    if (notes && !CHvkFNote::BuildXml(v, *pNotes, xml, xml.GetRoot(), pErr))
        return fail("Z7WQ1KT4XM0JRNB");
    const char* text = xml.SaveToText(v < kHvkV2100);
    if (!text)
        return fail("K5TQ0ZW8XM3JRNB");
    // Nothing was cleared up to here, so after a failure the changes are still marked and go into
    // the next list.
    out = text;
    if (book)
        pBook->ClearChanges();
    if (notes)
        pNotes->bChanged = false;
    return true;
}

bool CHvkBase::BuildBmLst(std::string& out, COneErrInfo* pErr)
{
    // Held until the change marks are cleared, so no setter can slip in a change that would be
    // cleared without having been listed.
    std::lock_guard<std::recursive_mutex> lock(m_cs);
    return BuildBmLst(GetVersion(), GetWaveFields(), &m_book, &m_fnote.m_notes, out, pErr);
}

// Guards the code that reads fixed offsets from a format taken from a file.
bool HvkIsSaneWaveFormat(const uint8_t* wfmt, size_t len)
{
    if (!wfmt || len < 16)
        return false;
    // PCM has no extra bytes; every other format carries its extra size at byte 16.
    if (HvkLe::U16(wfmt) == 1)
        return true;
    // Makes sure that the two bytes at 16 exist and that len - 18 below cannot wrap.
    if (len < 18)
        return false;
    const uint16_t extra = HvkLe::U16(wfmt + 16);
    // A format with 22 extra bytes needs a length of at least 40: at 40 there are 22 left and it
    // passes, at 39 only 21 and it fails.
    return size_t(extra) <= len - 18;
}
