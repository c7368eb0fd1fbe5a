// Playback control from the player view: start and stop with the report of what ended a
// play, jumps, the selection, speed, the played channels and their levels, the device and its
// volume, the step value, the speech options and the foot pedals.
#include "MainView.h"

#include "AppMsgEvent.h"
#include "DockPane.h"
#include "MainOpt.h"
#include "MainOptFolders.h"
#include "STLHelper.h"
#include "ViewHost.h"
#include "ViewPlayer.h"
#include "ViewRecovery.h"
#include "WDevSchemes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QSlider>
#include <QSocketNotifier>
#include <QStyle>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const char* const kOverwritten = "The file has been overwritten and closed.\r\nIf you want to continue to work with "
                                 "this file, you can open it again.";

// Pedal functions of "FCPedalFunc".
enum Pedal { kStepBack = 1, kReverse, kPlayHeld, kFastForw, kStepForw, kPlayPauseHeld, kNextChnl };

// A command run after the events already waiting, as a posted command is.
void PostCommand(CMainView& v, int id)
{
    QMetaObject::invokeMethod(
        &v, [&v, id] { v.DoCommand(id, false); }, Qt::QueuedConnection);
}

// Halves round up: 12.5 gives 13000, while 12.49 gives 12000. AfterOpen divides the stored value
// by 1000 again.
int32_t WholeSecondsMs(double sec)
{
    return int32_t(std::floor(sec + 0.5)) * 1000;
}

} // namespace

// ---- start and stop

int CMainView::StartPlay(double speed, int reverse, int foot)
{
    // Returns 1 when playing, 0 when the command is not available and -1 when the start failed. An
    // enabled kPlay must mean that a recording is open, since m_pWorkFile is dereferenced below
    // without a test.
    if (!IsCommandEnabled(Cmd::kPlay))
        return 0;
    g_MessErr.Clear();
    g_MessErr.SetKeepFirst(1);
    // Raised before the device is ready: ApplyVolume does nothing without it, and after a failed
    // start StopPlay would return at once, without its clean-up and error report.
    m_bPlaying = true;
    m_btnPlay->setEnabled(false);
    CWorkFile& wf = *m_pWorkFile;
    bool ok = SelectPlayDev();
    if (!ok) {
        g_MessErr.AddPoint("PXNNB4GNEKFA7G5");
    } else {
        if (m_WDevPrm.IsMDevUsed() && m_Mixer)
            m_Mixer->PlayStart();
        ApplyVolume();
        ApplySpeechOpt();
        m_player.SetPlayGain(wf, false, 0);
        m_player.SetChnlPlay(wf, m_opts.GetOptInt("PlayChnls"));
        std::vector<int32_t> levels = m_opts.GetOptIntArray("PlayChLevPlaying");
        // One level per channel: a shorter stored list is filled up with 100 and a longer one cut
        // to 32, so the copy fits the array.
        levels.resize(32, 100);
        std::array<int, 32> l {};
        std::copy(levels.begin(), levels.end(), l.begin());
        m_player.SetChLevPlaying(wf, l.data());
        ViewPlayDev dev;
        dev.devId = m_WDevPrm.m_wDevId >= 0 ? m_WDevPrm.m_wDevId : 0;
        dev.name = m_WDevPrm.m_wDevName;
        ok = m_player.StartWPlay(wf, dev, speed, reverse, foot) == 1;
    }
    if (!ok) {
        // StopPlay also reports the failure, and on that path FileAccessCheck may close the
        // recording, so wf must not be used after it.
        StopPlay();
        m_btnPlay->setEnabled(true);
        return -1;
    }
    m_nRebuilds.fill(0);
    ShowPlayIcons(1);
    m_host.SetFrameBlink(!m_bAssistive);
    m_tmRefresh.start(150);
    UpdateView();
    if (IDockPane* pane = SndImgPane())
        pane->PlayStarted();
    if (window()->isActiveWindow())
        Control(Cmd::kStop)->setFocus();
    return 1;
}

