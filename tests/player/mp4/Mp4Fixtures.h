// Fixtures of the MP4 tests: boxes built byte by byte, files written and read back, MP4 files
// made by ffmpeg at test time, and the independent checks (ffprobe, ffmpeg's framemd5 and the
// test-only box walker mp4walk.py).
#pragma once
#include "CodecFixtures.h"
#include "ErrDescr.h"
#include "StdClasses2.h"
#include "Tarnlib/Include/Files/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mp4fx {

using Bytes = std::vector<uint8_t>;
using codecfx::ReadAll;

inline void Put32(Bytes& b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
inline void Put64(Bytes& b, uint64_t v)
{
    Put32(b, uint32_t(v >> 32));
    Put32(b, uint32_t(v));
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes Be32s(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values)
        Put32(out, v);
    return out;
}

// A box with an 8-byte header.
inline Bytes Box(const char* type, const Bytes& content = {})
{
    Bytes b;
    Put32(b, uint32_t(8 + content.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), content.begin(), content.end());
    return b;
}
// A box with the 16-byte header (size 1, 64-bit size).
inline Bytes Box64(const char* type, const Bytes& content = {})
{
    Bytes b;
    Put32(b, 1);
    b.insert(b.end(), type, type + 4);
    Put64(b, 16 + content.size());
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

inline void WriteBytes(const std::string& path, const Bytes& data)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Standard output of a shell command and its exit status.
struct RunResult {
    int status = -1;
    std::string out;
};
inline RunResult Capture(const std::string& cmd)
{
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

inline std::string Walker()
{
    return std::string("'") + HVK_TEST_PYTHON + "' '" + HVK_TEST_SOURCE_DIR + "/tests/player/mp4/mp4walk.py'";
}
// The walker's own text, for the recipes of files it reshaped.
inline std::string WalkerText()
{
    std::ifstream f(std::string(HVK_TEST_SOURCE_DIR) + "/tests/player/mp4/mp4walk.py", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
inline std::string Q(const std::string& path)
{
    return "'" + path + "'";
}

// Runs ffmpeg with its output options and the output path last; true on success.
inline bool Ffmpeg(const std::string& args, const std::string& out)
{
    return codecfx::Run("ffmpeg -nostdin -v error -y " + args + " " + Q(out));
}

// Every packet's checksum, timestamps and size, as ffmpeg reads them.
inline std::string FrameMd5(const std::string& path)
{
    return Capture("ffmpeg -nostdin -v error -i " + Q(path) + " -map 0 -c copy -f framemd5 - 2>/dev/null").out;
}

// The top-level box types in file order as ffprobe's trace shows them.
inline std::vector<std::string> TopLevelByFfprobe(const std::string& path)
{
    const std::string log = Capture("ffprobe -v trace " + Q(path) + " 2>&1").out;
    std::vector<std::string> types;
    const std::string key = "parent:'root' sz:";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const size_t line = log.rfind('\n', at);
        const size_t type = log.find("type:'", line == std::string::npos ? 0 : line);
        if (type != std::string::npos && type < at)
            types.push_back(log.substr(type + 6, 4));
    }
    return types;
}

// Streams and packet counts as ffprobe reports them, without the file-specific parts.
inline std::string StreamsByFfprobe(const std::string& path)
{
    return Capture(
        "ffprobe -v error -show_entries stream=index,codec_name,nb_read_packets,duration_ts -count_packets -of "
        "json "
        + Q(path))
        .out;
}

} // namespace mp4fx
