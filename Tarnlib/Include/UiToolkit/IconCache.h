// Small icons loaded once at the screen's size and freed together (cleared when the system's
// colours change, so they are loaded again on next use).
#pragma once
#include <QList>
#include <QPixmap>
#include <vector>

class CIconCache {
public:
    void Add(int id, const QPixmap& image, int kind);
    // The first entry with both values; a null pixmap when none.
    QPixmap Find(int id, int kind) const;
    // Null for id 0; the cached icon, else the icon resource at the small DPI icon size (a
    // failed load is not kept, so it is tried again).
    QPixmap GetIcon(int id);
    void Clear() { m_entries.clear(); }
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        QPixmap image;
        int id;
        int kind;
    };
    std::vector<Entry> m_entries;
};

// Appends the icon resource at size x size; nothing for a null list.
void AddIconToImageList(QList<QPixmap>* list, int id, int size);
