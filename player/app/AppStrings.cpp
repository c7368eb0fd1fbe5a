// Texts of the application object's start-up and shut-down.
#include "StringTable.h"

namespace {
// Each row is an id, the English text and the French text. Both texts of a row carry the same
// placeholders in the same order, so one set of arguments fits either; keep that when editing a
// row.
const StrTableEntry kAppStrings[] = {
    {60507, "%s was launched.", "%s a été lancé."},
    {60508, "%s was closed.", "%s a été fermé."},
    {60523, "You must install the disc burning library libburn (package libburn4).",
        "Vous devez installer la bibliothèque de gravure libburn (paquet libburn4)."},
    {60526,
        "This computer does not have sufficient privileges to write to CD/DVD. Please contact your software support "
        "staff for further assistance.",
        "Cet ordinateur n'a pas les droits suffisants pour écrire sur un CD/DVD. Veuillez contacter votre support "
        "logiciel."},
    {60546, "The Administrator must launch %s to convert the register data.",
        "L'administrateur doit lancer %s pour convertir les données du registre."},
    {60553, "The file \"%s\" is not found.", "Le fichier \"%s\" est introuvable."},
    {60565, "You don't have permission to change these parameters.",
        "Vous n'avez pas l'autorisation de modifier ces paramètres."},
    {60567, "The %s has not been installed.", "Le %s n'a pas été installé."},
    {60742, "An error occurred when writing the options.", "Une erreur s'est produite lors de l'écriture des options."},
    {61703, "Failed to launch help.", "Impossible de lancer l'aide."},
    {61902, "Failed to launch help: the page %s could not be opened.",
        "Impossible de lancer l'aide : la page %s n'a pas pu être ouverte."},
};
// Registration is a side effect of initialising this constant. The row count comes from the array
// size, so a new row needs no other change.
const bool kAppRegistered = RegisterStringTable(kAppStrings, sizeof kAppStrings / sizeof kAppStrings[0]);
} // namespace

// A call to this from elsewhere makes the linker keep this object file if it sits in a static
// library; without a reference the file could be dropped and the table never registered.
bool AppStringsRegistered()
{
    return kAppRegistered;
}
