// A list header that clears its user's flag when the mouse button is released on it (the end
// of a column drag).
#pragma once
#include <QHeaderView>

class CHeaderCtrlExt : public QHeaderView {
public:
    explicit CHeaderCtrlExt(Qt::Orientation o = Qt::Horizontal, QWidget* parent = nullptr) : QHeaderView(o, parent) { }
    int* releaseFlag = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (releaseFlag)
            *releaseFlag = 0;
        QHeaderView::mouseReleaseEvent(e);
    }
};