void CMainView::StopPlay()
{
    if (!m_bPlaying)
        return;
    // Lowered first, so that a StopPlay reached again from the calls below returns at once.
    m_bPlaying = false;
    if (CWorkFile* wf = m_pWorkFile.get()) {
        m_player.StopPlay(*wf);
        wf->dwOpenTick = uint64_t(QDateTime::currentMSecsSinceEpoch());
        if (m_opts.GetOptBool("PlayLastPosUse") && !wf->bOnline)
            SetLastPos(m_opts, WholeSecondsMs(wf->play->dCurSec.load()), wf->GetWFileName());
    }
    if (m_Mixer)
        m_Mixer->PlayStop();
    ShowPlayIcons(0);
    m_host.SetFrameBlink(false);
    m_tmRefresh.stop();
    UpdateView();
    if (window()->isActiveWindow())
        m_btnPlay->setFocus();
    // Comes last, because the report may close the recording, which the steps above still need.
    StopPlayReport();
}

// Chooses by error code what the user is told after a play has ended. A return inside the switch
// ends the matter; a break goes on to FileAccessCheck, which looks at the file even when the error
// has been cleared, as for code 1223 on a network recording.
void CMainView::StopPlayReport()
{
    g_MessErr.SetKeepFirst(0);
    if (!g_MessErr.IsError())
        return;
    g_MessErr.AddPoint("GG4XTDP7SDWXEYN");
    const int code = int(g_MessErr.GetCode());
    CWorkFile* wf = m_pWorkFile.get();
    const bool network = wf && wf->pIFile;
    const bool webHeld = network && (m_bWebEdit || wf->bWebEditing);
    const bool listenOnly = wf && wf->bOnline;
    switch (code) {
    case 1223:
        if (network)
            g_MessErr.Clear();
        break;
    case 1129:
        if (listenOnly) {
            g_MessErr.SetText(kOverwritten);
            PostCommand(*this, Cmd::kClose);
            m_host.ErrorBox(g_MessErr);
            return;
        }
        break;
    case 409:
        // During web editing the error is dropped and a reopening posted, so no box appears;
        // GoToPoint treats 409 the same way.
        if (webHeld) {
            g_MessErr.Clear();
            PostAppMsg(this, Msg::ReopenFile, 1);
            return;
        }
        break;
    case 512:
        if (listenOnly && VersionNumber() >= 500 && wf->IsKeyProtected())
            g_MessErr.SetText(g_MessErr.GetText() + "\r\n"
                + "The audio data may have been changed by the Recorder. Try to repeat playback or reopen the file.");
        break;
    case 38: m_host.MessageBox(g_MessErr.GetText(), ViewBox::kOk | ViewBox::kIconInfo); return;
    default: break;
    }
    FileAccessCheck(code);
}

// Finds out whether the recording can still be reached and closes it if not. Code 64 counts as
// lost without asking the file. For other codes the size is read, with any error going to sizeErr,
// so that g_MessErr keeps the failure of the play itself.
void CMainView::FileAccessCheck(int code)
{
    CWorkFile* wf = m_pWorkFile.get();
    // Taken now, because wf is gone after CloseFile and the last test still needs the answer.
    const bool webHeld = wf && wf->pIFile && (m_bWebEdit || wf->bWebEditing);
    CMessError sizeErr;
    uint64_t size = 0;
    if (wf && (code == 64 || !wf->GetFileSize(&size, &sizeErr))) {
        // The recording can no longer be reached: edits not yet saved are kept before it goes.
        std::string kept;
        // Must come before CloseFile, while the edits still exist. The text then gains nothing
        // when they were saved, the path when a recovery file was written, or the news that they
        // could not be kept.
        const bool saved = KeepUnsavedEdits(&kept);
        const std::string old = g_MessErr.GetText();
        std::string text = code == 64
            ? "A network error has occurred. The application is unable to continue working with the audio file. The "
              "network must be restored and you must re-open the audio file before further work may continue.\r\n\r\n"
                + old
            : FormatStr("Unable to access the recording file due to the error:\r\n%s\r\n\r\nIf you want to continue to "
                        "work with this file, you must re-open it.",
                old.c_str());
        if (!saved && !kept.empty())
            text += FormatStr("\r\n\r\nThe changes that could not be saved were kept in \"%s\".", kept.c_str());
        else if (!saved)
            text += "\r\n\r\nThe changes that were not saved could not be kept.";
        // Closing may record or clear errors of its own; the play's error is the one reported.
        CMessErrSnapshot playErr;
        g_MessErr.CopyTo(playErr);
        CloseFile(0, 0, 1);
        g_MessErr.Clear();
        g_MessErr.SetFromData(playErr);
        g_MessErr.AddPoint("GM199VHT84I9ZWB");
        g_MessErr.SetText(text);
    }
    if (!g_MessErr.IsError() || code == 38)
        return;
    m_host.ErrorBox(g_MessErr);
    if (code == 404 && webHeld)
        PostAppMsg(this, Msg::ReopenFile, 0);
}

