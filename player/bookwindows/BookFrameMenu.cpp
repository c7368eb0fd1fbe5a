#include "BookFrameMenu.h"

#include <QMenu>
#include <QMenuBar>

namespace {

struct MenuItem {
    int cmd; // 0: separator; -1: a submenu whose items follow up to the next -2
    const char* text;
};
struct MenuPopup {
    const char* title;
    std::initializer_list<MenuItem> items;
};

const MenuPopup kMenu[] = {
    {"&File",
        {{32864, "&Copy to Clipboard..."}, {32863, "&Export to Text File..."}, {32865, "&Print..."}, {0, nullptr},
            {32862, "&Import from KTB File..."}, {0, nullptr}, {32861, "&History..."}, {0, nullptr},
            {32866, "Close &Window"}}},
    {"&Edit",
        {{32868, "New &Bookmark"}, {32882, "New D&ocket"}, {0, nullptr}, {32867, "Ed&it Docket..."}, {0, nullptr},
            {32876, "&Attach File..."}, {32877, "O&pen Attached File"}, {0, nullptr}, {32871, "Begi&n Seal"},
            {32872, "&End Seal"}, {32879, "&Seal Attached File"}, {0, nullptr}, {32869, "&Delete"},
            {32870, "&Reposition"}, {0, nullptr}, {32874, "&Highlight with Current Color"},
            {32873, "Highligh&t with ..."}, {0, nullptr}, {32880, "&Find..."}, {32881, "Repla&ce..."}}},
    {"&Position",
        {{32885, "Go to &Previous"}, {32886, "Go to &Current"}, {32887, "Go to &Next"}, {0, nullptr},
            {32888, "&Auto Scroll"}, {32884, "&Select Closest"}}},
    {"&Redaction",
        {{32889, "&New Redaction"}, {0, nullptr}, {32890, "&Delete"}, {32891, "&Reposition"}, {0, nullptr},
            {32892, "Set &Selection"}, {0, nullptr}, {-1, "&Playback"}, {32893, "Use &Individual Bookmark Settings"},
            {32894, "&Play Redacted Segments"}, {32895, "&Skip Redacted Segments"},
            {32896, "&Black out Redacted Segments"}, {-2, nullptr}}},
    {"&View",
        {{32905, "Men&u bar"}, {32899, "Tool&bar"}, {32904, "&Show/Hide Toolbar Items"}, {0, nullptr},
            {32897, "Show &Auto-bookmarks"}, {32898, "Show &Icon"}, {32902, "Show &Date"}, {0, nullptr},
            {32901, "Choose &Columns..."}, {0, nullptr}, {-1, "Show &Fields"}, {32903, "&Speaker"},
            {32900, "&Private Notes"}, {-2, nullptr}}},
};

} // namespace

void BuildBookMenu(
    QMenuBar* bar, const std::function<void(int cmd)>& run, const std::function<QMenu*(int cmd)>& popupFor)
{
    for (const MenuPopup& p : kMenu) {
        QMenu* top = bar->addMenu(QMenu::tr(p.title));
        QMenu* menu = top;
        for (const MenuItem& it : p.items) {
            if (it.cmd == 0) {
                menu->addSeparator();
            } else if (it.cmd == -1) {
                menu = menu->addMenu(QMenu::tr(it.text));
            } else if (it.cmd == -2) {
                menu = top;
            } else if (QMenu* sub = popupFor ? popupFor(it.cmd) : nullptr) {
                sub->setTitle(QMenu::tr(it.text));
                QAction* a = menu->addMenu(sub);
                a->setData(it.cmd);
            } else {
                QAction* a = menu->addAction(QMenu::tr(it.text));
                a->setData(it.cmd);
                QObject::connect(a, &QAction::triggered, bar, [run, cmd = it.cmd] { run(cmd); });
            }
        }
    }
}
