/*
 * Serves the texts of the channel-activity dialogs by id, in English and French. CadStr registers
 * the table on its first call and then formats the entry with the caller's arguments, so the ids
 * should be loaded through it rather than directly.
 */
#include "CadStrings.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <cstdarg>
#include <iterator>

namespace {

// Some literals break after an \xA9 escape because a hex escape takes in every hex digit that
// follows: the f and a of "faut" would otherwise join it. Both languages need the same
// placeholders in the same order.
const StrTableEntry kEntries[] = {
    {IDS_CAD_RESTORE_DEFAULT, "Restore Default",
        "R\xC3\xA9tablir les valeurs par d\xC3\xA9"
        "faut"},
    {IDS_CAD_INTERRUPT, "Interrupt", "Interrompre"},
    {IDS_CAD_ASK_INTERRUPT, "Do you want to interrupt the current operation?",
        "Voulez-vous interrompre l'op\xC3\xA9ration en cours ?"},
    {IDS_CAD_INTERRUPTED, "Detection was interrupted.", "La d\xC3\xA9tection a \xC3\xA9t\xC3\xA9 interrompue."},
    {IDS_CAD_START, "Start Detection", "Lancer la d\xC3\xA9tection"},
    {IDS_CAD_ASK_DELETE,
        "Before detection starts, the old CAD bookmarks will be deleted.\r\n\r\nDo you want to start detection?",
        "Avant la d\xC3\xA9tection, les anciens signets CAD seront supprim\xC3\xA9s.\r\n\r\nVoulez-vous lancer la "
        "d\xC3\xA9tection ?"},
    {IDS_CAD_EXECUTED, "Detection was executed. There are %d CAD bookmarks.",
        "La d\xC3\xA9tection a \xC3\xA9t\xC3\xA9 effectu\xC3\xA9"
        "e. Il y a %d signets CAD."},
    {IDS_CAD_NOT_EXECUTED, "Detection was not executed.",
        "La d\xC3\xA9tection n'a pas \xC3\xA9t\xC3\xA9 effectu\xC3\xA9"
        "e."},
    {IDS_CAD_STOP_PLAYING, "Stop playing before detection starts.",
        "Arr\xC3\xAAtez la lecture avant de lancer la d\xC3\xA9tection."},
    {IDS_CAD_JUMP_NOT_FOUND, "The next activity in channel %s was not found.",
        "L'activit\xC3\xA9 suivante du canal %s est introuvable."},
};

} // namespace

std::string CadStr(unsigned id, ...)
{
    // A local static is initialised once, even with several threads calling.
    static const bool registered = RegisterStringTable(kEntries, std::size(kEntries));
    (void)registered;
    va_list args;
    va_start(args, id);
    std::string s = LoadStrV(id, args);
    va_end(args);
    return s;
}
