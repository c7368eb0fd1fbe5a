/*
 * Queues audio files for a CD and has the drive write them in one session. The calls go in order:
 * Init takes the drive, Prepare reads the free space and opens an empty queue, AddTrack checks
 * each file against that space, and WriteTracks starts the drive and polls it until it is no
 * longer busy. Progress goes through CImDiscFrmtAudioEvents, whose answer decides whether the
 * write is cancelled. Failures are recorded in the caller's error object.
 */
#include "ImDiscFrmtAudio.h"

#include "ImDiscMaster.h"
#include "ImDiscNames.h"
#include "ImDiscRecorder.h"
#include "MessError.h"
#include "Win32Error.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace hvk::platform;

namespace {

// Track at once leaves a two-second gap before every track.
constexpr int64_t kTrackGapSectors = 150;

bool WritesCds(const std::vector<uint32_t>& profiles)
{
    return std::any_of(profiles.begin(), profiles.end(), [](uint32_t p) { return p == 0x09 || p == 0x0A; });
}

} // namespace

CImDiscFrmtAudio::CImDiscFrmtAudio(CMessError* err)
    : m_err(err), m_wait([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{ }

CImDiscFrmtAudio::~CImDiscFrmtAudio()
{
    Free();
}

// Returns -1 in every case, so that callers can record the error and leave in one statement. The
// drive's own message, if it has one, is appended to the general text. m_err is used without a
// test, so the constructor needs a real error object.
int CImDiscFrmtAudio::Fail(const char* site, uint32_t code)
{
    std::string text = CImDiscMaster::GetErrorText(code, nullptr);
    if (m_drive) {
        const std::string detail = m_drive->LastMessage();
        if (!detail.empty())
            text += detail;
    }
    m_err->SetError(site, code, text);
    return -1;
}

bool CImDiscFrmtAudio::Init(CImDiscRecorder* recorder, IBurnAEventHelper* events)
{
    // Letting go of the old drive first means that a failed Init leaves no drive behind, and the
    // later calls then refuse to work.
    Free();
    if (!recorder || !recorder->Drive())
        return false;
    m_events = events;
    if (!WritesCds(recorder->Drive()->Desc().profiles)) {
        m_err->SetError("O96CZSST01ZR68H", DiscCode::kNotSupported, std::string());
        return false;
    }
    m_drive = recorder->Drive();
    return true;
}

bool CImDiscFrmtAudio::Prepare(bool finalize)
{
    if (!m_drive)
        return false;
    ReleaseMedia();
    // The space is read once here; AddTrack counts against this figure and does not ask the drive
    // again.
    m_freeSectors = m_drive->FreeSectors();
    if (m_freeSectors < 0) {
        Fail("O0RQISMR5C3Y0NA", DiscCode::kNotPrepared);
        return false;
    }
    m_bPrepared = true;
    m_bFinalize = finalize;
    return true;
}

int CImDiscFrmtAudio::AddTrack(const std::string& file)
{
    if (!m_drive || file.empty() || !m_bPrepared)
        return 0;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    if (ec) {
        m_err->SetError("PSFR0XSOA1V1PW6", Win32FromErrno(ec.value()), ec.message(), file);
        return -1;
    }
    // Rounds up to whole sectors and adds the gap. With 2352-byte sectors, a file of 2353 bytes
    // takes 2 sectors and counts as 152.
    const int64_t sectors = (int64_t(bytes) + kCdAudioSectorBytes - 1) / kCdAudioSectorBytes + kTrackGapSectors;
    // Both limits are tested before the queue changes, so a refused track leaves the queue and its
    // sector count as they were.
    if (int(m_queue.size()) >= kMaxTracks)
        return Fail("1VMDBZDXK1WIOEM", DiscCode::kTrackLimit);
    if (m_queuedSectors + sectors > m_freeSectors)
        return Fail("Z59MADZTXHBKYN8", DiscCode::kNoSpace);
    m_queue.push_back(file);
    m_queuedSectors += sectors;
    return 1;
}

int CImDiscFrmtAudio::WriteTracks()
{
    if (!m_drive || !m_bPrepared)
        return 0;
    if (m_queue.empty())
        return 1;
    if (const uint32_t rc = m_drive->StartAudioWrite(m_queue, m_bFinalize))
        return Fail("3KYGY5B8WNJ0LE3", rc);
    CImDiscFrmtAudioEvents events(m_events);
    const int result = WaitForEnd(events);
    // The queue is emptied only after a full success; after a cancel or a failure the tracks stay
    // queued until ReleaseMedia or the next Prepare.
    if (result == 1) {
        m_queue.clear();
        m_queuedSectors = 0;
    }
    return result;
}

int CImDiscFrmtAudio::WaitForEnd(CImDiscFrmtAudioEvents& events)
{
    bool cancelled = false;
    for (int polls = 1;; ++polls) {
        m_wait(kPollMs);
        DiscWriteStatus st;
        if (!m_drive->PollWrite(&st)) {
            // A write we cannot follow can neither show progress nor be cancelled: stop it.
            events.Log(DiscCode::kFail, "PollWrite");
            m_drive->CancelWrite();
            m_drive->WriteResult();
            return Fail("6J7O6TQEPH49JNV", DiscCode::kFail);
        }
        if (!st.busy)
            break;
        // The elapsed time is counted from polls, not from a clock: poll 25 reports 2 seconds.
        // After a cancel the loop goes on until the drive is idle, but reports no more progress
        // and cancels only once.
        if (!cancelled && !events.Update(st, polls * kPollMs / 1000)) {
            m_drive->CancelWrite();
            cancelled = true;
        }
    }
    const uint32_t rc = m_drive->WriteResult();
    // An error that follows a cancel counts as the cancel. A cancel that came too late, with the
    // drive still reporting kOk, falls through and returns 1.
    if (rc == DiscCode::kCancelled || (cancelled && rc != DiscCode::kOk))
        return 0;
    if (rc != DiscCode::kOk)
        return Fail("1X1OV006LIDW6CF", rc);
    return 1;
}

void CImDiscFrmtAudio::ReleaseMedia()
{
    m_bPrepared = false;
    m_queue.clear();
    m_queuedSectors = 0;
}

void CImDiscFrmtAudio::Free()
{
    // The drive and the event helper are borrowed, so their pointers are only cleared and nothing
    // is deleted.
    ReleaseMedia();
    m_drive = nullptr;
    m_events = nullptr;
}

int CImDiscFrmtAudio::IsWriteOnceMedia()
{
    if (!m_drive)
        return 0;
    const uint32_t profile = m_drive->MediaProfile();
    if (profile == 0)
        return -1;
    return IsWriteOnceMediaType(int(MediaTypeOfProfile(profile))) ? 1 : 0;
}

uint32_t CImDiscFrmtAudio::MediaHeuristicallyBlank(bool* blank)
{
    *blank = false;
    if (!m_drive)
        return DiscCode::kNotPrepared;
    DiscState state = DiscState::NotBlank;
    if (const uint32_t rc = m_drive->GetDiscState(&state))
        return rc;
    switch (state) {
    case DiscState::Blank: *blank = true; return DiscCode::kOk;
    case DiscState::NoMedia: return DiscCode::kNoMedia;
    case DiscState::NotReady: return DiscCode::kBecomingReady;
    // A disc with content also returns kOk, so the caller has to look at *blank as well as the
    // code.
    default: return DiscCode::kOk;
    }
}
