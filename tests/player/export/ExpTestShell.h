// What the export tests read from independent tools: the standard output of a shell command.
#pragma once
#include <cstdio>
#include <string>

namespace exptest {

inline std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace exptest
