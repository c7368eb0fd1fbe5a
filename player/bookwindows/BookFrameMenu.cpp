/*
 * Builds the bookmark window's menus from one constant table that holds the command ids and the
 * English and French texts. The first text asked for makes MenuStrings turn the table into string
 * entries and register them with the program's string table; from then on Tr finds the entry of a
 * text and reads it back in the program's language. BuildBookMenu walks the same table in order,
 * so the table's order is both the menu's order and the numbering of the string ids. Chosen
 * commands go to the caller's run function, except for items that the caller gives a popup of its
 * own.
 */
#include "BookFrameMenu.h"

#include "CommandIds.h"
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
// items only refers to an array. The arrays behind kMenu live as long as kMenu because it is
// initialised in place at namespace scope; a MenuPopup copied out of a local one would be left
// pointing at a dead array.
struct MenuPopup {
    Text title;
    std::initializer_list<MenuItem> items;
};

// The access key after & is set for each language apart: in French, Print has the I, so the KTB
// import takes the m. Each -1 needs its -2, or the items after it land in the submenu.
const MenuPopup kMenu[] = {
    {{"&File", "&Fichier"},
        {{Cmd::kCopyTxt, {"&Copy to Clipboard...", "&Copier dans le presse-papiers..."}},
            {Cmd::kExpTxt, {"&Export to Text File...", "&Exporter vers un fichier texte..."}},
            {Cmd::kPrintTxt, {"&Print...", "&Imprimer..."}}, {0, {}},
            {Cmd::kImportKtb, {"&Import from KTB File...", "I&mporter d'un fichier KTB..."}}, {0, {}},
            {Cmd::kBookHistory, {"&History...", "&Historique..."}}, {0, {}},
            {Cmd::kBookClose, {"Close &Window", "Fermer la &fenêtre"}}}},
    {{"&Edit", "É&dition"},
        {{Cmd::kNewBookmark, {"New &Bookmark", "Nouveau &signet"}},
            {Cmd::kNewDocket, {"New D&ocket", "Nouveau d&ossier"}}, {0, {}},
            {Cmd::kEditDocket, {"Ed&it Docket...", "Mod&ifier le dossier..."}}, {0, {}},
            {Cmd::kAttach, {"&Attach File...", "&Joindre un fichier..."}},
            {Cmd::kOpenAttach, {"O&pen Attached File", "O&uvrir le fichier joint"}}, {0, {}},
            {Cmd::kSealBegin, {"Begi&n Seal", "Déb&ut du scellé"}}, {Cmd::kSealEnd, {"&End Seal", "&Fin du scellé"}},
            {Cmd::kAttachSeal, {"&Seal Attached File", "&Sceller le fichier joint"}}, {0, {}},
            {Cmd::kBookDelete, {"&Delete", "&Supprimer"}}, {Cmd::kBookReposition, {"&Reposition", "&Repositionner"}},
            {0, {}}, {Cmd::kCurrColor, {"&Highlight with Current Color", "Surligner avec la couleur &actuelle"}},
            {Cmd::kHighlight, {"Highligh&t with ...", "Surligner a&vec..."}}, {0, {}},
            {Cmd::kFindInNotes, {"&Find...", "Rec&hercher..."}},
            {Cmd::kReplaceInNotes, {"Repla&ce...", "Rempla&cer..."}}}},
    {{"&Position", "&Position"},
        {{Cmd::kGoPrevious, {"Go to &Previous", "Aller au &précédent"}},
            {Cmd::kGoCurrent, {"Go to &Current", "Aller à l'&actuel"}},
            {Cmd::kGoNext, {"Go to &Next", "Aller au &suivant"}}, {0, {}},
            {Cmd::kAutoScroll, {"&Auto Scroll", "Défilement &automatique"}},
            {Cmd::kSelectClosest, {"&Select Closest", "Sélectionner le plus &proche"}}}},
    {{"&Redaction", "&Occultation"},
        {{Cmd::kRedactNew, {"&New Redaction", "&Nouvelle occultation"}}, {0, {}},
            {Cmd::kRedactDelete, {"&Delete", "&Supprimer"}}, {Cmd::kRedactMove, {"&Reposition", "&Repositionner"}},
            {0, {}}, {Cmd::kRedactSelect, {"Set &Selection", "Définir la &sélection"}}, {0, {}},
            {-1, {"&Playback", "&Lecture"}},
            {Cmd::kRedactPerBook,
                {"Use &Individual Bookmark Settings", "Utiliser les paramètres &individuels des signets"}},
            {Cmd::kRedactPlay, {"&Play Redacted Segments", "&Lire les segments occultés"}},
            {Cmd::kRedactSkip, {"&Skip Redacted Segments", "&Sauter les segments occultés"}},
            {Cmd::kRedactBlackOut, {"&Black out Redacted Segments", "&Noircir les segments occultés"}}, {-2, {}}}},
    {{"&View", "&Affichage"},
        {{Cmd::kBookMenuBar, {"Men&u bar", "Barre de men&us"}}, {Cmd::kBookToolbar, {"Tool&bar", "Barre d'&outils"}},
            {Cmd::kBookToolItems, {"&Show/Hide Toolbar Items", "&Afficher ou masquer des boutons"}}, {0, {}},
            {Cmd::kShowAuto, {"Show &Auto-bookmarks", "Afficher les signets &automatiques"}},
            {Cmd::kShowIcon, {"Show &Icon", "Afficher l'&icône"}},
            {Cmd::kShowDate, {"Show &Date", "Afficher la &date"}}, {0, {}},
            {Cmd::kChooseCols, {"Choose &Columns...", "Choisir les &colonnes..."}}, {0, {}},
            {-1, {"Show &Fields", "Afficher les &champs"}}, {Cmd::kShowSpeaker, {"&Speaker", "&Orateur"}},
            {Cmd::kShowPrivate, {"&Private Notes", "Notes &privées"}}, {-2, {}}}},
};

