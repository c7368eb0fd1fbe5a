#include "ReplaceComboByEdit.h"

#include "ComboBoxExt.h"
#include "EditExt.h"

#include <QLayout>

CEditExt* ReplaceComboByEdit(CComboBoxExt* combo, const QString& name)
{
    if (!combo)
        return nullptr;
    QWidget* parent = combo->parentWidget();
    auto* edit = new CEditExt(parent);
    edit->setObjectName(name);
    edit->setFont(combo->font());
    // Hidden only when the combo was hidden on purpose (a new child of a shown window is
    // hidden until its layout shows it).
    const bool visible = !(combo->isHidden() && combo->testAttribute(Qt::WA_WState_ExplicitShowHide));
    QLayout* layout = parent ? parent->layout() : nullptr;
    // The layout hands back the combo's old item, which is the caller's to delete.
    if (QLayoutItem* old = layout ? layout->replaceWidget(combo, edit) : nullptr)
        delete old;
    else
        edit->setGeometry(combo->geometry());
    QWidget::setTabOrder(combo, edit);
    combo->hide();
    edit->setVisible(visible);
    return edit;
}