// True means that nothing is left unsaved: the recording was unchanged or the second try at saving
// worked. On false, where names the recovery file, or is empty when that could not be written.
bool CMainView::KeepUnsavedEdits(std::string* where)
{
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf || !wf->IsModified())
        return true;
    // One save first: a short drop of the connection may already be over.
    CMessErrSnapshot keep;
    // The save may put an error of its own into g_MessErr, while the one from the play is still to
    // be reported. It is put back whatever the outcome.
    g_MessErr.CopyTo(keep);
    const bool saved = wf->SaveWFile();
    g_MessErr.Clear();
    g_MessErr.SetFromData(keep);
    if (saved)
        return true;
    CMessError err;
    if (!CViewRecovery::Write(*wf, where, &err)) {
        Prot("CMainView: recovery file not written: " + err.GetText(), true, false);
        where->clear();
    }
    // The recording goes without asking again: what could be kept is kept.
    wf->ClearModified();
    return false;
}

void CMainView::OfferRecovery()
{
    if (!m_pWorkFile)
        return;
    const std::string path = CViewRecovery::Find(m_pWorkFile->GetWFileName());
    // Stays set for as long as the file is kept: after Cancel, and also when applying the changes
    // fails.
    m_strRecovery = path;
    if (path.empty())
        return;
    // Yes applies the kept changes (to be saved as any edit), No discards them, Cancel keeps
    // the file for a later open.
    const int a = m_host.MessageBox(FormatStr("Changes of this recording that could not be saved when it was last "
                                              "closed were kept in \"%s\".\r\nDo you want to apply them to the "
                                              "recording now?",
                                        path.c_str()),
        ViewBox::kYesNoCancel | ViewBox::kIconQuestion);
    if (a == ViewBox::kIdYes) {
        CMessError err;
        if (!CViewRecovery::Apply(*m_pWorkFile, path, &err)) {
            m_host.ErrorBox(err);
            return;
        }
        UpdateView();
    }
    if (a == ViewBox::kIdYes || a == ViewBox::kIdNo) {
        CViewRecovery::Remove(path);
        m_strRecovery.clear();
    }
}

// One number for comparing versions: major 5 and minor 20 give 520. The minor part must stay below
// 100 for the order to hold. Without a recording the result is 0, which fails the minimum versions
// tested for.
int CMainView::VersionNumber() const
{
    return m_pWorkFile ? int(m_pWorkFile->nVerMajor * 100 + m_pWorkFile->nVerMinor) : 0;
}

// ---- positions and the selection

int CMainView::GoToPoint(int kind, double sec)
{
    // The kind goes on to the player; the callers here use 0 with a time in the recording and 2
    // with a signed step. Returns 1 when the position was set, and 0 without a recording or after
    // a failure, which is shown in a box or, for 409 during web editing, answered with a
    // reopening.
    if (!m_pWorkFile)
        return 0;
    CWorkFile& wf = *m_pWorkFile;
    const bool ok = m_player.SetWCurrPos(wf, kind, sec);
    if (!ok) {
        g_MessErr.AddPoint("W7Z4KEH52EISSXE");
        const uint32_t code = g_MessErr.GetCode();
        if (code == 409 && wf.pIFile && (m_bWebEdit || wf.bWebEditing)) {
            g_MessErr.Clear();
            PostAppMsg(this, Msg::ReopenFile, 1);
        } else {
            if (code == 1129 && wf.bOnline) {
                g_MessErr.SetText(kOverwritten);
                PostCommand(*this, Cmd::kClose);
            }
            m_host.ErrorBox(g_MessErr);
        }
    }
    if (ok) {
        SoundImageAtPos();
        if (IDockPane* pane = SndImgPane())
            pane->PositionJumped();
    }
    UpdateView();
    return ok ? 1 : 0;
}

