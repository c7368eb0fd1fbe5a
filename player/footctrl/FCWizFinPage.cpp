/*
 * Shows whether the last checked capture succeeded and enables Finish only in that case. The
 * verdict comes from the controller's Succeeded(), for the texts and icon as well as for
 * isComplete.
 */
#include "FCWizFinPage.h"

#include "FCWizController.h"
#include "STLHelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QString Text(unsigned id)
{
    return QString::fromStdString(LoadStr(id)).replace("\r\n", "\n");
}
} // namespace

CFCWizFinPage::CFCWizFinPage(CFCWizController& ctrl, QWidget* parent)
    : QWizardPage(parent), m_ctrl(ctrl), m_icon(new QLabel(this)), m_head(new QLabel(this)), m_text(new QLabel(this))
{
    setTitle(QString::fromStdString(LoadStr(58660)));
    auto* box = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_head->setWordWrap(true);
    row->addWidget(m_head, 1);
    box->addLayout(row);
    m_text->setWordWrap(true);
    box->addWidget(m_text);
    box->addStretch(1);
}

void CFCWizFinPage::initializePage()
{
    // Asked on each entry, as the user may go Back and capture again with another result.
    const bool ok = m_ctrl.Succeeded();
    m_head->setText(Text(ok ? 58644 : 58646));
    m_text->setText(Text(ok ? 58645 : 58647));
    const int edge = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(
        style()->standardIcon(ok ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical).pixmap(edge, edge));
    // Makes QWizard call isComplete again, so the Finish button follows the new verdict.
    emit completeChanged();
}

bool CFCWizFinPage::isComplete() const
{
    return m_ctrl.Succeeded();
}

QString CFCWizFinPage::Headline() const
{
    return m_head->text();
}
