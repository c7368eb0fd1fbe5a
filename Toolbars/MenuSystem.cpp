#include "MenuSystem.h"

#include "AccelTable.h"
#include "ColorMenu.h"
#include "FrameState.h"
#include "MenuExt.h"
#include "MenuImages.h"

#include <QMenu>

namespace {
// The window-menu commands (size, move, minimise, maximise, close, restore): the window
// manager keeps their states.
constexpr int kSystemCmds[] = {0xF000, 0xF010, 0xF020, 0xF030, 0xF060, 0xF120};
} // namespace

CMenuSystem::CMenuSystem(CFrameState* owner) : m_owner(owner) { }

CMenuSystem::~CMenuSystem() = default;

bool CMenuSystem::IsSystemCmd(int cmd)
{
    for (int c : kSystemCmds)
        if (c == cmd)
            return true;
    return cmd == ID_APP_EXIT;
}

void CMenuSystem::CopyItems(QWidget* source, QMenu* target)
{
    for (QAction* a : source->actions()) {
        if (a->isSeparator()) {
            target->addSeparator();
        } else if (QMenu* sub = a->menu()) {
            if (!m_colorName.isEmpty() && a->text() == m_colorName) {
                if (!m_colorMenu) {
                    m_colorMenu = std::make_unique<CColorMenu>();
                    // The frame's own colour item of the same command runs the choice.
                    QObject::connect(m_colorMenu.get(), &QMenu::triggered, m_colorMenu.get(), [this](QAction* swatch) {
                        if (m_colorSource)
                            for (QAction* own : m_colorSource->actions())
                                if (ActionCommand(own) == ActionCommand(swatch))
                                    own->trigger();
                    });
                }
                m_colorSource = sub;
                m_colorMenu->setTitle(a->text());
                target->addMenu(m_colorMenu.get());
            } else {
                CopyItems(sub, target->addMenu(a->icon(), a->text()));
            }
        } else {
            QAction* copy = target->addAction(a->icon(), a->text());
            copy->setData(a->data());
            copy->setCheckable(a->isCheckable());
            copy->setChecked(a->isChecked());
            copy->setEnabled(a->isEnabled());
            copy->setShortcuts(a->shortcuts());
            QPointer<QAction> own(a);
            QObject::connect(copy, &QAction::triggered, copy, [own] {
                if (own)
                    own->trigger();
            });
        }
    }
}

void CMenuSystem::BuildPopup(
    QWidget* source, QMenu* target, const QString& colorName, uint32_t color, int itemId, int cmd)
{
    if (!source || !target)
        return;
    m_colorName = colorName;
    CopyItems(source, target);
    UpdateMenuStates(target);
    if (colorName.isEmpty())
        return;
    if (m_colorMenu)
        FillColorMenu(m_colorMenu.get(), color, customColors);
    CMenuExt(target).SetItemBitmap(itemId, MenuImages::Instance().GetImage(cmd));
}

void CMenuSystem::UpdateMenuStates(QMenu* menu)
{
    if (!m_owner || !menu)
        return;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu() && a->menu() != m_colorMenu.get()) {
            UpdateMenuStates(a->menu());
            continue;
        }
        const int cmd = ActionCommand(a);
        if (cmd == 0 || IsSystemCmd(cmd))
            continue;
        a->setEnabled(m_owner->IsCmdEnabled(cmd));
        const int check = m_owner->GetCmdCheck(cmd, true);
        if (check >= 0) {
            a->setCheckable(true);
            a->setChecked(check == 1);
        }
        if (m_owner->GetCmdRadio(cmd) > 0) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    UpdateRecentFile(menu);
}

// No recent-file list is attached: its entries go and the item stays disabled.
void CMenuSystem::UpdateRecentFile(QMenu* menu)
{
    QAction* first = nullptr;
    for (QAction* a : menu->actions())
        if (ActionCommand(a) == ID_FILE_MRU_FIRST)
            first = a;
    if (!first)
        return;
    for (QAction* a : menu->actions()) {
        const int cmd = ActionCommand(a);
        if (cmd > ID_FILE_MRU_FIRST && cmd <= ID_FILE_MRU_LAST) {
            menu->removeAction(a);
            if (a->parent() == menu)
                delete a;
        }
    }
    first->setEnabled(false);
}

void CMenuSystem::Track(QMenu* menu)
{
    if (menu)
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { UpdateMenuStates(menu); });
}
