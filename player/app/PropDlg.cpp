/*
 * Builds the frame that the property dialogs fill: an empty form above a Close button. Derived
 * classes add rows under control ids, and ValueOf and HasRow find the labels again by the object
 * name made from the id, so an id should be used once per dialog.
 */
#include "PropDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

static QString CtrlName(int ctrlId)
{
    return QString("c%1").arg(ctrlId);
}

CPropDlg::CPropDlg(QWidget* parent) : CDlgExt(parent)
{
    auto* top = new QVBoxLayout(this);
    m_form = new QFormLayout;
    top->addLayout(m_form);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(m_buttons);
}

// The label is not in any layout yet; the caller has to place it, as AddRow does.
QLabel* CPropDlg::NamedLabel(int ctrlId)
{
    auto* label = new QLabel(this);
    label->setObjectName(CtrlName(ctrlId));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* CPropDlg::AddRow(const QString& label, int ctrlId)
{
    QLabel* value = NamedLabel(ctrlId);
    m_form->addRow(label, value);
    return value;
}

// An empty result can also mean a row with an empty value; HasRow tells the two apart.
QString CPropDlg::ValueOf(int ctrlId) const
{
    const auto* label = findChild<QLabel*>(CtrlName(ctrlId));
    return label ? label->text() : QString();
}

bool CPropDlg::HasRow(int ctrlId) const
{
    return findChild<QLabel*>(CtrlName(ctrlId)) != nullptr;
}
