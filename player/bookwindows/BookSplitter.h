// The bookmark window's two rows (the list above the note pane). The first layout takes the
// stored heights; every later change of height is shared between the rows by the frame's
// rule (ResizeSplitRows), the odd pixel going to the row one toggle, shared by all bookmark
// windows, names.
#pragma once
#include <QSplitter>

class CBookSplitter : public QSplitter {
    Q_OBJECT
public:
    // stored0 and stored1: the saved heights (-1: none).
    CBookSplitter(int stored0, int stored1, QWidget* parent);
    int Row0() const;
    int Row1() const;
    // The toggle shared by every bookmark window.
    static bool& SharedToggle();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_stored0, m_stored1;
    bool m_firstSize = true;
};
