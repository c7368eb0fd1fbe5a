// The program's file class: 64-bit seek and length, an open test, creation of a uniquely
// numbered file, and hand-over of a descriptor between file objects. Every failure is thrown
// as a CFileException* (the catcher deletes it) carrying the Win32 code and the file's path;
// Open and CreateUniqueFile report through their result instead.
//
// The file pointer is the descriptor's own, so objects that share a descriptor (AttachFrom)
// share it too. Not locked: the owner serialises every use.
#pragma once
#include "FileOpenFlags.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CFileException;

class CFile64 : public FileOpenFlags {
public:
    enum SeekPosition : int { begin = 0, current = 1, end = 2 };

    // Flags of CreateUniqueFile.
    enum : uint32_t {
        uniqueDeleteOnClose = 0x1,
        uniqueNotIndexed = 0x2,    // nothing to do on Linux
        uniqueNoCompression = 0x4, // nothing to do on Linux
        uniqueSequential = 0x8,
        uniqueShareRead = 0x10,
        uniqueShareWrite = 0x20,
    };

    CFile64() = default;
    virtual ~CFile64();
    CFile64(const CFile64&) = delete;
    CFile64& operator=(const CFile64&) = delete;

    // Closes what was open (the virtual Close, so a derived class can clean up), then opens the
    // full form of the path. On failure e (when given) gets the cause, code and full path.
    virtual bool Open(const std::string& path, uint32_t flags, CFileException* e = nullptr);
    // Bytes read; a short count only at the end of the file.
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual void Write(const void* buffer, uint32_t count);
    virtual void Flush();
    // Closes the descriptor when this object owns it; empties the path in every case; throws
    // after closing when the system reports an error.
    virtual void Close();
    // Closes without reporting anything (for clean-up paths).
    virtual void Abort();
    virtual std::string GetFilePath() const { return m_strFileName; }
    std::string GetFileName() const;

    virtual uint64_t Seek64(int64_t offset, int origin);
    uint64_t SeekToEnd64() { return Seek64(0, end); }
    uint64_t SeekToBegin64() { return Seek64(0, begin); }
    uint64_t GetPosition64() { return Seek64(0, current); }
    uint64_t GetLength64();
    // The pointer stays at the new end.
    void SetLength64(uint64_t length);
    bool IsOpen() const { return m_fd >= 0; }

    // Creates folder/prefix<n>extension for n = 1..999 (prefix and extension alone when
    // exact), skipping names that exist; stops at the tenth other failure. Returns 0, or the
    // last Win32 code; the path is the last name tried.
    uint32_t CreateUniqueFile(
        const std::string& folder, const std::string& prefix, const std::string& extension, uint32_t flags, bool exact);

    // Takes the other's descriptor and path and becomes their owner; the other is left closed.
    void TakeOver(CFile64& other);
    // Uses the other's descriptor, which the other keeps owning: Close here only forgets it.
    void AttachFrom(const CFile64& other);
    // Forgets the descriptor without closing it and empties the path.
    void Detach();

    int Descriptor() const { return m_fd; }

protected:
    // Positional I/O that leaves the file pointer alone: one call per transfer on hot paths.
    void ReadAt64(uint64_t offset, void* buffer, size_t count);
    void WriteAt64(uint64_t offset, const void* buffer, size_t count);
    [[noreturn]] void ThrowFileError(uint32_t code) const;

    int m_fd = -1;
    bool m_bCloseOnDelete = false;
    bool m_bOwnsHandle = false;
    std::string m_strFileName;
};

// The full form of a path; the path itself when that cannot be made.
std::string MakeFullPath(const std::string& path);

// Whether a path lies on a local (0), CD-ROM (1) or remote (2) file system. Windows-form paths
// name no drive here, except that \\server\share counts as remote.
bool IsPathOnDriveType(const std::string& path, int kind);
