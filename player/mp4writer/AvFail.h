// Failures of libavcodec and libavformat calls in the writer's error convention: kind FFmpeg
// with the AVERROR code, the call's name and an argument text.
#pragma once
#include "ErrDescr.h"

inline bool AvFail(ErPr_ERR_DESCR* d, int code, const char* function, const char* arg, const char* file, int line)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_FFMPEG, code, function, arg, file, line);
    ErPr_SetErrDescr(d, ERPR_KIND_FFMPEG, code, function, arg, file, line);
    return false;
}

#define AV_FAIL(d, code, function, argument) AvFail((d), (code), (function), (argument), __FILE__, __LINE__)
