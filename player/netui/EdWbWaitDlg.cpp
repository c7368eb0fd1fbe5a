/*
 * Shows a small wait window while a server call runs and passes its Cancel on to the given
 * function. Make hands out a WaitWindow whose lifetime is the wait: Show opens the dialog,
 * OnInitDialog disables the owner, and destroying the wrapper ends the wait through EndWait.
 */
#include "EdWbWaitDlg.h"
#include "NetUiStrings.h"

#include "AppInfo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
class WaitWindow : public IEdWbWait {
public:
    explicit WaitWindow(CEdWbWaitDlg* dlg) : m_dlg(dlg) { }
    ~WaitWindow() override
    {
        if (m_dlg) {
            m_dlg->EndWait();
            // Cancel can destroy this wrapper from within the dialog's own reject, so the dialog
            // is left for the event loop to delete.
            m_dlg->deleteLater();
        }
    }
    void Show(bool cancelEnabled) override
    {
        if (m_dlg)
            m_dlg->ShowWait(cancelEnabled);
    }

private:
    QPointer<CEdWbWaitDlg> m_dlg;
};
} // namespace

CEdWbWaitDlg::CEdWbWaitDlg(QWidget* owner, std::function<void()> cancel, std::function<void(const std::string&)> log)
    : CDlgExt(owner), m_owner(owner), m_cancelFn(std::move(cancel)), m_log(std::move(log))
{
    setObjectName("EdWbWaitDlg");
    setModal(false);
    auto* text = new QLabel(NetUiText(NetUiStr::kWaitingForServer), this);
    text->setObjectName("ctrl1883");
    m_cancel = new QPushButton(UiText(UiStr::kCancel), this);
    m_cancel->setObjectName("ctrl2");
    connect(m_cancel, &QPushButton::clicked, this, &CEdWbWaitDlg::reject);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(text);
    lay->addWidget(m_cancel, 0, Qt::AlignHCenter);
}

CEdWbWaitDlg::~CEdWbWaitDlg()
{
    ReleaseOwner();
    if (m_log)
        m_log("EdWbWaitDlg: hide\r\n");
}

void CEdWbWaitDlg::ReleaseOwner()
{
    if (!m_ownerDisabled)
        return;
    // Cleared first, so the destructor's call after EndWait does not enable or activate the owner
    // a second time.
    m_ownerDisabled = false;
    if (m_owner) {
        m_owner->setEnabled(true);
        m_owner->activateWindow();
    }
}

void CEdWbWaitDlg::EndWait()
{
    ReleaseOwner();
    hide();
    if (m_log)
        m_log("EdWbWaitDlg: hide\r\n");
    // With the log gone, the destructor writes no second "hide" line.
    m_log = nullptr;
    m_cancelFn = nullptr;
}

std::unique_ptr<IEdWbWait> CEdWbWaitDlg::Make(
    QWidget* owner, CEdWbMgr& mgr, std::function<void(const std::string&)> log)
{
    // The manager is held by reference and must live until the wait has ended.
    return Make(
        owner, [&mgr] { mgr.UserCancel(); }, std::move(log));
}

std::unique_ptr<IEdWbWait> CEdWbWaitDlg::Make(
    QWidget* owner, std::function<void()> cancel, std::function<void(const std::string&)> log)
{
    return std::make_unique<WaitWindow>(new CEdWbWaitDlg(owner, std::move(cancel), std::move(log)));
}

void CEdWbWaitDlg::OnInitDialog()
{
    CDlgExt::OnInitDialog();
    setWindowTitle(QString::fromStdString(CAppInfo().GetProductName()));
    if (m_owner) {
        m_owner->setEnabled(false);
        m_ownerDisabled = true;
    }
    // Disabling a parent disables its child widgets too; a window can be enabled again on its own,
    // which keeps Cancel usable.
    setEnabled(true);
    if (m_log)
        m_log("EdWbWaitDlg: show\r\n");
}

void CEdWbWaitDlg::ShowWait(bool cancelEnabled)
{
    m_cancel->setEnabled(cancelEnabled);
    if (!isVisible())
        show();
    // Paints at once, without waiting for the event loop.
    repaint();
}

// Cancel and Escape: the caller's cancel (the manager abandons the editing, a request ends);
// the window stays until it goes.
void CEdWbWaitDlg::reject()
{
    // Escape comes here even while the button is disabled.
    if (!m_cancel->isEnabled())
        return;
    if (m_log)
        m_log("EdWbWaitDlg: OnCancel\r\n");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_cancelFn)
        m_cancelFn();
    QGuiApplication::restoreOverrideCursor();
    hide();
}
