#include "DlgExt.h"

#include "WndGuard.h"
#include "WndPlacement.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace {

// A dialog the user can resize restores its saved size.
bool IsResizable(const QWidget* w)
{
    if (w->minimumSize() == w->maximumSize())
        return false;
    const QLayout* l = w->layout();
    return !l || l->sizeConstraint() != QLayout::SetFixedSize;
}

} // namespace

CDlgExt::CDlgExt(QWidget* parent, int fontSize) : QDialog(parent), m_fontSize(fontSize) { }

CDlgExt::~CDlgExt()
{
    if (isVisible())
        SavePlacementOnce();
    if (m_clearOwner)
        m_clearOwner();
}

void CDlgExt::SetFontSize(int points)
{
    m_fontSize = points;
    ApplyFontSize();
}

void CDlgExt::ApplyFontSize()
{
    if (m_fontSize <= 0 || font().pointSize() == m_fontSize)
        return;
    QFont f = font();
    f.setPointSize(m_fontSize);
    // The layouts size the controls to the new font; the controls and their values stay.
    setFont(f);
    adjustSize();
}

int CDlgExt::DoModal()
{
    ApplyFontSize();
    QPointer<QWidget> parent = parentWidget();
    const bool hiddenParent = parent && !parent->isVisible();
    bool parentWasEnabled = false;
    if (hiddenParent) {
        // A modal dialog over a hidden window would be hidden with it on some window
        // managers: run it as a window of its own, the owner blocked meanwhile.
        parentWasEnabled = parent->isEnabled();
        parent->setEnabled(false);
        setParent(nullptr, windowFlags());
    }
    m_placementSaved = false;
    const int result = exec();
    if (hiddenParent && parent) {
        setParent(parent, windowFlags());
        parent->setEnabled(parentWasEnabled);
    }
    return result;
}

void CDlgExt::OnInitDialog()
{
    // Shown before a dialog that builds its controls here had them, it was sized without
    // them: it takes at least the size they need.
    if (QLayout* l = layout()) {
        l->activate();
        resize(size().expandedTo(sizeHint()));
    }
    bool placed = false;
    if (!placementSection.empty()) {
        const SavedPlacement saved = ReadPlacement(placementSection);
        placed = restorePos != 0 && saved.hasX && saved.hasY;
        RestoreWndPlacement(this, placementSection, restorePos != 0, IsResizable(this));
    }
    // A dialog without a place of its own opens centred on its owner at its final size.
    if (!placed)
        CentreOnOwner();
}

void CDlgExt::CentreOnOwner()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    if (!owner || owner == this || !owner->isVisible())
        return;
    const QRect o = owner->frameGeometry();
    QRect r(QPoint(0, 0), frameGeometry().size());
    r.moveCenter(o.center());
    if (const QScreen* s = owner->screen()) {
        const QRect area = s->availableGeometry();
        r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
        r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
    }
    move(r.topLeft());
}

void CDlgExt::showEvent(QShowEvent* e)
{
    if (!m_initDone) {
        m_initDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

void CDlgExt::SavePlacementOnce()
{
    if (m_placementSaved || placementSection.empty())
        return;
    m_placementSaved = true;
    SaveWndPlacement(this, placementSection);
}

void CDlgExt::done(int result)
{
    SavePlacementOnce();
    QDialog::done(result);
    if (m_clearOwner) {
        // The owner tests its pointer to know whether the dialog is open.
        auto clear = std::move(m_clearOwner);
        m_clearOwner = nullptr;
        clear();
        deleteLater();
    }
}

bool CDlgExt::event(QEvent* e)
{
    return CWndGuard::Run(kGuardSite, e, [&] { return QDialog::event(e); });
}
