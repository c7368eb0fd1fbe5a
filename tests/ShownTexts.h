// What a window says to its user, walked widget by widget: its title, the texts of its labels,
// buttons, groups, boxes and lists, the tips and the names a screen reader reads. Two checks on
// it: a window made in French says nothing in English (a text it shows alike in both languages
// must be one the program's string table gives alike in both, or hold no word), and every
// control a screen reader stops at has a name.
#pragma once
#include "StringTable.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hvktest {

// Widgets whose texts are the user's data (folders, file names), not the program's words.
inline bool HoldsData(const QWidget* w)
{
    static const std::set<QString> names = {"lookInCombo", "fileNameEdit", "sidebar", "treeView", "listView"};
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (names.count(p->objectName()))
            return true;
    return false;
}

inline std::vector<QString> ShownTexts(const QWidget* top)
{
    std::vector<QString> out;
    auto add = [&out](const QString& t) {
        if (!t.isEmpty())
            out.push_back(t);
    };
    add(top->windowTitle());
    std::vector<const QWidget*> all {top};
    for (const QWidget* w : top->findChildren<QWidget*>())
        if (!HoldsData(w))
            all.push_back(w);
    for (const QWidget* w : all) {
        add(w->toolTip());
        add(w->accessibleName());
        if (const auto* l = qobject_cast<const QLabel*>(w))
            add(l->text());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            add(b->text());
        if (const auto* g = qobject_cast<const QGroupBox*>(w))
            add(g->title());
        if (const auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c->itemText(i));
        if (const auto* l = qobject_cast<const QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i)
                add(l->item(i)->text());
    }
    return out;
}

// A word: two letters in a row (a mnemonic's "&" aside).
inline bool HasWord(QString t)
{
    t.remove(QLatin1Char('&'));
    for (qsizetype i = 0; i + 1 < t.size(); ++i)
        if (t[i].isLetter() && t[i + 1].isLetter())
            return true;
    return false;
}

// The texts that a window made by make shows in French exactly as in English, though the string
// table gives them no French of the same words. data: texts that are the user's data.
inline std::vector<std::string> EnglishLeftOvers(
    const std::function<std::unique_ptr<QWidget>()>& make, const std::set<QString>& data = {})
{
    const StrLanguage before = GetStrLanguage();
    SetStrLanguage(StrLanguage::English);
    std::set<QString> english;
    {
        const std::unique_ptr<QWidget> w = make();
        for (const QString& t : ShownTexts(w.get()))
            english.insert(t);
    }
    SetStrLanguage(StrLanguage::French);
    std::vector<QString> french;
    {
        const std::unique_ptr<QWidget> w = make();
        french = ShownTexts(w.get());
    }
    SetStrLanguage(before);
    std::set<QString> alike;
    for (const StrTableEntry& e : StrTableEntries())
        if (e.fr && std::strcmp(e.en, e.fr) == 0)
            alike.insert(QString::fromUtf8(e.en));
    std::vector<std::string> left;
    for (const QString& t : french)
        if (english.count(t) && HasWord(t) && !alike.count(t) && !data.count(t))
            left.push_back(t.toStdString());
    return left;
}

// Controls a screen reader stops at (buttons, boxes, sliders, anything taking the focus) that
// have neither a name nor a text of their own: class, object name, parent's name and tip.
inline std::vector<std::string> NamelessControls(const QWidget* top)
{
    std::vector<std::string> out;
    for (const QWidget* w : top->findChildren<QWidget*>()) {
        // A scroll bar is a part of its view, which is named.
        if (HoldsData(w) || !w->isVisibleTo(top) || qobject_cast<const QScrollBar*>(w))
            continue;
        const auto* b = qobject_cast<const QAbstractButton*>(w);
        const bool control = b || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
            || w->focusPolicy() != Qt::NoFocus;
        if (!control || !w->accessibleName().isEmpty() || (b && !QString(b->text()).remove('&').trimmed().isEmpty()))
            continue;
        // A control named by the label that points to it.
        bool labelled = false;
        for (const QLabel* l : top->findChildren<QLabel*>())
            labelled = labelled || (l->buddy() == w && HasWord(l->text()));
        if (!labelled)
            out.push_back(std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "' in '"
                + (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : std::string()) + "', tip '"
                + w->toolTip().toStdString() + "'");
    }
    return out;
}

} // namespace hvktest
