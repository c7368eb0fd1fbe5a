#include "IconCache.h"

#include "DpiInfo.h"

#include <QIcon>

void CIconCache::Add(int id, const QPixmap& image, int kind)
{
    m_entries.push_back({image, id, kind});
}

QPixmap CIconCache::Find(int id, int kind) const
{
    for (const Entry& e : m_entries)
        if (e.id == id && e.kind == kind)
            return e.image;
    return QPixmap();
}

QPixmap CIconCache::GetIcon(int id)
{
    if (id == 0)
        return QPixmap();
    QPixmap cached = Find(id, 0);
    if (!cached.isNull())
        return cached;
    const int edge = CDpiInfo().GetIconSize(false);
    const QIcon icon = FindIconResource(id);
    if (icon.isNull())
        return QPixmap();
    QPixmap pm = icon.pixmap(edge, edge);
    if (!pm.isNull())
        Add(id, pm, 0);
    return pm;
}

void AddIconToImageList(QList<QPixmap>* list, int id, int size)
{
    if (!list)
        return;
    const QIcon icon = FindIconResource(id);
    list->append(icon.isNull() ? QPixmap() : icon.pixmap(size, size));
}
