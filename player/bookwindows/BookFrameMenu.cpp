#include "BookFrameMenu.h"

#include "StringTable.h"

#include <QMenu>
#include <QMenuBar>

#include <vector>

namespace {

struct Text {
    const char* en = nullptr;
    const char* fr = nullptr;
};
struct MenuItem {
    int cmd; // 0: separator; -1: a submenu whose items follow up to the next -2
    Text text;
};
struct MenuPopup {
    Text title;
    std::initializer_list<MenuItem> items;
};

const MenuPopup kMenu[] = {
    {{"&File", "&Fichier"},
        {{32864, {"&Copy to Clipboard...", "&Copier dans le presse-papiers..."}},
            {32863, {"&Export to Text File...", "&Exporter vers un fichier texte..."}},
            {32865, {"&Print...", "&Imprimer..."}}, {0, {}},
            {32862, {"&Import from KTB File...", "I&mporter d'un fichier KTB..."}}, {0, {}},
            {32861, {"&History...", "&Historique..."}}, {0, {}}, {32866, {"Close &Window", "Fermer la &fenêtre"}}}},
    {{"&Edit", "É&dition"},
        {{32868, {"New &Bookmark", "Nouveau &signet"}}, {32882, {"New D&ocket", "Nouveau d&ossier"}}, {0, {}},
            {32867, {"Ed&it Docket...", "Mod&ifier le dossier..."}}, {0, {}},
            {32876, {"&Attach File...", "&Joindre un fichier..."}},
            {32877, {"O&pen Attached File", "O&uvrir le fichier joint"}}, {0, {}},
            {32871, {"Begi&n Seal", "Déb&ut du scellé"}}, {32872, {"&End Seal", "&Fin du scellé"}},
            {32879, {"&Seal Attached File", "&Sceller le fichier joint"}}, {0, {}}, {32869, {"&Delete", "&Supprimer"}},
            {32870, {"&Reposition", "&Repositionner"}}, {0, {}},
            {32874, {"&Highlight with Current Color", "Surligner avec la couleur &actuelle"}},
            {32873, {"Highligh&t with ...", "Surligner a&vec..."}}, {0, {}}, {32880, {"&Find...", "Rec&hercher..."}},
            {32881, {"Repla&ce...", "Rempla&cer..."}}}},
    {{"&Position", "&Position"},
        {{32885, {"Go to &Previous", "Aller au &précédent"}}, {32886, {"Go to &Current", "Aller à l'&actuel"}},
            {32887, {"Go to &Next", "Aller au &suivant"}}, {0, {}},
            {32888, {"&Auto Scroll", "Défilement &automatique"}},
            {32884, {"&Select Closest", "Sélectionner le plus &proche"}}}},
    {{"&Redaction", "&Occultation"},
        {{32889, {"&New Redaction", "&Nouvelle occultation"}}, {0, {}}, {32890, {"&Delete", "&Supprimer"}},
            {32891, {"&Reposition", "&Repositionner"}}, {0, {}}, {32892, {"Set &Selection", "Définir la &sélection"}},
            {0, {}}, {-1, {"&Playback", "&Lecture"}},
            {32893, {"Use &Individual Bookmark Settings", "Utiliser les paramètres &individuels des signets"}},
            {32894, {"&Play Redacted Segments", "&Lire les segments occultés"}},
            {32895, {"&Skip Redacted Segments", "&Sauter les segments occultés"}},
            {32896, {"&Black out Redacted Segments", "&Noircir les segments occultés"}}, {-2, {}}}},
    {{"&View", "&Affichage"},
        {{32905, {"Men&u bar", "Barre de men&us"}}, {32899, {"Tool&bar", "Barre d'&outils"}},
            {32904, {"&Show/Hide Toolbar Items", "&Afficher ou masquer des boutons"}}, {0, {}},
            {32897, {"Show &Auto-bookmarks", "Afficher les signets &automatiques"}},
            {32898, {"Show &Icon", "Afficher l'&icône"}}, {32902, {"Show &Date", "Afficher la &date"}}, {0, {}},
            {32901, {"Choose &Columns...", "Choisir les &colonnes..."}}, {0, {}},
            {-1, {"Show &Fields", "Afficher les &champs"}}, {32903, {"&Speaker", "&Orateur"}},
            {32900, {"&Private Notes", "Notes &privées"}}, {-2, {}}}},
};

// The menu's texts join the program's string table, from kFirstId on in the menu's order, so
// that the menu is read from the one catalogue of user texts.
constexpr unsigned kFirstId = 62700;

const std::vector<StrTableEntry>& MenuStrings()
{
    static const std::vector<StrTableEntry> entries = [] {
        std::vector<StrTableEntry> out;
        auto add = [&out](const Text& t) {
            if (t.en)
                out.push_back({kFirstId + unsigned(out.size()), t.en, t.fr});
        };
        for (const MenuPopup& p : kMenu) {
            add(p.title);
            for (const MenuItem& it : p.items)
                add(it.text);
        }
        return out;
    }();
    static const bool registered = RegisterStringTable(entries.data(), entries.size());
    (void)registered;
    return entries;
}

// The text in the program's language.
QString Tr(const Text& t)
{
    for (const StrTableEntry& e : MenuStrings())
        if (e.en == t.en)
            return QString::fromUtf8(FindStr(e.id));
    return QString::fromUtf8(t.en);
}

} // namespace

void BuildBookMenu(
    QMenuBar* bar, const std::function<void(int cmd)>& run, const std::function<QMenu*(int cmd)>& popupFor)
{
    for (const MenuPopup& p : kMenu) {
        QMenu* top = bar->addMenu(Tr(p.title));
        QMenu* menu = top;
        for (const MenuItem& it : p.items) {
            if (it.cmd == 0) {
                menu->addSeparator();
            } else if (it.cmd == -1) {
                menu = menu->addMenu(Tr(it.text));
            } else if (it.cmd == -2) {
                menu = top;
            } else if (QMenu* sub = popupFor ? popupFor(it.cmd) : nullptr) {
                sub->setTitle(Tr(it.text));
                QAction* a = menu->addMenu(sub);
                a->setData(it.cmd);
            } else {
                QAction* a = menu->addAction(Tr(it.text));
                a->setData(it.cmd);
                QObject::connect(a, &QAction::triggered, bar, [run, cmd = it.cmd] { run(cmd); });
            }
        }
    }
}
