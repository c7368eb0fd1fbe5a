/*
 * Holds the English and French texts of the shared dialog controls and hands them out as QStrings.
 * The table joins the program's string table while the static objects of this unit are
 * initialised, so no caller has to load it. A lookup goes from an id through FindStr to UTF-8 text
 * and from there to a QString. Button boxes get their captions by the same path.
 */
#include "UiStrings.h"

#include "StringTable.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <iterator>

namespace {
// Each row is an id, the English text and the French text. An & marks the letter that follows it
// as the mnemonic, and it may sit on a different letter in each language, as in "Show &Details"
// and "Afficher les &détails".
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
    {UiStr::kLookIn, "Look in:", "Regarder dans :"},
    {UiStr::kFileName, "File name:", "Nom du fichier :"},
    {UiStr::kFilesOfType, "Files of type:", "Types de fichiers :"},
    {UiStr::kSave, "Save", "Enregistrer"},
    {UiStr::kBack, "Back", "Précédent"},
    {UiStr::kForward, "Forward", "Suivant"},
    {UiStr::kParentFolder, "Parent Directory", "Dossier parent"},
    {UiStr::kNewFolder, "Create New Folder", "Créer un dossier"},
    {UiStr::kListView, "List View", "Liste"},
    {UiStr::kDetailView, "Detail View", "Détails"},
};
// Must stay below the table: within one source file, objects with dynamic initialisation are set
// up in the order they are defined.
const bool kUiRegistered = RegisterStringTable(kUiStrings, std::size(kUiStrings));
} // namespace

QString UiText(unsigned id)
{
    (void)kUiRegistered;
    // Taken as it stands: these texts carry Qt's %1 forms, which printf formatting would refuse.
    const char* text = FindStr(id);
    // An id without a text gives a null QString, which also counts as empty.
    return text ? QString::fromUtf8(text) : QString();
}

void SetButtonBoxTexts(QDialogButtonBox* box)
{
    const std::pair<QDialogButtonBox::StandardButton, unsigned> texts[]
        = {{QDialogButtonBox::Ok, UiStr::kOk}, {QDialogButtonBox::Cancel, UiStr::kCancel},
            {QDialogButtonBox::Close, UiStr::kClose}, {QDialogButtonBox::Apply, UiStr::kApply}};
    // button() returns null for a button the box does not have, so one list serves every box;
    // standard buttons outside the list keep the text they had.
    for (const auto& [which, id] : texts)
        if (QPushButton* b = box->button(which))
            b->setText(UiText(id));
}
