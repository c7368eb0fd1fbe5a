// How the recording format records its failures. Readers and writers fill the caller's
// COneErrInfo: the first failure records an error with its own site code; every caller that
// passes it on puts its own site code in front; a generic error is recorded only when nothing
// more precise was. Codes 0-3 are the program's own kind, other codes the system kind.
#pragma once
#include <cstdint>
#include <string>

#include "OneErrInfo.h"

class CMessError;

// Error codes of the container reader.
enum HvkErrCode : uint32_t {
    HvkErrNotRecording = 0, // not a recording, or malformed chunk contents
    HvkErrNewerVersion = 1,
    HvkErrDamaged = 2,
    HvkErrUnavailable = 3, // the file went away while its header was read
    HvkErrChunk = 9,       // a chunk could not be built or its XML parsed
    HvkErrInvalidData = 13,
};

// Records an error (codes 0-3 as the program's own kind); nothing for a null record.
void HvkErrSet(COneErrInfo* pErr, const char* site, uint32_t code, const std::string& ext = {});
// Records the error when none is recorded yet, else only adds the site code.
void HvkErrGeneric(COneErrInfo* pErr, const char* site, uint32_t code, const std::string& ext = {});
// Adds a site code to a recorded error.
void HvkErrPoint(COneErrInfo* pErr, const char* site);
// Appends a line of extended text.
void HvkErrExt(COneErrInfo* pErr, const std::string& ext);

// Folds a record into an error object with a site code (nothing for a null object).
void HvkTakeOver(CMessError* pErr, const char* site, const COneErrInfo* rec);
// Records an error of the system kind into an error object.
void HvkMessError(CMessError* pErr, const char* site, uint32_t code, const std::string& ext = {});

// A record to use when the caller gave none; it logs through the program's common sink.
class CHvkErrRec {
public:
    CHvkErrRec();
    COneErrInfo* Get() { return &m_rec; }
    COneErrInfo* Use(COneErrInfo* given) { return given ? given : &m_rec; }

private:
    COneErrInfo m_rec;
};
