/*
 * Reports a failure in one of two ways: with a descriptor it is filled and the result is false,
 * without one an exception is thrown.
 */
#include "MuError.h"

#include "StdClasses2.h"

bool MuFail(ErPr_ERR_DESCR* d, uint32_t code, const char* function, const char* argument, const char* file, int line)
{
    if (!d)
        ErPr_ThrowErrDescr(ERPR_KIND_SYSTEM, static_cast<int>(code), function, argument, file, line);
    ErPr_SetErrDescr(d, ERPR_KIND_SYSTEM, static_cast<int>(code), function, argument, file, line);
    return false;
}

bool MuPass(ErPr_ERR_DESCR* d, const ErPr_ERR_DESCR& e)
{
    if (d) {
        ErPr_CopyErrDescr(d, &e);
        return false;
    }
    // The exception is a pointer to a heap copy, as e may not outlive the unwinding.
    ErPr_ERR_DESCR* copy = ErPr_AllocErrDescr();
    if (!copy)
        throw ErPr_RARE_ERR_EXC {__FILE__, static_cast<uint32_t>(__LINE__), MU_NO_MEMORY};
    ErPr_CopyErrDescr(copy, &e);
    throw copy;
}
