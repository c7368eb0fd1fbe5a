// What kind of storage a path lies on, in place of GetDriveType: asked of the file system that
// holds the path (statfs), since Linux paths carry no drive letters.
#pragma once
#include <string>

namespace hvk::platform {

enum class DriveKind {
    Unknown,   // the path does not exist or its file system is not known
    Fixed,     // a local disk file system
    Removable, // not told apart from Fixed on Linux; kept for the callers' switch
    Remote,    // NFS, SMB/CIFS, FUSE network mounts and kin
    CdRom,     // ISO 9660 or UDF
    RamDisk,   // tmpfs, ramfs
};

DriveKind GetDriveKind(const std::string& path);

} // namespace hvk::platform
