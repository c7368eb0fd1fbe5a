/*
 * Offers the recorded times around a wanted time as two buttons, each of which both picks its time
 * and accepts the dialog. The choice is kept in m_chosen, where 0 means none, and GetResult hands
 * it out after the dialog has closed.
 */
#include "JumpAltDlg.h"

#include "DpiInfo.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TimeText.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const StrTableEntry kJumpStrings[] = {
    {58427, "History", "Historique"},
    {58673, "Jumped to", "Saut à"},
    {60559, "Time indication not found", "Indication de temps introuvable"},
};
const bool kJumpAltRegistered = RegisterStringTable(kJumpStrings, sizeof kJumpStrings / sizeof kJumpStrings[0]);

QString DateTimeText(uint64_t ft)
{
    return QString::fromStdString(FileTimeToText(ft, FTT_DATE | FTT_TIME | FTT_NOLOCAL));
}

} // namespace

CJumpAltDlg::CJumpAltDlg(QWidget* parent, uint64_t target, uint64_t previous, uint64_t next) : CDlgExt(parent)
{
    (void)kJumpAltRegistered;
    setWindowTitle("Jump to Nearest Position");
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(
        QString("The time \"%1\" can not be located in the current file.").arg(DateTimeText(target)), this);
    text->setObjectName("c3463");
    text->setWordWrap(true);
    head->addWidget(icon);
    head->addWidget(text, 1);
    top->addLayout(head);
    top->addWidget(new QLabel("You can jump to one of these times:", this));
    m_prev = AddChoice("Previous: %1 ", previous);
    m_prev->setObjectName("c3460");
    m_next = AddChoice("Next: %1 ", next);
    m_next->setObjectName("c3461");
    top->addWidget(m_prev);
    top->addWidget(m_next);
    // Cancel is the only standard button, since the time buttons do the accepting.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

QPushButton* CJumpAltDlg::AddChoice(const char* pattern, uint64_t time)
{
    auto* button = new QPushButton(this);
    // A side without a recorded time still shows its button, disabled and with the not-found text
    // in place of the time. It gets no click handler, so 0 can never become the chosen time.
    if (time == 0) {
        button->setText(QString(pattern).arg(QString::fromStdString(LoadStr(60559))));
        button->setEnabled(false);
        return button;
    }
    button->setText(QString(pattern).arg(DateTimeText(time)));
    connect(button, &QPushButton::clicked, this, [this, time] {
        // Stored before accept, so the result is ready when the dialog finishes.
        m_chosen = time;
        accept();
    });
    return button;
}

bool CJumpAltDlg::GetResult(uint64_t* chosen) const
{
    // After Cancel the caller's variable is left untouched.
    if (m_chosen == 0)
        return false;
    *chosen = m_chosen;
    return true;
}
