// Texts of the application object's start-up and shut-down.
#include "StringTable.h"

namespace {
const StrTableEntry kAppStrings[] = {
    {60507, "%s was launched.", "%s a été lancé."},
    {60508, "%s was closed.", "%s a été fermé."},
    {60553, "The file \"%s\" is not found.", "Le fichier \"%s\" est introuvable."},
    {60567, "The %s has not been installed.", "Le %s n'a pas été installé."},
};
const bool kRegistered = RegisterStringTable(kAppStrings, sizeof kAppStrings / sizeof kAppStrings[0]);
} // namespace

bool AppStringsRegistered()
{
    return kRegistered;
}
