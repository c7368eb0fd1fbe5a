/*
 * Builds the wait window shown while a file opens and ends it with one of two results. A press of
 * the button and reject() both pass kInterrupt to done(), while Finish() passes kFinished, so the
 * result tells the caller which side ended the wait. The slow-server notice starts hidden and
 * follows the callback given to WatchSlow().
 */
#include "IFileWaitDlg.h"
#include "NetUiStrings.h"

#include "DpiInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CIFileWaitDlg::CIFileWaitDlg(QWidget* parent, std::function<void(const std::string&)> log)
    : CDlgExt(parent), m_log(std::move(log))
{
    setWindowTitle(NetUiText(NetUiStr::kWaitingForFile));
    auto* row = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setObjectName("ctrl1480");
    auto* text = new QLabel(NetUiText(NetUiStr::kWaitingForOpen), this);
    text->setWordWrap(true);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    m_interrupt = new QPushButton(NetUiText(NetUiStr::kInterrupt), this);
    m_interrupt->setObjectName("ctrl1");
    connect(m_interrupt, &QPushButton::clicked, this, [this] { done(kInterrupt); });
    m_slow = new QLabel(NetUiText(NetUiStr::kServerSlow), this);
    m_slow->setWordWrap(true);
    m_slow->hide();
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addWidget(m_slow);
    lay->addWidget(m_interrupt, 0, Qt::AlignHCenter);
}

void CIFileWaitDlg::WatchSlow(std::function<bool()> slow)
{
    auto* timer = new QTimer(this);
    // The timer is a child of the dialog, so polling ends with it. The callback runs on the
    // dialog's thread and must return quickly; a later false hides the notice again.
    connect(timer, &QTimer::timeout, this, [this, slow = std::move(slow)] { m_slow->setVisible(slow()); });
    timer->start(500);
}

bool CIFileWaitDlg::IsSlowShown() const
{
    // isHidden() reads the label's own state; isVisible() would also be false while the dialog
    // itself is not on screen.
    return !m_slow->isHidden();
}

CIFileWaitDlg::~CIFileWaitDlg()
{
    if (m_log)
        m_log("URL_WAIT:dlg hide");
}

void CIFileWaitDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    m_icon->setPixmap(LoadIconDpi(999));
    if (m_log)
        m_log("URL_WAIT:dlg show");
}

void CIFileWaitDlg::Finish()
{
    // Set before done(), so that a reject() arriving later still reports kFinished.
    m_finished = true;
    done(kFinished);
}

// Escape and the close button interrupt, as the button does.
void CIFileWaitDlg::reject()
{
    done(m_finished ? kFinished : kInterrupt);
}
