// The preparation of an MP4 export's tracks: each track is cut into parts and every part gets
// its element source. The audio track is one part holding all of the export's audio. A video
// stream's export intervals and blacked-out intervals are laid on one output timeline, and
// each stretch is shown as recorded frames passed through, recorded frames encoded again where
// passing through cannot start (before the next key frame), a still picture for a blacked-out
// interval, a looped title where the stream is not active, or, when the stream cannot pass
// through at all, the whole stream encoded again.
//
// Times are milliseconds. Frame time is output time without the blacked-out intervals (the
// time of the audio and of the frame records); output time = frame time + the length of the
// blacked-out intervals before it. Log lines go out as "Mp4Prep[%d]: %s". Export thread only.
#pragma once
#include "ExportArea.h"
#include "Mp4ElSrc.h"
#include "SrcCadrInf.h"
#include "WFmtUtil.h"

#include <cstdint>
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

class CMp4PrepSrc {
public:
    CMp4PrepSrc(CMessError* err, CExpDataProc* proc, std::string folder, std::string prefix)
        : m_err(err), m_proc(proc), m_folder(std::move(folder)), m_prefix(std::move(prefix))
    { }

    // Seconds to whole milliseconds, rounded as every time of the preparation is.
    static uint32_t R(double seconds);

protected:
    void Log(const std::string& text) const;
    void Announce(const _Mp4ElPart& part, bool all = false) const;

    CMessError* m_err;
    CExpDataProc* m_proc;
    std::string m_folder, m_prefix;
    int m_logIndex = -1;
};

class CMp4PrepSrcA : public CMp4PrepSrc {
public:
    using CMp4PrepSrc::CMp4PrepSrc;
    // 1 all parts made, 0 cancelled, -1 failed (recorded). Parts belong to the list at once.
    int InitAudioData(CFile64* audio, const WAVEFORMATEX* fmt, CExpMp4Prm* prm, const ExportArea::structExpEmpty* empty,
        Mp4ElParts* parts);
};

class CMp4PrepSrcV : public CMp4PrepSrc {
public:
    using CMp4PrepSrc::CMp4PrepSrc;
    // The same results. audioMs: the export's audio length; redraw: the picture is drawn again
    // (the size limit): the whole stream is one part encoded again.
    int InitVideoData(CFile64* data, const Exp::SrcCadrList* frames, const CVideoFilePrm* desc, int stream,
        const WAVEFORMATEX* fmt, uint32_t audioMs, CExpMp4Prm* prm, const ExportArea::structExpPos* pos,
        const ExportArea::structExpEmpty* empty, const Exp::CPtcPos* active, bool redraw, Mp4ElParts* parts);

    // One record of the output timeline: kind -1 video, else the blacked-out interval's index.
    struct _Part {
        uint32_t start, end;
        int32_t kind;
    };
    static std::vector<_Part> BuildTimeline(
        const ExportArea::structExpPos& pos, const ExportArea::structExpEmpty* empty, uint32_t total);

private:
    struct Run;
    int Body(Run& r);
    int VideoRecord(Run& r, const _Part& rec, bool last);
    int FramePiece(Run& r, uint32_t d);
    int InactivePiece(Run& r, uint32_t a, uint32_t b);
    int RecodedRun(Run& r, int64_t u, int64_t e);
    int64_t RunEnd(const Run& r, int64_t u, uint32_t limit, bool limited) const;
    void ProgressStep(Run& r, const _Mp4ElPart& part);
    _Mp4ElPart& Append(Run& r, uint32_t start, uint32_t end, std::unique_ptr<CMp4ElSrc> src);
};
