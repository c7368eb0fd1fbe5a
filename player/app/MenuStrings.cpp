#include "MenuStrings.h"

#include "StringTable.h"

#include <iterator>
#include <vector>

namespace {

struct French {
    int cmd;
    const char* text;
};

// The French of the items, by command.
const French kItemFrench[] = {
    {32768, "&Ouvrir..."},
    {32803, "Ouvrir une &adresse..."},
    {32772, "&Fermer"},
    {32769, "&Commencer la modification sur le serveur"},
    {32770, "&Terminer la modification sur le serveur"},
    {32771, "Ex&porter..."},
    {32774, "Exporter vers un CD &audio..."},
    {32775, "Exporter vers A&dobe PDF..."},
    {32776, "Exporter vers un DVD &vidéo (MPEG-2)..."},
    {32777, "Exporter en &MPEG-4..."},
    {32778, "&Signer..."},
    {32779, "Véri&fier la signature"},
    {32773, "P&ropriétés..."},
    {57616, "Fichier récent"},
    {57665, "&Quitter"},
    {32780, "&Lecture"},
    {32782, "Pa&use"},
    {32781, "&Arrêt"},
    {32783, "Aller au &début"},
    {32784, "Pas à &gauche"},
    {32785, "Pas à &droite"},
    {32786, "Aller à la &fin"},
    {32787, "&Augmenter la vitesse"},
    {32788, "&Diminuer la vitesse"},
    {32789, "Vitesse &normale"},
    {32790, "Pauses aut&omatiques"},
    {32791, "Para&mètres des pauses automatiques..."},
    {32802, "Aller à l'&heure..."},
    {32842, "Canal &%d"},
    {32792, "Écouter &tous les canaux"},
    {32793, "Écouter le canal &%d"},
    {32801, "Mode mi&xte"},
    {32854, "Lecture stéréo"},
    {32855, "Paramètres s&téréo..."},
    {32831, "&Afficher le panneau de sélection"},
    {32832, "Définir le &début de la sélection"},
    {32834, "Définir la &fin de la sélection"},
    {32833, "Aller au dé&but de la sélection"},
    {32835, "Aller à la fi&n de la sélection"},
    {32836, "&Effacer la sélection"},
    {32837, "Arrêter la lecture aux bornes de la sélection"},
    {32812, "Si&gnets"},
    {32822, "&Notes du fichier"},
    {32853, "Fenêtre de l'image so&nore"},
    {32819, "Fenêtre &vidéo"},
    {32820, "Fenêtres vid&éo affichées"},
    {32815, "Vue &réduite"},
    {32851, "Barre de &menus"},
    {32813, "Barre d'&outils"},
    {32850, "&Afficher ou masquer des boutons"},
    {32808, "Personnaliser les barres d'o&utils..."},
    {32816, "Boutons des &canaux"},
    {32817, "Niveaux d'enregistrement &1"},
    {32818, "Niveaux d'enregistrement &2"},
    {32811, "Info-&bulles"},
    {32807, "&Police des notes..."},
    {32821, "Re&tour à la ligne dans les notes"},
    {32814, "&Toujours au premier plan"},
    {32809, "&Vue d'assistance..."},
    {32810, "&Options..."},
    {32828, "&Rechercher dans les fichiers"},
    {32852, "Rechercher dans &Vqs"},
    {32880, "Rechercher dans les &notes..."},
    {32881, "&Remplacer dans les notes..."},
    {32825, "Insérer un &symbole..."},
    {32826, "Amélioration de la &parole..."},
    {32827, "Détecteur d'&activité des canaux..."},
    {32829, "&Exporter les paramètres..."},
    {32830, "&Importer les paramètres..."},
    {32841, "&Rubriques d'aide"},
    {32840, "&Valider un fichier..."},
    {32839, "&Débogage..."},
    {32838, "À &propos de Halvern Player..."},
};

// The French of the submenus, by the command of the row whose items they hold.
const French kPopupFrench[] = {
    {32842, "Aller à l'acti&vité suivante"},
};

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
    static const std::vector<StrTableEntry> entries = [] {
        std::vector<StrTableEntry> out;
        const auto rows = CCommandTable::Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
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
    static const bool registered = RegisterStringTable(entries.data(), entries.size());
    (void)registered;
    return entries;
}

// The text of a row's id (or its submenu's), or the fallback for a row of another table.
const char* RowText(const CmdRow& row, unsigned offset, const char* fallback)
{
    Entries();
    const auto rows = CCommandTable::Rows();
    if (&row < rows.data() || &row >= rows.data() + rows.size() || !fallback)
        return fallback;
    const char* text = FindStr(MenuStr::kFirst + 2 * unsigned(&row - rows.data()) + offset);
    return text ? text : fallback;
}

} // namespace

const char* MenuRowText(const CmdRow& row)
{
    return RowText(row, 0, row.text);
}

const char* MenuPopupText(const CmdRow& row)
{
    return RowText(row, 1, row.popup);
}

const char* MainMenuTitle(MainMenuId menu)
{
    Entries();
    const char* text = FindStr(MenuStr::kTitleFirst + unsigned(menu));
    return text ? text : "";
}
