#include "AppExportDialogs.h"

#include "ExpCDDADlg.h"
#include "ExpWavDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "WorkExpSource.h"

#include <QDialog>

namespace {

constexpr uint32_t kErrNotSupported = 50;

double SecOrOpen(int sec)
{
    return sec < 0 ? -1 : double(sec);
}

} // namespace

int CAppExportDialogs::Run(ExportDlg kind, QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    if (kind == ExportDlg::Wav)
        return RunWav(owner, wf, out);
    if (kind == ExportDlg::Cdda)
        return RunCdda(owner, wf, out);
    g_MessErr.SetError("BQ1N5ZKM8TXV3CE", kErrNotSupported, "This export is not available in this version.");
    return -1;
}

int CAppExportDialogs::RunWav(QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    CWorkExpSource src(wf);
    CExpWavDlg dlg(src, m_opts, &g_MessErr, owner, CExpWmProfile::FfmpegCodecs, m_log);
    dlg.SetPrivRegPath("ExpWav");
    const int answer = m_run ? m_run(dlg) : dlg.exec();
    if (answer != QDialog::Accepted)
        return 0;
    CExpWavModel& m = dlg.Model();
    *out = ExportChoice {};
    out->path = m.Path();
    int start = -1, stop = -1;
    m.GetSelSec(&start, &stop);
    out->startSec = SecOrOpen(start), out->endSec = SecOrOpen(stop);
    out->attachments = m.Attachments();
    out->sealed = m.ResultSecurity();
    out->newPass = m.NewPass();
    m.ClearNewPass();
    out->channelMask = m.ChnlMask();
    out->streamMask = m.ResultStreamMask();
    if (!m.GetExpFormat(&out->waveFmt, &out->profile)) {
        g_MessErr.AddPoint("F0LW4NQ7ZB2KXHE");
        return -1;
    }
    return 1;
}

int CAppExportDialogs::RunCdda(QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    CWorkExpSource src(wf);
    CExpCDDADlg dlg(owner, src, m_opts, &g_MessErr, m_checkDrive, m_listDrives);
    const int answer = m_run ? m_run(dlg) : dlg.DoModal();
    if (answer != QDialog::Accepted)
        return 0;
    const CExpCDDAModel& m = dlg.Model();
    *out = ExportChoice {};
    out->burnOnly = m.Kind() == CExpCDDAModel::kBurn;
    out->path = m.WorkFolder();
    out->nameTemplate = m.FileTemplate();
    int start = -1, stop = -1;
    m.GetSelSec(&start, &stop);
    out->startSec = SecOrOpen(start), out->endSec = SecOrOpen(stop);
    out->sealed = m.SecurMode() == ExpSecurNotProtected ? ExpSecurNoSealed : m.SecurMode();
    out->minTrackMin = m.MinMinutes();
    out->maxTrackMin = m.MaxMinutes();
    out->waveFmt = m.Mp3FormatBytes();
    return 1;
}
