// How the class-library open flags of the file classes map onto the platform's open: access,
// sharing, creation and the cache hints.
#pragma once
#include "FileOpenFlags.h"
#include "PosixFile.h"

inline hvk::platform::FileOpenSpec OpenSpecFromFlags(uint32_t flags)
{
    hvk::platform::FileOpenSpec s;
    switch (flags & FileOpenFlags::modeAccessMask) {
    case FileOpenFlags::modeRead: s.access = hvk::platform::FileAccess::Read; break;
    case FileOpenFlags::modeWrite: s.access = hvk::platform::FileAccess::Write; break;
    case FileOpenFlags::modeReadWrite: s.access = hvk::platform::FileAccess::ReadWrite; break;
    default: s.access = hvk::platform::FileAccess::None; break;
    }
    switch (flags & FileOpenFlags::shareMask) {
    case FileOpenFlags::shareDenyWrite: s.share = hvk::platform::kShareRead; break;
    case FileOpenFlags::shareDenyRead: s.share = hvk::platform::kShareWrite; break;
    case FileOpenFlags::shareDenyNone: s.share = hvk::platform::kShareReadWrite; break;
    default: s.share = hvk::platform::kShareNone; break;
    }
    if (flags & FileOpenFlags::modeCreate)
        s.disposition = (flags & FileOpenFlags::modeNoTruncate) ? hvk::platform::FileDisposition::OpenAlways
                                                                : hvk::platform::FileDisposition::CreateAlways;
    else
        s.disposition = hvk::platform::FileDisposition::OpenExisting;
    s.writeThrough = (flags & FileOpenFlags::osWriteThrough) != 0;
    s.randomAccess = (flags & FileOpenFlags::osRandomAccess) != 0;
    s.sequential = (flags & FileOpenFlags::osSequentialScan) != 0;
    // No-buffering needs sector-aligned buffers and offsets under O_DIRECT; the page cache
    // serves the same callers without that hazard.
    return s;
}
