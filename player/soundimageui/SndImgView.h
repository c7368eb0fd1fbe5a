// The form of the sound image window: the overview strip of the whole recording above, the
// zoomed detail strip below, the detail's start and end times, the play position, the time
// under the mouse and the zoom step as texts, a scroll bar that moves the detail through the
// recording and a toolbar of the eight zoom commands. It keeps the zoom in time (seconds per
// pixel) and level, stores them in the options and in the level data's saved view state,
// and posts its redraws (coalesced; spaced by their cost while playing). The mouse over the
// strips goes to the sound image manager. UI thread only.
#pragma once
#include "SndImageStatic.h"
#include "SndImgMngr.h"
#include "SndImgZoom.h"
#include "TrackingToolTip.h"

#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>

class QAction;
class QLabel;
class QScrollBar;
class QToolBar;
class ISndImgHost;

class CSndImgView : public QWidget, public ISndImgMngrView {
    Q_OBJECT
public:
    // timeText: the frame's time text of a position.
    CSndImgView(ISndImgHost& host, std::function<std::string(double)> timeText, QWidget* parent = nullptr);
    ~CSndImgView() override;

    void OnInitialUpdate();
    void Update();
    void Reset();
    void SetSel(double start, double end);
    void ClearSel();
    void RunCommand(int cmd);
    bool IsCommandEnabled(int cmd) const;
    // Asks for a redraw after the current event (several asks give one).
    void PostRedraw();

    double SecPerPixel() const { return m_s; }
    double LevelZoom() const { return m_z; }
    double DetailStart() const { return m_b; }
    double Length() const { return m_L; }
    int DetailWidth() const;
    SndImgMngr& Manager() { return m_mngr; }
    SndImageStatic& OverviewControl() { return m_overview; }
    SndImageStatic& DetailControl() { return m_detail; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QToolBar* ToolBar() const { return m_bar; }
    QLabel* Text(int id) const;
    int RedrawCount() const { return m_redraws; }

    // ISndImgMngrView
    bool StripShown(int strip) const override;
    QRect StripRect(int strip) const override;
    void CaptureMouse(bool on) override;
    void SetCursorShape(Cursor c) override;
    bool IsLevelZoomMargin(const QPoint& p) const override;
    void ShowMenu(double sec, const QPoint& p, int strip) override;
    void SetStatusText(const std::string& text) override;
    void SetTip(const std::string& text, const QPoint& p) override;
    void UpdateView() override { Update(); }
    bool TimeText(double sec, std::string& text) const override;
    std::unique_ptr<CLabelStrip> NewLabelStrip() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildForm();
    void BuildToolBar();
    void UpdateButtons();
    void SetupScroll();
    void ApplyFill();
    void ApplyStart(bool follow);
    void SetTexts();
    void Redraw();
    void ShowMissing();
    void OnScroll(int action);
    void ZoomTime(int cmd);
    void ZoomLevel(int cmd);
    void ShowCurPos();
    void SetDrawType(int type);
    SndImgZoom::State ZoomState() const;
    bool OnMouseEvent(QObject* watched, QEvent* e);

    ISndImgHost& m_host;
    std::function<std::string(double)> m_timeText;
    SndImageStatic m_overview, m_detail;
    SndImgMngr m_mngr;
    QScrollBar* m_scroll = nullptr;
    QToolBar* m_bar = nullptr;
    std::map<int, QLabel*> m_texts;
    std::map<int, QAction*> m_actions;
    CTrackingToolTip m_tip;
    QCursor m_levelCursor;
    SndImgZoom::ScrollMap m_map;
    double m_z = 1, m_s = SndImgZoom::kDefaultStep, m_b = 0, m_pos = 0, m_L = 0;
    int64_t m_nextRedraw = 0;
    bool m_reset = true;
    bool m_levelFull = false;
    bool m_autoFill = false; // the step follows the detail's width (no step of the user's)
    bool m_redrawPosted = false;
    bool m_settingScroll = false;
    std::atomic<bool> m_updatePosted {false};
    int m_redraws = 0;
    QElapsedTimer m_clock;
};
