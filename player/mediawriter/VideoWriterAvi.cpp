#include "VideoWriterAvi.h"

#include "MessError.h"

CVideoWriterAvi::~CVideoWriterAvi()
{
    StopGraph();
}

bool CVideoWriterAvi::BuildGraph(
    const std::string& file, const WAVEFORMATEX* audio, const BmiBytes* video, uint32_t fps)
{
    ReleaseFilters();
    if (!audio) {
        Err()->SetError("XC5FZ96VXN7T8NK", 0x80004003, "The export has no audio format.");
        return false;
    }
    const bool ok = OpenMuxer("avi", file, "FNOYWVJKZ8JB7JZ") && AddPcmAudio(*audio, "NG8Z2DMEUX29HGT")
        && (!video || AddStoredVideo(*video, fps, "DS7IBZEAYCGY7TN"));
    if (!ok) {
        ReleaseFilters();
        return false;
    }
    // Uncompressed frames come as bottom-up rows; the muxer writes the header to say so. An
    // option the muxer does not take is logged as a warning at the start.
    SetMuxOption("flipped_raw_rgb", "1");
    Prot(
        "AVI: pAudioFltr" + std::string(video ? ", pVideoFltr" : "") + ", pMuxFltr, pFileWriterFltr (8DBUW9XALZ9UHKS)");
    MarkBuilt();
    return true;
}
