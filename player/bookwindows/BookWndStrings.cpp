#include "BookWndStrings.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <cstdarg>
#include <iterator>

namespace {
const StrTableEntry kBookWndStrings[] = {
    {60476, "New Docket", "Nouveau dossier"},
    {60477, "New Case", "Nouvelle affaire"},
    {60478, "Edit Docket", "Modifier le dossier"},
    {60479, "Edit Case", "Modifier l'affaire"},
    {60654, "The \"%s\" field cannot be empty.", nullptr},
    {60849,
        "The format of the specified fields \"%s\" is not correct.\r\nYou must enter this field in the format \"%s\".",
        nullptr},
    {60036, "You do not have rights to specify such values:\r\n%s.", nullptr},
    {58437, "Insert Symbol", "Ins\xC3\xA9rer un symbole"},
    {60467, "File Notes", "Notes du fichier"},
    {60578, "The title of the field cannot be empty.", nullptr},
    {60907, "At least one field must be used.", nullptr},
    {60190, "Duplicate titles are not allowed.", nullptr},
    {60305, "Bookmarks", "Signets"},
    {60835, "Time", "Heure"},
    {60836, "Notes", "Notes"},
    {60837, "Private Notes",
        "Notes priv\xC3\xA9"
        "es"},
    {60838, "Position", "Position"},
    {60839, "Speaker", "Orateur"},
    {60576, "At least one column must be displayed.", nullptr},
    {60448, "Unknown application", "Application inconnue"},
    {60449, "%s File", "Fichier %s"},
    {60450, "Sea&l Attached File", nullptr},
    {60451, "Unsea&l Attached File", nullptr},
    {58859, "<Select date and time>", nullptr},
    {60452, "The attached file \"%s\" is a program or a script. It is not opened.", nullptr},
};
} // namespace

std::string BookWndText(unsigned id, ...)
{
    static const bool registered = RegisterStringTable(kBookWndStrings, std::size(kBookWndStrings));
    (void)registered;
    va_list args;
    va_start(args, id);
    std::string s = LoadStrV(id, args);
    va_end(args);
    return s;
}
