// Files on POSIX in place of the Win32 file calls: open with sharing, positional reads and
// writes with 64-bit offsets, byte-range locks between processes, delete-on-close temporary
// files. Every function reports a Win32 error code (0 on success), mapped from errno.
//
// Byte-range locks are open-file-description (OFD) locks, so they belong to the descriptor
// like LockFileEx locks belong to the handle, and two descriptors of one process conflict.
//
// Windows share modes have no POSIX counterpart. They are kept with OFD read locks on marker
// bytes at the top of the offset range (far above any data, so byte-range locks on data never
// touch them): an open descriptor holds "opened for reading/writing" and "denies
// reading/writing" markers, and a new open first checks the markers of the others (under a
// short flock gate, so two opens cannot race past each other). A conflict fails the open with
// 32 (sharing violation) whenever the two share modes exclude each other. The locks are advisory:
// programs that do not follow them are not stopped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace hvk::platform {

enum class FileAccess { None, Read, Write, ReadWrite };

// What other openers may do while this descriptor is open.
enum FileShare : unsigned {
    kShareNone = 0,
    kShareRead = 1,
    kShareWrite = 2,
    kShareReadWrite = 3,
};

enum class FileDisposition {
    OpenExisting, // fail when missing
    OpenAlways,   // create when missing, keep contents
    CreateAlways, // create when missing, truncate (after the share check)
    CreateNew,    // fail with 80 when it exists
};

struct FileOpenSpec {
    FileAccess access = FileAccess::Read;
    unsigned share = kShareReadWrite;
    FileDisposition disposition = FileDisposition::OpenExisting;
    bool writeThrough = false;   // O_DSYNC
    bool sequential = false;     // read-ahead hint
    bool randomAccess = false;   // no read-ahead
    bool inheritable = false;    // descriptors are close-on-exec unless asked
    unsigned permissions = 0666; // for a created file, before the umask
};

// Opens a file. Returns the descriptor, or -1 with *err set. A folder cannot be opened as a
// file (5, access denied).
int OpenFile(const std::string& path, const FileOpenSpec& req, uint32_t* err);

// Closes a descriptor (its locks go with it).
uint32_t CloseFile(int fd);

// Reads up to count bytes at offset; *got is what was read (short only at the end of the file).
uint32_t ReadAt(int fd, uint64_t offset, void* buffer, size_t count, size_t* got);

// Writes count bytes at offset; *put is what was written before a failure.
uint32_t WriteAt(int fd, uint64_t offset, const void* buffer, size_t count, size_t* put);

// The same through the descriptor's own file pointer (shared by every holder of the descriptor).
uint32_t ReadNext(int fd, void* buffer, size_t count, size_t* got);
uint32_t WriteNext(int fd, const void* buffer, size_t count, size_t* put);
// Moves the file pointer (origin 0 begin, 1 current, 2 end); 131 for a negative position.
uint32_t SeekFile(int fd, int64_t offset, int origin, uint64_t* newPos);

// Copies count bytes from offset of fdIn to fdOut's file pointer inside the kernel (no copy
// through user memory); *copied is what was copied, short only at the end of the input.
// 50 (not supported) when the two files cannot be copied that way (other file systems,
// pipes), so the caller copies through a buffer instead.
uint32_t CopyFileRange(int fdIn, uint64_t offset, int fdOut, uint64_t count, uint64_t* copied);

uint32_t GetFileSize(int fd, uint64_t* size);
uint32_t SetFileSize(int fd, uint64_t size);
uint32_t SyncFile(int fd);

// Times as 100 ns units since 1601-01-01 UTC. Creation is the birth time where the file
// system keeps one, else the last write time.
uint32_t GetFileTimes(int fd, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite);

// Locks offset..offset+length-1. A length of 0 locks nothing and succeeds. Returns 33 (lock
// violation) when another descriptor holds a conflicting lock and wait is false. An exclusive
// lock on a read-only descriptor (which POSIX allows only as a read lock) is taken as a read
// lock after checking that no other descriptor holds any lock on the range.
uint32_t LockFileRange(int fd, uint64_t offset, uint64_t length, bool exclusive, bool wait);
uint32_t UnlockFileRange(int fd, uint64_t offset, uint64_t length);

// How a delete-on-close temporary is made. Auto uses an unnamed file (O_TMPFILE) where the
// file system allows it, else creates the name exclusively and unlinks it at once; either way
// nothing is left behind, even when the process dies.
enum class TempFileKind { Auto, NamedThenUnlinked };

// Creates a delete-on-close file in folder (read/write, mode 0600). name is the name used when
// the file system needs a named file; 80 when that name exists.
int CreateDeleteOnCloseFile(const std::string& folder, const std::string& name, TempFileKind kind, uint32_t* err);

// The absolute form of a path without touching the file system beyond the current folder:
// relative paths are joined to it, "." and ".." resolved textually, a trailing separator kept.
// 122 when the result would need PATH_MAX characters or more; 87 for an empty path.
uint32_t FullPathName(const std::string& path, std::string& full);

// The part of a full path behind its last '/' (empty when it ends in one).
std::string FileNamePart(const std::string& fullPath);

// Exists, and what it is, without following a final symbolic link when noFollow is set.
enum class PathKind { Missing, File, Folder, Link, Other };
PathKind GetPathKind(const std::string& path, bool noFollow, uint32_t* err = nullptr);

} // namespace hvk::platform
