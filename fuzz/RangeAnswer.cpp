// The range reader's reading of an answer's header lines: the content length and modification
// time of a probe, the server's file name from Content-Disposition, the Content-Range of a
// range request. Checks what readers rely on: a length taken is within the reader's bound, a
// range taken starts where it was asked and ends inside it, and a file name is a bare name
// (no path, no control character, at most 255 bytes).
#include "IFileHttp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 8192)
        return 0;
    // The first bytes choose the asked range, the rest are the header lines.
    const int64_t position = int64_t(data[0]) * 4096 + data[1];
    const int64_t length = data[2] == 0 ? -1 : int64_t(data[2]) * 16 + data[3];
    std::vector<std::string> lines {"HTTP/1.1 206 Partial Content"};
    std::string line;
    for (size_t i = 4; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
    lines.push_back(line);
    const CIFileHttp::AnswerInfo a = CIFileHttp::ReadAnswerLines(lines, position, length);
    if (a.infoOk && (a.length < 0 || a.length > (int64_t(1) << 50)))
        std::abort();
    if (a.rangeOk && length >= 0 && (a.rangeEnd <= position || a.rangeEnd > position + length))
        std::abort();
    const std::string& n = a.fileName;
    if (n.size() > 255 || n == "." || n == ".." || n.find_first_of("/\\") != std::string::npos)
        std::abort();
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F)
            std::abort();
    return 0;
}
