/*
 * Hands out messages by id, either as the stored text or with arguments filled in. Both public
 * functions first run the one-time registration of the local table and only then ask the program's
 * string table, so callers need no set-up call of their own. The only state kept here is the
 * constant table and the flag that marks the registration as done.
 */
#include "WorkStrings.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <cstdarg>
#include <iterator>

namespace {

// Texts with % are printf formats, and nothing ties them to their callers at compile time:
// changing the number, order or type of the specifiers means changing each WorkStrF call for that
// id. IDS_WF_PTC_INFO, for example, takes two strings, two ints and one more string.
// IDS_WF_ATTACH_FAILED has no space before its %s, so the argument must bring its own separator,
// and IDS_WF_PTC_VIDEO_LINE starts with a line break so that it can be appended to another text.
const StrTableEntry kEntries[] = {
    {IDS_WF_CORRUPTED, "This file is corrupted or has an incorrect data format.", nullptr},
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
    {IDS_WF_NOT_DEFINED, "Not defined", nullptr}, {IDS_WF_CHANNEL, "ch", nullptr}, {IDS_WF_NOTES, "Notes", nullptr},
    {IDS_WF_WAVE_FORMAT, "This file has wave format: %s.", nullptr},
    {IDS_WF_READ_ONLY,
        "The recording is still being recorded or cannot be written. It is open in listen-only mode and cannot be "
        "changed.",
        nullptr},
    {IDS_WF_SAVE_WAITS,
        "A save of this recording was interrupted. It waits to be recovered by a user who may write the recording; "
        "until then the recording is shown as it was before that save and cannot be changed.",
        nullptr},
    {IDS_WF_IN_PROGRESS_UNHELD,
        "The recording is still in progress: it has no end yet, and its recorder does not hold the file now. To "
        "listen to it, choose Options on the View menu and select \"Always open file in listen-only mode\" on the "
        "General page.",
        nullptr},
    // ---- part-time channels and channel texts (WorkPtc.cpp, WorkFileChnl.cpp) ----
    {IDS_WF_PTC_INFO, "Name: %s\r\nType: %s\r\nAudio/Video channels: %d/%d\r\nPos/Len: %s\r\n", nullptr},
    {IDS_WF_PTC_RA_TITLE, "RA: <%s>", nullptr},
    {IDS_WF_PTC_ACTIVATION, "Activation of %s\r\nAudio channel: %s", nullptr},
    {IDS_WF_PTC_VIDEO_LINE, "\r\nVideo stream: %d", nullptr}, {IDS_WF_PTC_DEACTIVATION, "Deactivation of %s", nullptr},
    {IDS_WF_PTC_REMOTE_AGENT, "Remote Agent", nullptr}, {IDS_WF_PTC_THIRD_PARTY, "Third-party App", nullptr},
    // ---- end of part-time channels and channel texts ----
    // ---- saving, sealing, signing and attachments (WorkFileSave.cpp, WorkFileSeal.cpp, WorkFileSign.cpp, WorkFileAttach.cpp) ----
    {IDS_WF_DISK_SPACE, "There is not enough disk space available in the \"%s\" folder. Free %s of disk space.",
        nullptr},
    {IDS_WF_NET_NO_SAVE, "Changes cannot be saved into a recording opened from the network.", nullptr},
    {IDS_WF_ATTACH_FAILED, "Unable to attach the file%s.", nullptr},
    {IDS_WF_SEAL_LOCKED, "The recording must be unlocked with its password before areas can be sealed.", nullptr},
    {IDS_WF_ATTACH_SEAL_LOCKED,
        "The recording must be unlocked with its password before a file can be attached sealed.", nullptr},
    {IDS_WF_SIGN_VERSION, "Recordings of this version cannot be signed.", nullptr},
    // ---- end of saving, sealing, signing and attachments ----
};

void Register()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it does not depend on the order in which source files initialise their globals. std::size
    // takes in new rows by itself.
    static const bool done = RegisterStringTable(kEntries, std::size(kEntries));
    (void)done;
}

} // namespace

// An id that is not found gives an empty string instead of null, so the result can go straight
// into a std::string. Specifiers such as %d come back unexpanded.
const char* WorkStr(unsigned id)
{
    Register();
    const char* s = FindStr(id);
    return s ? s : "";
}

// Arguments pass through C varargs, so a std::string must be given as c_str() and a size_t cast to
// int for %d.
std::string WorkStrF(unsigned id, ...)
{
    Register();
    va_list args;
    va_start(args, id);
    std::string s = LoadStrV(id, args);
    // va_end has to run in the function that called va_start, so the text is kept in a local until
    // then.
    va_end(args);
    return s;
}
