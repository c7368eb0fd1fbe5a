// The work file's recording copy export: its launcher and the body around one copy run.
#include "ExpHvkCopy.h"
#include "ExpLauncher.h"
#include "MessError.h"
#include "WorkFile.h"

int CWorkFile::RunExportHVK(const ExpHvkPrm& prm)
{
    return RunExpLauncher(ExpLaunch::HvkCopy, [&] { return ExportHVK(prm); });
}

int CWorkFile::ExportHVK(const ExpHvkPrm& prm)
{
    Log("ExportHVK>>");
    CExpHvkCopy copy(*this, prm);
    const int res = copy.Run();
    Log("ExportHVK: Result=%s\r\n", res > 0 ? "OK" : res == 0 ? "CANCEL" : "ERROR");
    return res;
}
