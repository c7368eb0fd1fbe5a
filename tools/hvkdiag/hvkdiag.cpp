// hvkdiag: prints one section of the system trace report of this machine to standard output,
// the text the trace carries for it.
//   hvkdiag eventlog [--days N] [--mask M] [--file F.journal]...
//       the event-log report; days default to the option DebugEventViewerDays, mask to 3
//       (System and Application); --file reads those journal files instead of the machine's
//   hvkdiag profiles      the product's settings of every user profile
//   hvkdiag compressors   the video compressor list, written through the video report's sink
#include "AppInfo.h"
#include "CompressorsInfo.h"
#include "DebugProt.h"
#include "EventViewerProt.h"
#include "JournalEventSource.h"
#include "MainOpt.h"
#include "MessError.h"
#include "RegistryStore.h"
#include "UserProfilesText.h"
#include "VideoInfoLog.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Usage()
{
    std::fputs("usage: hvkdiag eventlog [--days N] [--mask M] [--file F.journal]...\n"
               "       hvkdiag profiles\n"
               "       hvkdiag compressors\n",
        stderr);
    return 2;
}

void Print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int OptionDays()
{
    CMainOpt opts;
    opts.ReadRegOpt(CAppInfo().GetRegistryRoot(), hvk::platform::RegCurrentUser());
    return opts.GetOptInt("DebugEventViewerDays");
}

int EventLog(int argc, char** argv)
{
    int days = -1;
    unsigned mask = 3;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (arg == "--days")
            days = std::atoi(argv[++i]);
        else if (arg == "--mask")
            mask = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
        else if (arg == "--file")
            files.push_back(argv[++i]);
        else
            return Usage();
    }
    if (days < 0)
        days = OptionDays();
    CEventViewerProt report(days, 0xFFFFFFFFu, 1, std::make_unique<CJournalEventSource>(files));
    Print(report.MakeProt(mask));
    return 0;
}

// The list goes through a log of its own, as in the trace, which is then printed.
int Compressors()
{
    char path[] = "/tmp/hvkdiag-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return 1;
    ::close(fd);
    {
        CDebugProt log;
        log.Setup("", false, false, 0, 0, 0, 0, false, "", "", nullptr, nullptr, nullptr);
        if (!log.Start(path, "", false)) {
            ::unlink(path);
            return 1;
        }
        CVideoInfoSink sink(&log);
        CMessError err(1);
        VideoInfoGuard(err, "VEJDHU5X2I9XUPL", "TABD9WKZTXAHKL9", [] { CompressorsInfoProt(); });
        log.Flush();
        log.Stop(true);
    }
    std::ifstream in(path, std::ios::binary);
    Print(std::string(std::istreambuf_iterator<char>(in), {}));
    ::unlink(path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string what = argv[1];
    if (what == "eventlog")
        return EventLog(argc, argv);
    if (what == "profiles" && argc == 2) {
        Print(CUserProfilesText().GetUserProfilesText(true));
        return 0;
    }
    if (what == "compressors" && argc == 2)
        return Compressors();
    return Usage();
}
