/*
 * Reports the versions of the linked FFmpeg libraries and keeps each owner's started flag;
 * MFHelperStartup goes through MFHelperLoad without a log, so only a direct load can write the
 * versions line.
 */
#include "MFHelper.h"

#include "ReleaseModeDebug.h"
#include "STLHelper.h"

#include <atomic>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

std::string Version(const char* name, unsigned v)
{
    // The version is packed as major, minor and micro from the top: 0x3B2564 prints as 59.37.100.
    return FormatStr("%s %u.%u.%u", name, v >> 16, (v >> 8) & 0xFF, v & 0xFF);
}

} // namespace

std::string MFHelperVersionText()
{
    return "MediaLib: " + Version("avcodec", avcodec_version()) + ", " + Version("avformat", avformat_version()) + ", "
        + Version("avutil", avutil_version());
}

bool MFHelperLoad(ErPr_ERR_DESCR*, CReleaseModeDebug* log)
{
    static std::atomic<bool> logged {false};
    // The log is tested first, so a call without one does not use up the single line; the exchange
    // lets just one of several threads print it.
    if (log && !logged.exchange(true))
        log->Print(0, "%s", MFHelperVersionText().c_str());
    return true;
}

bool MFHelperStartup(bool* started, ErPr_ERR_DESCR* d)
{
    if (started && *started)
        return true;
    if (!MFHelperLoad(d))
        return false;
    if (started)
        *started = true;
    return true;
}

bool MFHelperShutdown(bool* started, ErPr_ERR_DESCR*)
{
    if (started)
        *started = false;
    return true;
}
