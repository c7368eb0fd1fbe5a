// CPU time of whole processes, the one measure every benchmark compares: user plus system
// seconds of all threads of this process (RUSAGE_SELF), or of the child processes waited for
// so far (RUSAGE_CHILDREN). Differences of two readings around a piece of work are its cost.
#pragma once
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline double CpuSec(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of one child process running the shell command; negative when it fails.
inline double ChildCpuSec(const std::string& cmd)
{
    const double before = CpuSec(RUSAGE_CHILDREN);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        return -1.0;
    }
    return CpuSec(RUSAGE_CHILDREN) - before;
}

// One measurement of the table bench/run-all prints: "row KEY OURS PEER", PEER 0 when the
// benchmark has no peer. The units are the key's own (bench/run-all names them).
inline void PrintRow(const std::string& key, double ours, double peer)
{
    std::printf("row %s %.6g %.6g\n", key.c_str(), ours, peer);
    std::fflush(stdout);
}

// Whether the command line asks for one round of table rows instead of the detailed run.
inline bool RowsMode(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--rows")
            return true;
    return false;
}
