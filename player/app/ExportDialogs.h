// The export dialogs as the player view's launchers use them: each asks for the output and the
// interval and, through its sealed-segments dialog, how sealed segments are handled. The PDF
// dialog leaves its notes, separate-file and prefix choices in the options.
#pragma once
#include "VStrmSelPrm.h"

#include <cstdint>
#include <string>
#include <vector>

class CWorkFile;
class QWidget;

enum class ExportDlg { Wav, Cdda, Mp4, Pdf };

struct ExportChoice {
    std::string path;         // file, or the tracks' folder
    std::string nameTemplate; // audio CD
    double startSec = -1, endSec = -1;
    int sealed = -1; // 0..3, -1 when the dialog did not ask
    std::string newPass;
    std::string profile;           // WMV or PDF video profile
    std::vector<int> videoStreams; // the selected streams, 0-based
    CVStrmSelPrm videoSel;         // MPEG-4: the streams as chosen, how they are combined
    bool webPlayer = false;        // MPEG-4: in a sub-folder of its own with the meta-data files
    int minTrackMin = 0, maxTrackMin = 0;
    bool burnOnly = false; // audio CD: the tracks go to the temporary folder and the disc only
    // Audio and video files.
    int32_t channelMask = -1;     // bit i: channel i; -1 all
    int32_t streamMask = -1;      // bit k: video stream k; -1 all, 0 no video
    bool attachments = false;     // a container copy carries the attached files
    std::vector<uint8_t> waveFmt; // the WAVEFORMATEX to write (18 + extra bytes)
};

class IExportDialogs {
public:
    virtual ~IExportDialogs() = default;
    // 1 OK, 0 cancelled, -1 failed (the error in g_MessErr).
    virtual int Run(ExportDlg kind, QWidget* owner, CWorkFile& wf, ExportChoice* out) = 0;
    // The kinds this program has a dialog for; the commands of the others stay disabled.
    virtual bool Offers(ExportDlg kind) const
    {
        (void)kind;
        return true;
    }
};
