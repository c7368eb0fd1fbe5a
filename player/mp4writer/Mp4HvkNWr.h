// The native-information file (".hvkn") of a reversible MP4 export: with the MP4 file it holds
// every byte of the exported recording. The H.264 payloads of the recorded frames live once,
// in the MP4 media data; the recording's own bytes, the start codes and the small NAL units
// are kept here, with a table of runs that says how the recording is put back together:
//
//   "HVKN_HeB" u32 24 u32 1 "HVKN_HeE"   head
//   own data                             the own bytes in the order given
//   "HVKN_FoB" u64 S                     foot: S bytes from its tag to the end of the file
//   N x u32 entry                        top byte 0x01 own data, 0x00 media, 0x40 skip media
//   M x (u64 out, u64 own, u64 media)    index: the sums before entry k x B
//   P zero bytes                         P = (4 x (N + 6M)) mod 8
//   68-byte footer                       source value and length, MP4 length, mdat payload
//                                        offset, N, 4, M, 24, B, 1, S, "HVKN_FoE"
//
// All integers little-endian. The export feeds the recording in order (WriteOwnData,
// WriteFrame); the MP4 assembly then places every frame (NextFrame, MatchFrame) and Finish
// writes the foot. One thread at a time.
#pragma once
#include "H264Frame.h"
#include "SrcCadrInf.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COneErrInfo;
struct IMPfFile;
class CMPfFile;

// The run table while the file is written; frame marks (top byte 0x80) stand for a frame not
// yet placed in the MP4 media data.
class CHvNTabl {
public:
    static constexpr uint32_t kOwn = 0x01000000u, kMedia = 0, kSkip = 0x40000000u, kMark = 0x80000000u;
    static constexpr uint32_t kMaxRun = 0xFFFFFFu;

    virtual ~CHvNTabl() = default;
    static uint32_t Kind(uint32_t e) { return e & 0xFF000000u; }
    static uint32_t Len(uint32_t e) { return e & kMaxRun; }
    static bool IsMark(uint32_t e) { return Kind(e) == kMark; }
    // What a finished file may hold: own data, media and skip entries.
    static bool IsValid(uint32_t e)
    {
        return (e & 0xF1000000u) == kOwn || (e & 0xFF000000u) == kMedia || (e & 0x4F000000u) == kSkip;
    }

    std::vector<uint32_t> items;
};

// The index written by Finish: the running sums before every block of the table.
class CHvNTInd {
public:
    struct Rec {
        uint64_t out = 0, own = 0, media = 0;
    };
    virtual ~CHvNTInd() = default;
    std::vector<Rec> items;
};

class Mp4HvkNWr {
public:
    static constexpr uint32_t kHeadSize = 24, kFooterSize = 68, kIndexRecSize = 24;
    static constexpr uint32_t kMaxIndexRecs = 2727, kMinBlock = 256;

    // err: where failures are recorded (not owned).
    explicit Mp4HvkNWr(COneErrInfo* err);
    ~Mp4HvkNWr();
    Mp4HvkNWr(const Mp4HvkNWr&) = delete;
    Mp4HvkNWr& operator=(const Mp4HvkNWr&) = delete;

    // Creates the file and writes the head; the two values go to the footer unchanged (the
    // export passes the editing version and the recording's length).
    bool Open(const std::string& path, uint32_t srcValue, uint64_t srcLength);
    // The per-stream frame lists the frame marks refer to (not owned).
    void SetSources(const Exp::SrcCadrList* const* lists, int count);
    bool WriteOwnData(const uint8_t* data, uint32_t length);
    // One recorded frame (NAL units with start codes): its start codes and small units as own
    // data, its large payloads as media runs of the MP4 sample.
    bool WriteFrame(int stream, int frame, const uint8_t* data, uint32_t length);
    // The next frame, in recording order, not yet placed; stream receives its stream (-1
    // first, then the stream when one is found).
    const Exp::_SrcCadrInf* NextFrame(int* stream);
    // Places the frame NextFrame returned: the sample starts at mediaPos of the MP4 media
    // data and holds the given units (sizes with their prefixes). False (recorded, error 13)
    // when they disagree with what the frame wrote.
    bool MatchFrame(const uint8_t* sample, uint32_t size, uint64_t mediaPos, const std::vector<CH264Frame::NAL>& nals);
    // Writes the foot and closes the file; false when an entry is invalid (a frame left
    // unplaced) or the file fails.
    bool Finish(uint64_t mp4Length, uint64_t mdatOffset, uint64_t* fileLength = nullptr, uint64_t* footSize = nullptr);
    void Close();
    const std::string& GetPath() const { return m_path; }

    const CHvNTabl* Table() const { return m_table.get(); }
    uint32_t BlockSize() const { return m_block; }

private:
    bool Ready() const;
    // Own entries merged up to the longest run.
    void AddRun(uint32_t kind, uint64_t n);
    void Insert(size_t at, uint32_t e);
    // Entry i, or false with error 13 when the table is shorter.
    bool At(uint64_t i, uint32_t* e, const char* site);
    bool Fail(const char* site, COneErrInfo* thrown);
    bool BuildIndex();
    // The foot after the own data; its size S.
    uint64_t WriteFoot(uint64_t mp4Length, uint64_t mdatOffset);

    COneErrInfo* m_err;
    IMPfFile* m_file = nullptr;
    std::unique_ptr<CMPfFile> m_ownFile;
    uint32_t m_block = 0;
    std::unique_ptr<CHvNTInd> m_index;
    std::unique_ptr<CHvNTabl> m_table;
    std::string m_path;
    uint32_t m_srcValue = 0;
    uint64_t m_srcLength = 0;
    const Exp::SrcCadrList* const* m_lists = nullptr;
    int m_listCnt = 0;
    uint64_t m_cursor = 0;
    uint64_t m_matched = 0;
};
