// The compact player as the main frame's thin window: the main frame's and the main view's
// messages (state icon, title, refresh, played channels, a new recording) reach it.
#pragma once
#include "ThinFrame.h"

class CAppThinFrame : public CThinFrame {
    Q_OBJECT
public:
    CAppThinFrame(IThinHost& host, QWidget* mainWnd);

protected:
    bool event(QEvent* e) override;

private:
    QWidget* m_main;
};
