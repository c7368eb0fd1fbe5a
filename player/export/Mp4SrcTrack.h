// One track of an MP4 file being exported: its parts, each with its element source, made to
// look like one continuous track. It delivers the samples of the first part, then of the
// next, converts their durations to one timescale (the largest of the parts'), collects the
// sample tables while the assembly writes the samples and decides the chunks, supplies the
// track's descriptive boxes and finally writes the table boxes. Export thread only.
#pragma once
#include "MP4BStack.h"
#include "Mp4ElSrc.h"

#include <cstdint>
#include <vector>

class CMessError;

class CMp4SrcTrack {
public:
    // Takes the parts (their sources and part files go with the track).
    CMp4SrcTrack(CMessError* err, Mp4ElParts parts);
    ~CMp4SrcTrack() = default;
    CMp4SrcTrack(const CMp4SrcTrack&) = delete;
    CMp4SrcTrack& operator=(const CMp4SrcTrack&) = delete;

    // Timescales and the one sample description every part must share; once, first.
    bool Init();

    // ---- the next sample (of the current part); 0, false or none once every part is done ----
    bool HasSample();
    uint32_t GetSampleSize();
    uint32_t GetSampleDuration(); // in the current part's timescale
    bool IsSyncSample(uint32_t n);
    const Exp::_SrcCadrInf* GetSampleInfo();
    uint32_t GetTimeShift();
    int32_t GetDescrIndex() const;
    bool IsPassThrough() const;
    // Delivers the next sample and moves on to the next part when the current one has ended.
    bool ReadSample(const uint8_t** out);
    // Output time (ms) reached, and reached after the next sample; the parts' total length.
    uint32_t GetTimeMs() const;
    uint32_t GetSampleEndMs();
    uint32_t GetDurationMs() const;

    // ---- the tables, recorded while the assembly writes ----
    void AddSampleTime();
    void AddSampleSize(uint32_t size) { m_sizes.push_back(size); }
    void AddChunk(uint32_t samples, uint32_t descrIndex);
    void AddChunkOffset(uint64_t pos) { m_offsets.push_back(pos); }
    void AddSyncSample(uint32_t n) { m_sync.push_back(n + 1); }
    uint64_t GetLastChunkOffset() const { return m_offsets.empty() ? 0 : m_offsets.back(); }
    uint64_t GetChunkOffsetBoxSize(bool wide) const { return m_offsets.size() * (wide ? 8 : 4) + 16; }
    uint64_t GetSyncBoxSize() const { return m_sync.size() * 4 + 16; }
    size_t SampleCount() const { return m_sizes.size(); }
    // The sum of the recorded durations, in the output timescale.
    uint64_t GetMediaDuration() const;

    // ---- boxes ----
    bool IsAudio() const;
    bool GetMvhd(CMP4::CBox* out);
    bool GetSmhd(CMP4::CBox* out);
    bool GetMdhd(std::vector<uint8_t>* out);
    bool GetHdlr(std::vector<uint8_t>* out);
    bool GetDref(std::vector<uint8_t>* out);
    bool GetVmhd(std::vector<uint8_t>* out) const;
    bool GetStsd(std::vector<uint8_t>* out) const;
    // Width in the low 16 bits, height in the high 16; 0 without a picture description.
    uint32_t GetPictureSize() const;
    uint32_t OutTimeScale() const { return m_outScale; }

    bool WriteStts(CMP4::CBStack& w);
    bool WriteStsc(CMP4::CBStack& w);
    bool WriteStsz(CMP4::CBStack& w);
    bool WriteChunkOffsets(CMP4::CBStack& w, bool wide, uint64_t base);
    bool WriteStss(CMP4::CBStack& w);

    // The whole box (header included) a source designates, read into out.
    bool CopyBox(const CMP4::CBox& box, std::vector<uint8_t>* out);

private:
    CMp4ElSrc* Cur() const { return m_cur < m_parts.size() ? m_parts[m_cur]->src.get() : nullptr; }
    void NextPart();
    // Passes over parts that have no sample at all.
    void SkipEmptyParts();
    bool WriteTable(CMP4::CBStack& w, const char* type, const std::vector<uint8_t>& content, const char* site);

    CMessError* m_err;
    Mp4ElParts m_parts;
    size_t m_cur = 0;
    std::vector<uint8_t> m_stsd;
    struct Stts {
        uint32_t count, delta;
    };
    struct Stsc {
        uint32_t first, samples, descr;
    };
    std::vector<Stts> m_stts;
    std::vector<uint32_t> m_sizes;
    std::vector<Stsc> m_stsc;
    std::vector<uint64_t> m_offsets;
    std::vector<uint32_t> m_sync;
    uint32_t m_chunk = 1;
    uint32_t m_outScale = 0, m_srcScale = 0;
    uint32_t m_finished = 0; // ms of the parts delivered
    uint64_t m_elapsed = 0;  // of the current part, in its timescale
};
