// A file written under a temporary name beside its target and renamed onto it only when the
// writer commits; anything else (a failure, an exception, a crash) leaves the target as it
// was and the temporary removed (or, after a crash, a stray "<target>.~XXXXXX").
#pragma once
#include "FileMuPltf.h"

#include <string>

class CSafeOutFile {
public:
    // overwrite: an existing target is replaced; without it an existing target fails the open
    // and, should one appear meanwhile, the commit.
    CSafeOutFile(std::string target, bool overwrite) : m_target(std::move(target)), m_overwrite(overwrite) { }
    CSafeOutFile(const CSafeOutFile&) = delete;
    CSafeOutFile& operator=(const CSafeOutFile&) = delete;
    ~CSafeOutFile() { Discard(); }

    // Creates the temporary (read and write, new). Failures are "CreateFile" errors.
    bool Open(ErPr_ERR_DESCR* d);
    CFileMuPltf& File() { return m_file; }
    const std::string& TempName() const { return m_temp; }
    // Closes the temporary and renames it onto the target.
    bool Commit(ErPr_ERR_DESCR* d);
    // Closes and removes the temporary (nothing once committed).
    void Discard();

private:
    std::string m_target;
    bool m_overwrite;
    std::string m_temp;
    CFileMuPltf m_file;
};
