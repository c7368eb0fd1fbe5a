// File exception of the 64-bit file class and its kin: a cause, the operating-system error
// (a Win32 code) and the file's name.
#pragma once
#include "Exception.h"
#include <cstdint>
#include <string>

class CFileException : public CException {
public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause = none, int32_t osError = -1, std::string fileName = {});

    // The cause that stands for a Win32 error code.
    static int OsErrorToCause(uint32_t osError);

    bool GetErrorMessage(std::string& out) const override;

    int m_cause;
    int32_t m_lOsError; // Win32 code, -1 when none
    std::string m_strFileName;
};
