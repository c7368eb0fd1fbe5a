/*
 * Shows the wait for new data during playback and lets the user stop it. The constructor leaves
 * the text label empty; SetText() fills it, with WaitText() supplying the wording. OnInitDialog()
 * fits the window to that text and centres it, and the button goes through accept(), which runs
 * the stop callback before closing.
 */
#include "OnlineWaitDlg.h"
#include "NetUiStrings.h"

#include "DpiInfo.h"
#include "STLHelper.h"
#include "StringTable.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <iterator>

namespace {
const StrTableEntry kWaitStrings[] = {
    {60043, "End of file reached.", "Fin du fichier atteinte."},
    {60044, "The program is waiting for new data. This dialog will be closed when new data is received.",
        "Le programme attend de nouvelles données. Cette fenêtre se fermera à leur réception."},
};
// Runs during static initialization, so that LoadStr() can find 60043 and 60044 when WaitText()
// asks for them.
const bool kOnlineWaitRegistered = RegisterStringTable(kWaitStrings, std::size(kWaitStrings));
} // namespace

COnlineWaitDlg::COnlineWaitDlg(
    COnlineWaitDlg** owner, QWidget* parent, std::function<void()> stop, std::function<void(const std::string&)> log)
    : CDlgExt(owner, parent), m_stop(std::move(stop)), m_log(std::move(log))
{
    setWindowTitle(NetUiText(NetUiStr::kWaitingForData));
    auto* row = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setObjectName("ctrl1480");
    m_text = new QLabel(this);
    m_text->setObjectName("ctrl1479");
    m_text->setWordWrap(true);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    auto* stopButton = new QPushButton(NetUiText(NetUiStr::kStopPlayback), this);
    stopButton->setObjectName("ctrl1");
    stopButton->setDefault(true);
    connect(stopButton, &QPushButton::clicked, this, &COnlineWaitDlg::accept);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(row);
    lay->addWidget(stopButton, 0, Qt::AlignHCenter);
}

COnlineWaitDlg::~COnlineWaitDlg()
{
    if (m_log)
        m_log("ONLINE_WAIT:dlg hide");
}

std::string COnlineWaitDlg::WaitText(bool atEnd)
{
    // At the end the result is two lines, 60043 above 60044; otherwise it is 60044 alone.
    return (atEnd ? LoadStr(60043) + "\n" : std::string()) + LoadStr(60044);
}

void COnlineWaitDlg::SetText(const std::string& text)
{
    m_text->setText(QString::fromStdString(text));
}

QString COnlineWaitDlg::Text() const
{
    return m_text->text();
}

void COnlineWaitDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    m_icon->setPixmap(LoadIconDpi(kIconId));
    // The size must be settled before the move, which uses rect(). On a 1920 x 1080 screen at the
    // origin, a 400 x 200 dialog goes to 959 - 199 = 760 and 539 - 99 = 440.
    adjustSize();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    if (m_log)
        m_log("ONLINE_WAIT:dlg show");
}

void COnlineWaitDlg::accept()
{
    // The callback may be empty; the dialog then just closes.
    if (m_stop)
        m_stop();
    CDlgExt::accept();
}
