// The top-level window of "Find in Vqs": beside the main frame, never docked, holding the
// server find form. It keeps its placement under "ListWnd\FWebMain", follows "Always on Top",
// passes Ctrl+Space (details of the selected row) on to the form, and deletes itself when
// closed; closing stops a running search and stores the form's values.
#pragma once
#include "FWebView.h"
#include "FindTopFrame.h"

class CFWebFrame : public CFindTopFrame {
    Q_OBJECT
public:
    CFWebFrame(QWidget* mainFrame, FWebHost host);
    ~CFWebFrame() override;

    CFWebView* View() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    CFWebView* m_view = nullptr;
    bool m_bClosed = false;
};
