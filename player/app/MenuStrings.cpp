/*
 * Joins the command table's English texts with the French ones listed here, registers the pairs as
 * string table entries and looks menu texts up by id. Every lookup first goes through Entries(),
 * which builds and registers on its first call, so callers need no setup step. Ids come from a
 * row's position but the French is matched by command, so reordering the command table keeps the
 * translations paired. When a lookup finds nothing, a row falls back to its own text and a title
 * to an empty string.
 */
#include "MenuStrings.h"

#include "CommandIds.h"
#include "StringTable.h"

#include <iterator>
#include <vector>

namespace {

// One translation, keyed by command id and not by row position. The text carries its own &
// mnemonic, and a channel family's text must keep the %d of its English counterpart.
struct French {
    int cmd;
    const char* text;
};

// The French of the items, by command.
const French kItemFrench[] = {
    {Cmd::kOpen, "&Ouvrir..."},
    {Cmd::kOpenUrl, "Ouvrir une &adresse..."},
    {Cmd::kClose, "&Fermer"},
    {Cmd::kWebEditBegin, "&Commencer la modification sur le serveur"},
    {Cmd::kWebEditEnd, "&Terminer la modification sur le serveur"},
    {Cmd::kExport, "Ex&porter..."},
    {Cmd::kExportCd, "Exporter vers un CD &audio..."},
    {Cmd::kExportPdf, "Exporter vers A&dobe PDF..."},
    {Cmd::kExportDvd, "Exporter vers un DVD &vidéo (MPEG-2)..."},
    {Cmd::kExportMp4, "Exporter en &MPEG-4..."},
    {Cmd::kSign, "&Signer..."},
    {Cmd::kVerify, "Véri&fier la signature"},
    {Cmd::kProperties, "P&ropriétés..."},
    {Cmd::kRecentFirst, "Fichier récent"},
    {Cmd::kExit, "&Quitter"},
    {Cmd::kPlay, "&Lecture"},
    {Cmd::kPause, "Pa&use"},
    {Cmd::kStop, "&Arrêt"},
    {Cmd::kHome, "Aller au &début"},
    {Cmd::kLeft, "Pas à &gauche"},
    {Cmd::kRight, "Pas à &droite"},
    {Cmd::kEnd, "Aller à la &fin"},
    {Cmd::kFaster, "&Augmenter la vitesse"},
    {Cmd::kSlower, "&Diminuer la vitesse"},
    {Cmd::kNormalSpeed, "Vitesse &normale"},
    {Cmd::kAPauseUse, "Pauses aut&omatiques"},
    {Cmd::kAPauseSet, "Para&mètres des pauses automatiques..."},
    {Cmd::kJump, "Aller à l'&heure..."},
    {Cmd::kNextActFirst, "Canal &%d"},
    {Cmd::kPlayAll, "Écouter &tous les canaux"},
    {Cmd::kChnlFirst, "Écouter le canal &%d"},
    {Cmd::kJoined, "Mode mi&xte"},
    {Cmd::kStereo, "Lecture stéréo"},
    {Cmd::kStereoSet, "Paramètres s&téréo..."},
    {Cmd::kSelShow, "&Afficher le panneau de sélection"},
    {Cmd::kSelBegin, "Définir le &début de la sélection"},
    {Cmd::kSelEnd, "Définir la &fin de la sélection"},
    {Cmd::kSelGoBegin, "Aller au dé&but de la sélection"},
    {Cmd::kSelGoEnd, "Aller à la fi&n de la sélection"},
    {Cmd::kSelClear, "&Effacer la sélection"},
    {Cmd::kSelStop, "Arrêter la lecture aux bornes de la sélection"},
    {Cmd::kBookPane, "Si&gnets"},
    {Cmd::kNotesPane, "&Notes du fichier"},
    {Cmd::kSndImgPane, "Fenêtre de l'image so&nore"},
    {Cmd::kVideo, "Fenêtre &vidéo"},
    {Cmd::kVideoMenu, "Fenêtres vid&éo affichées"},
    {Cmd::kThinView, "Vue &réduite"},
    {Cmd::kMenuBar, "Barre de &menus"},
    {Cmd::kToolbar, "Barre d'&outils"},
    {Cmd::kToolItemsMenu, "&Afficher ou masquer des boutons"},
    {Cmd::kCustomize, "Personnaliser les barres d'o&utils..."},
    {Cmd::kShowPlayCh, "Boutons des &canaux"},
    {Cmd::kShowRecLv1, "Niveaux d'enregistrement &1"},
    {Cmd::kShowRecLv2, "Niveaux d'enregistrement &2"},
    {Cmd::kTips, "Info-&bulles"},
    {Cmd::kNotesFont, "&Police des notes..."},
    {Cmd::kWordWrap, "Re&tour à la ligne dans les notes"},
    {Cmd::kAlwaysTop, "&Toujours au premier plan"},
    {Cmd::kAccMode, "&Vue d'assistance..."},
    {Cmd::kOptions, "&Options..."},
    {Cmd::kFindFiles, "&Rechercher dans les fichiers"},
    {Cmd::kFindVqs, "Rechercher dans &Vqs"},
    {Cmd::kFindInNotes, "Rechercher dans les &notes..."},
    {Cmd::kReplaceInNotes, "&Remplacer dans les notes..."},
    {Cmd::kInsertSymbol, "Insérer un &symbole..."},
    {Cmd::kSpeech, "Amélioration de la &parole..."},
    {Cmd::kCad, "Détecteur d'&activité des canaux..."},
    {Cmd::kExportOpt, "&Exporter les paramètres..."},
    {Cmd::kImportOpt, "&Importer les paramètres..."},
    {Cmd::kHelpTopics, "&Rubriques d'aide"},
    {Cmd::kValidate, "&Valider un fichier..."},
    {Cmd::kDebug, "&Débogage..."},
    {Cmd::kAbout, "À &propos de Halvern Player..."},
};

// The French of the submenus, by the command of the row whose items they hold.
const French kPopupFrench[] = {
    {Cmd::kNextActFirst, "Aller à l'acti&vité suivante"},
};

// A top menu's title in both languages. Its id is computed from the menu value, so the order of
// the list below has no effect on lookups.
struct Title {
    MainMenuId menu;
    const char* en;
    const char* fr;
};
const Title kTitles[] = {
    {MainMenuId::File, "&File", "&Fichier"},
    {MainMenuId::Audio, "&Audio", "&Audio"},
    {MainMenuId::Select, "&Selection", "&Sélection"},
    {MainMenuId::View, "&View", "&Affichage"},
    {MainMenuId::Tools, "&Tools", "&Outils"},
    {MainMenuId::Help, "&Help", "&Aide"},
};

// The first match wins, so a second line for the same command would never be used. A command
// without a line gives null, and its entry is then registered without French.
template<size_t N> const char* FrenchOf(const French (&list)[N], int cmd)
{
    for (const French& f : list)
        if (f.cmd == cmd)
            return f.text;
    return nullptr;
}

// The entries, made once from the command table and registered with the program's table.
const std::vector<StrTableEntry>& Entries()
{
    // Built once, on the first call, and never changed afterwards, so the pointer handed to the
    // registration below stays valid.
    static const std::vector<StrTableEntry> entries = [] {
        std::vector<StrTableEntry> out;
        const auto rows = CCommandTable::Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each row takes two ids, even when it lacks a text: row 3 has 63006 for its item and
            // 63007 for its submenu. Titles start at 63650, so the last row index that fits is
            // 324, with 63648 and 63649; a longer table would run into them.
            const unsigned id = MenuStr::kFirst + 2 * unsigned(i);
            if (rows[i].text)
                out.push_back({id, rows[i].text, FrenchOf(kItemFrench, rows[i].id)});
            if (rows[i].popup)
                out.push_back({id + 1, rows[i].popup, FrenchOf(kPopupFrench, rows[i].id)});
        }
        for (const Title& t : kTitles)
            out.push_back({MenuStr::kTitleFirst + unsigned(t.menu), t.en, t.fr});
        return out;
    }();
    // Being static, this makes the registration run once although every lookup calls the function.
    static const bool registered = RegisterStringTable(entries.data(), entries.size());
    (void)registered;
    return entries;
}

