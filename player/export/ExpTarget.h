// The file an export makes. Every export writes its file under a work name beside the target
// ("<target>.part") and renames it onto the target only when the export succeeded, so a
// failed, cancelled or killed export leaves an older file of that name whole and nothing half
// written under the name. Before it begins, an export claims the name (a lock that dies with
// its process), refuses a target that is the recording itself however the path is spelled, and
// removes the work files an earlier export to the name left behind when it was killed.
#pragma once
#include "NamedMutex.h"

#include <memory>
#include <string>

class CMessError;

class CExpTarget {
public:
    explicit CExpTarget(std::string path);
    ~CExpTarget();
    CExpTarget(const CExpTarget&) = delete;
    CExpTarget& operator=(const CExpTarget&) = delete;

    // Checks the target against the recording (source: its path, empty for none), claims the
    // name and removes stale work files. False with the error recorded.
    bool Begin(const std::string& source, CMessError* err);
    const std::string& Path() const { return m_path; }
    // Where the export writes.
    const std::string& WorkPath() const { return m_work; }
    // Renames the work file onto the target. False with the error recorded (the work file
    // is removed).
    bool Commit(CMessError* err);
    // The writer put the file in place itself: nothing is left to rename or remove.
    void Done() { m_open = false; }
    // Removes the work file and what its writers keep beside it (nothing after a commit).
    void Discard();

    // The same file: by device and inode when both exist, else by the resolved paths.
    static bool SameFile(const std::string& a, const std::string& b);
    // A name an export to target leaves beside it while it writes.
    static bool IsWorkFileOf(const std::string& target, const std::string& name);

private:
    void RemoveStale(const std::string& source) const;

    std::string m_path;
    std::string m_work;
    std::string m_source;
    std::unique_ptr<hvk::platform::NamedMutex> m_claim;
    bool m_open = false;
};
