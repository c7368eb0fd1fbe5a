// The program's export dialogs behind the player view's export launchers: the audio and
// video file, audio-CD, PDF and MPEG-4 export dialogs (with their range, security and
// contents dialogs) fill the launcher's choice.
#pragma once
#include "ExpMp4Dlg.h"
#include "ExportDialogs.h"

#include <functional>
#include <string>
#include <vector>

class CMainOpt;
class CMessError;
class CReleaseModeDebug;
class QDialog;

class CAppExportDialogs : public IExportDialogs {
public:
    // log: where the dialogs report unusable saved formats (none: nowhere).
    CAppExportDialogs(CMainOpt& opts, CReleaseModeDebug* log) : m_opts(opts), m_log(log) { }
    int Run(ExportDlg kind, QWidget* owner, CWorkFile& wf, ExportChoice* out) override;
    bool Offers(ExportDlg) const override { return true; }

    // Runs a dialog modally (tests answer it instead).
    using ModalRun = std::function<int(QDialog&)>;
    void SetModalRun(ModalRun run) { m_run = std::move(run); }
    // The audio-CD dialog's check of a burn drive and its list of drives.
    using DriveCheck = std::function<bool(const std::string& drive, CMessError* err)>;
    void SetDiscServices(DriveCheck check, std::function<std::vector<std::string>()> list)
    {
        m_checkDrive = std::move(check);
        m_listDrives = std::move(list);
    }
    // The MPEG-4 dialog's "Select Video..." (tests answer it instead).
    void SetVideoSelRun(ExpVideoSelFn run) { m_selectVideo = std::move(run); }

private:
    int RunWav(QWidget* owner, CWorkFile& wf, ExportChoice* out);
    int RunCdda(QWidget* owner, CWorkFile& wf, ExportChoice* out);
    int RunPdf(QWidget* owner, CWorkFile& wf, ExportChoice* out);
    int RunMp4(QWidget* owner, CWorkFile& wf, ExportChoice* out);

    CMainOpt& m_opts;
    CReleaseModeDebug* m_log;
    ModalRun m_run;
    DriveCheck m_checkDrive;
    std::function<std::vector<std::string>()> m_listDrives;
    ExpVideoSelFn m_selectVideo;
};
