/*
 * Puts the burner's texts into the program's string table through the initialiser of a static, so
 * no start-up code has to call it. Code that loads one of these ids calls DiscStringsReady or
 * DiscUiText first. Both are defined beside the static, and calling either from ordinary code
 * guarantees that the table has been registered by then.
 */
#include "ImDiscStrings.h"

#include "StringTable.h"
#include "UiStrings.h"

namespace {
// Each row is an id, the English text and the French one, with nullptr where there is no French
// text. Callers fill the %s places by position, so a translation must keep their number and order:
// 60519 takes the drive text from CImDiscMaster::GetRecorder, and 60746 takes two values in both
// languages. Changing an id here means changing it where it is loaded, because several callers use
// the bare number.
const StrTableEntry kDiscStrings[] = {
    {58426, "Browse", "Parcourir"},
    {58695, "Export and delete any sealed segments", "Exporter et supprimer les segments scellés"},
    {58696, "Export and unseal any sealed segments", "Exporter et desceller les segments scellés"},
    {58697, "Sealed bookmarks do not exist.", "Il n'existe pas de signets scellés."},
    {58698, "File is not password protected.", "Le fichier n'est pas protégé par mot de passe."},
    {58705, "Select the folder to store the audio files:", "Choisissez le dossier des fichiers audio :"},
    {58706, "The maximum size is less than the minimum size.",
        "La taille maximale est inférieure à la taille minimale."},
    {58707, "\"%s\" files already exist.\r\nDo you want to replace them?",
        "Les fichiers \"%s\" existent déjà.\r\nVoulez-vous les remplacer ?"},
    {58708, "Cannot delete file \"%s\".", "Impossible de supprimer le fichier \"%s\"."},
    {58709,
        "There is not enough disk space available in the \"%s\" folder. Free %s of disk space and then click "
        "\"Export\".",
        "Il n'y a pas assez d'espace disque dans le dossier \"%s\". Libérez %s puis cliquez sur \"Exporter\"."},
    {58710, "You do not have the \"MPEG Layer-3\" codec for creating mp3 files.",
        "Vous n'avez pas le codec \"MPEG Layer-3\" pour créer des fichiers mp3."},
    {58713, "Target folder:", "Dossier cible :"},
    {58714, "Target drive:", "Lecteur cible :"},
    {60304, "disc", "disque"},
    {60310, "drive", "lecteur"},
    {60519, "The \"%s\" is not a recordable drive.", "\"%s\" n'est pas un graveur."},
    {60522, "Please insert a blank disc into the CD/DVD drive %s and press OK when the drive is ready.",
        "Veuillez insérer un disque vierge dans le lecteur CD/DVD %s et cliquer sur OK quand il est prêt."},
    {60524, "An error occurred when checking for the presence of the recordable drive.",
        "Une erreur s'est produite lors de la recherche du graveur."},
    {60525, "There is no recordable drive on your system.", "Il n'y a pas de graveur sur votre système."},
    {60557, "The folder \"%s\" cannot be created.", nullptr},
    {60558, "The folder \"%s\" does not exist.\r\nDo you want to create this folder?", nullptr},
    {60607, "You are using a disc that can only be written on once. If you click Yes, you cannot use this disc later.",
        "Ce disque ne peut être écrit qu'une fois. Si vous cliquez sur Oui, vous ne pourrez plus l'utiliser."},
    {60608, "Cannot eject CD/DVD because it is being used by another program.",
        "Impossible d'éjecter le CD/DVD car il est utilisé par un autre programme."},
    {60609, "Cannot eject CD/DVD because of the following error:",
        "Impossible d'éjecter le CD/DVD à cause de l'erreur suivante :"},
    {60740, "Only blank CD media is supported.", "Seuls les CD vierges sont pris en charge."},
    {60746, "The %s has been successfully copied in CD/DVD %s.", "Le %s a été copié sur le CD/DVD du %s."},
    {60747, "Please insert a new unused disc to burn next one and press the \"Resume Burning\" buttom.",
        "Veuillez insérer un nouveau disque vierge et cliquer sur \"Reprendre la gravure\"."},
    {DiscUiStr::kInsertDisk, "Insert Disk", "Insérer un disque"},
    {DiscUiStr::kEjectDisc, "Eject Completed Disc", "Éjecter le disque terminé"},
    {DiscUiStr::kResumeBurning, "Resume Burning", "Reprendre la gravure"},
};
// Stands after the table because statics of one file are initialised in the order they are
// written. The row count is computed, so adding a row needs no other change.
const bool kRegistered = RegisterStringTable(kDiscStrings, sizeof kDiscStrings / sizeof kDiscStrings[0]);
} // namespace

// The answer is what RegisterStringTable returned. Called from another file's static initialiser,
// it may run before the registration and give false.
bool DiscStringsReady()
{
    return kRegistered;
}

// Works like UiText but lives in this file, so using it also brings in the registration above.
// Plain UiText gives no such guarantee for the burner's ids.
QString DiscUiText(unsigned id)
{
    (void)kRegistered;
    return UiText(id);
}
