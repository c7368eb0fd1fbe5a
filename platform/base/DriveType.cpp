#include "DriveType.h"

#include <sys/vfs.h>

namespace hvk::platform {

namespace {
struct FsKind {
    unsigned long magic;
    DriveKind kind;
};

// Magic numbers of <linux/magic.h>, written out so no kernel header is needed.
constexpr FsKind kFsKinds[] = {
    {0x6969, DriveKind::Remote},      // NFS
    {0x517B, DriveKind::Remote},      // SMB
    {0xFF534D42, DriveKind::Remote},  // CIFS
    {0xFE534D42, DriveKind::Remote},  // SMB2/3
    {0x65735546, DriveKind::Remote},  // FUSE (sshfs and other network mounts)
    {0x564C, DriveKind::Remote},      // NCP
    {0x73757245, DriveKind::Remote},  // Coda
    {0x5346414F, DriveKind::Remote},  // AFS
    {0x6B414653, DriveKind::Remote},  // kAFS
    {0x01021997, DriveKind::Remote},  // 9p
    {0x9660, DriveKind::CdRom},       // ISO 9660
    {0x15013346, DriveKind::CdRom},   // UDF
    {0x01021994, DriveKind::RamDisk}, // tmpfs
    {0x858458F6, DriveKind::RamDisk}, // ramfs
};
} // namespace

DriveKind GetDriveKind(const std::string& path)
{
    struct statfs sf;
    if (path.empty() || statfs(path.c_str(), &sf) != 0)
        return DriveKind::Unknown;
    const unsigned long magic = (unsigned long)(sf.f_type) & 0xFFFFFFFFul;
    for (const auto& k : kFsKinds)
        if (k.magic == magic)
            return k.kind;
    return DriveKind::Fixed;
}

} // namespace hvk::platform