void CMainView::GoToSelBound(int start)
{
    if (m_pWorkFile && IsCommandEnabled(start ? Cmd::kSelGoBegin : Cmd::kSelGoEnd))
        GoToPoint(0, start ? m_pWorkFile->dPlaySelBgn : m_pWorkFile->dPlaySelEnd);
}

void CMainView::SetSelBound(int which, int shift, double delta)
{
    CWorkFile* wf = m_pWorkFile.get();
    // A which of 1 means the beginning, other values the end. With shift the bound moves by delta
    // and a selection must exist; without it the bound is put at the current position.
    if (!wf || !IsCommandEnabled(Cmd::kSelBegin) || (shift && !wf->bPlaySel))
        return;
    const double len = std::max(0.0, wf->GetEndSec(true));
    double bgn = wf->dPlaySelBgn, end = wf->dPlaySelEnd;
    if (shift) {
        double& bound = which == 1 ? bgn : end;
        // The delta is subtracted, so a positive one moves the bound towards the start. A bound
        // that passes the other takes it along: 10 to 12 with the beginning moved by -5 becomes 15
        // to 15.
        bound = std::clamp(bound - delta, 0.0, len);
        if (end < bgn)
            (which == 1 ? end : bgn) = bound;
    } else {
        if (m_bPlaying)
            (which == 1 ? wf->play->bSelBgnSeen : wf->play->bSelEndSeen) = false;
        const double cur = std::clamp(wf->play->dCurSec.load(), 0.0, len);
        (which == 1 ? bgn : end) = cur;
        // A first bound, or one set past the other, stretches the selection to the edge of the
        // recording. In 60 seconds with 10 to 20 selected, a beginning set at 30 gives 30 to 60,
        // and an end set at 5 gives 0 to 5.
        if (!wf->bPlaySel || end < bgn) {
            if (which == 1)
                end = len;
            else
                bgn = 0;
        }
    }
    if (wf->bPlaySel && bgn == wf->dPlaySelBgn && end == wf->dPlaySelEnd)
        return;
    wf->SetPlaySel(bgn, end);
    UpdateSelDisplay();
    TellSndImgSel();
}

void CMainView::SetSelection(double start, double end)
{
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf)
        return;
    const double len = std::max(0.0, wf->GetEndSec(true));
    start = std::clamp(start, 0.0, len);
    // Bounds given the wrong way round are not swapped: 30 and 10 become the empty selection 30 to
    // 30.
    end = std::max(start, std::clamp(end, 0.0, len));
    wf->SetPlaySel(start, end);
    UpdateSelDisplay();
    TellSndImgSel();
}

void CMainView::ClearSelection()
{
    CWorkFile* wf = m_pWorkFile.get();
    if (!wf || !wf->bPlaySel)
        return;
    wf->ClearPlaySel();
    UpdateSelDisplay();
    TellSndImgSel();
}

// ---- speed

void CMainView::ChangeSpeed(int cmd)
{
    if (!m_pWorkFile)
        return;
    const double cur = m_pWorkFile->play->dSpeed.load();
    double speed = 1;
    if (cmd == Cmd::kFaster)
        speed = cur + GetSpeedStep(cmd) + 0.0049;
    else if (cmd == Cmd::kSlower)
        speed = cur - GetSpeedStep(cmd) + 0.0049;
    // Cut to two decimals. The 0.0049 added above makes up for binary fractions: 1.2 - 0.1 comes
    // out just under 1.1 and would be cut to 1.09, whereas 1.1049 is cut to 1.1.
    speed = std::clamp(std::trunc(speed * 100) / 100, 0.5, 3.0);
    m_player.SetSpeed(*m_pWorkFile, speed, false);
    UpdateStatusInfo();
    UpdateView();
}

