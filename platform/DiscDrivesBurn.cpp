// The drive layer over libburn. libburn keeps one list of drives for the process: every call
// into it is made under one lock, and a drive is forgotten when its object goes, so that the
// next scan finds the list empty, as libburn requires.
#include "DiscDrives.h"

#include <libburn/libburn.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace burn;

namespace hvk::platform {
namespace {

// A function-local static is built on first use, so the lock exists however early it is asked for.
// The mutex is not recursive: code that holds it must not call anything that takes it again.
std::mutex& BurnLock()
{
    static std::mutex m;
    return m;
}

bool LibraryReady()
{
    static const bool ready = [] {
        if (burn_initialize() != 1)
            return false;
        // Failures are queued for our error texts, nothing goes to stderr.
        char queue[] = "SORRY", print[] = "NEVER", id[] = "libburn: ";
        burn_msgs_set_severities(queue, print, id);
        return true;
    }();
    return ready;
}

// The newest queued failure text; its errno into *osErrno when it carries one.
std::string TakeMessages(int* osErrno = nullptr)
{
    std::string last;
    std::vector<char> text(BURN_MSGS_MESSAGE_LEN + 1, 0);
    char severity[81] = {};
    char minimum[] = "SORRY";
    int code = 0, err = 0;
    // Empties the queue and keeps the last text, so that an old failure is not reported for a
    // later call. The errno kept is the last nonzero one and may come from an earlier message than
    // the text.
    while (burn_msgs_obtain(minimum, &code, text.data(), &err, severity) == 1) {
        last = text.data();
        if (osErrno && err)
            *osErrno = err;
    }
    return last;
}

uint32_t CodeOfOpenFailure(int osErrno, const std::string& text)
{
    if (osErrno == EACCES || osErrno == EPERM)
        return DiscCode::kAccessDenied;
    if (osErrno == EBUSY || text.find("busy") != std::string::npos)
        return DiscCode::kLocked;
    return DiscCode::kFail;
}

// Files under /proc report size 0, so the text is read to its end rather than by size; a file that
// cannot be opened gives an empty string.
std::string ReadText(const char* path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Sorts libburn's states into the phases of DiscWriteStatus::action. Idle and every state not
// listed give 0, so busy, not the action, tells whether a write still runs.
int ActionOf(enum burn_drive_status s)
{
    switch (s) {
    case BURN_DRIVE_SPAWNING:
    case BURN_DRIVE_GRABBING: return 1;
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_LEADIN:
    case BURN_DRIVE_WRITING_PREGAP: return 2;
    case BURN_DRIVE_WRITING_LEADOUT:
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_CLOSING_SESSION: return 3;
    default: return 0;
    }
}

// One drive, reached through libburn's info array, which this object owns. m_bGrabbed says whether
// libburn has the drive open, m_bHeld records the program's claim to it; queries grab the drive
// for the moment and give it back when no claim stands. Methods ending in Locked expect the caller
// to hold BurnLock.
class CBurnDrive final : public IDiscDrive {
public:
    CBurnDrive(burn_drive_info* infos) : m_infos(infos), m_drive(infos[0].drive) { }
    // The order matters: libburn's write thread uses the disc and the options, so the write is
    // cancelled and waited for before they are freed, and the drive is released and forgotten
    // before the array naming it goes. The wait keeps the lock, so calls for other drives stand
    // still meanwhile.
    ~CBurnDrive() override
    {
        std::lock_guard lk(BurnLock());
        if (m_write.disc) {
            burn_drive_cancel(m_drive);
            WaitIdleLocked();
        }
        FreeWriteLocked();
        if (m_bGrabbed)
            burn_drive_release(m_drive, 0);
        burn_drive_info_forget(&m_infos[0], 1);
        burn_drive_info_free(m_infos);
        // The message queue is shared by all drives, so leftovers are dropped here rather than
        // turn up as another drive's failure.
        TakeMessages();
    }

    void ReadDesc(const std::string& address)
    {
        const burn_drive_info& i = m_infos[0];
        m_desc.address = address;
        m_desc.vendor = Trimmed(i.vendor, sizeof i.vendor);
        m_desc.product = Trimmed(i.product, sizeof i.product);
        m_desc.revision = Trimmed(i.revision, sizeof i.revision);
        m_desc.volumes = {address};
        // A stdio: address names a file used as a drive, not a device the mounts table would list.
        if (address.rfind("stdio:", 0) != 0) {
            for (const std::string& m : MountPointsOf(address, ReadText("/proc/self/mounts")))
                m_desc.volumes.push_back(m);
        }
        int count = 0, profiles[64] = {};
        char current[64] = {};
        burn_drive_get_all_profiles(m_drive, &count, profiles, current);
        for (int k = 0; k < count && k < 64; ++k) {
            m_desc.profiles.push_back(uint32_t(profiles[k]));
            if (current[k])
                m_desc.currentProfiles.push_back(uint32_t(profiles[k]));
        }
        int nFeatures = 0;
        unsigned int* codes = nullptr;
        burn_drive_get_feature_codes(m_drive, &nFeatures, &codes);
        for (int k = 0; k < nFeatures && codes; ++k)
            m_desc.features.push_back(codes[k]);
        free(codes);
    }
    void MarkGrabbed(bool grabbed) { m_bGrabbed = grabbed; }

    const DiscDriveDesc& Desc() const override { return m_desc; }

    uint32_t Acquire() override
    {
        std::lock_guard lk(BurnLock());
        m_bHeld = true;
        return GrabLocked();
    }

    void Release() override
    {
        std::lock_guard lk(BurnLock());
        m_bHeld = false;
        UngrabLocked();
    }

    bool Acquired() const override { return m_bHeld; }
    std::string Owner() override { return {}; }

    uint32_t GetDiscState(DiscState* state) override
    {
        std::lock_guard lk(BurnLock());
        // The disc can be examined only while the drive is grabbed, so the drive is borrowed for
        // the query and returned below unless the program holds it.
        if (const uint32_t rc = GrabLocked())
            return rc;
        switch (burn_disc_get_status(m_drive)) {
        case BURN_DISC_BLANK: *state = DiscState::Blank; break;
        case BURN_DISC_EMPTY: *state = DiscState::NoMedia; break;
        case BURN_DISC_UNREADY: *state = DiscState::NotReady; break;
        default: *state = DiscState::NotBlank; break;
        }
        if (!m_bHeld)
            UngrabLocked();
        return DiscCode::kOk;
    }

    uint32_t MediaProfile() override
    {
        std::lock_guard lk(BurnLock());
        if (GrabLocked())
            return 0;
        int pno = 0;
        char name[80] = {};
        const bool known = burn_disc_get_profile(m_drive, &pno, name) == 1;
        if (!m_bHeld)
            UngrabLocked();
        return known ? uint32_t(pno) : 0;
    }

    int64_t FreeSectors() override
    {
        std::lock_guard lk(BurnLock());
        if (GrabLocked())
            return -1;
        burn_write_opts* o = burn_write_opts_new(m_drive);
        burn_write_opts_set_write_type(o, BURN_WRITE_TAO, BURN_BLOCK_MODE1);
        const off_t bytes = burn_disc_available_space(m_drive, o);
        burn_write_opts_free(o);
        if (!m_bHeld)
            UngrabLocked();
        // libburn counts the space in data blocks of 2048 bytes, one per sector: 737280000 bytes
        // give 360000 sectors, though an audio sector carries 2352 bytes.
        return bytes < 0 ? -1 : int64_t(bytes) / 2048;
    }

    uint32_t StartAudioWrite(const std::vector<std::string>& files, bool finalize) override
    {
        std::lock_guard lk(BurnLock());
        // m_write.disc stays set until WriteResult collects the outcome, so even a finished write
        // bars the next one until then.
        if (!m_bHeld || m_write.disc)
            return DiscCode::kNotPrepared;
        m_write.disc = burn_disc_create();
        burn_session* session = burn_session_create();
        burn_disc_add_session(m_write.disc, session, BURN_POS_END);
        // The disc keeps its own reference, so session stays usable in the loop below, and freeing
        // the disc later frees the session with its tracks.
        burn_session_free(session);
        for (const std::string& f : files) {
            if (const uint32_t rc = AddTrackLocked(session, f)) {
                FreeWriteLocked();
                return rc;
            }
        }
        m_write.opts = burn_write_opts_new(m_drive);
        burn_write_opts_set_write_type(m_write.opts, BURN_WRITE_TAO, BURN_BLOCK_MODE1);
        burn_write_opts_set_multi(m_write.opts, finalize ? 0 : 1);
        burn_write_opts_set_underrun_proof(m_write.opts, 1);
        std::vector<char> reasons(BURN_REASONS_LEN + 1, 0);
        if (burn_precheck_write(m_write.opts, m_write.disc, reasons.data(), 1) <= 0) {
            m_message = reasons.data();
            FreeWriteLocked();
            return DiscCode::kWriteFailed;
        }
        m_write.cancelled = false;
        // Returns while libburn writes on a thread of its own, which needs the disc and the
        // options until the drive is idle; m_write keeps them alive.
        burn_disc_write(m_write.opts, m_write.disc);
        return DiscCode::kOk;
    }

    bool PollWrite(DiscWriteStatus* status) override
    {
        std::lock_guard lk(BurnLock());
        burn_progress p {};
        const enum burn_drive_status s = burn_drive_get_status(m_drive, &p);
        *status = {};
        status->busy = s != BURN_DRIVE_IDLE;
        status->action = ActionOf(s);
        // libburn counts tracks from 0, so its track 0 is reported as 1.
        status->track = p.track + 1;
        status->startSector = p.start_sector;
        status->sectors = p.sectors;
        status->sector = p.sector;
        status->bufferTotal = p.buffer_capacity;
        status->bufferFree = p.buffer_available;
        return true;
    }

    void CancelWrite() override
    {
        std::lock_guard lk(BurnLock());
        if (m_write.disc) {
            m_write.cancelled = true;
            burn_drive_cancel(m_drive);
        }
    }

    uint32_t WriteResult() override
    {
        std::lock_guard lk(BurnLock());
        if (!m_write.disc)
            return DiscCode::kNotPrepared;
        // Returns at once after a poll has said idle. Called earlier, it blocks until the write
        // ends and keeps the lock, so neither PollWrite nor CancelWrite gets through.
        WaitIdleLocked();
        const bool well = burn_drive_wrote_well(m_drive) == 1;
        // Copied before FreeWriteLocked resets m_write. A cancel wins over the drive's verdict,
        // even if the write had completed well.
        const bool cancelled = m_write.cancelled;
        FreeWriteLocked();
        if (cancelled)
            return DiscCode::kCancelled;
        if (well)
            return DiscCode::kOk;
        m_message = TakeMessages();
        return DiscCode::kWriteFailed;
    }

    uint32_t Eject() override
    {
        std::lock_guard lk(BurnLock());
        if (m_write.disc)
            return DiscCode::kFail;
        if (const uint32_t rc = GrabLocked())
            return rc;
        // The 1 ejects the disc as the drive is released, so both the grab and the program's claim
        // end here; Acquire is needed again before writing.
        burn_drive_release(m_drive, 1);
        m_bGrabbed = false;
        m_bHeld = false;
        return DiscCode::kOk;
    }

    std::string LastMessage() override
    {
        std::lock_guard lk(BurnLock());
        const std::string queued = TakeMessages();
        if (!queued.empty())
            m_message = queued;
        return m_message;
    }

private:
    static std::string Trimmed(const char* s, size_t max)
    {
        std::string t(s, strnlen(s, max));
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t;
    }

    uint32_t GrabLocked()
    {
        if (m_bGrabbed)
            return DiscCode::kOk;
        if (burn_drive_grab(m_drive, 1) == 1) {
            m_bGrabbed = true;
            return DiscCode::kOk;
        }
        int err = 0;
        m_message = TakeMessages(&err);
        return CodeOfOpenFailure(err, m_message);
    }

    void UngrabLocked()
    {
        // A drive whose write is not yet collected stays grabbed, even after Release; a later
        // query then hands it back.
        if (m_bGrabbed && !m_write.disc) {
            burn_drive_release(m_drive, 0);
            m_bGrabbed = false;
        }
    }

    uint32_t AddTrackLocked(burn_session* session, const std::string& file)
    {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st { };
        if (fd < 0 || fstat(fd, &st) != 0) {
            m_message = file + ": " + strerror(errno);
            if (fd >= 0)
                close(fd);
            return DiscCode::kInvalidParameter;
        }
        burn_source* src = burn_fd_source_new(fd, -1, st.st_size); // closes fd when freed
        burn_track* track = burn_track_create();
        // No offset and no tail; the 1 pads the last sector with zeros. A file of 5000 bytes takes
        // 3 sectors of 2352, 7056 bytes in all, the last 2056 of them zeros.
        burn_track_define_data(track, 0, 0, 1, BURN_AUDIO);
        const bool ok = src && burn_track_set_source(track, src) == BURN_SOURCE_OK
            && burn_session_add_track(session, track, BURN_POS_END) == 1;
        // Sources and tracks are reference counted: after success the session keeps the track and
        // the track keeps the source, so dropping our references leaves both alive. After a
        // failure the same calls free them and close the file.
        if (src)
            burn_source_free(src);
        else
            close(fd);
        burn_track_free(track);
        if (!ok)
            m_message = file + ": " + TakeMessages();
        return ok ? DiscCode::kOk : DiscCode::kFail;
    }

    // A write ends on libburn's own thread; after a cancel it stops promptly.
    void WaitIdleLocked()
    {
        while (burn_drive_get_status(m_drive, nullptr) != BURN_DRIVE_IDLE)
            usleep(100 * 1000);
    }

    void FreeWriteLocked()
    {
        if (m_write.opts)
            burn_write_opts_free(m_write.opts);
        if (m_write.disc)
            burn_disc_free(m_write.disc);
        m_write = {};
    }

    struct Write {
        burn_disc* disc = nullptr;
        burn_write_opts* opts = nullptr;
        bool cancelled = false;
    };

    burn_drive_info* m_infos;
    burn_drive* m_drive;
    DiscDriveDesc m_desc;
    bool m_bGrabbed = false;
    bool m_bHeld = false;
    Write m_write;
    std::string m_message;
};

// Finds and opens drives. Its m_message is apart from that of the drives it opens: a failed Open
// is explained here, a later failure by the drive's own LastMessage.
class CBurnDrives final : public IDiscDrives {
public:
    uint32_t Scan(std::vector<std::string>* addresses) override
    {
        std::lock_guard lk(BurnLock());
        addresses->clear();
        if (!LibraryReady())
            return NotReady();
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        int rc = 0;
        // 0 means the scan is still running, so the call is repeated until it succeeds or fails.
        while ((rc = burn_drive_scan(&infos, &count)) == 0) { }
        if (rc < 0) {
            m_message = TakeMessages();
            return DiscCode::kFail;
        }
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = {};
            if (burn_drive_get_adr(&infos[i], adr) > 0)
                addresses->push_back(adr);
            // Only the addresses are wanted, so each drive is dropped from libburn's list at once,
            // before the array that names it is freed.
            burn_drive_info_forget(&infos[i], 0);
        }
        if (infos)
            burn_drive_info_free(infos);
        return DiscCode::kOk;
    }

    uint32_t Open(const std::string& address, std::unique_ptr<IDiscDrive>* drive) override
    {
        std::lock_guard lk(BurnLock());
        drive->reset();
        if (!LibraryReady())
            return NotReady();
        std::vector<char> adr(address.begin(), address.end());
        adr.push_back(0);
        burn_drive_info* infos = nullptr;
        if (burn_drive_scan_and_grab(&infos, adr.data(), 1) != 1) {
            int err = 0;
            m_message = TakeMessages(&err);
            if (infos)
                burn_drive_info_free(infos);
            return CodeOfOpenFailure(err, m_message);
        }
        // From here the object owns infos and frees it; the failure path above has to do so
        // itself.
        auto d = std::make_unique<CBurnDrive>(infos);
        d->ReadDesc(address);
        // Identity read; the drive stays free for others until the program takes it.
        burn_drive_release(infos[0].drive, 0);
        d->MarkGrabbed(false);
        *drive = std::move(d);
        return DiscCode::kOk;
    }

    std::string LastMessage() override
    {
        std::lock_guard lk(BurnLock());
        return m_message;
    }

private:
    uint32_t NotReady()
    {
        m_message = "The disc burning library could not be started.";
        return DiscCode::kFail;
    }

    std::string m_message;
};

// "\040"-style escapes of a mounts table field.
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The three digits after the backslash are octal: \040 is 4 * 8 = 32, a space. The index
        // then steps over them. A backslash with fewer than three characters after it is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isdigit(uint8_t(field[i + 1]))) {
            out += char(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

std::shared_ptr<IDiscDrives> SystemDiscDrives()
{
    static std::shared_ptr<IDiscDrives> drives = std::make_shared<CBurnDrives>();
    return drives;
}

std::vector<std::string> MountPointsOf(const std::string& device, const std::string& mountsText)
{
    std::string real = device;
    // Resolves links, so that /dev/cdrom pointing to /dev/sr0 finds the table's entry for
    // /dev/sr0; a path that does not resolve is compared as given.
    if (char* r = realpath(device.c_str(), nullptr)) {
        real = r;
        free(r);
    }
    std::vector<std::string> out;
    std::istringstream lines(mountsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string dev, mnt;
        if (!(fields >> dev >> mnt))
            continue;
        // Decoded only after the split at white space: a space inside a name is written \040 and
        // would break the fields if decoded first.
        dev = Unescaped(dev);
        if (dev == device || dev == real)
            out.push_back(Unescaped(mnt));
    }
    return out;
}

} // namespace hvk::platform
