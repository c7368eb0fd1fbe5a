// The work file's audio-CD burning on its long-operation thread: the recorder of the chosen
// drive, then disc after disc a blank-disc wait with its prompts, the track files queued until
// the disc is full and written in one session, and the next-disc prompt. The track files are
// deleted when it ends. The thread talks to the view only by posted messages and the prompts.
#include "AppInfo.h"
#include "ExpLauncher.h"
#include "FolderUtil.h"
#include "ImDiscFrmtAudio.h"
#include "ImDiscMaster.h"
#include "ImDiscRecorder.h"
#include "MainOpt.h"
#include "MessError.h"
#include "ReleaseModeDebug.h"
#include "STLHelper.h"
#include "WorkFile.h"
#include "WorkMsg.h"

#include <filesystem>
#include <thread>

namespace {

using hvk::platform::kCdAudioSectorBytes;
namespace DiscCode = hvk::platform::DiscCode;

constexpr uint32_t kErrPointer = 0x80004003u;
constexpr uint32_t kBurnErrInvalidData = 13;
constexpr uint32_t kErrNotAvailable = 50;
// Audio CDs play 75 sectors a second, so 300 sectors are 4 seconds.
constexpr int64_t kMinTrackSectors = 300; // a CD track plays at least 4 seconds

} // namespace

bool CWorkFile::StartBurnAudio(std::vector<std::string> tracks)
{
    // No thread is started for an empty list, so the end of the operation is posted from here with
    // the failure result -1.
    if (tracks.empty()) {
        g_MessErr.SetError("8RUX4XXRAF8KSSL", kErrPointer);
        PostToView(WMUSER_LongOpEnd, -1, 0);
        return false;
    }
    // Stored before the start, because the thread reads the list from the member.
    m_burnList = std::move(tracks);
    return StartLongOp(14, [this] { return BurnAudioThreadBody(); });
}

int CWorkFile::BurnAudioThreadBody()
{
    const int res = RunExpLauncher(ExpLaunch::Burn, [this] { return ExpBurnAudio(); });
    // The files are removed whatever the result, also after a cancel or a failure, so another
    // attempt needs newly made track files.
    for (const std::string& f : m_burnList)
        DelFile(f);
    m_burnList.clear();
    return res;
}

namespace {

// One burn's state: the recorder, the prompts and the waits.
struct BurnRun {
    // The members refer to objects of ExpBurnAudio and the work file, so a run must not outlive
    // that call.
    CWorkFile& wf;
    CImDiscRecorder& rec;
    const CWorkFile::BurnServices& svc;
    std::string drive;

