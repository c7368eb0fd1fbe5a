// A recording grown past any size a test needs without writing its audio: the data chunk of a
// written recording is lengthened by a hole (bytes the file system does not store), and the
// chunks behind it with the chunk table are moved on by as much. Plain C++ over the container's
// layout, so hosts built apart from the libraries (the desktop extractor's test) take it too.
#pragma once
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace growtest {

inline uint64_t Le64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

inline void PutLe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Writes the recording at from, grown by grow bytes of silence, to to; false when from is no
// recording of the layout this knows (header 16 bytes, chunk entries of 24, the head entry of
// 20 and, from version 21.00 on, the checksum block of 12 at the end).
inline bool GrowRecording(const std::string& from, const std::string& to, uint64_t grow)
{
    std::ifstream in(from, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 64 || std::memcmp(b.data(), "ORLTWQMS", 8) != 0)
        return false;
    const uint32_t major = uint32_t(b[8]) | uint32_t(b[9]) << 8, minor = uint32_t(b[12]) | uint32_t(b[13]) << 8;
    const uint64_t sums = major * 100 + minor >= 2100 ? 12 : 0;
    const uint64_t len = b.size();
    const uint64_t head = Le64(&b[len - sums - 16]), headSize = Le64(&b[len - sums - 8]);
    if (head + headSize + sums != len || headSize < 20)
        return false;
    uint64_t dataOff = 0, dataEnd = 0;
    for (uint64_t e = head; e + 24 <= head + headSize - 20; e += 24)
        if (std::memcmp(&b[e], "data", 4) == 0) {
            dataOff = Le64(&b[e + 8]);
            dataEnd = dataOff + Le64(&b[e + 16]);
            PutLe64(&b[e + 16], Le64(&b[e + 16]) + grow);
        }
    if (dataEnd == 0)
        return false;
    for (uint64_t e = head; e + 24 <= head + headSize - 20; e += 24)
        if (Le64(&b[e + 8]) > dataOff)
            PutLe64(&b[e + 8], Le64(&b[e + 8]) + grow);
    PutLe64(&b[head + headSize - 16], head + grow);
    // The hole goes in before the data chunk's closing bytes (its last 8).
    const uint64_t cut = dataEnd - 8;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::pwrite(fd, b.data(), cut, 0) == ssize_t(cut)
        && ::pwrite(fd, b.data() + cut, len - cut, off_t(cut + grow)) == ssize_t(len - cut);
    ::close(fd);
    return ok;
}

} // namespace growtest
