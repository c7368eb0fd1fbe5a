// Fixed-size error description: thrown by pointer by media and memory code that has no error
// object, and the core of every error record. ErPr_RARE_ERR_EXC is thrown by value when not
// even a description can be allocated.
#pragma once
#include <cstddef>
#include <cstdint>

// Source of a description's code.
enum ErPrKind : uint32_t {
    ERPR_KIND_NONE = 0,
    ERPR_KIND_SYSTEM = 1, // Win32 error or HRESULT
    ERPR_KIND_MM = 2,     // multimedia result (MMRESULT)
    ERPR_KIND_CRT = 4,    // C run time errno
    ERPR_KIND_VFW = 5,    // video codec result (ICERR)
    ERPR_KIND_FFMPEG = 6, // FFmpeg AVERROR code (negative)
    ERPR_KIND_ALSA = 7,   // ALSA error code (negative errno)
    ERPR_KIND_OWN = 255,  // the program's own, no system code
};

struct ErPr_ERR_DESCR {
    struct Extra {
        int32_t value;
        char text[260];
    };

    uint32_t kind;
    uint32_t code;
    char sysText[256];
    char function[128];
    char argument[256];
    char sourceFile[256];
    const char* fileName; // points into sourceFile, behind its last backslash or slash
    int32_t line;
    Extra extra[3];
    char codeText[16];
    char textSource[20];

    ErPr_ERR_DESCR() noexcept;
    ErPr_ERR_DESCR(const ErPr_ERR_DESCR& o) noexcept;
    ErPr_ERR_DESCR& operator=(const ErPr_ERR_DESCR& o) noexcept;

    // Kind, code, line and extra values 0; texts empty (the extra texts are kept).
    void Clear() noexcept;
};

struct ErPr_RARE_ERR_EXC {
    const char* sourceFile; // static text
    uint32_t line;
    uint32_t code; // throwers pass 14 (out of memory)
};

// Allocation for descriptions thrown by pointer; the catcher frees with ErPr_FreeErrDescr.
// Null when memory is short (throw ErPr_RARE_ERR_EXC then).
ErPr_ERR_DESCR* ErPr_AllocErrDescr() noexcept;
void ErPr_FreeErrDescr(ErPr_ERR_DESCR* d) noexcept;

// Fills a description: empties it, sets kind and code, copies the texts (cut to their
// fields), computes code text and system text, points the file name and sets the pairs.
// Null texts give empty fields; a null description does nothing.
void ErPr_SetErrDescr(ErPr_ERR_DESCR* d, int kind, int code, const char* function = nullptr,
    const char* argument = nullptr, const char* sourceFile = nullptr, int line = 0, int v1 = 0,
    const char* t1 = nullptr, int v2 = 0, const char* t2 = nullptr, int v3 = 0, const char* t3 = nullptr) noexcept;

// Code text and system text (with its text source) of the description by its kind.
void ErPr_SetCodeTexts(ErPr_ERR_DESCR* d) noexcept;

// Part of path behind its last '\\' or '/' (its start when there is none or nothing follows).
const char* ErPr_FileNamePart(const char* path) noexcept;

// Allocates, fills and throws a description (ErPr_RARE_ERR_EXC when allocation fails).
[[noreturn]] void ErPr_ThrowErrDescr(
    int kind, int code, const char* function, const char* argument, const char* sourceFile, int line);
