// Any bytes as a recording for the file analyser: the walk and every later phase must end with a
// report, within the file's bytes, whatever the tags, lengths and sums say. The first byte picks
// the read block, so that records fall across block edges everywhere.
#include "FileAnalyzProc.h"
#include "FuzzRamFile.h"
#include "MessError.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::string src = FuzzRamFile("analyz-src");
    static const std::string foot = FuzzRamFile("analyz-foot");
    std::FILE* f = std::fopen(src.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    std::fclose(std::fopen((foot + ".work").c_str(), "wb"));
    AnalyzInputs in;
    in.strSrc = src;
    in.strLog = "/dev/null";
    in.strFoot = foot;
    in.strFootWork = foot + ".work";
    in.nFpsPart = data[0] & 7;
    CMessError err;
    CFileAnalyzProc proc(in, nullptr, 1, err, 64 + 16u * data[0]);
    if (proc.Run() != 1)
        std::abort();
    std::error_code ec;
    std::filesystem::remove(foot, ec);
    return 0;
}
