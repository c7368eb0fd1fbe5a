#include "MenuTool.h"

#include "DpiInfo.h"
#include "StringTable.h"
#include "ToolBarEx2.h"
#include "ToolBarMgr.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <iterator>

namespace {

constexpr unsigned IDS_MENU_EMPTY = 60284;
constexpr int kCheckOverlayIcon = 386;
const StrTableEntry kMenuToolStrings[] = {{IDS_MENU_EMPTY, "(empty)", "(vide)"}};
const bool kMenuToolRegistered = RegisterStringTable(kMenuToolStrings, std::size(kMenuToolStrings));

bool Contains(const std::vector<int>& v, int cmd)
{
    return std::find(v.begin(), v.end(), cmd) != v.end();
}

// The check mark in front of the button image: our overlay icon when the image set has one,
// else a drawn tick.
void PaintCheck(QPainter& p, const QRect& r)
{
    const QIcon overlay = FindIconResource(kCheckOverlayIcon);
    if (!overlay.isNull()) {
        overlay.paint(&p, r);
        return;
    }
    QPainterPath tick;
    tick.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
    tick.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
    tick.lineTo(r.left() + r.width() * 0.82, r.top() + r.height() * 0.25);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, std::max(1.5, r.width() / 8.0)));
    p.drawPath(tick);
}

// Overlay (or room for it) plus the button image, side by side.
QPixmap PairImage(const QIcon& image, int edge, bool checked)
{
    QPixmap pm(2 * edge, edge);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (checked)
        PaintCheck(p, QRect(0, 0, edge, edge));
    image.paint(&p, QRect(edge, 0, edge, edge));
    return pm;
}

} // namespace

CMenuTool::CMenuTool(CToolBarMgr* mgr) : CMenuExt(new QMenu), m_mgr(mgr)
{
    (void)kMenuToolRegistered;
    QObject::connect(Menu(), &QMenu::aboutToShow, [this] { UpdateChecks(); });
    QObject::connect(Menu(), &QMenu::triggered, [this](QAction* a) {
        const int id = a->data().toInt();
        if (id < kFirstItem || id > kCompanionItem || m_items.empty())
            return;
        if (m_run)
            m_run(id);
        else
            OnItemCommand(id);
    });
}

CMenuTool::~CMenuTool()
{
    delete Menu();
}

CToolBarItem* CMenuTool::Bar() const
{
    return m_mgr && m_barId ? m_mgr->GetBar(m_barId) : nullptr;
}

CToolBarItem* CMenuTool::Companion() const
{
    return m_mgr && m_barId ? m_mgr->GetPairedBar(m_barId) : nullptr;
}

void CMenuTool::Build(int barResourceId, const std::vector<int>& cmds)
{
    Menu()->clear();
    m_items.clear();
    m_barId = 0;
    m_list.clear();
    CToolBarItem* bar = m_mgr ? m_mgr->GetBar(barResourceId) : nullptr;
    if (!bar || cmds.empty()) {
        Menu()->addAction(QString::fromUtf8(FindStr(IDS_MENU_EMPTY)))->setData(kFirstItem);
        return;
    }
    int next = kFirstItem;
    for (int cmd : cmds) {
        if (cmd == 0) {
            m_items.push_back({0, 0});
            continue;
        }
        if (next > kLastItem)
            break;
        if (bar->HasCommand(cmd))
            m_items.push_back({next++, cmd});
    }
    const CToolBarItem* companion = m_mgr->GetPairedBar(barResourceId);
    if (companion && !companion->current.empty()) {
        m_items.push_back({0, 0});
        m_items.push_back({kCompanionItem, companion->current.front()});
    }
    std::vector<Item> tidy;
    for (const Item& it : m_items)
        if (it.id != 0 || (!tidy.empty() && tidy.back().id != 0))
            tidy.push_back(it);
    while (!tidy.empty() && tidy.back().id == 0)
        tidy.pop_back();
    m_items = std::move(tidy);
    m_barId = barResourceId;
    m_list = cmds;
    for (const Item& it : m_items) {
        if (it.id == 0)
            Menu()->addSeparator();
        else
            AddItemAction(it, it.id == kCompanionItem ? *companion : *bar);
    }
    UpdateChecks();
}

