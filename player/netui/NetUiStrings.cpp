/*
 * Keeps the English and French texts of the network dialogs and hands them out by id. The table is
 * registered with the shared string tables during static initialization, and NetUiText() then
 * looks a text up through UiText(). A text requested from another file's static initializer may
 * therefore come before the registration.
 */
#include "NetUiStrings.h"

#include "StringTable.h"

#include <iterator>

namespace {
// Each row holds the id, the English text and the French text. The rows follow the ids of the
// header, 62100 to 62129 without a gap, which makes a forgotten row easy to spot. A "%1" must stay
// in both languages: NetUiText() takes no value for it, so filling it in is left to the caller.
const StrTableEntry kNetUiStrings[] = {
    {NetUiStr::kLinkBeingMade, "A link is being generated. This may take a few seconds...",
        "Le lien est en cours de création. Cela peut prendre quelques secondes..."},
    {NetUiStr::kAccountFor, "Account for connection to Vqs", "Compte de connexion à Vqs"},
    {NetUiStr::kConnect, "Connect", "Connexion"},
    {NetUiStr::kConnectingTo, "Connecting to %1", "Connexion à %1"},
    {NetUiStr::kCopyLink, "Copy Link to Clipboard", "Copier le lien dans le presse-papiers"},
    {NetUiStr::kFileName, "File name:", "Nom du fichier :"},
    {NetUiStr::kGenerateLink, "Generate the Link", "Créer le lien"},
    {NetUiStr::kGetTempLink, "Get a Temporary Link", "Obtenir un lien temporaire"},
    {NetUiStr::kGetLinkTo, "Get link to", "Lien vers"},
    {NetUiStr::kInterrupt, "Interrupt", "Interrompre"},
    {NetUiStr::kLinkValidFor, "Link must be valid for", "Le lien doit être valide pendant"},
    {NetUiStr::kKerberosTicket, "My login's Kerberos ticket", "Le ticket Kerberos de ma session"},
    {NetUiStr::kOpenUrl, "Open URL", "Ouvrir une adresse"},
    {NetUiStr::kOriginalFile, "Original HVK file", "Fichier HVK d'origine"},
    {NetUiStr::kRecordingStart, "Recording Start-Time:", "Début de l'enregistrement :"},
    {NetUiStr::kRememberPassword, "Remember my password", "Mémoriser mon mot de passe"},
    {NetUiStr::kStopPlayback, "Stop Playback", "Arrêter la lecture"},
    {NetUiStr::kNotEncrypted, "The connection to %1 is not encrypted. Send the user name and password anyway?",
        "La connexion à %1 n'est pas chiffrée. Envoyer quand même le nom d'utilisateur et le mot de passe ?"},
    {NetUiStr::kWaitingForOpen,
        "The program is waiting for the file to be opened.\nThis dialog will close when the file is opened.",
        "Le programme attend l'ouverture du fichier.\nCette fenêtre se fermera à l'ouverture du fichier."},
    {NetUiStr::kThisAccount, "This account:", "Ce compte :"},
    {NetUiStr::kUrl, "URL:", "Adresse :"},
    {NetUiStr::kSearchPage, "Vqs's search page:", "Page de recherche de Vqs :"},
    {NetUiStr::kWaitingForData, "Waiting for Data", "Attente de données"},
    {NetUiStr::kWaitingForServer, "Waiting for response from the server...", "Attente de la réponse du serveur..."},
    {NetUiStr::kWaitingForFile, "Waiting for the file to open", "Attente de l'ouverture du fichier"},
    {NetUiStr::kWebPage, "Web page to view converted MP4 file", "Page web du fichier MP4 converti"},
    {NetUiStr::kHours, "hour(s)", "heure(s)"},
    {NetUiStr::kLinkArea, "(Area for the link)", "(Emplacement du lien)"},
    {NetUiStr::kTempLinkItem, "Get a temporary link", "Obtenir un lien temporaire"},
    {NetUiStr::kServerSlow, "The server is slow to answer. Interrupt ends the wait at once.",
        "Le serveur tarde à répondre. Interrompre met fin à l'attente aussitôt."},
};
// The initializer exists for the call it makes. The count comes from the array itself, so a new
// row needs no change here, and the table has static storage, so its address stays valid for the
// whole run.
const bool kRegistered = RegisterStringTable(kNetUiStrings, std::size(kNetUiStrings));
} // namespace

QString NetUiText(unsigned id)
{
    (void)kRegistered; // the table is linked in with the first dialog that loads a text
    // Only the id is passed on; the choice of language is made behind UiText().
    return UiText(id);
}
