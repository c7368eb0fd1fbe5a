// What one media export keeps between its phases: the call's choices, the split pass with
// its results, the audio plan and the final audio file.
#pragma once
#include "ExpDataProc.h"
#include "ExpMediaSplit.h"
#include "FpsMeterInterpolate.h"

#include <memory>
#include <string>
#include <vector>

struct CExpDataProc::MediaRun {
    std::string path;                   // where the file is written: the target's work file
    std::string target;                 // the file the user named
    std::unique_ptr<WAVEFORMATEX> fmt;  // the export audio format
    std::unique_ptr<WAVEFORMATEX> work; // the PCM form of the recording's format
    const CWmWriterProfile* profile = nullptr;
    CExpMp4Prm* mp4 = nullptr;
    int32_t chnlMask = -1;
    uint32_t streamMask = 0;
    const ExportArea::structExpPos* pos = nullptr;
    const ExportArea::structExpEmpty* empty = nullptr;
    bool decipher = false;
    std::string key;

    int nA = 0, nV = 0;
    std::vector<int> streams;    // the selected streams present in the recording
    std::vector<int> withFrames; // those of them with frames in the intervals
    bool same = false;           // one channel in the export format: no conversion
    bool redraw = false;         // every picture is drawn again (size limit, insets)
    // Per stream of the recording: its active spans when its channel comes and goes (channel
    // bit -1: none).
    std::vector<Exp::CPtcPos> spans;
    bool noContinuous = false; // every exported stream has gaps
    int mainOrdinal = -1;      // the main stream among withFrames (-1: by the measured rate)
    int frameCount = -1;       // the main stream's frame count (-1: its frame list)
    Exp::_MediaSplitPrm split;
    Exp::_SeqHeadList seqHeads;
    std::vector<Exp::_SeqHead> testHeads; // per stream: the parameter sets our encoder writes
    std::unique_ptr<CFpsMeterInterpolate> fps;
    CExpMediaSplit* splitter = nullptr;
    std::unique_ptr<CFile64> audio; // the final audio, in the export format
    uint64_t audioLen = 0;
};
