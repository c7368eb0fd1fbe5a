#include "MainMenu.h"

#include <QMenu>
#include <QMenuBar>

namespace {
struct Item {
    int cmd; // 0 separator, -1 a submenu (its items follow until -2)
    const char* text;
};

// The menu's layout; submenus open with -1 and close with -2.
constexpr Item kFile[] = {{32768, "&Open..."}, {32803, "Open &URL..."}, {32772, "&Close"}, {0, nullptr},
    {32769, "&Begin Editing on the Server"}, {32770, "&End Editing on the Server"}, {0, nullptr}, {32771, "&Export..."},
    {32774, "Export to &Audio CD..."}, {32775, "Export to A&dobe PDF..."}, {32776, "Export to &Video DVD (MPEG-2)..."},
    {32777, "Export to &MPEG-4..."}, {0, nullptr}, {32778, "&Sign..."}, {32779, "&Verify Signature"}, {0, nullptr},
    {32773, "P&roperties..."}, {0, nullptr}, {57616, "Recent File"}, {0, nullptr}, {57665, "E&xit"}};
constexpr Item kAudio[] = {{32780, "&Play"}, {32782, "P&ause"}, {32781, "&Stop"}, {0, nullptr}, {32783, "Go to &Home"},
    {32784, "&Left by Step"}, {32785, "&Right by Step"}, {32786, "Go to &End"}, {0, nullptr},
    {32787, "&Increase Speed"}, {32788, "&Decrease Speed"}, {32789, "&Normal Speed"}, {0, nullptr},
    {32790, "Aut&omatic Pauses"}, {32802, "&Jump to Time..."}, {0, nullptr}, {32792, "Play &All Channels"},
    {32793, "Play Channel &1"}, {32794, "Play Channel &2"}, {32795, "Play Channel &3"}, {32796, "Play Channel &4"},
    {32797, "Play Channel &5"}, {32798, "Play Channel &6"}, {32799, "Play Channel &7"}, {32800, "Play Channel &8"},
    {32801, "&Mixed Mode"}, {0, nullptr}, {32854, "S&tereo Playback"}, {32855, "Stereo &Parameters..."}};
constexpr Item kSelect[] = {{32831, "&Show Selection Panel"}, {0, nullptr}, {32832, "Set &Beginning of Selection"},
    {32834, "Set &End of Selection"}, {32833, "Go to B&eginning of Selection"}, {32835, "Go to E&nd of Selection"},
    {32836, "&Clear Selection"}, {32837, "Stop Playing at Selection &Boundary"}};
constexpr Item kView[] = {{32812, "Boo&kmarks"}, {32822, "File &Notes"}, {32853, "Soun&d Image Window"},
    {32819, "&Video Window"}, {32820, "Vid&eo Window displays"}, {32815, "T&hin View"}, {0, nullptr},
    {32851, "&Menu Bar"}, {32813, "&Toolbar"}, {32850, "&Show/Hide Toolbar Items"}, {0, nullptr},
    {32816, "&Channel Buttons"}, {32817, "Recording &Levels 1"}, {32818, "Recording Le&vels 2"}, {32811, "Tool T&ips"},
    {32807, "Font of the &Notes..."}, {0, nullptr}, {32810, "&Options..."}};
constexpr Item kTools[] = {{32828, "&Find in Files"}, {32852, "Find in &Vqs"}, {32825, "Insert &Symbol..."},
    {0, nullptr}, {32829, "&Export Settings..."}, {32830, "&Import Settings..."}};
constexpr Item kHelp[] = {{32841, "&Help Topics"}, {0, nullptr}, {32840, "&Validate File..."}, {32839, "&Debug..."},
    {0, nullptr}, {32838, "&About Halvern Player..."}};

template<size_t N>
void Fill(QMenu* menu, const Item (&items)[N], const std::function<void(int)>& run, const PopupFor& popupFor)
{
    for (const Item& it : items) {
        if (it.cmd == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = nullptr;
        if (it.cmd == MainCmd::kVideoMenu || it.cmd == MainCmd::kToolItemsMenu) {
            // The frame's own popup, or one it fills when it opens.
            QMenu* popup = popupFor ? popupFor(it.cmd) : nullptr;
            if (!popup)
                popup = new QMenu(menu);
            popup->setTitle(QObject::tr(it.text));
            a = menu->addMenu(popup);
        } else {
            a = menu->addAction(QObject::tr(it.text));
            const int cmd = it.cmd;
            QObject::connect(a, &QAction::triggered, menu, [run, cmd] { run(cmd); });
        }
        a->setData(it.cmd);
    }
}
} // namespace

void BuildMainMenu(QMenuBar* bar, const std::function<void(int cmd)>& run, const PopupFor& popupFor)
{
    Fill(bar->addMenu(QObject::tr("&File")), kFile, run, popupFor);
    Fill(bar->addMenu(QObject::tr("&Audio")), kAudio, run, popupFor);
    Fill(bar->addMenu(QObject::tr("&Selection")), kSelect, run, popupFor);
    Fill(bar->addMenu(QObject::tr("&View")), kView, run, popupFor);
    Fill(bar->addMenu(QObject::tr("&Tools")), kTools, run, popupFor);
    Fill(bar->addMenu(QObject::tr("&Help")), kHelp, run, popupFor);
}
