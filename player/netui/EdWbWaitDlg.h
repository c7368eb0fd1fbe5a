// The wait window of server editing: "Waiting for response from the server..." with Cancel,
// shown without a modal loop of its own while the editing manager's worker talks to the server.
// The main frame is disabled as long as the window is shown; Cancel hands over to the manager.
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
    CEdWbWaitDlg(QWidget* owner, CEdWbMgr& mgr, std::function<void(const std::string&)> log);
    ~CEdWbWaitDlg() override;

    void ShowWait(bool cancelEnabled);
    QPushButton* CancelButton() const { return m_cancel; }

    // The manager's wait window over this dialog; it closes the dialog when it goes.
    static std::unique_ptr<IEdWbWait> Make(QWidget* owner, CEdWbMgr& mgr, std::function<void(const std::string&)> log);

protected:
    void OnInitDialog() override;
    void reject() override;

private:
    QPointer<QWidget> m_owner;
    CEdWbMgr& m_mgr;
    std::function<void(const std::string&)> m_log;
    QPushButton* m_cancel = nullptr;
};
