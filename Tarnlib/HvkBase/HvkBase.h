// One opened recording: the file it is read through, its version, chunk table, the position of
// its audio data, and one member record per chunk kind. Open reads a complete file in at most
// six reads and hands each chunk to the reader its kind's descriptor names.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MPfFile.h"
#include "HvkBIst.h"
#include "HvkBook.h"
#include "HvkChunk.h"
#include "HvkDock.h"
#include "HvkFNote.h"
#include "HvkFixNota.h"
#include "HvkMeta.h"
#include "HvkPtc.h"
#include "HvkRInf.h"
#include "HvkSign.h"
#include "HvkTabl.h"
#include "HvkJournalFile.h"
#include "HvkWrite.h"

class COneErrInfo;
class CMessError;

// Limits on what a file may ask the reader to hold in memory; larger values mean a damaged file
// (the chunk table's, kHvkMaxHeadBlock, is in HvkChunk.h).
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
    // With on, the next opens read only what the texts of a recording need: the descriptions
    // of its audio and docket, its notes and bookmarks (and, in files from 5.00 below 13.00,
    // the position table their seal marks need), each chunk alone; no history is replayed and
    // the rest of the file is never read. For readers that search or index recordings.
    void SetTextsOnly(bool on) { m_bTextsOnly = on; }
    // With texts only: asked with the bodies of the notes and the bookmark chunks (empty when
    // one is missing) before anything is parsed; false ends the open as passed over (false,
    // nothing recorded, PassedOver true). For searches that can tell from the bytes alone that
    // a recording holds no hit.
    using TextGate = std::function<bool(std::string_view notes, std::string_view marks)>;
    void SetTextGate(TextGate gate) { m_textGate = std::move(gate); }
    bool PassedOver() const { return m_bPassedOver; }

    // The first entry whose id matches (case-insensitive, first 4 characters) with that
    // instance; outputs 0 and false when none.
    bool FindChunk(std::string_view id, int32_t instance, int64_t* pOffset, int64_t* pSize) const;
    void ParseChunkTable(const uint8_t* bytes, size_t length);
    void SetCsumBlock(const uint8_t* bytes, size_t length);

    // Readers of the binary head-region chunks of files below 21.00.
    bool ReadLegacyChunk(std::string_view id, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    static bool ReadVdeoChunk(
        uint32_t version, HvkVideoStrm& out, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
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

    // Head of a recording still being written (no tail yet); the footer is read with
    // ReadFooter_Online. Bytes 6 and 7 are never read: the recorder holds locks on them.
    bool OpenHead(IMPfFile* pFile, const std::string& path, uint32_t flags, uint32_t posStep, COneErrInfo* pErr);
    static bool ScanHeadRegion(
        HvkChunkSlots& slots, const uint8_t* bytes, size_t length, int64_t fileOffset, COneErrInfo* pErr);
    // Results of ReadFooter_Online.
    enum Result_OnlineFooter : int {
        FootNew = 1,
        FootGrown = 2,
        FootNone = 0,
        FootLockError = -1,
        FootLocked = -2,
        FootLockPoint = -3
    };
    int ReadFooter_Online(IMPfFile* pStrm, IMPfFile* pWork, HvkFooterState& st, uint64_t* pDataLen, bool lockPoint,
        std::unique_ptr<structHvkTabl>* pTabl, std::unique_ptr<structHvkFNote>* pNotes,
        std::unique_ptr<CHvkBook>* pBook, std::unique_ptr<HvkPtcList>* pPtc, COneErrInfo* pLog);
    bool ReadStrm2Foot_Online(
        const uint8_t* body, const uint8_t* header, HvkFooterChunks& out, COneErrInfo* pLog, HvkDataRecord* pData);
    // Path of the footer stream of a recording: the sibling file "<path>:footer".
    static std::string FooterStreamPath(const std::string& path);
    // A recording opened with OpenHead and followed while nobody holds it, looked at once in
    // file f (see HvkOwnTail.cpp): whether the file ends in a tail of its own, even a damaged
    // one, rather than in audio data still being written; and whether that tail's bytes add up
    // to its control sum (always from 21.00 on, where the sum has a block of its own).
    bool EndsInOwnTail(IMPfFile& f, COneErrInfo* pLog);
    bool OwnTailSumFits(IMPfFile& f, COneErrInfo* pLog);

    // Writing (see HvkWrite.h).
    void SetChunkEntry(std::string_view id, int32_t instance, int64_t size, int64_t offset);
    static void BuildHead(std::vector<HvkChunkEntry>& table, std::vector<uint8_t>& out, int64_t headOffset);
    void BuildCsumBlock(std::vector<uint8_t>& out) const;
    static bool WriteMeta(uint32_t version, const CHvkMeta& meta, const CHvkDock& dock, const CHvkFixNota& fix,
        std::vector<HvkChunkEntry>& table, std::vector<uint8_t>& out, COneErrInfo* pErr);
    static bool WriteChunks(const HvkTailSource& src, int64_t tailOffset, std::vector<HvkChunkEntry>& table,
        HvkCsumBlock* pCsum, HvkChunkSet& set, const HvkSignFn& sign, void* pWork, COneErrInfo* pErr);
    bool BuildTail(int64_t tailOffset, HvkChunkSet* pSet, const HvkSignFn& sign, void* pWork, COneErrInfo* pErr);
    // A new recording without audio of its own, written under a temporary name and renamed
    // into place when complete; the object stays open on it.
    bool WriteFile(const std::string& path, uint32_t version, const CHvkMeta& meta, const CHvkDock& dock,
        const structHvkFixNota* pFix, COneErrInfo* pErr);
    // Saves the tail in place. The old tail is kept in a journal beside the file until the new
    // one is complete, so an interrupted save leaves a readable recording.
    bool RewriteTail(const HvkSignFn& sign, void* pWork, COneErrInfo* pErr);
    // The tail again after the audio data has grown; reserve bytes are left before it.
    uint32_t WriteFooter(uint32_t reserve, COneErrInfo* pErr);
    // Appends audio (with any in-band records) to the data chunk and writes the tail behind
    // it, all through the journal.
    bool AppendAudio(const uint8_t* bytes, size_t n, COneErrInfo* pErr);
    static void WriteOldVdeoChunk(
        uint32_t version, const HvkVideoStrm& strm, int32_t instance, std::vector<uint8_t>& out);
    std::string DumpChunkTable() const;
    // True when the recorder still holds the in-progress lock (byte 7) of the open file, or the
    // object was opened by OpenHead: such a file is never written.
    bool IsRecordingInProgress();
    // One journal over several writes behind the data (an attachment: footers, record, footers
    // again), from the given file offset to the end: the tail writes inside it keep no journal
    // of their own. Ended by EndJournaledWrite: commit removes the journal, otherwise the old
    // bytes are put back and the file reopened with the open flags.
    bool BeginJournaledWrite(uint64_t from, COneErrInfo* pErr);
    void EndJournaledWrite(bool commit);
    bool InJournaledWrite() const { return m_pJournal != nullptr; }
    // True when the recording is read as a left journal says it was before an interrupted
    // save, because this opening may not write it (or the open failed on such a journal).
    bool IsSaveWaiting() const { return m_bSaveWaiting; }
    // Test hook: called between the steps of a write (0 journal of a journaled write kept;
    // in a tail write 1 journal written, 2 length set, 3 half the tail written, 4 tail written
    // and flushed; writers above add their own); a throw there stands for a crash.
    std::function<void(int)> m_testStepHook;
    void StepHook(int step)
    {
        if (m_testStepHook)
            m_testStepHook(step);
    }

    // Play time of a data position, walking the in-band records from the nearest table point.
    bool XPosToSec(uint64_t dataPos, const HvkAudioDesc& audio, double* pSec, COneErrInfo* pErr);

    // XML text with the changed bookmarks and/or the changed file notes; true and the text
    // untouched when nothing changed.
    static bool BuildBmLst(uint32_t version, const HvkWaveFields& w, CHvkBook* pBook, structHvkFNote* pNotes,
        std::string& out, COneErrInfo* pErr);
    bool BuildBmLst(std::string& out, COneErrInfo* pErr);

    HvkWaveFields GetWaveFields() const { return {m_nSamplesPerSec, m_nAvgBytesPerSec, m_nBlockAlign}; }
    void GetRInf(structHvkRInf* pTarget) const { m_rinf.Get(pTarget); }
    const CHvkBook& GetBook() const { return m_book; }
    void GetBookInto(CHvkBook& target) const { target.Replace(m_book); }
    const CHvkSign& GetSign() const { return m_sign; }
    const CHvkPtc& GetPtc() const { return m_ptc; }
    CHvkBIst* GetHist() const { return m_pHist.get(); }
    void ClearBook() { m_book.Clear(); }
    // Replaces the bookmarks as CHvkBook::Replace does, keeping the recording's own edit version.
    void SetBook(const CHvkBook& book);
    void SetPtc(const HvkPtcList& items);
    void SetRInf(const structHvkRInf& rec);
    void SetSign(const structHvkSign& sign);
    void SetMeta(const CHvkMeta& meta);

private:
    // Starts an open afresh on the caller's file, or on a file of our own when none is given.
    void BeginOpen(IMPfFile* pFile, uint32_t flags);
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
    // The bytes of a chunk inside one of the two regions (read alone with texts only); null
    // when the entry points outside them.
    const uint8_t* ChunkBytes(OpenCtx& ctx, int64_t offset, int64_t size);
    bool GateLetsThrough(OpenCtx& ctx);
    void TakeWaveFields();

    bool ReadMeta(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadInfo(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadMark(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadVdeo(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadLegacy(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadPtci(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadTablChunk(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadBist(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadSignChunk(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadRinfChunk(OpenCtx& ctx, const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool CreateHist(OpenCtx& ctx, COneErrInfo* pErr);
    bool CommitHist(COneErrInfo* pErr);
    bool WriteTailSafely(int64_t offset, const std::vector<uint8_t>& block, COneErrInfo* pErr);
    HvkTailSource TailSource();

    // The steps of ReadFooter_Online, on the state of one call. Each sets the pass's result;
    // a file error they raise is caught by ReadFooter_Online.
    struct OnlinePass;
    bool TakeFooterLock(OnlinePass& p, IMPfFile& f, uint64_t off, uint64_t len, const char* site);
    int OpenFooterStream(OnlinePass& p);
    void ReadFooterStream(OnlinePass& p);
    void ReadOwnTail(OnlinePass& p);
    bool ReadOwnTailHead(OnlinePass& p, uint64_t F, uint64_t T, std::vector<HvkChunkEntry>& table);
    void ReadOwnTailChunks(OnlinePass& p, const std::vector<HvkChunkEntry>& table, uint64_t F);
    void ReleaseFooterLocks(OnlinePass& p);
    void ParseStreamBody(OnlinePass& p);
    int ParseFooterChunks(OnlinePass& p);

public:
    bool ReadTabl(const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadMarkChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr);
    bool ReadPtciChunk(const uint8_t* chunk, size_t size, COneErrInfo* pErr);

public:
    // Members in the order of their declaration in the format's own description.
    IMPfFile* m_pFile = nullptr;
    // Final, so that destroying it by its own type is plainly safe.
    struct OwnFile final : CMPfFile { };
    std::optional<OwnFile> m_ownFile; // set when the object opened the file itself
    // Set instead of m_ownFile when the recording is read through a journal it may not apply.
    std::unique_ptr<CHvkJournalFile> m_pJournalFile;
    std::unique_ptr<CHvkJournal> m_pJournal; // of a journaled write in progress
    bool m_bSaveWaiting = false;
    CHvkMeta m_meta;
    CHvkDock m_dock;
    CHvkFNote m_fnote;
    CHvkFixNota m_fixNota;
    CHvkTabl m_tabl;
    CHvkBook m_book;
    CHvkSign m_sign;
    CHvkRInf m_rinf;
    CHvkPtc m_ptc;
    std::unique_ptr<CHvkBIst> m_pHist;
    bool m_bOnline = false;   // opened by OpenHead: the end of the data is not known
    bool m_bWritable = false; // reopened for writing by a save
    std::recursive_mutex m_cs;
    bool m_bHistChanged = false;
    uint32_t m_nSamplesPerSec = 0;
    uint32_t m_nAvgBytesPerSec = 0;
    uint16_t m_nBlockAlign = 0;
    bool m_bPresetVersion = false;
    bool m_bTextsOnly = false;
    TextGate m_textGate;
    bool m_bPassedOver = false;
    uint32_t m_nMajor = 0;
    uint32_t m_nMinor = 0;
    uint32_t m_dwChnlMask = 0;
    uint32_t m_nChnlCount = 0;
    uint32_t m_nOpenFlags = 0;
    std::string m_strPath;
    std::vector<HvkChunkEntry> m_chunks;
    HvkCsumBlock m_csum;
    // Atomic: the footer reader of a recording in progress moves both while others read them.
    std::atomic<uint64_t> m_nDataLen {0};
    std::atomic<uint64_t> m_nDataStart {0};
};

// Checks a wave format's bytes: at least 16; unless the format is PCM at least 18, with the
// extra size at byte 16 fitting in the rest.
bool HvkIsSaneWaveFormat(const uint8_t* wfmt, size_t len);
