// The program's export dialogs behind the player view's export launchers: the audio and
// video file export dialog (with its range, security and contents dialogs) fills the
// launcher's choice. Kinds whose dialogs are not in this build are refused with a message.
#pragma once
#include "ExportDialogs.h"

#include <functional>

class CMainOpt;
class CReleaseModeDebug;
class QDialog;

class CAppExportDialogs : public IExportDialogs {
public:
    // log: where the dialogs report unusable saved formats (none: nowhere).
    CAppExportDialogs(CMainOpt& opts, CReleaseModeDebug* log) : m_opts(opts), m_log(log) { }
    int Run(ExportDlg kind, QWidget* owner, CWorkFile& wf, ExportChoice* out) override;
    bool Offers(ExportDlg kind) const override { return kind == ExportDlg::Wav; }

    // Runs a dialog modally (tests answer it instead).
    using ModalRun = std::function<int(QDialog&)>;
    void SetModalRun(ModalRun run) { m_run = std::move(run); }

private:
    int RunWav(QWidget* owner, CWorkFile& wf, ExportChoice* out);

    CMainOpt& m_opts;
    CReleaseModeDebug* m_log;
    ModalRun m_run;
};
