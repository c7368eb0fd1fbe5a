/*
 * Builds fixed-size error descriptions that can be thrown by pointer. ErPr_SetErrDescr empties a
 * description, copies the caller's texts into its fields and has ErPr_SetCodeTexts look up the
 * wording for the code; ErPr_ThrowErrDescr adds the allocation and the throw. A description holds
 * its texts itself, and fileName points into its own sourceFile, so copying has to rebase that
 * pointer.
 */
#include "ErrDescr.h"

#include "ErrTexts.h"
#include "ErrTextTables.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Copies at most field-1 characters and terminates.
template<size_t N> void CopyField(char (&field)[N], const char* text)
{
    if (!text) {
        field[0] = '\0';
        return;
    }
    // A longer text is cut: a 16-byte field takes 15 characters and the terminator.
    const size_t n = strnlen(text, N - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// CR and LF become blanks; trailing blanks go.
void FlattenText(char* text)
{
    size_t n = 0;
    for (char* p = text; *p; ++p, ++n)
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    // n is the length of the text here. Line ends are blanks by now, so "Failed.\r\n" ends as
    // "Failed.".
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}

} // namespace

ErPr_ERR_DESCR::ErPr_ERR_DESCR() noexcept
{
    // Clear leaves the extra texts alone, so they get their first terminator here.
    for (auto& e : extra) {
        e.value = 0;
        e.text[0] = '\0';
    }
    Clear();
}

ErPr_ERR_DESCR::ErPr_ERR_DESCR(const ErPr_ERR_DESCR& o) noexcept
{
    *this = o;
}

ErPr_ERR_DESCR& ErPr_ERR_DESCR::operator=(const ErPr_ERR_DESCR& o) noexcept
{
    if (this == &o)
        return *this;
    kind = o.kind;
    code = o.code;
    std::memcpy(sysText, o.sysText, sizeof sysText);
    std::memcpy(function, o.function, sizeof function);
    std::memcpy(argument, o.argument, sizeof argument);
    std::memcpy(sourceFile, o.sourceFile, sizeof sourceFile);
    line = o.line;
    std::memcpy(extra, o.extra, sizeof extra);
    std::memcpy(codeText, o.codeText, sizeof codeText);
    std::memcpy(textSource, o.textSource, sizeof textSource);
    // The file name points into our own copy of the source file.
    const bool inside = o.fileName >= o.sourceFile && o.fileName < o.sourceFile + sizeof o.sourceFile;
    // The offset is carried over: a name at offset 4 of the other's sourceFile is at offset 4
    // here. A pointer from outside that array falls back to the start.
    fileName = sourceFile + (inside ? o.fileName - o.sourceFile : 0);
    return *this;
}

void ErPr_ERR_DESCR::Clear() noexcept
{
    kind = 0;
    code = 0;
    line = 0;
    for (auto& e : extra)
        e.value = 0;
    sysText[0] = function[0] = argument[0] = sourceFile[0] = codeText[0] = textSource[0] = '\0';
    fileName = sourceFile;
}

ErPr_ERR_DESCR* ErPr_AllocErrDescr() noexcept
{
    return new (std::nothrow) ErPr_ERR_DESCR();
}

void ErPr_FreeErrDescr(ErPr_ERR_DESCR* d) noexcept
{
    delete d;
}

const char* ErPr_FileNamePart(const char* path) noexcept
{
    if (!path)
        return path;
    // Behind the last separator; a path that ends in one has no name part, so it stays whole.
    const char* last = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/')
            last = p;
    return last && last[1] ? last + 1 : path;
}

void ErPr_SetErrDescr(ErPr_ERR_DESCR* d, int kind, int code, const char* function, const char* argument,
    const char* sourceFile, int line, int v1, const char* t1, int v2, const char* t2, int v3, const char* t3) noexcept
{
    if (!d)
        return;
    // The texts passed in must not lie in this description, as Clear empties its fields before
    // they are copied.
    d->Clear();
    d->kind = static_cast<uint32_t>(kind);
    d->code = static_cast<uint32_t>(code);
    CopyField(d->function, function);
    CopyField(d->argument, argument);
    CopyField(d->sourceFile, sourceFile);
    ErPr_SetCodeTexts(d);
    // Taken from the copied path, so the pointer does not depend on the caller's string.
    d->fileName = ErPr_FileNamePart(d->sourceFile);
    d->line = line;
    d->extra[0].value = v1;
    CopyField(d->extra[0].text, t1);
    d->extra[1].value = v2;
    CopyField(d->extra[1].text, t2);
    d->extra[2].value = v3;
    CopyField(d->extra[2].text, t3);
}

void ErPr_SetCodeTexts(ErPr_ERR_DESCR* d) noexcept
{
    if (!d)
        return;
    // Codes with the top bit set, such as HRESULTs, are shown in hex and the others in decimal: 5
    // gives "5", 0x80004005 gives "0x80004005".
    if (static_cast<int32_t>(d->code) >= 0)
        std::snprintf(d->codeText, sizeof d->codeText, "%i", static_cast<int32_t>(d->code));
    else
        std::snprintf(d->codeText, sizeof d->codeText, "0x%X", d->code);
    d->sysText[0] = '\0';
    d->textSource[0] = '\0';
    // The lookup builds strings and may throw; an exception leaving this noexcept function would
    // end the program.
    try {
        ErrTextFound found = FindCodeText(d->kind, d->code);
        CopyField(d->sysText, found.text.c_str());
        CopyField(d->textSource, found.source);
        // The text source field holds at most 15 characters.
        d->textSource[15] = '\0';
    } catch (...) {
        // Only memory can run short here; the description keeps its empty text.
        d->sysText[0] = '\0';
    }
    d->sysText[sizeof d->sysText - 1] = '\0';
    FlattenText(d->sysText);
}

void ErPr_ThrowErrDescr(
    int kind, int code, const char* function, const char* argument, const char* sourceFile, int line)
{
    ErPr_ERR_DESCR* d = ErPr_AllocErrDescr();
    // This exception keeps the sourceFile pointer and copies nothing, so the path must outlive the
    // throw.
    if (!d)
        throw ErPr_RARE_ERR_EXC {sourceFile ? sourceFile : "", static_cast<uint32_t>(line), 14};
    ErPr_SetErrDescr(d, kind, code, function, argument, sourceFile, line);
    throw d;
}
