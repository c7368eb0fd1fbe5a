/*
 * Asks the server for a temporary link to one search result and shows it for copying. The dialog
 * goes from kReady through kGenerating to kShown, and EnableControls derives from that state what
 * can be used. The session's callback only posts an event, so the end of the request is handled on
 * the dialog's own thread, where FinishGLink fetches the link. A failure or a cancel leads back to
 * kReady through ResetLink.
 */
#include "FWebGLinkDlg.h"
#include "NetUiStrings.h"

#include "EdWbWaitDlg.h"
#include "FWebSession.h"
#include "OneErrInfo.h"
#include "OptProf.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The end of the link request, posted from the network thread.
class LinkEndEvent : public QEvent {
public:
    static QEvent::Type Kind()
    {
        // Registered once, on the first call; the events posted and the check in
        // CFWebGLinkDlg::event must use the same id.
        static const int k = QEvent::registerEventType();
        return QEvent::Type(k);
    }
    explicit LinkEndEvent(unsigned s) : QEvent(Kind()), seq(s) { }
    // Number of the request that ended, compared with m_linkSeq on arrival.
    unsigned seq;
};
} // namespace

CFWebGLinkDlg::CFWebGLinkDlg(
    CFWebSession* sess, const CFFindRes& result, bool fileLink, bool pageLink, COptProf& opts, QWidget* parent)
    : QDialog(parent), m_sess(sess), m_res(result), m_opts(opts), m_fileLink(fileLink), m_pageLink(pageLink)
{
    setObjectName("FWebGLinkDlg");
    setWindowTitle(NetUiText(NetUiStr::kGetTempLink));
    auto* names = new QFormLayout;
    auto* path = new QLabel(QString::fromStdString(m_res.strPath), this);
    path->setObjectName("ctrl1804");
    auto* start = new QLabel(QString::fromStdString(m_res.strName), this);
    start->setObjectName("ctrl1814");
    names->addRow(NetUiText(NetUiStr::kFileName), path);
    names->addRow(NetUiText(NetUiStr::kRecordingStart), start);

    auto* group = new QGroupBox(NetUiText(NetUiStr::kGetLinkTo), this);
    m_file = new QRadioButton(NetUiText(NetUiStr::kOriginalFile), group);
    m_file->setObjectName("ctrl1800");
    m_page = new QRadioButton(NetUiText(NetUiStr::kWebPage), group);
    m_page->setObjectName("ctrl1801");
    auto* g = new QVBoxLayout(group);
    g->addWidget(m_file);
    g->addWidget(m_page);

    auto* valid = new QHBoxLayout;
    m_hours = new QSpinBox(this);
    m_hours->setObjectName("ctrl1818");
    m_hours->setRange(kMinHours, kMaxHours);
    valid->addWidget(new QLabel(NetUiText(NetUiStr::kLinkValidFor), this));
    valid->addWidget(m_hours);
    valid->addWidget(new QLabel(NetUiText(NetUiStr::kHours), this));
    valid->addStretch(1);

    m_generate = new QPushButton(NetUiText(NetUiStr::kGenerateLink), this);
    m_generate->setObjectName("ctrl1816");
    m_link = new QLineEdit(this);
    m_link->setObjectName("ctrl1815");
    m_link->setReadOnly(true);
    m_copy = new QPushButton(NetUiText(NetUiStr::kCopyLink), this);
    m_copy->setObjectName("ctrl1817");
    m_close = new QPushButton(UiText(UiStr::kCancel), this);
    m_close->setObjectName("ctrl2");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(names);
    lay->addWidget(group);
    lay->addLayout(valid);
    lay->addWidget(m_generate, 0, Qt::AlignLeft);
    lay->addWidget(m_link);
    lay->addLayout(buttons);

    connect(m_generate, &QPushButton::clicked, this, &CFWebGLinkDlg::OnGenerate);
    connect(m_copy, &QPushButton::clicked, this, &CFWebGLinkDlg::OnCopyLink);
    connect(m_close, &QPushButton::clicked, this, &CFWebGLinkDlg::reject);

    // Only the kinds the server allows can be chosen.
    const int kind = !m_fileLink ? 1 : !m_pageLink ? 0 : m_opts.GetOptInt("FWebGLinkType");
    (kind == 0 ? m_file : m_page)->setChecked(true);
    // The stored hours may lie outside the range the dialog offers.
    m_hours->setValue(std::clamp(int(m_opts.GetOptInt("FWebGLinkValid")), kMinHours, kMaxHours));
    errorBox = [this](const std::string& text) {
        QMessageBox::warning(this, UiText(UiStr::kError), QString::fromStdString(text));
    };
    // Sets the first state and touches nearly all controls, so it has to follow their creation.
    ResetLink();
}

