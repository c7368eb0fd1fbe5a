// The top-level window of a find window (find in files, the server find): a window of its own
// beside the main frame, never docked, that follows the main frame's "Always on Top" and comes
// back maximized when it was closed so.
#pragma once
#include <QMainWindow>
#include <QPointer>

class CFindTopFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CFindTopFrame(QWidget* mainFrame);

    // Shows the frame the first time: maximized when its saved placement was.
    void ShowFirst();
    // Brings an existing frame back: from the minimized state (maximized when it was) or to the
    // front.
    void Restore();
    // The main frame's "Always on Top" changed: the frame follows it without moving.
    Q_INVOKABLE void ApplyTopMost();

protected:
    QPointer<QWidget> m_main;
    bool m_bShowMax = false;
};
