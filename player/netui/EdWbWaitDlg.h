// The wait window of a server call: "Waiting for response from the server..." with Cancel,
// shown without a modal loop of its own while the server works on the call (the editing
// manager's worker, or a request of the find window). Its owner is disabled as long as the
// window is shown; Cancel hands over to the caller's cancel.
#pragma once
#include "DlgExt.h"
#include "EdWbMgr.h"

#include <QPointer>
#include <functional>
#include <string>

class QPushButton;

class CEdWbWaitDlg : public CDlgExt {
    Q_OBJECT
public:
    CEdWbWaitDlg(QWidget* owner, std::function<void()> cancel, std::function<void(const std::string&)> log);
    ~CEdWbWaitDlg() override;

    void ShowWait(bool cancelEnabled);
    // Enables the owner again (once, when this window disabled it).
    void ReleaseOwner();
    // The wait is over: the owner is enabled, the window hidden, and neither the cancel nor the
    // log of the caller runs again (the window itself goes later, maybe after its caller).
    void EndWait();
    QPushButton* CancelButton() const { return m_cancel; }

    // A wait window over this dialog; it closes the dialog and frees its owner when it goes.
    // Cancel calls the manager's UserCancel, or the given cancel.
    static std::unique_ptr<IEdWbWait> Make(QWidget* owner, CEdWbMgr& mgr, std::function<void(const std::string&)> log);
    static std::unique_ptr<IEdWbWait> Make(
        QWidget* owner, std::function<void()> cancel, std::function<void(const std::string&)> log);

protected:
    void OnInitDialog() override;
    void reject() override;

private:
    QPointer<QWidget> m_owner;
    bool m_ownerDisabled = false;
    std::function<void()> m_cancelFn;
    std::function<void(const std::string&)> m_log;
    QPushButton* m_cancel = nullptr;
};