// ---- channels and levels

uint32_t CMainView::GetKnownChnlMask() const
{
    if (!m_pWorkFile)
        return 0;
    uint32_t mask = m_pWorkFile->nChnlMask;
    std::vector<CWorkFile::DescChnlBlk> list;
    m_pWorkFile->GetChnlList(list);
    // Channels named in the list are added to the recording's own mask. The range test is needed,
    // as a shift by 32 or more is undefined.
    for (const auto& c : list)
        if (c.nIndex >= 0 && c.nIndex < 32)
            mask |= 1u << c.nIndex;
    return mask;
}

void CMainView::ApplyPlayChnls()
{
    const int32_t chnls = m_opts.GetOptInt("PlayChnls");
    if (!m_pWorkFile || chnls == -1) {
        SelectChnlPage(-1, -1);
        return;
    }
    const uint32_t present = m_pWorkFile->bOnline ? m_pWorkFile->nChnlMask : GetKnownChnlMask();
    // A remembered choice that names a channel this recording lacks is given up as a whole: with
    // channels 0 and 1 present (mask 3), a stored 5 goes back to -1, all channels. The option is
    // written before SelectChnlPage, which sets the buttons from it.
    if (uint32_t(chnls) & ~present) {
        m_opts.SetOptInt("PlayChnls", -1);
        m_player.SetChnlPlay(*m_pWorkFile, -1);
        SelectChnlPage(-1, -1);
        return;
    }
    m_player.SetChnlPlay(*m_pWorkFile, chnls);
    SelectChnlPage(-1, FindNextChnl(uint32_t(chnls), 0));
}

// Pages through the channels by eight. A negative first derives the page from the channel: 13 / 8
// * 8 gives 8 for channel 13. With both negative the current page stays and only the display is
// renewed. The last page starts at 24 and ends with channel 31.
void CMainView::SelectChnlPage(int first, int channel)
{
    if (first < 0)
        first = channel < 0 ? m_nPlayChFirst : channel / 8 * 8;
    m_nPlayChFirst = std::clamp(first / 8 * 8, 0, 24);
    UpdateChnlBtnTexts();
    const int32_t chnls = m_opts.GetOptInt("PlayChnls");
    if (auto* all = qobject_cast<QAbstractButton*>(Control(Cmd::kPlayAll))) {
        // Needed before setChecked, which Qt ignores on a button that is not checkable.
        all->setCheckable(true);
        all->setChecked(chnls == -1);
    }
    for (int i = 0; i < 8; ++i) {
        QAbstractButton* b = m_btnPlayCh[size_t(i)];
        b->setCheckable(true);
        b->setChecked(chnls != -1 && (uint32_t(chnls) >> (m_nPlayChFirst + i)) & 1u);
    }
    UpdateView();
    NameControls();
    m_host.PassOn(Msg::CompactChnlPage, 0, 0);
}

std::pair<std::string, std::string> CMainView::GetChnlName(int chnl) const
{
    if (m_pWorkFile) {
        std::vector<CWorkFile::DescChnlBlk> list;
        m_pWorkFile->GetChnlList(list);
        // The first entry with this index and a name wins. Otherwise the channel goes by its
        // number counted from 1, so channel 0 is called 1.
        for (const auto& c : list)
            if (c.nIndex == chnl && !c.strName.empty())
                return {c.strName, c.strDesc};
    }
    return {std::to_string(chnl + 1), {}};
}

void CMainView::UpdateChnlBtnTexts()
{
    // A name wider than its button is cut with an ellipsis (the button's tip names it whole).
    for (int i = 0; i < 8; ++i) {
        QAbstractButton* b = m_btnPlayCh[size_t(i)];
        const int room = b->width() - 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        const QString name = QString::fromStdString(GetChnlName(m_nPlayChFirst + i).first);
        const QString text = b->fontMetrics().elidedText(name, Qt::ElideRight, std::max(room, 0));
        m_BtnCache.SetText(b, &text);
    }
}

