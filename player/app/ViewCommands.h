// The player view's commands that open dialogs or run beside it: About, jump to time, the
// recording's properties, signing and verifying (a long operation on a thread of its own) and
// the settings transfer. The view hands them on; the program's view setup owns this object.
#pragma once
#include "CertCtx.h"
#include "WorkSign.h"

#include <QObject>

#include <atomic>
#include <thread>

class CMainApp;
class CMainView;
class CViewHostQt;
class CWorkFile;

class CViewCommands : public QObject {
    Q_OBJECT
public:
    CViewCommands(CMainApp& app, CMainView& view, CViewHostQt& host);
    ~CViewCommands() override;

    // False for a command this object does not run.
    bool Run(int id);

    void ShowOptions();
    void ShowAbout();
    void JumpToTime();
    void ShowProperties();
    void SignFile();
    // fromCommand 1: the user asked (a report box every time); 0: verifying after opening.
    void VerifySign(int fromCommand);
    void ExportOptions();
    void ImportOptions();
    bool IsBusy() const { return m_worker.joinable(); }

protected:
    bool event(QEvent* e) override;

private:
    enum class Op { None, Sign, Verify };
    void StartOp(Op op, const char* caption, std::function<int()> work);
    void FinishOp(int result);
    void FinishSign(int result);
    void FinishVerify(int result);
    CCertCtx ProposedCertificate() const;

    CMainApp& m_app;
    CMainView& m_view;
    CViewHostQt& m_host;
    std::jthread m_worker;
    Op m_op = Op::None;
    int m_verifyFromCommand = 1;
    CCertCtx m_signCert;
    SignCheckResult m_data, m_tail;
};