void CMenuTool::AddItemAction(const Item& item, const CToolBarItem& owner)
{
    QAction* a = Menu()->addAction(QString::fromStdString(owner.GetTipText(item.cmd)));
    a->setData(item.id);
    a->setCheckable(true);
    const QIcon image = owner.GetButtonIcon(item.cmd);
    if (image.isNull())
        return;
    const int edge = CDpiInfo().GetImageSize().height();
    QIcon pair;
    pair.addPixmap(PairImage(image, edge, true), QIcon::Normal, QIcon::On);
    pair.addPixmap(PairImage(image, edge, false), QIcon::Normal, QIcon::Off);
    a->setIcon(pair);
}

int CMenuTool::CmdOfItem(int id) const
{
    for (const Item& it : m_items)
        if (it.id == id && id != 0)
            return it.cmd;
    return 0;
}

bool CMenuTool::IsItemChecked(int id) const
{
    const CToolBarItem* bar = Bar();
    const int cmd = CmdOfItem(id);
    if (!bar || !cmd)
        return false;
    if (id == kCompanionItem) {
        CToolBarItem* companion = Companion();
        return companion && companion->IsVisible();
    }
    return Contains(bar->current, cmd);
}

void CMenuTool::UpdateChecks()
{
    for (QAction* a : Menu()->actions())
        if (a->isCheckable())
            a->setChecked(IsItemChecked(a->data().toInt()));
}

void CMenuTool::OnItemCommand(int id)
{
    CToolBarItem* bar = Bar();
    const int cmd = CmdOfItem(id);
    if (!bar || !cmd)
        return;
    const bool checked = IsItemChecked(id);
    if (id == kCompanionItem) {
        CToolBarItem* companion = Companion();
        if (!companion)
            return;
        if (!checked && !bar->IsVisible())
            bar->Show(true);
        companion->Show(!checked);
        return;
    }
    if (!bar->HasCommand(cmd))
        return;
    if (checked)
        bar->current.erase(std::remove(bar->current.begin(), bar->current.end(), cmd), bar->current.end());
    else
        InsertCommand(bar->current, m_list, cmd);
    CToolBarItem::NormalizeSeparators(bar->current);
    // A toolbar without buttons gets its defaults back, hidden.
    const bool emptied = bar->current.empty();
    if (emptied) {
        bar->RestoreDefault(false);
        if (bar->IsVisible())
            bar->Show(false);
    }
    bar->ApplyButtons();
    bar->SaveLayout();
    if (!emptied && !bar->IsVisible())
        bar->Show(true);
}

void CMenuTool::InsertCommand(std::vector<int>& current, const std::vector<int>& menuList, int cmd)
{
    const auto at = std::find(menuList.begin(), menuList.end(), cmd);
    if (cmd == 0 || at == menuList.end())
        return;
    const long pos = at - menuList.begin();
    const long n = static_cast<long>(menuList.size());
    auto shown = [&](long i) { return menuList[i] != 0 && Contains(current, menuList[i]); };
    auto place = [&](int c) { return std::find(current.begin(), current.end(), c); };
    for (long i = pos - 1; i >= 0 && menuList[i] != 0; --i)
        if (shown(i)) {
            current.insert(place(menuList[i]) + 1, cmd);
            return;
        }
    for (long i = pos + 1; i < n && menuList[i] != 0; ++i)
        if (shown(i)) {
            current.insert(place(menuList[i]), cmd);
            return;
        }
    long i = pos - 1;
    while (i >= 0 && !shown(i))
        --i;
    if (pos == 0 || i < 0) {
        current.insert(current.begin(), {cmd, 0});
        return;
    }
    const auto sep = std::find(place(menuList[i]), current.end(), 0);
    if (sep == current.end()) {
        current.insert(current.end(), {0, cmd});
        return;
    }
    current.insert(sep + 1, {cmd, 0});
}
