// The optical drives of the system as the disc burner uses them: discovery by address, the
// identity, profiles and feature codes of a drive, exclusive access, the state of the disc in
// it, its free space and an audio session written track at once whose progress is polled.
// The system's drives are reached through libburn; tests put a drive of their own behind the
// same interfaces. Results are the burner's codes below (0 success); the text of the last
// library message explains a failure.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hvk::platform {

// Result codes of the drive layer, in the numbering the burner's error texts use.
namespace DiscCode {
constexpr uint32_t kOk = 0;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kNotSupported = 50;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kFail = 0x80004005;
constexpr uint32_t kCancelled = 0xC0AA0002;
constexpr uint32_t kNoMedia = 0xC0AA0202;
constexpr uint32_t kBecomingReady = 0xC0AA0205;
constexpr uint32_t kLocked = 0xC0AA0210;      // the drive is held by another program
constexpr uint32_t kWriteFailed = 0xC0AA0301; // the drive did not complete the write
constexpr uint32_t kNotPrepared = 0xC0AA0502;
constexpr uint32_t kMediaNotBlank = 0xC0AA0506;
constexpr uint32_t kTrackLimit = 0xC0AA0508;
constexpr uint32_t kNoSpace = 0xC0AA0509;
} // namespace DiscCode

// Bytes of one CD audio sector (2 channels, 16 bits, 44100 Hz, 1/75 s).
constexpr int64_t kCdAudioSectorBytes = 2352;

// What a drive tells about itself when it is opened.
struct DiscDriveDesc {
    std::string address; // "/dev/sr0", "stdio:/path"
    std::string vendor, product, revision;
    std::vector<std::string> volumes; // the address, then the mount points of its disc
    std::vector<uint32_t> profiles;   // MMC profile numbers the drive supports
    std::vector<uint32_t> currentProfiles;
    std::vector<uint32_t> features; // MMC feature codes
    std::vector<uint32_t> currentFeatures;
    bool canLoadMedia = false; // a tray the drive can close itself
};

// The disc in a drive as the blank test sees it.
enum class DiscState { Blank, NotBlank, NoMedia, NotReady };

// One poll of a running write.
struct DiscWriteStatus {
    bool busy = false;
    int action = 0; // 0 unknown, 1 preparing, 2 writing, 3 finishing
    int track = 0;  // 1-based
    int startSector = 0, sectors = 0, sector = 0;
    uint32_t bufferTotal = 0, bufferFree = 0;
    int elapsedSec = 0;
};

class IDiscDrive {
public:
    virtual ~IDiscDrive() = default;
    virtual const DiscDriveDesc& Desc() const = 0;
    // Exclusive use of the drive by this program; Release gives it up.
    virtual uint32_t Acquire() = 0;
    virtual void Release() = 0;
    virtual bool Acquired() const = 0;
    // The program that holds the drive, when the system tells.
    virtual std::string Owner() = 0;
    virtual uint32_t GetDiscState(DiscState* state) = 0;
    // The profile of the loaded disc (0: none or unknown).
    virtual uint32_t MediaProfile() = 0;
    // Free sectors on the loaded disc; -1 unknown.
    virtual int64_t FreeSectors() = 0;
    // Starts writing one session of audio tracks, each file's bytes as 16-bit stereo PCM at
    // 44100 Hz, the last sector of a track padded with zeros. The files are only read. With
    // finalize false the disc stays open for more sessions.
    virtual uint32_t StartAudioWrite(const std::vector<std::string>& files, bool finalize) = 0;
    // False: the state of the write could not be read.
    virtual bool PollWrite(DiscWriteStatus* status) = 0;
    virtual void CancelWrite() = 0;
    // The outcome once a poll says the write is no longer busy.
    virtual uint32_t WriteResult() = 0;
    virtual uint32_t Eject() = 0;
    // The library's text of the latest failure ("" none).
    virtual std::string LastMessage() = 0;
};

class IDiscDrives {
public:
    virtual ~IDiscDrives() = default;
    // The addresses of the system's drives.
    virtual uint32_t Scan(std::vector<std::string>* addresses) = 0;
    // Opens one drive by address and reads its description.
    virtual uint32_t Open(const std::string& address, std::unique_ptr<IDiscDrive>* drive) = 0;
    virtual std::string LastMessage() = 0;
};

// The system's drives through libburn.
std::shared_ptr<IDiscDrives> SystemDiscDrives();

// Mount points of a device in a mounts table ("/proc/self/mounts" format).
std::vector<std::string> MountPointsOf(const std::string& device, const std::string& mountsText);

} // namespace hvk::platform