// The text of a row's id (or its submenu's), or the fallback for a row of another table.
const char* RowText(const CmdRow& row, unsigned offset, const char* fallback)
{
    // Called only for its effect: the entries must be registered before FindStr can find them.
    Entries();
    const auto rows = CCommandTable::Rows();
    // The index is worked out from the row's address, so the row must be an element of the table
    // itself; even an identical copy gets the fallback. A null fallback means that no entry was
    // made for this text, and null goes back to the caller.
    if (&row < rows.data() || &row >= rows.data() + rows.size() || !fallback)
        return fallback;
    // For the submenu of row 5 this gives 63000 + 10 + 1 = 63011.
    const char* text = FindStr(MenuStr::kFirst + 2 * unsigned(&row - rows.data()) + offset);
    return text ? text : fallback;
}

} // namespace

const char* MenuRowText(const CmdRow& row)
{
    return RowText(row, 0, row.text);
}

// Offset 1 selects the second id of the row's pair.
const char* MenuPopupText(const CmdRow& row)
{
    return RowText(row, 1, row.popup);
}

const char* MainMenuTitle(MainMenuId menu)
{
    Entries();
    const char* text = FindStr(MenuStr::kTitleFirst + unsigned(menu));
    // Unlike the row texts, a title is never null, so it can be used without a test.
    return text ? text : "";
}
