// The check, before find in files first uses the index, that the search filter is registered
// as the recording type's persistent handler in the machine's registry, that its library file
// exists, and that the index knows every name and id of the recording set's properties. Only
// reads; writes what it finds to the sink.
#pragma once
#include "SearchIndexDb.h"

#include <string>

class CReleaseModeDebug;
struct ErPr_ERR_DESCR;

// fault (when given) receives, on failure, what is missing and how to mend it, in two lines.
bool CheckFilter(CReleaseModeDebug* sink, const std::string& indexPath = CSearchIndexDb::DefaultPath(),
    std::string* fault = nullptr);

// One error-description line: "<prefix>Err. kind-code, function(argument), file-line, text".
void PrintErrDescrLine(CReleaseModeDebug* sink, const char* prefix, const ErPr_ERR_DESCR& d);