void CMainView::SetRecLvPage(int first)
{
    // A negative value keeps the page. The limit of 16 makes the sixteen rows below end at index
    // 31, the last level.
    if (first >= 0)
        m_nRecLvFirst = std::clamp(first, 0, 16);
    std::vector<int32_t> levels = m_opts.GetOptIntArray("PlayChLevPlaying");
    levels.resize(32, 100);
    for (int row = 0; row < 16; ++row)
        SetChLevSlider(row, levels[size_t(m_nRecLvFirst + row)]);
    UpdateView();
    NameControls();
}

// Two straight pieces put level 100 in the middle: 10 to 100 fills the lower half, 100 to 1000 the
// upper. On a slider from 0 to 100, level 10 gives 0, 100 gives 50, 550 gives 75 and 1000 gives
// 100.
int CMainView::ChLevToSlider(int level, int minimum, int maximum)
{
    level = std::clamp(level, 10, 1000);
    const double f = level > 100 ? 0.5 + (level - 100) / 900.0 * 0.5 : (level - 10) / 90.0 * 0.5;
    return int((maximum - minimum) * f + minimum + 0.49);
}

void CMainView::SetChLevSlider(int row, int level)
{
    if (row < 0 || row >= 16)
        return;
    QSlider* s = m_ChLevSliders[size_t(row)];
    s->setValue(ChLevToSlider(level, s->minimum(), s->maximum()));
}

// The slider runs upside down: the full volume, 65535, is position 0, and volume 0 is the maximum.
// On a slider of 100, volume 32768 gives 100 - 50 = 50. GetVolumeFromSlider turns the scale round
// again.
int CMainView::VolToSlider(int volume, int maximum)
{
    volume = std::clamp(volume, 0, 0xFFFF);
    return maximum - int(double(maximum) * volume / 65535 + 0.49);
}

void CMainView::SetVolSlider(int volume)
{
    m_VolSlider->setValue(VolToSlider(volume, m_VolSlider->maximum()));
}

int CMainView::GetVolumeFromSlider() const
{
    const int maximum = std::max(1, m_VolSlider->maximum());
    return int(double(maximum - m_VolSlider->value()) * 65535 / maximum + 0.49);
}

void CMainView::OnVolumeMoved()
{
    if (!IsCommandEnabled(1010))
        return;
    // Stored even when nothing is playing. ApplyVolume returns at once then, and StartPlay calls
    // it again for the next play.
    m_opts.SetOptInt("PlayLevel", GetVolumeFromSlider());
    ApplyVolume();
}

void CMainView::ApplyVolume()
{
    if (!m_bPlaying || !m_Mixer || !m_Mixer->IsOpen() || !IsCommandEnabled(1010))
        return;
    if (!m_Mixer->SetVolume(0, kWaveLine, GetVolumeFromSlider()))
        m_ErrMixer.AddPoint("YVUBFWEIW43WNXT");
}

// ---- device, step, speech

bool CMainView::SelectPlayDev()
{
    // Without an output device the mixer is dropped, yet the result is true, so StartPlay goes on
    // to the player instead of stopping at the mixer.
    if (m_host.WaveOutCount() <= 0) {
        m_WDevPrm.Reset();
        m_mixerNotices.clear();
        m_Mixer.reset();
        return true;
    }
    CWDevPrm prm;
    prm.m_wDevName = m_opts.GetOptStr("PlayDev");
    if (CWDevSchemes* schemes = m_opts.GetDevSchemes())
        schemes->CheckPrm(prm, false);
    // An unchanged device keeps its mixer. A failed set-up leaves m_Mixer null, so this test does
    // not pass the next time and the mixer is tried again.
    if (m_Mixer && prm.IsEqual(&m_WDevPrm, false))
        return true;
    m_WDevPrm = prm;
    // The notifiers watch descriptors of the old mixer, so they go before it is replaced.
    // WatchMixer only adds to the list.
    m_mixerNotices.clear();
    m_Mixer = std::make_unique<CMixerCtrl>(&m_ErrMixer);
    // A volume changed elsewhere shows at once.
    if (!prm.IsMDevUsed()
        || m_Mixer->Init(
            prm.m_mDevId, [this] { UpdateView(); }, 0, 0)) {
        WatchMixer();
        return true;
    }
    g_MessErr.SetFrom(m_ErrMixer);
    g_MessErr.SetText(
        FormatStr("The \"%s\" audio mixer has not been initialized properly.", ("'" + prm.m_wDevName + "'").c_str()));
    g_MessErr.AddPoint("5Y9G8CCKGEH52FD");
    g_MessErr.AddTextExt(prm.Text());
    m_Mixer.reset();
    return false;
}

