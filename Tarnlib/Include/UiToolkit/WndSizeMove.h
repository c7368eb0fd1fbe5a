// Collects the moves and resizes of a layout pass and applies them in one batch, so that the
// controls are repainted once.
#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

class WndSizeMove {
public:
    struct MOVE_INFO {
        QPointer<QWidget> window;
        int x, y, cx, cy;
    };

    virtual ~WndSizeMove() = default;

    // Each value is taken as it stands, or (with its relative flag) added to the window's
    // current left, top, width or height.
    void Add(QWidget* w, bool relX, int x, bool relY, int y, bool relW, int cx, bool relH, int cy);
    // Hidden windows move at once; the visible ones together while their parents do not
    // repaint. Empties the list.
    void Apply();

    const std::vector<MOVE_INFO>& Moves() const { return m_moves; }

private:
    std::vector<MOVE_INFO> m_moves;
};
