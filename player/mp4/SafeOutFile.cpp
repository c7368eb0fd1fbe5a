/*
 * Open creates a randomly named temporary next to the target, the caller writes through File(),
 * and Commit closes and renames it. A non-empty m_temp means that the temporary is still owned, so
 * Discard, which the destructor also runs, removes it.
 */
#include "SafeOutFile.h"

#include "MuError.h"
#include "PosixFile.h"
#include "StdClasses2.h"
#include "Win32Error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace pf = hvk::platform;

bool CSafeOutFile::Open(ErPr_ERR_DESCR* d)
{
    Discard();
    if (!m_overwrite && pf::GetPathKind(m_target, true) != pf::PathKind::Missing)
        return MuFail(d, pf::kErrFileExists, "CreateFile", m_target.c_str(), __FILE__, __LINE__);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    ErPr_ERR_DESCR e;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = m_target + ".~";
        for (int i = 0; i < 6; ++i)
            name += kChars[gen() % (sizeof kChars - 1)];
        if (m_file.Open(name, CFileMuPltf::kMustNotExist | 2, &e)) {
            m_temp = std::move(name);
            return true;
        }
        // Only a name collision is worth another try; a different error, or the hundredth
        // collision, goes to the caller.
        if (e.code != pf::kErrFileExists)
            break;
    }
    return MuPass(d, e);
}

bool CSafeOutFile::Commit(ErPr_ERR_DESCR* d)
{
    if (m_temp.empty())
        return MuFail(d, pf::kErrInvalidHandle, "MoveFileEx", m_target.c_str(), __FILE__, __LINE__);
    // Closed before the rename: a failed close leaves m_temp set, so the file is removed later and
    // never reaches the target name.
    if (!m_file.Close(d))
        return false;
    const unsigned how = m_overwrite ? 0 : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(), how) != 0) {
        const std::string arg = m_temp + " -> " + m_target;
        return MuFail(d, pf::LastWin32Error(), "MoveFileEx", arg.c_str(), __FILE__, __LINE__);
    }
    m_temp.clear();
    return true;
}

void CSafeOutFile::Discard()
{
    ErPr_ERR_DESCR ignored;
    m_file.Close(&ignored);
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
}
