/*
 * Holds the debug dialogs' texts in English and French and hands them to the shared string table
 * during static initialisation, from where DiagUiText fetches them through UiText.
 */
#include "DiagUiStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {
const StrTableEntry kDiagUiStrings[] = {
    {DiagUiStr::kAnErrorOccurred, "An error occurred >>", "Une erreur s'est produite >>"},
    {DiagUiStr::kCreateSysFile, "Create file with SYSTEM information", "Créer le fichier d'informations SYSTÈME"},
    {DiagUiStr::kCreatingSysFile, "Creating a file with SYSTEM information. This can take a few minutes.",
        "Création du fichier d'informations SYSTÈME. Cela peut prendre quelques minutes."},
    {DiagUiStr::kDebug, "Debug", "Débogage"},
    {DiagUiStr::kGeneralTrace, "GENERAL trace information", "Trace GÉNÉRALE"},
    {DiagUiStr::kSysInfo, "SYSTEM information", "Informations SYSTÈME"},
    {DiagUiStr::kStoreGeneralTrace, "Store GENERAL trace information in file",
        "Enregistrer la trace GÉNÉRALE dans un fichier"},
};
// The constant exists for its initializer, which makes the registration call. A new text needs
// only an id in the header and a row above, as std::size follows the array.
const bool kRegistered = RegisterStringTable(kDiagUiStrings, std::size(kDiagUiStrings));
} // namespace

QString DiagUiText(unsigned id)
{
    (void)kRegistered; // the table is linked in with the first dialog that loads a text
    return UiText(id);
}
