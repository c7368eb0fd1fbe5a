// The player view's sound image: the level data of the open recording and the background
// worker that computes them while the sound image window is there. Only a complete local
// recording gets one; a recording still being recorded or read over the network has none.
#include "MainView.h"

#include "FramePanes.h"
#include "MessError.h"

void CMainView::StartSoundImageWorker()
{
    if (m_SndImg.IsOpen() || !m_pWorkFile || m_pWorkFile->bOnline || m_pWorkFile->pIFile)
        return;
    m_SndImgData.SetOptions(&m_opts);
    if (!m_SndImg.Open(m_pWorkFile.get(), &m_SndImgData)) {
        // The window stays empty; the failure goes to the log, not into a box.
        g_MessErr.AddPoint("P243FAKJCQ5K93M");
        Prot("IMG: " + g_MessErr.GetText() + " [" + g_MessErr.GetPoint() + "]\n", true, false);
        g_MessErr.Clear();
        return;
    }
    m_tmSndImg.start(int(CWorkSndImg::kRestartPollMs));
}

void CMainView::StopSoundImageWorker()
{
    m_tmSndImg.stop();
    m_SndImg.Close();
}

void CMainView::CloseSoundImage()
{
    StopSoundImageWorker();
    m_SndImgData.Clear();
}

// After a jump: the slots from the new position on come first.
void CMainView::SoundImageAtPos()
{
    if (m_SndImg.IsOpen())
        m_SndImg.Start(false);
}

void CMainView::RecomputeSoundImage()
{
    m_SndImg.Stop();
    if (!m_SndImgData.IsEmpty())
        m_SndImgData.ResetLevels();
    if (m_SndImg.IsOpen())
        m_SndImg.Start(false);
}

IDockPane* CMainView::SndImgPane() const
{
    return m_pPanes ? m_pPanes->Pane(PaneKind::SndImg) : nullptr;
}

void CMainView::TellSndImgSel()
{
    IDockPane* pane = SndImgPane();
    if (!pane || !m_pWorkFile)
        return;
    if (m_pWorkFile->bPlaySel)
        pane->SetSelection(m_pWorkFile->dPlaySelBgn, m_pWorkFile->dPlaySelEnd);
    else
        pane->ClearSelection();
}
