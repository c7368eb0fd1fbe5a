// The export dialogs as the player view's launchers use them: each asks for the output and the
// interval and, through its sealed-segments dialog, how sealed segments are handled.
#pragma once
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
    std::string profile; // WMV or PDF video profile
    std::vector<int> videoStreams;
    bool webPlayer = false;
    int minTrackMin = 0, maxTrackMin = 0;
    bool burnOnly = false; // audio CD: the tracks go to the temporary folder and the disc only
};

class IExportDialogs {
public:
    virtual ~IExportDialogs() = default;
    // 1 OK, 0 cancelled, -1 failed (the error in g_MessErr).
    virtual int Run(ExportDlg kind, QWidget* owner, CWorkFile& wf, ExportChoice* out) = 0;
};