CFWebGLinkDlg::~CFWebGLinkDlg()
{
    // Nothing of a request still under way reaches the dialog once it is gone.
    if (m_state == kGenerating && m_sess)
        m_sess->CancelLinkRequest();
    // The wait window's cancel handler refers to this dialog, so the wait ends before the members
    // go.
    m_wait.reset();
}

int CFWebGLinkDlg::LinkKind() const
{
    // 0 is the file and 1 the web page, the same numbers the option "FWebGLinkType" holds.
    return m_file->isChecked() ? 0 : 1;
}

int CFWebGLinkDlg::Validity() const
{
    return m_hours->value();
}

void CFWebGLinkDlg::ResetLink()
{
    m_state = kReady;
    m_close->setText(UiText(UiStr::kCancel));
    m_link->setText(NetUiText(NetUiStr::kLinkArea));
    EnableControls();
}

void CFWebGLinkDlg::EnableControls()
{
    const bool ready = m_state == kReady;
    // A kind needs both the server's permission and the ready state. Once a link is shown, the
    // choices and Generate stay disabled, so the link keeps matching the kind and hours on
    // display.
    m_file->setEnabled(m_fileLink && ready);
    m_page->setEnabled(m_pageLink && ready);
    m_hours->setEnabled(ready);
    m_generate->setEnabled(ready);
    m_copy->setEnabled(m_state == kShown);
    m_close->setEnabled(m_state != kGenerating);
}

void CFWebGLinkDlg::OnValiditySpin(int delta)
{
    if (!m_hours->isEnabled())
        return;
    // Only the sign of delta counts, and it is inverted: from 5 hours, a delta of -1 or -3 gives
    // 6, while 1 or 0 gives 4, as far as the range allows.
    m_hours->setValue(std::clamp(m_hours->value() + (delta < 0 ? 1 : -1), kMinHours, kMaxHours));
}

void CFWebGLinkDlg::OnGenerate()
{
    if (!m_sess || m_state != kReady)
        return;
    // Saved before the request starts, so the choice is kept even when the request fails or is
    // cancelled.
    m_opts.SetOptInt("FWebGLinkType", LinkKind());
    m_opts.SetOptInt("FWebGLinkValid", Validity());
    m_link->setText(NetUiText(NetUiStr::kLinkBeingMade));
    m_close->setText(UiText(UiStr::kClose));
    m_state = kGenerating;
    EnableControls();
    COneErrInfo err;
    // Each request gets its own number. If request 1 is cancelled and request 2 started, a late
    // event carrying 1 no longer matches and is dropped.
    const unsigned seq = ++m_linkSeq;
    // The callback may run on the network thread, so it touches no widget; postEvent can be called
    // from any thread and takes over the event.
    const bool started = m_sess->StartGLink(
        m_res.strPath, LinkKind() == 0, Validity(),
        [this, seq] { QCoreApplication::postEvent(this, new LinkEndEvent(seq)); }, err);
    if (!started) {
        Failed(err);
        return;
    }
    // The end event cannot be handled before this point, even if the request has already finished,
    // because it waits for the event loop. The empty last argument means that the wait window logs
    // nothing.
    m_wait = CEdWbWaitDlg::Make(this, [this] { CancelGenerate(); }, {});
    m_wait->Show(true);
}

bool CFWebGLinkDlg::event(QEvent* e)
{
    if (e->type() != LinkEndEvent::Kind())
        return QDialog::event(e);
    // A cancelled request's end, or a second notice of the same end, is no answer.
    if (static_cast<LinkEndEvent*>(e)->seq == m_linkSeq && m_state == kGenerating)
        OnLinkEnd();
    return true;
}

void CFWebGLinkDlg::OnLinkEnd()
{
    // The wait goes first, so this dialog is enabled again before the link or an error box
    // appears.
    m_wait.reset();
    std::string link;
    COneErrInfo err;
    if (!m_sess->FinishGLink(&link, err)) {
        Failed(err);
        return;
    }
    m_link->setText(QString::fromStdString(link));
    m_state = kShown;
    EnableControls();
}

void CFWebGLinkDlg::CancelGenerate()
{
    m_sess->CancelLinkRequest();
    m_wait.reset();
    // Leaving kGenerating also drops an end event already queued, which still carries the current
    // number.
    ResetLink();
}

void CFWebGLinkDlg::Failed(const COneErrInfo& err)
{
    // This text stands only while the error box is open; ResetLink then restores the hint and lets
    // the user try again.
    m_link->setText(UiText(UiStr::kError));
    if (errorBox)
        errorBox(err.GetErrText());
    ResetLink();
}

void CFWebGLinkDlg::OnCopyLink()
{
    // The same field also holds the hint, progress and error texts, which must not reach the
    // clipboard.
    if (m_state != kShown)
        return;
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(m_link->text());
}

void CFWebGLinkDlg::reject()
{
    // Escape arrives here although the close button is disabled; while a link is being made, the
    // way out is the wait window's Cancel.
    if (m_state == kGenerating)
        return;
    QDialog::reject();
}
