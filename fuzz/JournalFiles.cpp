// Reads any bytes as a systemd journal file through the event-log report (the journal reader
// under the report's three logs). A journal file is mostly empty room its hash tables keep, so
// the input gives it as its non-empty parts: the file length (uint32, little-endian, at most
// 16 MiB), then parts of (offset uint32, length uint16, bytes); all else is zero. The report
// ends, and each log's records keep to the listing's length limit (a read error's line may
// follow a full listing).
#include "EventViewerProt.h"
#include "JournalEventSource.h"
#include "fuzz/FuzzRamFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kMaxFile = 16u << 20;
constexpr uint32_t kListingLimit = 64u << 10;

uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The journal file of the input; false when the input does not describe one.
bool WriteJournal(const std::string& path, const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    const uint32_t length = Le(data, 4);
    if (length > kMaxFile)
        return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, off_t(length)) == 0;
    for (size_t at = 4; ok && at + 6 <= size;) {
        const uint32_t offset = Le(data + at, 4);
        const size_t n = std::min<size_t>(Le(data + at + 4, 2), size - at - 6);
        at += 6;
        if (uint64_t(offset) + n <= length)
            ok = ::pwrite(fd, data + at, n, off_t(offset)) == ssize_t(n);
        at += n;
    }
    ::close(fd);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzRamFile("journal");
    if (!WriteJournal(path, data, size))
        return 0;
    CEventViewerProt prot(0, kListingLimit, 1, std::make_unique<CJournalEventSource>(std::vector<std::string> {path}));
    const char* const names[] = {"System", "Application", "Security"};
    for (int log = 0; log < 3; ++log)
        if (prot.ProtWinEvt(names[log], log).size() > kListingLimit + 64)
            std::abort();
    ::unlink(path.c_str());
    return 0;
}