// The menu's texts join the program's string table, from kFirstId on in the menu's order, so
// that the menu is read from the one catalogue of user texts.
constexpr unsigned kFirstId = 62700;

// Separators and the closing -2 have no text and take no id. So "&File" gets 62700, its first
// three items 62701 to 62703, and the KTB import after the separator 62704. An item put in the
// middle moves the ids of all that follow.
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
    // Registered once, on the first call, after entries is complete. The vector is static and
    // const, so the pointer handed over stays valid until the program ends.
    static const bool registered = RegisterStringTable(entries.data(), entries.size());
    (void)registered;
    return entries;
}

// The text in the program's language.
QString Tr(const Text& t)
{
    // "&Delete" and "&Reposition" occur under both Edit and Redaction. Their French texts agree
    // too, so it doesn't matter which of the two entries is found.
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
                // From here items go into the submenu, until -2 sets the target back to the top
                // menu. That return skips any levels between, so submenus can't be nested deeper
                // than one.
                menu = menu->addMenu(Tr(it.text));
            } else if (it.cmd == -2) {
                // popupFor is asked about each ordinary command and may itself be empty.
                menu = top;
            } else if (QMenu* sub = popupFor ? popupFor(it.cmd) : nullptr) {
                sub->setTitle(Tr(it.text));
                // addMenu doesn't take ownership of the popup, which stays with the caller. Its
                // action carries the command id as data but isn't connected to run.
                QAction* a = menu->addMenu(sub);
                a->setData(it.cmd);
            } else {
                QAction* a = menu->addAction(Tr(it.text));
                a->setData(it.cmd);
                // run is captured by copy because the action outlives this call. With bar as the
                // context, the connection ends when the menu bar is destroyed.
                QObject::connect(a, &QAction::triggered, bar, [run, cmd = it.cmd] { run(cmd); });
            }
        }
    }
}
