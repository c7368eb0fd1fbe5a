// The file exception a call throws, owned by the caller; null when it throws none.
#pragma once

#include "FileException.h"

#include <memory>

template<class F> std::unique_ptr<CFileException> ThrownFileEx(F&& f)
{
    try {
        f();
    } catch (CFileException* e) {
        return std::unique_ptr<CFileException>(e);
    }
    return nullptr;
}
