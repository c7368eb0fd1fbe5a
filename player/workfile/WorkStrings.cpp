/*
 * Serves the fixed English texts of the work file by number. Both lookups first make sure the
 * table below is in the shared string table and then ask that table, so callers need no set-up
 * call. One returns the stored format as it is, the other fills it from its variable arguments.
 */
#include "WorkStrings.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <cstdarg>
#include <iterator>

namespace {

// The arguments given to WorkStrF must match the placeholders in number, order and type:
// IDS_WF_META_INFO takes nine strings, IDS_WF_TABL_INFO two ints.
const StrTableEntry kEntries[] = {
    {IDS_WF_CANNOT_OPEN, "The program cannot open the file \"%s\".", nullptr},
    {IDS_WF_NEWER_VERSION, "Use the latest version of the program to open the file.", nullptr},
    {IDS_WF_CODEC_MISSING, "Most likely the audio codec is not installed or it is disabled.", nullptr},
    {IDS_WF_RECORDING_ELSEWHERE,
     "Another application is recording this file. You can open a mirrored copy of the file in listen-only mode.",
     nullptr},
    {IDS_WF_OBTAIN_COPY,
     "If this is a copy of the original recording, please obtain and use another copy of the file. If this is the "
     "original recording, please contact your system support staff for further directions.",
     nullptr},
    {IDS_WF_NOTES_INFO, "Number of fixed fields: %d\r\nNumber of characters: %d\r\n", nullptr},
    {IDS_WF_TABL_INFO, "Number of items: %d\r\nStep: %d sec\r\n", nullptr},
    {IDS_WF_META_INFO,
     "File ID: %s\r\nProgram name: %s\r\nProgram version: %s (build %s)\r\nOwner: %s\r\nRegistered: %s\r\nExported: "
     "%s\r\nTime created: %s\r\nMachine ID: %s\r\n",
     nullptr},
    {IDS_WF_NOT_DEFINED, "Not defined", nullptr},
    {IDS_WF_CHANNEL, "ch", nullptr},
    {IDS_WF_NOTES, "Notes", nullptr},
    {IDS_WF_WAVE_FORMAT, "This file has wave format: %s.", nullptr},
    {IDS_WF_READ_ONLY,
     "The recording is still being recorded or cannot be written. It is open in listen-only mode and cannot be "
     "changed.",
     nullptr},
};

void Register() {
    // A function-local static is initialised once even when threads race here, so later calls skip
    // the registration.
    static const bool done = RegisterStringTable(kEntries, std::size(kEntries));
    (void)done;
}

} // namespace

const char* WorkStr(unsigned id) {
    Register();
    const char* s = FindStr(id);
    // An unknown id gives an empty text, so callers need no null check.
    return s ? s : "";
}

std::string WorkStrF(unsigned id, ...) {
    Register();
    va_list args;
    va_start(args, id);
    std::string s = LoadStrV(id, args);
    va_end(args);
    return s;
}
