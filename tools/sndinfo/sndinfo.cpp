// sndinfo: writes the system sound report of this machine to standard output, the same text
// the system trace report carries.
#include "SysSndInfo.h"

#include <cstdio>

int main()
{
    CSysSndCont report;
    SysSndInfo(&report);
    std::fwrite(report.GetText(), 1, static_cast<size_t>(report.GetLength()), stdout);
    return report.IsOutOfMemory() ? 1 : 0;
}
