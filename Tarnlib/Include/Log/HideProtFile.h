// The hidden log: a size-bounded text file written as a ring, so that the recent part of the
// debug log is always at hand. Layout: an 8-byte little-endian header holding the next write
// offset N (8 <= N <= length), then text; in time order the text is [N, end) then [8, N).
// Also the file-level maintenance of log files: copying the ring into a log file and cutting
// old runs from the front of a log file.
//
// With multi-access several processes share the files; each operation locks its range
// (the ring's header bytes [0, 8) for ring reads and writes) with a retry loop and a time-out.
// Files are private to the user (mode 0600) in the user's state folder.
#pragma once
#include "LogFileIo.h"

#include <cstdint>
#include <string>

class CHideProtFile {
public:
    CHideProtFile() = default;

    // Opens "<state folder>/<folder>/<file>" (the folder is created, mode 0700).
    bool OpenHide(bool noFlush, const std::string& folderName, const std::string& fileName, uint32_t lenKiB,
        bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay);
    // The step of OpenHide that creates the folder when missing and opens the file in it.
    bool OpenInFolder(const std::string& folder, const std::string& fileName);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& GetFilePath() const { return m_path; }

    // Appends the text to the ring (cut back to offset 8 when it would reach the maximum).
    // When the header lock times out the text is kept and written with the next write, so
    // nothing is lost while another process holds the ring.
    uint32_t WriteText(const std::string& text);
    // The last count bytes in time order (without the header).
    uint32_t ReadTail(uint32_t count, std::string* text);
    // Bytes [offset, offset + count) clipped to the file, each chunk cut at its first NUL.
    uint32_t ReadRange(uint64_t offset, uint32_t count, std::string* text);

    uint64_t MaxSize() const { return m_maxSize; }
    // Settings without opening (for OpenInFolder users).
    void SetLimits(uint32_t lenKiB, bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay, bool noFlush);
    size_t HeldBackBytes() const { return m_heldBack.size(); }

    // The per-user folder of hidden logs ($XDG_STATE_HOME, else ~/.local/state).
    static std::string StateFolder();

private:
    uint32_t LockHeader(bool& locked);
    uint32_t ReadHeader(uint64_t length, uint64_t& n);

    hvk::platform::LogFile m_file;
    std::string m_path;
    uint64_t m_maxSize = 0;
    bool m_multiAccess = false;
    uint32_t m_lockTimeOut = 0;
    uint32_t m_retryDelay = 0;
    bool m_noFlush = false;
    std::string m_heldBack; // text not yet written because the ring was locked
};

// Copies the ring into the log file, oldest text first, replacing the log file's contents.
// Nothing happens (0) unless both paths are given and the ring exists and holds text; the log
// file is emptied only once the copy can go ahead. A lock time-out gives 1460 and changes
// nothing.
uint32_t CopyHideToLog(const std::string& hidePath, const std::string& logPath, bool multiAccess, uint32_t lockTimeOut,
    uint32_t retryDelay);
// Appends [offset, offset + count) of src (clipped) to the end of dst in chunks.
uint32_t CopyFileRange(hvk::platform::LogFile& src, hvk::platform::LogFile& dst, uint64_t offset, uint64_t count);
// Cuts the runs that started before today minus days from the front of the log file.
uint32_t AutoClearLog(
    const std::string& path, uint32_t days, bool multiAccess, uint32_t lockTimeOut, uint32_t retryDelay);
// Offset of the first run to keep (0: keep everything).
uint32_t FindClearOffset(hvk::platform::LogFile& file, uint32_t days, uint64_t& cut);
// Moves [offset, end) to the front and shortens the file.
uint32_t CutFileFront(hvk::platform::LogFile& file, uint64_t offset);
