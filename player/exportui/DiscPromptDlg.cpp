/*
 * Lays out an icon and a wrapped message above an empty button row that derived prompts fill.
 * Showing and destroying the dialog write a pair of log lines tied together by one flag, and exec
 * reduces the dialog's result to two values.
 */
#include "DiscPromptDlg.h"

#include "ImDiscStrings.h"
#include "PlayDebugLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

CDiscPromptDlg::CDiscPromptDlg(QWidget* parent, const std::string& message, const char* logName)
    : QDialog(parent), m_logName(logName)
{
    DiscStringsReady();
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    m_icon = new QLabel(this);
    // Device pixel ratio 2 at 96 dpi gives 2.0 and a 48 pixel icon; a dialog without a screen
    // counts as 1.0 and gets 32.
    const double scale = screen() ? screen()->devicePixelRatio() * screen()->logicalDotsPerInch() / 96.0 : 1.0;
    const int side = IconSide(scale);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(side, side));
    m_icon->setFixedSize(side, side);
    m_text = new QLabel(QString::fromStdString(message), this);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    top->addLayout(row, 1);
    m_buttons = new QHBoxLayout;
    top->addLayout(m_buttons);
}

// The hide line is written on destruction, and only for a prompt that was shown.
CDiscPromptDlg::~CDiscPromptDlg()
{
    if (m_bShown)
        PlayDebugLog(std::string(m_logName) + " hide\r\n");
}

void CDiscPromptDlg::showEvent(QShowEvent* e)
{
    // A dialog can be shown repeatedly; only the first time is logged.
    if (!m_bShown)
        PlayDebugLog(std::string(m_logName) + " show\r\n");
    m_bShown = true;
    QDialog::showEvent(e);
}

int CDiscPromptDlg::exec()
{
    // Whatever is not 1, such as Qt's own 0 for a rejected dialog, becomes 2.
    return QDialog::exec() == 1 ? 1 : 2;
}
