// The hidden window of one open foot control: the target of its poll timer and of the vendor
// switch library's messages. It lives on the UI thread; both reach CFootCtrl::OnEvent inside
// the toolkit's event guard. Its FootSwWnd is what a vendor library is given as the window.
#pragma once
#include "FootSwApi.h"

#include <QObject>

class CFootCtrl;

class CFCtrlWnd : public QObject {
    Q_OBJECT
public:
    explicit CFCtrlWnd(CFootCtrl& ctrl);
    ~CFCtrlWnd() override;

    void StartTimer(int periodMs);
    void KillTimer();
    bool IsTimerActive() const { return m_timerId != 0; }
    // The window handed to a vendor library's open call.
    const FootSwWnd* SwitchWnd() const { return &m_swWnd; }

protected:
    bool event(QEvent* e) override;

private:
    static void PostFromLibrary(void* ctx, uint32_t msg, uintptr_t wParam, intptr_t lParam);

    CFootCtrl& m_ctrl;
    int m_timerId = 0;
    FootSwWnd m_swWnd {};
};
