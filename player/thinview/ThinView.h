// The compact player's row: Open, Play (three speed buttons in its place while playing),
// Pause, Stop, Home, Left, the position display, Right, the channel box, Unthin and Close. It
// keeps no player state: every button posts its command to the main window, and the row
// shows the main view's command state whenever the main view refreshes. Dragging the row
// moves the window; a click on the position display switches elapsed, remaining and clock
// time, a double click goes back one and opens Jump to Time. UI thread only.
#pragma once
#include "CommandIds.h"

#include "BtnStateCache.h"
#include "ThinPosDisplay.h"

#include <QWidget>

#include <map>

class QComboBox;
class QLabel;
class QToolButton;
class IThinHost;

class CThinView : public QWidget {
    Q_OBJECT
public:
    enum Ctrl {
        kOpen = Cmd::kOpen,
        kPlay = Cmd::kPlay,
        kStop = Cmd::kStop,
        kPause = Cmd::kPause,
        kHome = Cmd::kHome,
        kLeft = Cmd::kLeft,
        kRight = Cmd::kRight,
        kIncrease = Cmd::kFaster,
        kDecrease = Cmd::kSlower,
        kNormal = Cmd::kNormalSpeed,
        kAllChnls = Cmd::kPlayAll,
        kJumpTime = Cmd::kJump,
        kThinView = Cmd::kThinView,
        kPosDisplay = 1625,
        kUnthin = 1626,
        kClose = 1627,
        kChnlBox = 1628,
    };
    explicit CThinView(IThinHost& host, QWidget* parent = nullptr);

    void OnInitialUpdate();
    void UpdateButtons();
    void UpdatePosDisplay();
    void FillChnlBox();
    void SelectChnlBox();
    void SetStateIcon(const QIcon& icon);
    // A command of the row or the frame's shortcuts.
    void OnCommand(int id);

    QToolButton* Button(int id) const;
    QComboBox* ChnlBox() const { return m_chnls; }
    QLabel* PosDisplay() const { return m_pos; }
    const ThinPos::Glyphs& ShownGlyphs() const { return m_glyphs; }

    // The channel-box item for option "PlayChnls": -1 for all, else the lowest of channels
    // 1..8 (its bit); -1 when none of them.
    static int ChnlBoxData(int playChnls);
    // The next and previous display mode.
    static int NextMode(int mode) { return mode >= 0 && mode < 2 ? mode + 1 : 0; }
    static int PrevMode(int mode) { return mode <= 0 || mode > 2 ? 2 : mode - 1; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QToolButton* AddButton(int id, unsigned tipId, int icon);
    // Pause's tip follows the pause, the speed buttons' tips the speed step.
    void UpdateTips();
    void OnChnlBox(int index);
    ThinPos::Glyphs GlyphsNow();
    void SetMode(int mode);

    IThinHost& m_host;
    std::map<int, QToolButton*> m_buttons;
    std::map<int, int> m_icons;
    QLabel* m_state = nullptr;
    QLabel* m_pos = nullptr;
    QComboBox* m_chnls = nullptr;
    CBtnStateCache m_cache;
    ThinPos::Metrics m_metrics;
    QImage m_strip;
    ThinPos::Glyphs m_glyphs;
    bool m_init = false;
    bool m_dragging = false, m_moved = false;
    bool m_filling = false;
    QPoint m_last;
};
