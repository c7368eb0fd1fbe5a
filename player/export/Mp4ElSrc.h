// The element sources of an MP4 export: each part of an output track is served by one, which
// hands out the part's samples one at a time (size, duration, sync flag) and the boxes that
// describe them. A file source first has the engine write a small MP4 part file (the export's
// audio, recorded video encoded again, a still picture) and reads it back through the part
// reader; the pass-through source serves recorded H.264 frames straight from the stream's
// frame-data file and builds their sample description itself.
//
// "Next" is the sample ReadSample delivers next: size, duration, sync flag and frame record
// describe it. Used on the export's thread only.
#pragma once
#include "ExportArea.h"
#include "Mp4Multi.h"
#include "SrcCadrInf.h"
#include "WFmtUtil.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CExpDataProc;
class CFile64;
class CMessError;
class CVideoFilePrm;
struct CExpMp4Prm;
namespace Exp {
class CPtcPos;
}

class CMp4ElSrc {
public:
    enum Kind : int32_t { stpAudio = 1, stpFixed = 2, stpRecode = 3, stpDCut = 4, stpRepeat = 5 };

    CMp4ElSrc(CMessError* err, CExpDataProc* proc, int32_t kind) : m_err(err), m_proc(proc), m_kind(kind) { }
    virtual ~CMp4ElSrc() = default;
    CMp4ElSrc(const CMp4ElSrc&) = delete;
    CMp4ElSrc& operator=(const CMp4ElSrc&) = delete;

    virtual uint32_t GetTimeShift() { return 0; }
    virtual uint32_t GetSampleSize() { return 0; }
    virtual uint32_t GetSampleDuration() { return 0; }
    virtual bool IsSyncSample(uint32_t /*n*/) { return false; }
    virtual uint32_t GetTimeScale() { return 0; }
    virtual bool ReadSample(const uint8_t** /*out*/) { return false; }
    virtual const Exp::_SrcCadrInf* GetSampleInfo() { return nullptr; }
    virtual bool GetMvhd(CMP4::CBox* /*out*/) { return false; }
    virtual bool GetMdhd(CMP4::CBox* /*out*/) { return false; }
    virtual bool GetHdlr(CMP4::CBox* /*out*/) { return false; }
    virtual bool GetSmhd(CMP4::CBox* /*out*/) { return false; }
    virtual bool GetDref(CMP4::CBox* /*out*/) { return false; }
    // The whole "stsd" box in a new buffer.
    virtual bool GetStsd(std::vector<uint8_t>* /*out*/) { return false; }

    int32_t Kind() const { return m_kind; }
    const char* GetKindName() const { return KindName(m_kind); }
    static const char* KindName(int32_t kind);
    uint32_t BaseTime() const { return m_baseTime; }
    void SetBaseTime(uint32_t ms) { m_baseTime = ms; }
    // The SPS followed by the PPS of the sample description, without start codes (at most 200
    // bytes): how an encoder's parameter sets are learnt from a test part.
    bool GetSpsPps(std::vector<uint8_t>* out);

protected:
    CMessError* m_err;
    CExpDataProc* m_proc;
    int32_t m_kind;
    uint32_t m_baseTime = 0; // output time (ms) at which the part starts
};

// A part served from a part file the engine writes.
class CMp4ElSrcFl : public CMp4ElSrc {
public:
    using CMp4ElSrc::CMp4ElSrc;

    // Each: 1 made and opened, 0 the engine's writing was cancelled, -1 failed (recorded).
    int CreateAudioPart(const std::string& folder, const std::string& prefix, CFile64* audio, const WAVEFORMATEX* wfx,
        CExpMp4Prm* prm, const ExportArea::structExpEmpty* empty);
    int CreateRecodedPart(const std::string& folder, const std::string& prefix, const WAVEFORMATEX* wfx,
        uint32_t lengthMs, CFile64* data, const Exp::SrcCadrList* frames, const CVideoFilePrm* desc, int stream,
        CExpMp4Prm* prm, bool forceReencode, const ExportArea::structExpEmpty* empty, const Exp::CPtcPos* active);
    int CreateBlackPart(const std::string& folder, const std::string& prefix, uint32_t lengthMs,
        const WAVEFORMATEX* wfx, const CVideoFilePrm* desc, CExpMp4Prm* prm, const ExportArea::structExpEmpty* empty,
        int index);
    // The 3000 ms title shown where the stream is not active (its text from the span list).
    int CreateTitlePart(const std::string& folder, const std::string& prefix, const WAVEFORMATEX* wfx,
        const CVideoFilePrm* desc, CExpMp4Prm* prm, const Exp::CPtcPos* active);

