// Failures of the FFmpeg libraries as this program's error records, for the encoders here and
// the decoders above them.
#pragma once
#include "ErrDescr.h"

#include <string>

// Puts the library's result into the record, or throws it when there is none; always false.
bool AvFail(ErPr_ERR_DESCR* d, int code, const char* function, const std::string& arg = {});

// Silences the libraries' own messages, which would go to standard error: failures reach the
// callers as results instead. Returns true, for use in a static initialiser.
bool AvQuietLog();
