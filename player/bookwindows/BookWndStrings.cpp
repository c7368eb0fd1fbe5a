/*
 * Holds the texts of the bookmark windows in English and French and hands them out by id. Each of
 * the two functions registers its own table on its first call and then asks the shared string
 * table code for the id, so nothing is registered at program start. BookWndText fills in arguments
 * and returns a std::string; BookUiText returns a QString as it stands, for labels, buttons and
 * menus. The lookup is not tied to one table: the note pane also gets its UiStr ids through
 * BookUiText.
 */
#include "BookWndStrings.h"

#include "STLHelper.h"
#include "StringTable.h"

#include <cstdarg>
#include <iterator>

namespace {
// Each entry is an id, the English text and the French one, null where there is none. Both
// languages need the same placeholders in the same order, since one argument list serves either:
// "%s File" and "Fichier %s" each take one string. "%.80s" cuts a long path after 80 bytes.
// Accents are spelled as UTF-8 bytes, and a literal is split where a hex digit follows: unsplit,
// the "e" after \xA9 would be read as part of the escape. In "Ins\xC3\xA9rer" the "r" is no hex
// digit, so no split is needed.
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
    {60284, "(empty)", "(vide)"},
    {60320, "File Notes", "Notes du fichier"},
    {60321, "Position", "Position"},
    {60322, "Date", "Date"},
    {60323, "Time", "Heure"},
    {60324, "Speaker", "Orateur"},
    {60325, "Notes in bookmarks", "Notes des signets"},
    {60326, "Private notes in bookmarks",
        "Notes priv\xC3\xA9"
        "es des signets"},
    {60327, "Auto-bookmarks", "Signets automatiques"},
    {60545, "You have not selected any data to continue.", nullptr},
    {60178, "You have not selected any bookmarks to continue.", nullptr},
    {60552,
        "Cannot save the file \"%s\". This file exists and is marked read-only. Save the file with another file "
        "name or to another location.",
        nullptr},
    {60579, "%s already exists.\r\nDo you want to replace it?", nullptr},
    {58990, "The file name or the path \"%.80s...\" is too long. Choose a shorter name or another folder.", nullptr},
    {60358, "Text file (*.txt)|*.txt|", nullptr},
    {60466, "Export bookmarks", nullptr},
    {60350, "All files (*.*)|*.*|", nullptr},
    {60886, "Attach File", nullptr},
    {60887, "You cannot attach a file with an extension of \"%s\".", nullptr},
    {60357, "KTB files (*.ktb)|*.ktb|", nullptr},
    {58678, "Import Bookmarks", nullptr},
    {58679, "Unable to import .ktb file as the open .hvk file does not contain auto-bookmarks.", nullptr},
    {58677, "The \"%s\" has been successfully imported.", nullptr},
    {60628, "Do you want to delete the attached file \"%s\"?", nullptr},
    {60586, "Do you want to delete the selected bookmark(s)?", nullptr},
    {58700, "Unable to create a sealed bookmark.", nullptr},
    {60168, "The password for this file does not match the password specified.", nullptr},
    {60169, "This file is not password protected.", nullptr},
};
// Accents stand here as plain characters, so the file has to be saved and compiled as UTF-8. A
// placeholder is written Qt's way: "Field %1:" is completed by the caller, for example with arg(2)
// to "Field 2:", because BookUiText takes no arguments. An ampersand marks the shortcut letter,
// and each language picks its own: "&Delete" but "Suppri&mer".
const StrTableEntry kBookUiStrings[] = {
    {BookUiStr::kHistoryTitle, "Bookmark History", "Historique des signets"},
    {BookUiStr::kAsOf, "As of:", "État au :"},
    {BookUiStr::kMore, "&More...", "&Plus..."},
    {BookUiStr::kSpeaker, "Speaker:", "Orateur :"},
    {BookUiStr::kDuringPlayback, "During playback:", "Pendant la lecture :"},
    {BookUiStr::kOpensWith, "Opens with:", "S'ouvre avec :"},
    {BookUiStr::kEditMore, "Edit...", "Modifier..."},
    {BookUiStr::kPrivNotes, "Private notes:", "Notes privées :"},
    {BookUiStr::kEditFields, "Edit Fields", "Modifier les champs"},
    {BookUiStr::kFieldN, "Field %1:", "Champ %1 :"},
    {BookUiStr::kEditFieldsMenu, "Edit &Fields...", "Modifier les &champs..."},
    {BookUiStr::kUseField, "Use this Field", "Utiliser ce champ"},
    {BookUiStr::kTitle, "Title", "Titre"},
    {BookUiStr::kDefaultValue, "Default Value", "Valeur par défaut"},
    {BookUiStr::kSymbol, "Symbol", "Symbole"},
    {BookUiStr::kHistory, "History:", "Historique :"},
    {BookUiStr::kShortcutKey, "Shortcut key:", "Touche de raccourci :"},
    {BookUiStr::kSymbolCode, "Symbol code:", "Code du symbole :"},
    {BookUiStr::kInsert, "Insert", "Insérer"},
    {BookUiStr::kInsertClose, "Insert and Close", "Insérer et fermer"},
    {BookUiStr::kDocketNo, "Docket No.", "N° de dossier"},
    {BookUiStr::kJudge, "Judge", "Juge"},
    {BookUiStr::kPlaintiffAttorney, "Plaintiff Attorney", "Avocat du demandeur"},
    {BookUiStr::kPlaintiff, "Plaintiff", "Demandeur"},
    {BookUiStr::kDefenseAttorney, "Defense Attorney", "Avocat de la défense"},
    {BookUiStr::kDefendant, "Defendant", "Défendeur"},
    {BookUiStr::kPlaySegment, "Play this redacted segment", "Lire ce segment occulté"},
    {BookUiStr::kSkipSegment, "Skip this redacted segment", "Sauter ce segment occulté"},
    {BookUiStr::kBlackOutSegment, "Black out this redacted segment", "Noircir ce segment occulté"},
    {BookUiStr::kDistortSegment, "Distort media in this segment", "Déformer le média de ce segment"},
    {BookUiStr::kPopNewBookmark, "New &Bookmark", "Nouveau &signet"},
    {BookUiStr::kPopNewDocket, "New D&ocket", "Nouveau d&ossier"},
    {BookUiStr::kPopEditDocket, "Ed&it Docket...", "Mod&ifier le dossier..."},
    {BookUiStr::kPopAttach, "&Attach File...", "&Joindre un fichier..."},
    {BookUiStr::kPopOpenAttach, "O&pen Attached File", "Ou&vrir le fichier joint"},
    {BookUiStr::kPopDelete, "&Delete", "Suppri&mer"},
    {BookUiStr::kPopReposition, "&Reposition", "&Repositionner"},
    {BookUiStr::kPopHighlight, "&Highlight with Current Color", "Surligner avec la couleur &actuelle"},
    {BookUiStr::kPopUpdColor, "&Update Current Color", "Mettre à jo&ur la couleur actuelle"},
    {BookUiStr::kPopGoCurrent, "&Go to Current", "A&ller à l'actuel"},
    {BookUiStr::kPopProperties, "Propertie&s...", "&Propriétés..."},
};
} // namespace

// The arguments must match the placeholders of the text in number and type, and the compiler
// cannot check them against an id. A "%s" needs a C string, so a std::string is passed with
// c_str(), as OpenAttachment does. For 60449 the argument "PDF" gives "PDF File" or "Fichier PDF".
std::string BookWndText(unsigned id, ...)
{
    // A local static is set up once, on the first call, even when threads race for it. It has to
    // stand before the lookup, or the first text asked for would not be registered yet. The
    // variable exists only to run the registration; its value is not used.
    static const bool registered = RegisterStringTable(kBookWndStrings, std::size(kBookWndStrings));
    (void)registered;
    va_list args;
    va_start(args, id);
    // The result is held in a variable because va_end has to run after the arguments are read and
    // before the function returns.
    std::string s = LoadStrV(id, args);
    va_end(args);
    return s;
}

// Returns the text unfilled, so a "%1" in it is still there for the caller to replace.
QString BookUiText(unsigned id)
{
    // A flag of its own: using only labels registers this table and leaves the message table for
    // the first BookWndText call.
    static const bool registered = RegisterStringTable(kBookUiStrings, std::size(kBookUiStrings));
    (void)registered;
    return UiText(id);
}