void CMainView::PublishLogState()
{
    // Bit i stands for stream i: outs marks the streams with an output, graphs those whose output
    // has a graph as well.
    uint32_t outs = 0, graphs = 0;
    for (size_t i = 0; i < m_VideoOuts.size(); ++i)
        if (m_VideoOuts[i]) {
            outs |= 1u << i;
            graphs |= m_VideoOuts[i]->HasGraph() ? 1u << i : 0;
        }
    m_host.PublishLogState(m_bPlaying, outs, graphs);
}

void CMainView::WatchMixer()
{
    std::array<pollfd, 8> fds {};
    const int n = m_Mixer ? m_Mixer->PollDescriptors(fds.data(), int(fds.size())) : 0;
    for (int i = 0; i < std::min(n, int(fds.size())); ++i) {
        auto notice = std::make_unique<QSocketNotifier>(fds[size_t(i)].fd, QSocketNotifier::Read);
        connect(notice.get(), &QSocketNotifier::activated, this, [this] {
            if (m_Mixer)
                m_Mixer->HandleEvents();
        });
        m_mixerNotices.push_back(std::move(notice));
    }
}

void CMainView::SelectStepValue()
{
    auto find = [this](double v) {
        for (int i = 0; i < m_StepCombo->count(); ++i)
            if (m_StepCombo->itemData(i).toDouble() == v)
                return i;
        return -1;
    };
    // Values are compared exactly, so a stored step that is not among the items is not found. The
    // default is tried next, and then the first item is taken.
    int i = find(m_opts.GetOptDouble("ViewStepValue"));
    if (i < 0)
        i = find(m_opts.DefOptDouble("ViewStepValue"));
    m_StepCombo->setCurrentIndex(std::max(0, i));
    // Called directly, because choosing the index that is already current raises no change signal,
    // and a step taken as a fallback must still reach the option.
    OnStepValueChange(m_StepCombo->currentIndex());
}

void CMainView::OnStepValueChange(int index)
{
    if (index >= 0 && index < m_StepCombo->count())
        m_opts.SetOptDouble("ViewStepValue", m_StepCombo->itemData(index).toDouble());
}

void CMainView::ApplySpeechOpt()
{
    m_player.SetSpeechOpt(*m_pWorkFile, m_opts.GetOptBool("SpeechUse"), m_opts.GetOptInt("SpeechReduc"),
        m_opts.GetOptBool("SpeechAgcUse"), m_opts.GetOptBool("SpeechVadUse"));
}

void CMainView::OnSpeechOpt()
{
    if (!m_pWorkFile)
        return;
    ApplySpeechOpt();
    // Whether the sound image window is open or not: levels of the new options.
    RecomputeSoundImage();
    m_host.PassOn(Msg::SpeechOptImg, 0, 0);
}

// ---- foot pedals

void CMainView::OnFootPedal(int state, int pedal)
{
    if (!m_pWorkFile || pedal < 0 || pedal > 4)
        return;
    std::vector<int32_t> funcs = m_opts.GetOptIntArray("FCPedalFunc");
    // A pedal beyond the end of the stored list gets 0, which does nothing on press or release.
    const int func = size_t(pedal) < funcs.size() ? funcs[size_t(pedal)] : 0;
    if (state == 1)
        PedalPress(func);
    else
        PedalRelease(func);
}

void CMainView::OnFootBackPlay()
{
    if (StartPlay(m_opts.GetOptDouble("FCBackSpeed"), 1, 1) == 1 && m_pWorkFile)
        m_pWorkFile->bAPauseUse = false;
}

