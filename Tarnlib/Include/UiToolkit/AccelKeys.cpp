#include "AccelKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include <map>
#include <set>

namespace {

int Combined(QKeyCombination k)
{
    // Arrow and Home keys may come flagged as keypad keys; the table does not tell them apart.
    return QKeyCombination(k.keyboardModifiers() & ~Qt::KeypadModifier, k.key()).toCombined();
}

// A control that takes a key for itself answers the shortcut-override query; for a key a
// frame has claimed, the query goes unanswered all the way up to the frame, and the frame's
// shortcut runs.
class CClaimFilter : public QObject {
public:
    static CClaimFilter& Instance()
    {
        // One per application object (tests make more than one in turn).
        static QPointer<CClaimFilter> filter;
        if (!filter) {
            filter = new CClaimFilter(qApp);
            qApp->installEventFilter(filter);
        }
        return *filter;
    }

    void Claim(QWidget* frame, const QList<QKeySequence>& keys)
    {
        auto [it, added] = m_claims.try_emplace(frame);
        if (added)
            connect(frame, &QObject::destroyed, this, [this, frame] { m_claims.erase(frame); });
        for (const QKeySequence& s : keys)
            if (!s.isEmpty())
                it->second.insert(Combined(s[0]));
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride || !o->isWidgetType())
            return false;
        const auto it = m_claims.find(static_cast<QWidget*>(o)->window());
        if (it == m_claims.end())
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (!it->second.count(Combined(k->keyCombination())))
            return false;
        k->ignore();
        return true;
    }

private:
    using QObject::QObject;
    std::map<QWidget*, std::set<int>> m_claims;
};

} // namespace

namespace AccelKeys {

void Install(QWidget* frame, const CAccelTable& table, const std::function<void(int cmd)>& run)
{
    std::set<int> cmds;
    for (const ACCEL& a : table.Entries())
        cmds.insert(a.cmd);
    QList<QKeySequence> all;
    for (int cmd : cmds)
        for (const QKeySequence& keys : table.ShortcutsOf(cmd)) {
            auto* s = new QShortcut(keys, frame);
            s->setContext(Qt::WindowShortcut);
            QObject::connect(s, &QShortcut::activated, frame, [run, cmd] { run(cmd); });
            all.append(keys);
        }
    Claim(frame, all);
}

void Claim(QWidget* frame, const QList<QKeySequence>& keys)
{
    if (frame && qApp)
        CClaimFilter::Instance().Claim(frame, keys);
}

} // namespace AccelKeys
