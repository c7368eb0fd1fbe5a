// Rewrites an MP4 file so that it plays while it is still arriving: "moov" moved right behind
// "ftyp", chunks of more than 256 samples split into chunks of one sample, chunk offsets moved
// by exactly the change in front of them and widened to 64 bits when the new file passes
// 4 GiB. The source is never changed; the destination is written beside its name and renamed
// onto it only when the whole copy succeeded.
//
// The new "moov" is first written into memory, so the offsets follow from its exact size
// (boxes inside it may change their header form); top-level boxes other than "moov" are copied
// byte for byte, headers included, so everything in them keeps its place.
#pragma once
#include "FileBuf.h"
#include "MP4BStack.h"
#include "MP4TblBox.h"
#include "ReleaseModeDebug.h"

#include <memory>
#include <vector>

class CPrepMP4forInet {
public:
    enum : int { RC_Error = 0, RC_Success = 1, RC_NoNeed = 2, RC_UnexpStruct = 3, RC_InvStruct = 4 };
    enum : uint32_t {
        kMoveMoov = 0x1,       // "moov" must be the second top-level box
        kSplitChunks = 0x2,    // chunks of more than 256 samples become chunks of one sample
        kOverwrite = 0x100,    // an existing destination is replaced
        kCopyUnchanged = 0x200 // without a rewrite (results 2 to 4) the source is copied as it is
    };

    // The whole operation: result 0 (error, in d) to 4.
    static int CopyFile(const char* src, const char* dst, uint32_t flags, CReleaseModeDebug* log, ErPr_ERR_DESCR* d);
    // "RC_Success" and so on; "RC_Error" for 0.
    static const char* ResultName(int result);

    CPrepMP4forInet() { Reset(); }
    CPrepMP4forInet(const CPrepMP4forInet&) = delete;
    CPrepMP4forInet& operator=(const CPrepMP4forInet&) = delete;

    // Reads and checks the source's boxes and tables: 1 when a rewrite is needed.
    int IsNeedPrepare(IFileMuPltf* source, uint32_t flags, CReleaseModeDebug* log, ErPr_ERR_DESCR* d);
    // Writes the prepared copy into dest (empty, opened for writing).
    bool CopyAll(IFileMuPltf* dest, ErPr_ERR_DESCR* d);
    void Reset();

private:
    struct CTrackTables {
        CMP4::TblBoxEx_stsc stsc;
        CMP4::TblBoxEx_stsz stsz;
        CMP4::TblBoxEx_stco stco; // exactly one of stco and co64 holds a table
        CMP4::TblBoxEx_co64 co64;
        CMP4::TblBoxEx_stco newStco; // made only when needed
        CMP4::TblBoxEx_co64 newCo64;
        CMP4::TblBoxEx_stco* outStco = nullptr; // the table written: a source reader or a new one
        CMP4::TblBoxEx_co64* outCo64 = nullptr;
        uint32_t chunkCount = 0;
        uint64_t addedChunks = 0;
        uint64_t newChunkCount = 0;
        bool src64 = false;
        bool out64 = false;
    };

    int CheckTracks();
    int CheckTrack(int i);
    int ReadTables();
    int ReadTrackTables(int i, CTrackTables& t);
    void CountSplits(CTrackTables& t);
    bool FindTopLevel(const char* type);
    bool FindTable(int track, const char* type, uint32_t occurrence);
    int LogCheckError(const ErPr_ERR_DESCR& e);
    int64_t ComputeShift(int64_t growth) const;
    void BuildChunkOffsets(CTrackTables& t);
    void ApplyShift(CTrackTables& t, int64_t shift);
    uint64_t Copy_moov(CFileBuf& out);
    void WriteLeaf(CMP4::CBStack& out, const char* type, const uint8_t* data, uint32_t length);
    bool Failed(const ErPr_ERR_DESCR& e, ErPr_ERR_DESCR* d);
    const char* SrcName() const { return m_srcName.c_str(); }

    CReleaseModeDebug* m_log = nullptr;
    std::string m_srcName;
    CFileBuf m_src;
    CFileBuf m_dst;
    CMP4::CBStack m_rd;
    CMP4::CBStack::Entry m_mdat;
    CMP4::CBStack::Entry m_moov;
    std::vector<std::unique_ptr<CTrackTables>> m_tracks;
    bool m_move = false;
    bool m_split = false;
    bool m_64 = false;
    uint64_t m_growth = 0; // bytes the new "moov" may grow by: the chunk entries added or widened
    int64_t m_shift = 0;   // added to every chunk offset
};