void CMainView::PedalPress(int func)
{
    CWorkFile& wf = *m_pWorkFile;
    const bool paused = wf.play->bPaused.load();
    switch (func) {
    case kStepBack:
    case kStepForw: {
        const double step = m_opts.GetOptDouble(func == kStepBack ? "FCBackStep" : "FCForwStep");
        if (step != 0)
            GoToPoint(2, func == kStepBack ? -step : step);
        break;
    }
    case kReverse:
        if (m_bPlaying) {
            StopPlay();
            // Posted rather than started here, so that reverse play begins after this handler has
            // returned. StopPlay may have closed the recording, so wf is not used after it.
            PostAppMsg(this, Msg::FootBackPlay);
        } else {
            OnFootBackPlay();
        }
        UpdateView();
        break;
    // Both functions act alike on the press and differ on the release, where one stops and the
    // other pauses. PlayPause with 2 serves both to pause and to resume, so bPaused is tested
    // before each such call.
    case kPlayHeld:
    case kPlayPauseHeld:
        if (m_bPlaying && paused)
            m_player.PlayPause(wf, 2);
        else if (!m_bPlaying)
            StartPlay(0, 0, 1);
        UpdateStatusInfo();
        UpdateView();
        break;
    case kFastForw:
        m_bFootForw = false;
        if (m_bPlaying) {
            // Remembers that the press sped up a play already running. PedalRelease pauses such a
            // play and restores speed 1, while one started by the pedal is stopped.
            m_bFootForw = true;
            m_player.SetSpeed(wf, m_opts.GetOptDouble("FCForwSpeed"), true);
            if (paused)
                m_player.PlayPause(wf, 2);
        } else {
            StartPlay(m_opts.GetOptDouble("FCForwSpeed"), 0, 1);
        }
        // A failed StartPlay may have closed the recording, so the pointer is tested anew and wf
        // is left alone.
        if (m_pWorkFile)
            m_pWorkFile->bAPauseUse = false;
        UpdateStatusInfo();
        UpdateView();
        break;
    case kNextChnl: PedalNextChnl(); break;
    default: break;
    }
}

void CMainView::PedalRelease(int func)
{
    CWorkFile& wf = *m_pWorkFile;
    switch (func) {
    case kReverse:
        StopPlay();
        UpdateView();
        break;
    case kPlayHeld:
        StopPlay();
        // Safe to call after the stop even if that closed the recording, since PedalStepBack tests
        // m_pWorkFile itself.
        PedalStepBack("FCStopStep");
        break;
    case kPlayPauseHeld:
        if (m_bPlaying && !wf.play->bPaused.load())
            m_player.PlayPause(wf, 2);
        PedalStepBack("FCStopStep");
        break;
    case kFastForw:
        if (m_bFootForw && m_bPlaying && !wf.play->bPaused.load()) {
            m_player.PlayPause(wf, 2);
            m_player.SetSpeed(wf, 1.0, true);
        } else {
            StopPlay();
        }
        m_bFootForw = false;
        PedalStepBack("FCForwBack");
        break;
    default: break;
    }
}

void CMainView::PedalStepBack(const char* option)
{
    const double step = m_opts.GetOptDouble(option);
    if (step > 0 && m_pWorkFile)
        GoToPoint(2, -step);
    UpdateStatusInfo();
    UpdateView();
}

void CMainView::PedalNextChnl()
{
    const int32_t chnls = m_opts.GetOptInt("PlayChnls");
    // Steps through the channels one at a time: after all channels comes the first, and past the
    // last one all play again. With channels 0 and 2 present, repeated presses give the masks 1,
    // 4, -1 and then 1 again.
    const int start = chnls == -1 ? 0 : FindNextChnl(uint32_t(chnls), 0) + 1;
    const int next = FindNextChnl(GetKnownChnlMask(), start);
    const int32_t mask = next < 0 ? -1 : int32_t(1u << next);
    m_opts.SetOptInt("PlayChnls", mask);
    SelectChnlPage(-1, next);
    m_player.SetChnlPlay(*m_pWorkFile, mask);
}
