#include "UiStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {
const StrTableEntry kUiStrings[] = {
    {UiStr::kOk, "OK", "OK"},
    {UiStr::kCancel, "Cancel", "Annuler"},
    {UiStr::kClose, "Close", "Fermer"},
    {UiStr::kError, "Error", "Erreur"},
    {UiStr::kBrowse, "Browse", "Parcourir"},
    {UiStr::kApply, "Apply", "Appliquer"},
    {UiStr::kClear, "Clear", "Effacer"},
    {UiStr::kView, "View", "Afficher"},
    {UiStr::kOpenFolder, "Open Folder", "Ouvrir le dossier"},
    {UiStr::kOpen, "Open", "Ouvrir"},
    {UiStr::kUserName, "User name:", "Nom d'utilisateur :"},
    {UiStr::kPassword, "Password:", "Mot de passe :"},
    {UiStr::kFileLabel, "File:", "Fichier :"},
    {UiStr::kNotesLabel, "Notes:", "Notes :"},
    {UiStr::kSettings, "Settings", "Paramètres"},
    {UiStr::kSettingsMore, "Settings...", "Paramètres..."},
    {UiStr::kTextFileFilter, "Text file (*.txt)", "Fichier texte (*.txt)"},
    {UiStr::kRestoreDefault, "Restore Default", "Rétablir la valeur par défaut"},
    {UiStr::kOpenFileItem, "&Open File", "&Ouvrir le fichier"},
    {UiStr::kOpenDocketItem, "&Open Docket", "&Ouvrir le dossier"},
    {UiStr::kShowDetailsItem, "Show &Details", "Afficher les &détails"},
    {UiStr::kDoubleClick, "Double-click", "Double-clic"},
};
const bool kUiRegistered = RegisterStringTable(kUiStrings, std::size(kUiStrings));
} // namespace

QString UiText(unsigned id)
{
    (void)kUiRegistered;
    // Taken as it stands: these texts carry Qt's %1 forms, which printf formatting would refuse.
    const char* text = FindStr(id);
    return text ? QString::fromUtf8(text) : QString();
}
