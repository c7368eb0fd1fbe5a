// The crash report of a hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL). The fault is not
// resumed: a handler on an alternate stack writes the report (exception line, registers, the
// thread's trace points, a backtrace, the loaded modules) through descriptors opened
// beforehand, then the process ends with the signal. Nothing in the handler allocates.
#pragma once
#include <string>

// Installs the handler; the report goes to the file (appended, created 0600) and to
// standard error. An empty path writes to standard error only. The debug log points it at
// its own file whenever that opens (SetCrashReportFile).
bool InstallCrashReport(const std::string& path, const std::string& pidText = {});
// Re-points the report at another file (no effect before InstallCrashReport).
void SetCrashReportFile(const std::string& path);
bool IsCrashReportInstalled();