    void Wait(int ms) const
    {
        if (svc.wait)
            svc.wait(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // The cancel flag is read after the pause has ended, so a cancel given during a pause is
    // noticed here before the next step begins.
    bool Cancelled() const
    {
        wf.WaitWhilePaused();
        return wf.GetLongOp().bCancel.load();
    }
    // Without a prompt service the answer counts as no, which ends the wait for a disc as
    // cancelled instead of looping without a user.
    bool Ask(const std::string& text) const { return svc.prompts && svc.prompts->InsertDisc(text) == 1; }

    // 1 a blank disc is in, 0 cancelled, -1 failed.
    int WaitForBlank(CImDiscFrmtAudio& w) const
    {
        const std::string insert = LoadStr(60522, drive.c_str());
        // One plain failure is forgiven for the whole wait: the first finds retries at 1 and tries
        // again, the second finds 0 and is reported. A drive that is becoming ready does not use
        // up the retry, because the first half of the condition already decides; that wait ends
        // only with another status or a cancel.
        for (int retries = 1;;) {
            if (Cancelled())
                return 0;
            bool blank = false;
            const uint32_t rc = w.MediaHeuristicallyBlank(&blank);
            if (rc == 0 && blank)
                return 1;
            if (rc == DiscCode::kBecomingReady || (rc == DiscCode::kFail && retries-- > 0)) {
                Wait(400);
                continue;
            }
            if (rc != 0 && rc != DiscCode::kNoMedia) {
                g_MessErr.SetError("GXCAHDLJ428AKKE", rc, CImDiscMaster::GetErrorText(rc, nullptr));
                return -1;
            }
            // Only two cases get here. With no disc the user sees just the request to insert one;
            // with rc 0 the disc is not blank, and text 60740 is put in front of it. After a yes
            // the loop checks the disc again rather than relying on the answer.
            if (!Ask(rc ? insert : LoadStr(60740) + "\r\n\r\n" + insert))
                return 0;
            Wait(500);
        }
    }

    // The tracks from *next that fit on the disc, written: 1 written (full: more are left),
    // 0 cancelled, -1 failed.
    int WriteDisc(CImDiscFrmtAudio& w, const std::vector<std::string>& files, size_t* next, bool* full) const
    {
        // Remembers where this disc began, to tell a full disc from a track that does not fit even
        // on an empty one.
        const size_t first = *next;
        *full = false;
        while (*next < files.size()) {
            if (Cancelled())
                return 0;
            wf.SetProgressCounters(int(*next), int(files.size()));
            const std::string& file = files[*next];
            if (!CWorkFile::FitBurnTrack(file))
                return -1;
            g_ReleaseModeDebProt.Print(0, "EXPCDDDA: run burn=[%s]\r\n", file.c_str());
            const int r = w.AddTrack(file);
            g_ReleaseModeDebProt.Print(0, "EXPCDDDA: run burn res=%d\r\n", r);
            if (r > 0) {
                ++*next;
                continue;
            }
            const uint32_t code = g_MessErr.GetCode();
            // Running out of room counts as a full disc only if at least one track is queued. If
            // tracks 0 to 4 are queued and track 5 does not fit, *next stays 5 for the next disc.
            // If track 5 is the first on its disc, the burn fails, since a further blank disc
            // would give the same result.
            if (r < 0 && (code == DiscCode::kNoSpace || code == DiscCode::kTrackLimit) && *next > first) {
                // The disc is planned full: the next one starts with this track.
                g_MessErr.Clear();
                *full = true;
                break;
            }
            g_MessErr.AddPoint("AYPMUKXRB4XB2RD");
            return -1;
        }
        // Nothing has been burned up to here; the queued tracks go to the disc in this call. *next
        // is already past them, which does no harm because a failed or cancelled write ends the
        // whole run.
        const int written = w.WriteTracks();
        if (written < 0)
            g_MessErr.AddPoint("TWGT75NEH43G2G7");
        // Runs after a failed write too, before the result is handed back.
        w.ReleaseMedia();
        return written;
    }

    std::string NextDiscText(int disc) const
    {
        const std::string what = FormatStr("%s %d", LoadStr(60304).c_str(), disc);
        const std::string where = LoadStr(60310) + " " + drive;
        return LoadStr(60746, what.c_str(), where.c_str()) + "\r\n\r\n" + LoadStr(60747);
    }

    // Disc after disc until every file is written: 1, 0 cancelled, -1 failed.
    int Run(const std::vector<std::string>& files) const
    {
        size_t next = 0;
        for (int disc = 1; next < files.size(); ++disc) {
            if (Cancelled())
                return 0;
            // Each disc gets a new format object, so the track queue of the last disc is not
            // carried over.
            CImDiscFrmtAudio w(&g_MessErr);
            if (svc.wait)
                w.SetWait(svc.wait);
            if (!w.Init(&rec, &wf)) {
                g_MessErr.AddPoint("C7FWB58X99WK5BV");
                return -1;
            }
            if (const int r = WaitForBlank(w); r != 1)
                return r;
            if (Cancelled())
                return 0;
            // Exclusive access is taken only when a blank disc is in, so the drive is not held
            // during the prompts for one.
            if (!rec.AcquireExclusive(true, CAppInfo().GetShortName())) {
                g_MessErr.AddPoint("MEE3K4V8KP2NELD");
                return -1;
            }
            wf.nWriteOnce = w.IsWriteOnceMedia();
            if (!w.Prepare(true)) {
                g_MessErr.AddPoint("WTL4DZB99CB6X68");
                return -1;
            }
            bool full = false;
            if (const int r = WriteDisc(w, files, &next, &full); r != 1)
                return r;
            // Everything is written. The access to the drive is still held here; ExpBurnAudio
            // gives it back and does the last eject.
            if (!full)
                break;
            if (wf.Opts().GetOptBool("CopyCDEject") && !rec.Eject())
                g_ReleaseModeDebProt.Print(0, "ExpBurnAudio: eject failed (OOANU5ODZY37WMK)\r\n");
            // Given back before the prompt, because the user now changes the disc and the next
            // round takes the access again. A failure is only logged, as the disc itself is done.
            if (!rec.ReleaseExclusive())
                g_ReleaseModeDebProt.Print(0, "ExpBurnAudio: release failed (H00YCI5EV4R3H3S)\r\n");
            wf.nWriteOnce = -1;
            // Without prompts the answer is 0, so a job that needs a second disc ends as cancelled
            // after the first.
            const int answer = svc.prompts ? svc.prompts->BurnNextDisc(NextDiscText(disc), drive) : 0;
            g_ReleaseModeDebProt.Print(0, "ExpBurnAudio_eject(res=%d)\r\n", answer);
            if (answer != 1)
                return 0;
            // Set again so that the wait for the next disc can be cancelled, whatever the writing
            // left in the flag.
            wf.GetLongOp().bCancellable = true;
        }
        wf.GetLongOp().bCancellable = true;
        return 1;
    }
};

} // namespace

// Brings a track file to a whole number of CD sectors and at least the shortest track length,
// changing the file in place. A file that already fits keeps its size, so a track moved to the
// next disc can pass through here again.
bool CWorkFile::FitBurnTrack(const std::string& file)
{
    std::error_code ec;
    const auto size = int64_t(std::filesystem::file_size(file, ec));
    if (ec) {
        g_MessErr.SetError("3U5YNATV4UVCTBJ", uint32_t(ec.value()), ec.message(), file);
        return false;
    }
    // The division drops an incomplete last sector: 1000 sectors and 100 bytes become 1000
    // sectors. A file of 120 sectors is extended to 300, and the added bytes are zero.
    const int64_t sectors = std::max(size / kCdAudioSectorBytes, kMinTrackSectors);
    std::filesystem::resize_file(file, uint64_t(sectors * kCdAudioSectorBytes), ec);
    if (ec) {
        g_MessErr.SetError("S2WTZ9MIZYIYNT4", uint32_t(ec.value()), ec.message(), file);
        return false;
    }
    return true;
}

// Finds the recorder of the chosen drive, runs the discs and cleans up: 1 all written, 0
// cancelled, -1 failed with the reason in g_MessErr.
int CWorkFile::ExpBurnAudio()
{
    nWriteOnce = -1;
    const std::string drive = Opts().GetOptStr("ExpCDDABurnDrive");
    g_ReleaseModeDebProt.Print(0, "EXPCDDA: BurnAudio>> drive=[%s]\r\n", drive.c_str());
    if (m_burnList.empty()) {
        g_MessErr.SetError("4BG64LKJMRMU8ZE", kBurnErrInvalidData);
        return -1;
    }
    SetProgressCounters(0, int(m_burnList.size()));
    PostToView(WMUSER_Progress, 0, 1);
    CImDiscMaster* master = m_burn.master;
    if (!master) {
        g_MessErr.SetError("V3I5OUQ8SS6MN6K", kErrNotAvailable, "No disc burner is installed.");
        return -1;
    }
    std::string id;
    if (!master->GetRecorder(drive, &id)) {
        // The master keeps its own error object, so its error is copied before a trace point is
        // added and the code is tested.
        g_MessErr.SetFrom(master->Err());
        g_MessErr.AddPoint("YNXB9RSRDCC3CR9");
        if (g_MessErr.GetCode() == DiscCode::kAccessDenied)
            g_MessErr.SetText(LoadStr(60526));
        return -1;
    }
    CImDiscRecorder rec(&g_MessErr, master->Drives());
    if (!rec.Init(id)) {
        g_MessErr.AddPoint("6Y57XIJKMC5T89U");
        return -1;
    }
    g_ReleaseModeDebProt.Print(0, "ExpBurnAudio: drive info: %s\r\n", rec.GetInfoText().c_str());
    const BurnRun run {*this, rec, m_burn, drive};
    const int res = run.Run(m_burnList);
    // The order of the conditions matters: access still held is released after any result, and
    // only then does res decide whether a failed release is added to the error. After a good or
    // cancelled burn it does not change the outcome.
    if (rec.HoldsExclusive() && !rec.ReleaseExclusive() && res < 0)
        g_MessErr.AddPoint("1W1ESRH24EQCD44");
    rec.Free();
    nWriteOnce = -1;
    g_ReleaseModeDebProt.Print(0, "EXPCDDA: BurnAudio<< res=%d\r\n", res);
    if (res == 1 && Opts().GetOptBool("CopyCDEject") && m_burn.eject) {
        // A separate error object keeps a failed eject out of g_MessErr, since the discs are
        // written and the result stays 1.
        CMessError err;
        if (!m_burn.eject(drive, &err))
            g_ReleaseModeDebProt.Print(0, "ExpBurnAudio: eject failed (O7V79ZTFGYX3PNT) %s\r\n", err.GetText().c_str());
    }
    return res;
}
