// The common shape of the work file's export launchers: the launcher's thread number for the
// fatal-signal report while its body runs, and every C++ exception that escapes the body
// recorded in the application's error object with one of the launcher's two site codes.
#pragma once
#include <functional>

// The launchers by what they export.
enum class ExpLaunch { WavBook, CddaFiles, HvkCopy, Mp4, Media, Pdf, Burn };

struct ExpLauncherDesc {
    ExpLaunch kind;
    int threadNumber;
    const char* programSite; // a C_Exception
    const char* otherSite;   // anything else
};

const ExpLauncherDesc& GetExpLauncher(ExpLaunch kind);

// Runs the body under the launcher's number: its result, or -1 after an exception.
int RunExpLauncher(ExpLaunch kind, const std::function<int()>& body);
