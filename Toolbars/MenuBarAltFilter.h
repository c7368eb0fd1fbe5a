// Brings a frame's hidden menu bar up while the user works with it: Alt pressed and released
// alone shows it; a second Alt, a chosen command or a closed menu without another open one
// hides it again.
#pragma once
#include <QObject>
#include <QPointer>

class QMainWindow;

class CMenuBarAltFilter : public QObject {
    Q_OBJECT
public:
    // The frame's filter, made on first use.
    static CMenuBarAltFilter* Of(QMainWindow* frame);
    void SetHidden(bool hidden);
    bool IsHidden() const { return m_hidden; }
    bool IsShownForAlt() const { return m_shownForAlt; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit CMenuBarAltFilter(QMainWindow* frame);
    void ShowForAlt();
    void OnMenuHiding();
    void HideAgain();
    // The frame while it is one: events still arrive while its destructor runs, when it is
    // only a widget any more.
    QMainWindow* Frame() const;

    QPointer<QObject> m_frame;
    bool m_hidden = false;
    bool m_altAlone = false;
    bool m_shownForAlt = false;
};
