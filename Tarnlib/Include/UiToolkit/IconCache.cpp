/*
 * Keeps loaded icons in a list searched by id and kind, and loads a missing one when GetIcon asks
 * for it.
 */
#include "IconCache.h"

#include "DpiInfo.h"

#include <QIcon>

void CIconCache::Add(int id, const QPixmap& image, int kind)
{
    // Duplicates are not checked; Find keeps returning the earlier entry.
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
    // GetIcon uses kind 0 only, so images added under another kind are not found here.
    QPixmap cached = Find(id, 0);
    if (!cached.isNull())
        return cached;
    // The size counts device pixels, as the icon's pixel ratio does.
    QPixmap pm = IconAt(id, CDpiInfo().GetIconSize(false));
    if (!pm.isNull())
        Add(id, pm, 0);
    return pm;
}

void AddIconToImageList(QList<QPixmap>* list, int id, int size)
{
    if (!list)
        return;
    list->append(IconAt(id, size));
}
