/*
 * Keeps one entry per widget with the state last set through the cache, and passes a call on to
 * the widget only when the wanted state differs. Setters look up the entry, compare, change the
 * widget and then record the new state. Changes made to a widget directly are not noticed, so a
 * widget handled here should be changed only through the cache.
 */
#include "BtnStateCache.h"

#include <QAbstractButton>
#include <QLabel>

// The reference holds only until the next call, since adding an entry can move the vector. In a
// fresh entry -1 and nullopt mean "not known", so the first setting goes through.
CBtnStateCache::Entry& CBtnStateCache::GetEntry(QWidget* w)
{
    for (Entry& e : m_entries) {
        if (e.key != w)
            continue;
        if (!e.window) // a new widget at the address of a destroyed one
            e = Entry {w, w, -1, -1, std::nullopt, -1};
        return e;
    }
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() + 10);
    m_entries.push_back(Entry {w, w, -1, -1, std::nullopt, -1});
    return m_entries.back();
}

void CBtnStateCache::SetIcon(QAbstractButton* button, bool enabled, const QIcon& iconEnabled, const QIcon& iconDisabled)
{
    if (!button)
        return;
    Entry& e = GetEntry(button);
    const QIcon& icon = enabled ? iconEnabled : iconDisabled;
    // The enabled state is shared with Enable. Cache keys match for copies of one icon, not for
    // equal pictures loaded twice, so callers should keep their icons rather than build them on
    // each refresh.
    if (e.enabled == int(enabled) && e.image == icon.cacheKey())
        return;
    button->setIcon(icon);
    button->setEnabled(enabled);
    e.enabled = int(enabled);
    e.image = icon.cacheKey();
}

void CBtnStateCache::SetBitmap(QLabel* label, const QPixmap& bitmap)
{
    if (!label)
        return;
    Entry& e = GetEntry(label);
    if (e.image == bitmap.cacheKey())
        return;
    label->setPixmap(bitmap);
    e.image = bitmap.cacheKey();
}

void CBtnStateCache::Show(QWidget* w, bool show)
{
    if (!w)
        return;
    Entry& e = GetEntry(w);
    if (e.show == int(show))
        return;
    w->setVisible(show);
    e.show = int(show);
}

void CBtnStateCache::Enable(QWidget* w, bool enabled)
{
    if (!w)
        return;
    Entry& e = GetEntry(w);
    if (e.enabled == int(enabled))
        return;
    w->setEnabled(enabled);
    e.enabled = int(enabled);
}

void CBtnStateCache::SetText(QWidget* w, const QString* text)
{
    if (!w || !text)
        return;
    Entry& e = GetEntry(w);
    // An empty text differs from no remembered text, so a first empty text is still set.
    if (e.text && *e.text == *text)
        return;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(*text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(*text);
    else
        w->setWindowTitle(*text);
    e.text = *text;
}

void CBtnStateCache::OnSysColorChange()
{
    for (Entry& e : m_entries)
        e.image = -1;
}
