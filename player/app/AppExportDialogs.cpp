/*
 * Runs the export dialogs over a recording and turns an accepted dialog into one ExportChoice for
 * the export to follow. Run selects the dialog by kind; each handler wraps the recording in a
 * CWorkExpSource, gets the answer and then reads the dialog's model. If m_run is set, it answers
 * in place of the dialog's own modal loop. The result is 1 for an accepted choice, 0 for a
 * dismissed dialog and -1 for a failure noted in g_MessErr.
 */
#include "AppExportDialogs.h"

#include "ExpCDDADlg.h"
#include "ExpPdfDlg.h"
#include "ExpWavDlg.h"
#include "MainOpt.h"
#include "MessError.h"
#include "Mp4VSelDlg.h"
#include "VidPipDlg.h"
#include "WorkExpSource.h"

#include <QDialog>

namespace {

constexpr uint32_t kErrNotSupported = 50;

// Any negative second becomes exactly -1, the mark for an open start or end; 0 stays a real
// position.
double SecOrOpen(int sec)
{
    return sec < 0 ? -1 : double(sec);
}

// The streams of a mask (-1: all) among count, 0-based.
std::vector<int> StreamsOfMask(int32_t mask, int count)
{
    std::vector<int> out;
    // The bound of 32 keeps the shift within the mask's width. Mask 5 with count 3 gives streams 0
    // and 2; mask -1 with count 2 gives 0 and 1, and bits at or above count are ignored.
    for (int k = 0; k < count && k < 32; ++k)
        if (mask == -1 || (uint32_t(mask) >> k & 1))
            out.push_back(k);
    return out;
}

// "Select Video...": streams kept as tracks of their own choose the streams and the main one;
// one combined picture chooses the streams and their insets.
bool SelectVideo(QWidget* owner, bool retain, CVStrmSelPrm* sel, const std::vector<std::string>& names)
{
    // In both branches the caller's selection is overwritten only after acceptance, so cancelling
    // keeps the earlier choice.
    if (retain) {
        CMp4VSelDlg dlg(*sel, names, owner);
        if (dlg.DoModal() != QDialog::Accepted)
            return false;
        sel->Copy(&dlg.GetSelection());
        return true;
    }
    CVidPipDlg dlg(*sel, names, owner);
    if (dlg.DoModal() != QDialog::Accepted)
        return false;
    sel->Copy(&dlg.GetSelection());
    return true;
}

} // namespace

// A dismissed dialog or an unknown kind leaves *out untouched. After a failure to get the format
// it is already partly filled, so callers may use it only when the result is 1.
int CAppExportDialogs::Run(ExportDlg kind, QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    if (kind == ExportDlg::Wav)
        return RunWav(owner, wf, out);
    if (kind == ExportDlg::Cdda)
        return RunCdda(owner, wf, out);
    if (kind == ExportDlg::Pdf)
        return RunPdf(owner, wf, out);
    if (kind == ExportDlg::Mp4)
        return RunMp4(owner, wf, out);
    g_MessErr.SetError("BQ1N5ZKM8TXV3CE", kErrNotSupported, "This export is not available in this version.");
    return -1;
}

int CAppExportDialogs::RunWav(QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    // Declared before the dialog, which refers to it, so that it is destroyed afterwards; the
    // handlers below keep the same order.
    CWorkExpSource src(wf);
    CExpWavDlg dlg(src, m_opts, &g_MessErr, owner, CExpWmProfile::FfmpegCodecs, m_log);
    dlg.SetPrivRegPath("ExpWav");
    const int answer = m_run ? m_run(dlg) : dlg.exec();
    if (answer != QDialog::Accepted)
        return 0;
    CExpWavModel& m = dlg.Model();
    *out = ExportChoice {};
    out->path = m.Path();
    // Both start as open, so a bound the model leaves unset comes out as -1.
    int start = -1, stop = -1;
    m.GetSelSec(&start, &stop);
    out->startSec = SecOrOpen(start), out->endSec = SecOrOpen(stop);
    out->attachments = m.Attachments();
    out->sealed = m.ResultSecurity();
    // The password must be copied before the next call clears it in the model; the choice then
    // holds it.
    out->newPass = m.NewPass();
    m.ClearNewPass();
    out->channelMask = m.ChnlMask();
    out->streamMask = m.ResultStreamMask();
    // Read last because it can fail; the added point marks this step in the error that g_MessErr
    // reports.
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
    // The path below is the work folder here, not a target file; the file names come from the
    // template.
    out->burnOnly = m.Kind() == CExpCDDAModel::kBurn;
    out->path = m.WorkFolder();
    out->nameTemplate = m.FileTemplate();
    int start = -1, stop = -1;
    m.GetSelSec(&start, &stop);
    out->startSec = SecOrOpen(start), out->endSec = SecOrOpen(stop);
    // The dialog's unprotected mode is passed on as ExpSecurNoSealed; other modes go through
    // unchanged.
    out->sealed = m.SecurMode() == ExpSecurNotProtected ? ExpSecurNoSealed : m.SecurMode();
    out->minTrackMin = m.MinMinutes();
    out->maxTrackMin = m.MaxMinutes();
    out->waveFmt = m.Mp3FormatBytes();
    return 1;
}

int CAppExportDialogs::RunPdf(QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    CWorkExpSource src(wf);
    CExpPdfDlg dlg(src, m_opts, &g_MessErr, owner);
    dlg.SetPrivRegPath("ExpPdf");
    const int answer = m_run ? m_run(dlg) : dlg.exec();
    if (answer != QDialog::Accepted)
        return 0;
    const CExpPdfModel& m = dlg.Model();
    *out = ExportChoice {};
    out->path = m.Path();
    int start = -1, stop = -1;
    m.GetSelSec(&start, &stop);
    out->startSec = SecOrOpen(start), out->endSec = SecOrOpen(stop);
    out->sealed = m.ResultSecurity();
    out->channelMask = m.ResultChnlMask();
    out->streamMask = m.ResultStreamMask();
    // Needs the stream mask stored just above and the recording's video count, which turns "all"
    // into a definite list.
    out->videoStreams = StreamsOfMask(out->streamMask, src.VideoCount());
    if (!m.GetWmProfile(&out->profile)) {
        g_MessErr.AddPoint("PA8XK2NW5QV0CZT");
        return -1;
    }
    return 1;
}

int CAppExportDialogs::RunMp4(QWidget* owner, CWorkFile& wf, ExportChoice* out)
{
    CWorkExpSource src(wf);
    // An injected selection function replaces the built-in one; otherwise SelectVideo opens the
    // matching dialog when the user asks for it.
    CExpMp4Dlg dlg(src, m_opts, &g_MessErr, m_selectVideo ? m_selectVideo : ExpVideoSelFn(SelectVideo), owner);
    const int answer = m_run ? m_run(dlg) : dlg.DoModal();
    if (answer != QDialog::Accepted)
        return 0;
    const CExpMp4Model& m = dlg.Model();
    *out = ExportChoice {};
    out->path = m.TargetPath();
    int start = -1, stop = -1;
    m.GetSelSec(&start, &stop);
    out->startSec = SecOrOpen(start), out->endSec = SecOrOpen(stop);
    out->sealed = m.ResultSecurity();
    out->webPlayer = m.MetaFile();
    out->videoSel = m.VideoSel(); // the reversible form also without video
    // With this option off the stream list stays empty, although videoSel is filled, so the list
    // is what shows whether video was chosen.
    if (m_opts.GetOptBool("ExpMP4Video"))
        out->videoStreams = m.SelectedStreams();
    return 1;
}
