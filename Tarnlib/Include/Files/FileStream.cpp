/*
 * Opens a file by the path exactly as the caller gave it and stores the full form beside the
 * descriptor; everything else is inherited from CFile64.
 */
#include "FileStream.h"

#include "FileException.h"
#include "FileFlagMap.h"
#include "PosixFile.h"
#include "Win32Error.h"

#include <climits>

namespace pf = hvk::platform;

CFileStream::~CFileStream() = default;

bool CFileStream::Open(const std::string& path, uint32_t flags, CFileException* e)
{
    Close();
    // PATH_MAX includes the terminating null, so a path of that many characters cannot fit.
    if (path.size() >= size_t(PATH_MAX)) {
        if (e) {
            e->m_cause = CFileException::badPath;
            e->m_lOsError = int32_t(pf::kErrFilenameExcedRange);
            e->m_strFileName = path;
        }
        return false;
    }
    m_strFileName = MakeFullPath(path);
    uint32_t code = 0;
    int fd = pf::OpenFile(path, OpenSpecFromFlags(flags), &code);
    if (fd < 0) {
        if (e) {
            e->m_cause = CFileException::OsErrorToCause(code);
            e->m_lOsError = int32_t(code);
            e->m_strFileName = path;
        }
        // A failed open leaves no path behind, the same state as after Close.
        m_strFileName.clear();
        return false;
    }
    m_fd = fd;
    m_bOwnsHandle = true;
    m_bCloseOnDelete = true;
    return true;
}