    uint32_t GetSampleSize() override { return m_reader ? m_reader->GetSampleSize() : 0; }
    uint32_t GetSampleDuration() override { return m_reader ? m_reader->GetSampleDuration() : 0; }
    // The part's own sample count decides, whatever the track has counted before the part.
    bool IsSyncSample(uint32_t /*n*/) override { return m_reader && m_reader->IsSyncSample(m_reader->SampleIndex()); }
    uint32_t GetTimeScale() override { return m_reader ? m_reader->TimeScale() : 0; }
    bool ReadSample(const uint8_t** out) override { return m_reader && m_reader->ReadSample(out, Repeats()); }
    bool GetMvhd(CMP4::CBox* out) override { return IsAudio() && m_reader->GetMvhd(out); }
    bool GetMdhd(CMP4::CBox* out) override { return IsAudio() && m_reader->GetMdhd(out); }
    bool GetHdlr(CMP4::CBox* out) override { return IsAudio() && m_reader->GetHdlr(out); }
    bool GetSmhd(CMP4::CBox* out) override { return IsAudio() && m_reader->GetSmhd(out); }
    bool GetDref(CMP4::CBox* out) override { return IsAudio() && m_reader->GetDref(out); }
    bool GetStsd(std::vector<uint8_t>* out) override;

    const std::string& PartPath() const { return m_path; }
    CMp4Multi* Reader() const { return m_reader.get(); }

protected:
    virtual bool Repeats() const { return false; }

private:
    bool IsAudio() const { return m_reader && m_kind == stpAudio; }
    // A new empty numbered part file in the folder; false with the error recorded.
    bool NewPartFile(const std::string& folder, const std::string& prefix);
    // What the engine's result means for the part file: read it back or remove it.
    int Finish(int res, const char* handler, const char* logSite, const char* failSite, const char* readSite);
    void RemovePartFile(const char* logSite);

    std::string m_path;
    std::unique_ptr<CMp4Multi> m_reader;
};

class CMp4ElSrcFile : public CMp4ElSrcFl {
public:
    using CMp4ElSrcFl::CMp4ElSrcFl;
};

// A part read in a loop: the title picture repeated for as long as its part lasts.
class CMp4ElRepeat : public CMp4ElSrcFl {
public:
    using CMp4ElSrcFl::CMp4ElSrcFl;

protected:
    bool Repeats() const override { return true; }
};

// Recorded frames first..last of a stream passed through unchanged.
class CMp4ElSrcFix : public CMp4ElSrc {
public:
    using CMp4ElSrc::CMp4ElSrc;

    // 1, or -1 with error 13 recorded: no sequence header for the stream, fewer than two
    // frames, an index outside the list, or frame times that go back.
    int Init(const Exp::SrcCadrList* frames, int64_t first, int64_t last, uint32_t shiftMs, CFile64* data,
        const CVideoFilePrm* desc, const CExpMp4Prm* prm, int stream);

    uint32_t GetTimeShift() override { return m_shift; }
    uint32_t GetSampleSize() override;
    uint32_t GetSampleDuration() override;
    bool IsSyncSample(uint32_t n) override;
    uint32_t GetTimeScale() override { return m_timeScale; }
    bool ReadSample(const uint8_t** out) override;
    const Exp::_SrcCadrInf* GetSampleInfo() override;
    bool GetStsd(std::vector<uint8_t>* out) override;

    // The sample description of an AVC stream with one SPS and one PPS.
    static std::vector<uint8_t> BuildStsd(
        uint16_t width, uint16_t height, const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps);

private:
    bool InRange() const { return m_frames && m_cur >= m_first && m_cur <= m_last; }
    const Exp::_SrcCadrInf& Cur() const { return (*m_frames)[size_t(m_cur)]; }

    const Exp::SrcCadrList* m_frames = nullptr;
    CFile64* m_data = nullptr;
    int64_t m_first = -1, m_last = -1, m_cur = -1;
    uint32_t m_shift = 0;
    uint32_t m_width = 0, m_height = 0;
    std::vector<uint8_t> m_sps, m_pps;
    uint32_t m_timeScale = 0;
    std::vector<uint8_t> m_buf;
};

// One part of an output track: its span of output time (ms) and its source.
struct _Mp4ElPart {
    uint32_t start = 0, end = 0;
    int32_t descrIndex = 0; // of the track's sample description, from 1
    std::unique_ptr<CMp4ElSrc> src;
};
using Mp4ElParts = std::vector<std::unique_ptr<_Mp4ElPart>>;
