// One opened recording: the file it is read through, its version, chunk table, the position of
// its audio data, and one member record per chunk kind. Open reads a complete file in at most
// six reads and hands each chunk to the reader its kind's descriptor names.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if __has_include("MPfFile.h")
#include "MPfFile.h"
#else
#include "CMPfFile.h"
#endif
#include "HvkChunk.h"
#include "HvkDock.h"
#include "HvkFNote.h"
#include "HvkFixNota.h"
#include "HvkMeta.h"
#include "HvkTabl.h"

class COneErrInfo;
class CMessError;
struct HvkEditorInfo;

// Limits on what a file may ask the reader to hold in memory; larger values mean a damaged file.
constexpr int64_t kHvkMaxHeadBlock = int64_t(16) << 20; // chunk table
constexpr int64_t kHvkMaxRegion = int64_t(256) << 20; // head region, tail

class CHvkBase {
public:
    CHvkBase();
    ~CHvkBase();
    CHvkBase(const CHvkBase&) = delete;
    CHvkBase& operator=(const CHvkBase&) = delete;

    // Reads a complete recording. A given file object is used and not owned; without one a
    // file of our own is opened with path and flags. A closed given file is opened with them.
    // Failures go into pErr (a local record when null); the file then stays open.
    bool Open(IMPfFile* pFile, const std::string& path, uint32_t flags, HvkEditorInfo* pEditor, COneErrInfo* pErr);
    // The same, with the failure taken over into an error object.
    bool Open(IMPfFile* pFile, const std::string& path, uint32_t flags, HvkEditorInfo* pEditor, CMessError* pErr);
    void Close();
    void Clear();

    // The version is given by the owner and the header is not read again (network recordings).
    void SetPresetVersion(uint32_t major, uint32_t minor);

    // The first entry whose id matches (case-insensitive, first 4 characters) with that
    // instance; outputs 0 and false when none.
    bool FindChunk(std::string_view id, int32_t instance, int64_t* pOffset, int64_t* pSize) const;
    void ParseChunkTable(const uint8_t* bytes, size_t length);
    void SetCsumBlock(const uint8_t* bytes, size_t length);

    // Readers of the binary head-region chunks of files below 21.00.
    bool ReadLegacyChunk(std::string_view id, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    static bool ReadVdeoChunk(uint32_t version, HvkVideoStrm& out, const uint8_t* chunk, size_t size,
                              COneErrInfo* pErr);
    // All metadata chunks of a file below 21.00 in one buffer, with their table entries (offsets
    // counted on from firstOffset).
    static bool WriteLegacyChunks(uint32_t version, int64_t firstOffset, const CHvkMeta& rec, const CHvkDock& dock,
                                  std::vector<HvkChunkEntry>& table, std::vector<uint8_t>& out, COneErrInfo* pErr);

    // Texts are UTF-8 in memory and in the XML chunks alike.
    static std::string FromUtf8(const std::string& text) { return text; }
    static std::string ToUtf8(const std::string& text) { return text; }

    // Byte position of a time, rounded down to the block alignment, at most the audio length.
    uint64_t SecToDataPos(const uint8_t* wfmt, size_t wfmtLen, double seconds) const;
    uint64_t LengthMs() const;
    bool FixOldBookPositions(COneErrInfo* pErr);

    // Accessors (no lock: the owner serialises opening, closing and reading).
    uint32_t GetMajor() const { return m_nMajor; }
    uint32_t GetMinor() const { return m_nMinor; }
    uint32_t GetVersion() const { return m_nMajor * 100 + m_nMinor; }
    uint64_t GetDataStart() const { return m_nDataStart; }
    uint64_t GetDataLength() const { return m_nDataLen; }
    uint32_t GetChnlMask() const { return m_dwChnlMask; }
    uint32_t GetChnlCount() const { return m_nChnlCount; }
    uint32_t GetSamplesPerSec() const { return m_nSamplesPerSec; }
    uint32_t GetAvgBytesPerSec() const { return m_nAvgBytesPerSec; }
    uint16_t GetBlockAlign() const { return m_nBlockAlign; }
    uint32_t GetOpenFlags() const { return m_nOpenFlags; }
    const std::string& GetPath() const { return m_strPath; }
    const std::vector<HvkChunkEntry>& GetChunkTable() const { return m_chunks; }
    const HvkCsumBlock& GetCsumBlock() const { return m_csum; }
    IMPfFile* GetFile() const { return m_pFile; }
    const CHvkMeta& GetMeta() const { return m_meta; }
    const CHvkTabl& GetTabl() const { return m_tabl; }
    void GetDock(CHvkDock* pTarget) const { m_dock.CopyTo(pTarget); }
    void GetFixNota(structHvkFixNota* pTarget) const { m_fixNota.Get(pTarget); }
    void GetFNote(structHvkFNote* pTarget) const { m_fnote.GetWithFlag(pTarget); }
    bool IsHistChanged() const { return m_bHistChanged; }

    // Setters under the object lock.
    void SetFNote(const structHvkFNote& notes);
    void SetVideoStrms(const HvkVideoStrmList& list);
    void SetTabl(const CHvkTabl& tabl);

private:
    struct OpenCtx;
    using ChunkReader = bool (CHvkBase::*)(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    struct ReaderDesc {
        HvkChunkKind kind;
        ChunkReader read; // null: located and checked, the body is left for its own reader
    };
    static const ReaderDesc kReaders[];

    bool OpenBody(OpenCtx& ctx, COneErrInfo* pErr);
    bool ReadChunks(OpenCtx& ctx, COneErrInfo* pErr);
    bool ReadOneChunk(OpenCtx& ctx, HvkChunkKind kind, int64_t offset, int64_t size, COneErrInfo* pErr);
    void TakeWaveFields();

    bool ReadMeta(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadInfo(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadMark(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadVdeo(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadLegacy(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadPtci(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);

public:
    // Members in the order of their declaration in the format's own description.
    IMPfFile* m_pFile = nullptr;
    // Final, so that destroying it by its own type is plainly safe.
    struct OwnFile final : CMPfFile {};
    std::optional<OwnFile> m_ownFile; // set when the object opened the file itself
    CHvkMeta m_meta;
    CHvkDock m_dock;
    CHvkFNote m_fnote;
    CHvkFixNota m_fixNota;
    CHvkTabl m_tabl;
    std::recursive_mutex m_cs;
    bool m_bHistChanged = false;
    uint32_t m_nSamplesPerSec = 0;
    uint32_t m_nAvgBytesPerSec = 0;
    uint16_t m_nBlockAlign = 0;
    bool m_bPresetVersion = false;
    uint32_t m_nMajor = 0;
    uint32_t m_nMinor = 0;
    uint32_t m_dwChnlMask = 0;
    uint32_t m_nChnlCount = 0;
    uint32_t m_nOpenFlags = 0;
    std::string m_strPath;
    std::vector<HvkChunkEntry> m_chunks;
    HvkCsumBlock m_csum;
    uint64_t m_nDataLen = 0;
    uint64_t m_nDataStart = 0;
};

// Checks a wave format's bytes: at least 16; unless the format is PCM at least 18, with the
// extra size at byte 16 fitting in the rest.
bool HvkIsSaneWaveFormat(const uint8_t* wfmt, size_t len);
