// What the player view's export launchers ask of the export engine: one operation on the open
// recording with the choices the user made. Every operation answers above 0 done, 0 interrupted
// (the long operation's cancel flag), below 0 failed with the error in g_MessErr. The engine
// runs on the launcher's worker thread and must not touch widgets.
#pragma once
#include "VStrmSelPrm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CWorkFile;

// The operations by what they write.
enum class ExportOp { WavBook, Hvk, HvkWhole, Media, MediaProfile, Mp4, Pdf, Cdda };

struct ExportJob {
    std::string path;                  // output file, or the tracks' folder
    std::string nameTemplate;          // audio CD: file names of the tracks
    double startSec = -1, endSec = -1; // -1: the whole recording
    double deltaPos = 0;               // "ExpDeltaPos"
    int sealed = 4;                    // 0..3 as the sealed-segments dialog chose, 4 not asked
    std::string newPass;               // sealed == 1
    bool fileNotes = false, attachments = false;
    // The bookmark kinds as the options read them ("ExpWavBM", "ExpPdfBM"): the note bits the
    // user chose and the program items' bits, which always read as set.
    uint32_t bookKinds = 0;
    std::string profile;                            // WMV and PDF video profile
    std::vector<int> videoStreams;                  // MPEG-4
    bool webPlayer = false;                         // MPEG-4 with the web player's folder
    int pcmRate = 0, pcmChannels = 0, pcmBits = 16; // MPEG-4 and CD audio
    std::string contentFolder;                      // added to the export (empty: none)
    uint64_t contentSize = 0;
    // Audio CD.
    int minTrackSec = 0, maxTrackSec = 0, minBorderSec = 0;
    bool split = false;
    int splitKind = 32;
    bool burn = false;
    // Audio and video files.
    int32_t channelMask = -1; // bit i: channel i; -1 all
    int32_t streamMask = -1;  // bit k: video stream k; -1 all, 0 no video
    // The WAVEFORMATEX to write; empty: 16-bit PCM at the recording's rate.
    std::vector<uint8_t> waveFmt;
    // MPEG-4: the streams as the dialog combined them (tracks of their own or one picture, the
    // main stream, the insets, the reversible form).
    CVStrmSelPrm videoSel;
};

struct ExportProgress {
    std::function<void(int percent)> report; // posted to the view
    std::function<bool()> cancelled;
};

class IExportEngine {
public:
    virtual ~IExportEngine() = default;
    // tracks: the audio CD's track files to burn, filled when job.burn is set.
    virtual int Run(ExportOp op, CWorkFile& wf, const ExportJob& job, const ExportProgress& progress,
        std::vector<std::string>* tracks)
        = 0;
    // Starts burning on the work file's long-operation thread; its end arrives as LongOpEnd.
    virtual bool BurnTracks(CWorkFile& wf, std::vector<std::string> tracks) = 0;
    // The PDF writer is installed.
    virtual bool HasPdfWriter() const = 0;
};
