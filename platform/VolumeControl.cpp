#include "VolumeControl.h"

#include "DiscDrives.h"
#include "UDisks.h"
#include "Win32Error.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <linux/cdrom.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace hvk::platform {
namespace {

uint32_t CodeOfErrno(int err)
{
    // A device that is busy is one another program uses.
    return err == EBUSY ? kErrAccessDenied : Win32FromErrno(err);
}

std::vector<std::string> MountPoints(const std::string& device)
{
    std::ifstream f("/proc/self/mounts");
    std::stringstream s;
    s << f.rdbuf();
    return MountPointsOf(device, s.str());
}

class CCdromControl final : public IVolumeControl {
public:
    ~CCdromControl() override { Close(); }

    uint32_t Open(const std::string& devicePath) override
    {
        Close();
        m_path = devicePath;
        m_fd = open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return m_fd < 0 ? Win32FromErrno(errno) : kErrSuccess;
    }

    uint32_t Lock() override
    {
        if (m_lockFd >= 0)
            return kErrSuccess;
        // A mounted disc holds the device itself; the exclusive open follows its unmount.
        if (!MountPoints(m_path).empty())
            return kErrSuccess;
        return OpenExclusive();
    }

    // A disc the desktop mounted is unmounted by its disk service, as its user may; what is
    // left (no service, or mounts of its own) by the system call, which needs the right to.
    uint32_t Dismount() override
    {
        if (!MountPoints(m_path).empty()) {
            const UDisksResult r = UDisksUnmount(m_path);
            if (r.present && r.code != kErrSuccess)
                return r.code;
        }
        for (const std::string& m : MountPoints(m_path))
            if (umount2(m.c_str(), 0) != 0)
                return CodeOfErrno(errno);
        return OpenExclusive();
    }

    uint32_t AllowRemoval() override { return ioctl(m_fd, CDROM_LOCKDOOR, 0) != 0 ? CodeOfErrno(errno) : kErrSuccess; }

    uint32_t Eject() override
    {
        const UDisksResult r = UDisksEject(m_path);
        if (r.present)
            return r.code;
        return ioctl(m_fd, CDROMEJECT, 0) != 0 ? CodeOfErrno(errno) : kErrSuccess;
    }

    void Close() override
    {
        if (m_lockFd >= 0)
            close(m_lockFd);
        if (m_fd >= 0)
            close(m_fd);
        m_lockFd = m_fd = -1;
    }

private:
    uint32_t OpenExclusive()
    {
        if (m_lockFd >= 0)
            return kErrSuccess;
        m_lockFd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
        return m_lockFd < 0 ? CodeOfErrno(errno) : kErrSuccess;
    }

    std::string m_path;
    int m_fd = -1;
    int m_lockFd = -1;
};

} // namespace

std::unique_ptr<IVolumeControl> SystemVolumeControl()
{
    return std::make_unique<CCdromControl>();
}

} // namespace hvk::platform
