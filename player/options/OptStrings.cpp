// Texts of the options dialog and its pages.
#include "StringTable.h"

#include <iterator>

namespace {
// Each entry holds an id, the English text and the French text, with nullptr where there is no
// French one. The ids are not in ascending order throughout: 58369 follows 58512. Accented letters
// are written as UTF-8 bytes. A hex escape swallows every hex digit after it, so a letter from a
// to f that follows one must be escaped too, as \x64\x61 for "da" in entry 58509. Texts with %s
// need a matching argument from the caller, such as the file name for 60551, and a translation
// must keep the same placeholders.
const StrTableEntry kOptStrings[] = {
    {58505, "Playback", "Lecture"},
    {58506, "Speed", "Vitesse"},
    {58507, "StartUp", "D\xC3\xA9marrage"},
    {58508, "Hot Keys", "Raccourcis clavier"},
    {58509, "Foot Control", "P\xC3\xA9\x64\x61lier"},
    {58510, "General", "G\xC3\xA9n\xC3\xA9ral"},
    {58511, "Security", "S\xC3\xA9\x63urit\xC3\xA9"},
    {58512, "Docket Fields", "Champs du dossier"},
    {58369, "Play", "Lecture"},
    {58426, "Browse", "Parcourir"},
    {58590, "Command", "Commande"},
    {58591, "Key", "Touche"},
    {58592, "Status", "\xC3\x89tat"},
    {58651, "You have not selected any channels to left.", nullptr},
    {58652, "You have not selected any channels to right.", nullptr},
    {58654, "Your operating system does not support the specified foot control.", nullptr},
    {58655, "The program has found a registry key that rejects support for the specified foot control.", nullptr},
    {58656, "The program cannot open the libraries that provide support for the specified foot control.", nullptr},
    {58657, "The program cannot connect to the specified foot control.", nullptr},
    {58658, "The foot control has stopped functioning due to an error reading data.", nullptr},
    {58659, "This device is being used by another application.\r\nDe-allocate it or choose another device.", nullptr},
    {58661, "Options", "Options"},
    {58662, "(Use <%s> to change current parameters.)", nullptr},
    {58663, "(No hot key has been set to adjust parameters dynamically.)", nullptr},
    {60194, "The changes of \"%s\" profile can not be saved. The \"read-only\" parameter of profile is set to \"on\".",
        nullptr},
    {60248, "Restore Default", "Restaurer la valeur par d\xC3\xA9\x66\x61ut"},
    {60277, "off", "non"},
    {60278, "on", "oui"},
    {60279, "ok", "ok"},
    {60280, "already in use", "d\xC3\xA9j\xC3\xA0 utilis\xC3\xA9"},
    {60281, "(system default)", nullptr},
    {60465, "(Read-only)", "(Lecture seule)"},
    {60488, "Select the default folder:", nullptr},
    {60497, "The new Recording password has not been confirmed correctly.", nullptr},
    {60534, "Channel", "Canal"},
    {60551, "The file \"%s\" does not exist.\r\nDo you want to use this filename?", nullptr},
    {60556, "The folder \"%s\" does not exist.\r\nDo you want to create this folder when you close this dialog?",
        nullptr},
    {60557, "The folder \"%s\" cannot be created.", nullptr},
    {60558, "The folder \"%s\" does not exist.\r\nDo you want to create this folder?", nullptr},
    {60560,
        "You cannot use the <%s> hot key. Use another hot key combination. For further information on hot keys, "
        "refer to the documentation.",
        nullptr},
    {60571, "The simple tone cannot be played.", nullptr},
    {60656,
        "You can display the configuration settings.\r\n\r\nHowever, if you want to change any of these settings, you "
        "must have only one instance of the application running.",
        nullptr},
    {60662, "There are no playback devices on your computer.", nullptr},
    {60705, "there are no devices", nullptr},
};
// Registration is a side effect of initializing this constant, so it happens at program start with
// no explicit call. The order of such initializers across source files is not fixed, so an
// initializer elsewhere must not count on these texts being there.
const bool kRegistered = RegisterStringTable(kOptStrings, std::size(kOptStrings));
} // namespace

// Returns what RegisterStringTable returned. A call to this function also ties the caller to this
// source file: when linking from a static library, an object file that nothing refers to can be
// left out, and its table with it. Called too early, from another file's initializer, it may still
// see the false that the constant holds before it is set.
bool OptStringsRegistered()
{
    return kRegistered;
}
