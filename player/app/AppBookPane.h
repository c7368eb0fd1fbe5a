// The bookmark window as the main frame's pane: the frame's messages (a new or changed item,
// a jump of the play position, re-read bookmarks, an attachment stored or failed, the speaker
// field shown) reach the list and the note pane, and the find dialog's places are read and
// shown in them.
#pragma once
#include "BookFrame.h"
#include "DockPane.h"

class CAppBookPane : public CBookFrame, public IDockPane {
    Q_OBJECT
public:
    CAppBookPane(
        IBookWndHost& host, IBookFrameHost& frame, QWidget* owner, const QString& appTitle, const CAccelTable* accel);
    ~CAppBookPane() override;

    void OnInitialUpdate() override { InitialUpdate(); }
    void ReloadBooks() override;
    void OnPaneMessage(int msg, intptr_t wParam, intptr_t lParam) override;
    bool GetFindPlace(CFindPos* out) const override;
    QRect FindTextRect() const override;
    void ShowFindPlace(const FindShowPrm& prm) override;

private:
    IBookFrameHost& m_frameHost;
    int m_lastFindField = 0;
};
