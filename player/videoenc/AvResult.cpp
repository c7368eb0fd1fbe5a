/*
 * Turns FFmpeg result codes into error records, filled in when the caller passes one and thrown
 * when it passes null.
 */
#include "AvResult.h"

extern "C" {
#include <libavutil/log.h>
}

bool AvFail(ErPr_ERR_DESCR* d, int code, const char* function, const std::string& arg)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_FFMPEG, code, function, arg.c_str(), __FILE__, __LINE__);
    ErPr_SetErrDescr(d, ERPR_KIND_FFMPEG, code, function, arg.c_str(), __FILE__, __LINE__);
    return false;
}

bool AvQuietLog()
{
    av_log_set_level(AV_LOG_QUIET);
    return true;
}
