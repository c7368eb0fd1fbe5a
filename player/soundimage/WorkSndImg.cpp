/*
 * Runs the pass that fills a recording's level data on a thread of its own. Open takes the path
 * and wave format from the work file, opens a second file object and starts the first run. Body
 * carries out one pass and leaves its end time in m_finishTick, which RestartDue compares with the
 * caller's clock before it begins another pass from zero. Open, Start and Close go through Stop,
 * which joins the thread, so m_file, m_rec and m_err are not replaced while a pass uses them.
 */
#include "WorkSndImg.h"

#include "ErrTexts.h"
#include "HostInfo.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "SndImgData.h"
#include "WorkFile.h"

#include <bit>
#include <chrono>
#include <ctime>
#include <exception>
#include <mutex>

namespace {

constexpr uint32_t kOpenReadShareAll = 64; // read; others may read and write
constexpr int kNiceSteps = 2;              // the lowest priority of the program's threads

// The clock belongs to the calling thread, so Body must take both readings on the worker itself;
// time spent waiting is not counted.
double ThreadCpuSec()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

CWorkSndImg::CWorkSndImg()
{
    m_setup.img = WFmtPcm(1, 8000, 16);
}

CWorkSndImg::~CWorkSndImg()
{
    Stop();
    Close();
}

int64_t CWorkSndImg::TickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CWorkSndImg::Log(const char* text) const
{
    g_ReleaseModeDebProt.Output(0, (std::string(text) + "\r\n").c_str());
}

bool CWorkSndImg::Open(CWorkFile* wf, SndImgData* data)
{
    Close();
    Log("IMG: OpenWFile");
    if (!wf || !data || wf->GetWFileName().empty()) {
        g_MessErr.AddPoint("IORTADOE6MMC8ZA");
        return false;
    }
    // A file object of our own; the work file keeps its file position.
    std::string path;
    {
        // The lock covers the check and the copy of the path; the file is opened after it is
        // released. With pIFile set the path stays empty and Open fails below.
        std::lock_guard lock(wf->csFile);
        if (IMPfFile* f = wf->hvk.GetFile(); f && !wf->pIFile)
            path = f->GetFilePath();
    }
    COneErrInfo err;
    if (path.empty() || !m_file.Open(path, kOpenReadShareAll, &err)) {
        g_MessErr.SetFromOneErr("6U9KY27L1IKWFF5", &err);
        return false;
    }
    m_rec = WFmtFromBytes(wf->pWaveFmt.data(), wf->pWaveFmt.size());
    // Without a sample rate or byte rate there is no time scale. m_wf is still null here, so
    // IsOpen stays false after this return.
    if (!m_rec || !m_rec->nSamplesPerSec || !m_rec->nAvgBytesPerSec) {
        m_file.Close();
        g_MessErr.SetError("6U9KY27L1IKWFF5", 13, {}, CMessError::WfmtText(wf->pWaveFmt.data(), wf->pWaveFmt.size()));
        return false;
    }
    m_wf = wf;
    m_data = data;
    m_failRestarts = 0;
    Log(FormatStr("IMG: OpenWFile (%s)", wf->GetWFileName().c_str()).c_str());
    InitData();
    Start(false);
    return true;
}

void CWorkSndImg::InitData()
{
    CWorkFile& wf = *m_wf;
    m_setup.rec = m_rec.get();
    m_setup.img = WFmtPcm(1, int(m_rec->nSamplesPerSec), 16);
    // Only empty level data are laid out and given their marks; data already filled keep their
    // contents and just the set-up is renewed.
    if (m_data->IsEmpty()) {
        m_data->Init(m_setup.img, BytesToSec(wf.GetTablLength()));
        wf.book.SortItems();
        for (int i = 0; i < wf.book.GetCount(); ++i) {
            const uint32_t id = wf.book.GetItemId(i);
            // The same time and text the bookmark model hands in later, so no id gets two marks.
            if (wf.book.IsItemVisible(i))
                m_data->AddBook(wf.book.GetItemSec(id), {id, wf.book.GetSndImgBookText(id)});
        }
        if (!(wf.bPassword && !wf.key.GetKey().empty()))
            for (const BookArea& a : wf.book.GetSealMapCopy())
                m_data->MarkSkipped(a.BeginMs * 0.001, a.EndMs * 0.001);
    }
    m_setup.baseMask = wf.nChnlMask;
    m_setup.variable = wf.IsVariableChnls();
    // Part-time channels get buffers of their own beside the recorded ones.
    m_setup.usedMask = m_setup.variable ? wf.nChnlMask | wf.nDecChnlMask : wf.nChnlMask;
}

void CWorkSndImg::Close()
{
    // The thread must have ended before the pointers, the file and the format it reads are taken
    // away.
    Stop();
    m_wf = nullptr;
    m_data = nullptr;
    m_startTime = -1.0;
    if (m_file.IsOpen())
        m_file.Close();
    m_setup.baseMask = m_setup.usedMask = 0;
    m_setup.rec = nullptr;
    m_rec.reset();
}

double CWorkSndImg::BytesToSec(uint64_t bytes) const
{
    return WFmtBytesToSec(m_rec.get(), int64_t(bytes), -1);
}

bool CWorkSndImg::HasChnlsActv() const
{
    return m_wf && m_file.IsOpen() && m_wf->HasChannels();
}

void CWorkSndImg::Start(bool fromBeginning)
{
    if (!m_wf || !m_file.IsOpen())
        return;
    Stop();
    if (m_data->IsComplete())
        return;
    const double t = fromBeginning ? 0.0 : m_wf->play->dCurSec.load();
    const double s = m_data->FirstEmptySec(t);
    // Nothing is left from t onwards, but gaps before it may remain. Stamping the finish tick lets
    // RestartDue begin from zero a second later.
    if (s < 0) {
        m_finishTick = TickMs();
        return;
    }
    Log(FormatStr("Start Sound Img Proc: Curr=%.2f. Start=%.2f sec>>", t, s).c_str());
    m_startTime = s;
    // These are set before the thread exists, so it cannot see the stop request of the previous
    // run, and the tick of -1 holds RestartDue back while it works.
    m_stop = false;
    m_failed = false;
    m_finishTick = -1;
    // Taken from the starting thread and capped at 19: a starter at 18 gives 19, not 20.
    const int nice = std::min(hvk::platform::ThreadNice() + kNiceSteps, 19);
    // The thread works on its own copy of the set-up.
    m_thread = std::jthread([this, s, nice, setup = m_setup] { Body(s, nice, setup); });
    Log("Start Sound Img Proc <<");
}

void CWorkSndImg::Stop()
{
    m_startTime = -1.0;
    if (!m_thread.joinable())
        return;
    Log("Stop Sound Img Proc >>");
    // Must precede the join, which would otherwise wait for the whole pass.
    m_stop = true;
    m_thread.join();
    m_thread = std::jthread();
    Log("Stop Sound Img Proc <<");
}

// Leaves the stop flag alone, so the pass runs to its own end.
void CWorkSndImg::WaitFinished()
{
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::jthread();
}

bool CWorkSndImg::RestartDue(int64_t nowMs)
{
    // With a finish at 5000 ms, a call at 5999 does nothing and one at 6000 may start a run.
    const int64_t done = m_finishTick;
    if (!m_wf || done < 0 || nowMs - done < kRestartMs || m_data->IsComplete())
        return false;
    if (m_failed && m_failRestarts >= kFailRestarts)
        return false;
    // Start clears m_failed, so the failure has to be counted before it. The count goes back to
    // zero only in Open.
    if (m_failed)
        ++m_failRestarts;
    Start(true);
    return m_thread.joinable();
}

void CWorkSndImg::Body(double startSec, int nice, const SndImgSetup& setup)
{
    hvk::platform::SetThreadNice(nice);
    Log("Start SoundImg_proc >>");
    const double cpu0 = ThreadCpuSec();
    // Starts as Error so that an exception out of the pass is handled as a failed run.
    CSndImgProc::Result r = CSndImgProc::Result::Error;
    std::string summary;
    m_err.Clear();
    try {
        CSndImgProc proc(*m_wf, m_file, *m_data, setup, m_stop, m_err);
        r = proc.Run(startSec);
        summary = proc.Summary();
    } catch (COneErrInfo* e) {
        // The error arrives as a pointer; this owner frees it once its content has been taken
        // over.
        std::unique_ptr<COneErrInfo> own(e);
        m_err.SetFromOneErr("V82CX2IZ2T83NTZ", e);
    } catch (const std::exception& e) {
        m_err.SetError("42XZGQPTFE7C08M", 13, e.what());
    }
    if (r == CSndImgProc::Result::Error) {
        m_failed = true;
        const uint32_t n = uint32_t(std::popcount(setup.usedMask));
        m_err.AddTextExt(BracketLine(summary.c_str()) + BinToHexText(&n, 4) + "\r\n"
            + CMessError::WfmtText(m_wf->pWaveFmt.data(), m_wf->pWaveFmt.size()) + "\r\n"
            + BracketLine(HasChnlsActv() ? "TRUE" : "FALSE"));
        Log(("IMG: " + m_err.GetText() + " [" + m_err.GetPoint() + "]").c_str());
        // No further restart comes: what is left cannot be read.
        if (m_failRestarts >= kFailRestarts) {
            m_data->MarkMissingRest();
            m_data->NotifyChanged();
        }
    }
    m_runCpu = ThreadCpuSec() - cpu0;
    // Written after m_failed and m_err, so whoever sees the new tick also sees the outcome of the
    // run.
    m_finishTick = TickMs();
    Log(FormatStr("Stop SoundImg_proc: %s<<",
        m_stop                                ? "CANCEL"
            : r == CSndImgProc::Result::Error ? "ERROR"
                                              : "OK")
            .c_str());
}
