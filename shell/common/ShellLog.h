// The debug log of one shell library. Several objects of the library may be alive at once on
// different threads of the host; they share one log: the first object that asks for it opens
// the file, the last one that lets it go closes it. The library's error objects are attached
// once to this object, which forwards to the log under its lock, so no write can reach a log
// another thread is closing.
#pragma once
#include "MessError.h"

#include <memory>
#include <mutex>
#include <string>

class CDebugProt;

class CShellLog : public IDebugLogTarget {
public:
    // The library's one log (attached to the library's error objects on first use).
    static CShellLog& Library();

    // Joins the running log, or starts one on the file (numbered: on the first free name
    // "<folder>/<name without extension>_NNN.txt", NNN from 000 to 999, created exclusively).
    // False when no log runs afterwards; every true is matched by one Leave.
    bool Join(const std::string& file, bool numbered);
    void Leave();
    bool IsOn() const;
    // The file of the running log, empty when none runs.
    std::string FilePath() const;
    // A line (CR LF added when missing) with a time stamp unless noStamp; nothing when no log runs.
    void Write(const std::string& text, bool noStamp = false);

    // The first free numbered name beside the given file, created empty; empty when all 1000
    // exist or the folder cannot be written.
    static std::string CreateNumberedFile(const std::string& file);

    bool IsLogSetUp() const override;
    uint32_t WriteLog(const std::string& text, bool stamp, bool deferred) override;

private:
    CShellLog() = default;

    mutable std::recursive_mutex m_lock;
    std::unique_ptr<CDebugProt> m_log;
    int m_users = 0;
    std::string m_path;
};
