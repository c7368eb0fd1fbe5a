/*
 * Supplies the message texts of the network access in English and French and enters them in the
 * program's string table. Registration happens as a side effect of initialising a constant, before
 * any code here is called by name. The one public function reports the result, and a call to it
 * also gives the linker a reason to keep this object file when it comes from a static library.
 */
#include "NetStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {
// Each row holds the id, the English text and the French text, in that order. The three texts with
// a "%s" (downloaded by, edited by, cloud error) have exactly one in both languages; a translation
// must keep the same placeholders, since the caller passes the same arguments whichever language
// is shown. Neighbouring literals without a comma between them join into one text, so a comma lost
// between the two languages would merge them.
const StrTableEntry kStrings[] = {
    {IDS_WEB_NO_RIGHTS, "You have no rights to work with this file.",
        "Vous n'avez pas les droits pour travailler avec ce fichier."},
    {IDS_WEB_CANNOT_EDIT, "You cannot edit this file.", "Vous ne pouvez pas modifier ce fichier."},
    {IDS_WEB_NOT_ON_SERVER, "This file is not on the Vqs server", "Ce fichier n'est pas sur le serveur Vqs"},
    {IDS_WEB_NEEDS_REBUILD, "The file must be rebuilt on the local server before it can be edited. Rebuild it now?",
        "Le fichier doit être reconstruit sur le serveur local avant d'être modifié. Le reconstruire maintenant ?"},
    {IDS_WEB_BEING_REBUILT, "The file is being rebuilt on the local server. Try again later.",
        "Le fichier est en cours de reconstruction sur le serveur local. Réessayez plus tard."},
    {IDS_WEB_SERVER_ERROR, "Unexpected server error.", "Erreur inattendue du serveur."},
    {IDS_WEB_DOWNLOADED_BY, "%s has downloaded this file for editing but did not complete editing of it.",
        "%s a téléchargé ce fichier pour le modifier mais n'a pas terminé sa modification."},
    {IDS_WEB_EDITED_BY, "%s is already editing this file in another instance of the Player.",
        "%s modifie déjà ce fichier dans une autre instance du lecteur."},
    {IDS_WEB_REPORTER, "Reporter", "Greffier"},
    {IDS_WEB_YOU, "You", "Vous"},
    {IDS_WEB_SERVER_ERROR_LONG,
        "Unexpected server error. Try to repeat the request. If the error persists, contact your administrator.",
        "Erreur inattendue du serveur. Répétez la demande. Si l'erreur persiste, contactez votre administrateur."},
    {IDS_WEB_CLOUD_ERROR, "Error when accessing the cloud service. Try again later.\r\n\r\n%s",
        "Erreur d'accès au service en ligne. Réessayez plus tard.\r\n\r\n%s"},
    {IDS_WEB_NO_GLINK,
        "Uploading the file to the cloud server did not complete. Unable to get a temporary link. Try again later.",
        "Le transfert du fichier vers le service en ligne n'est pas terminé. Impossible d'obtenir un lien "
        "temporaire. Réessayez plus tard."},
    {IDS_WEB_NO_LONGER_STORED, "This file is no longer stored on the system.",
        "Ce fichier n'est plus conservé sur le système."},
    {IDS_WEB_CLOUD_DISABLED, "The use of cloud storage is disabled in the Vqs settings.",
        "L'utilisation du stockage en ligne est désactivée dans les réglages de Vqs."},
    {IDS_WEB_NOT_ON_CLOUD, "This file is not stored on the cloud service.",
        "Ce fichier n'est pas conservé sur le service en ligne."},
    {IDS_WEB_BAD_LOGON, "The user name or password is incorrect (error 401).",
        "Le nom d'utilisateur ou le mot de passe est incorrect (erreur 401)."},
    {IDS_WEB_NO_SEARCH_PAGE, "Vqs's search page not found (error 404).",
        "La page de recherche de Vqs est introuvable (erreur 404)."},
    {IDS_WEB_NOT_INITIALISED, "Search has not initialized properly. The operation timed out.",
        "La recherche ne s'est pas initialisée correctement. Le délai d'attente est dépassé."},
    {IDS_WEB_UNSAFE_VALUE,
        "The text to send to the server holds a line break or the protocol's field separator, which the "
        "server cannot receive.",
        "Le texte à envoyer au serveur contient un saut de ligne ou le séparateur de champs du protocole, que le "
        "serveur ne peut pas recevoir."},
    {IDS_WEB_FOREIGN_LINK, "The server gave a link to a file on another computer; it was not opened.",
        "Le serveur a donné un lien vers un fichier sur un autre ordinateur ; il n'a pas été ouvert."},
    {IDS_WEB_SESSION_ENDED, "The connection to the Vqs server was ended before the server answered.",
        "La connexion au serveur Vqs a été fermée avant sa réponse."},
    {IDS_WEB_FIND_TITLE, "Find in Vqs", "Rechercher dans Vqs"},
};
// Must stay below the table: objects in one source file are initialised in the order they are
// defined. std::size counts the rows, so an added row is registered without changing a number
// here.
const bool kRegistered = RegisterStringTable(kStrings, std::size(kStrings));
} // namespace

// Returns the stored result and registers nothing itself, so repeated calls are harmless. Called
// from another file's static initialiser, it may run before kRegistered is set and then give
// false.
bool NetStringsRegistered()
{
    return kRegistered;
}
