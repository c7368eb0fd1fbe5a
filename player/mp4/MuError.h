// How the media library reports a failure: the caller's description is filled and the failure
// value returned; without a description a new one is thrown by pointer (the catcher frees it),
// and when not even that can be allocated an ErPr_RARE_ERR_EXC is thrown by value.
#pragma once
#include "ErrDescr.h"

#include <cstdint>

// Codes of the library's own failures.
constexpr uint32_t MU_E_FAIL = 0x80004005u;       // malformed data, short writes
constexpr uint32_t MU_E_UNEXPECTED = 0x80040205u; // an exception nobody expected
constexpr uint32_t MU_NO_MEMORY = 14;             // memory and size limits
constexpr uint32_t MU_END_OF_FILE = 38;           // reading past the end of a file

// Fills d (kind 1, code, texts, source place) and returns false, or throws as above.
bool MuFail(ErPr_ERR_DESCR* d, uint32_t code, const char* function, const char* argument, const char* file, int line);

// Hands a filled description on: copied into d (false returned), or thrown as a new copy.
bool MuPass(ErPr_ERR_DESCR* d, const ErPr_ERR_DESCR& e);

// True when d holds an error.
inline bool MuHasError(const ErPr_ERR_DESCR* d)
{
    return d && (d->kind != 0 || d->code != 0);
}

#define MU_FAIL(d, code, function, argument) MuFail((d), (code), (function), (argument), __FILE__, __LINE__)
