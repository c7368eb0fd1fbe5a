// The base of every top-level frame of the player (main, bookmarks, notes, video, sound
// image). Each frame has a slot in the one docking manager; together they behave as one
// arrangement: frames snap to each other and to the work area when a move ends, frames docked
// to the main frame follow it, secondary frames have no taskbar entry of their own (tool
// windows with the main frame as transient parent), minimising the main frame hides the
// others, closing it closes them, Ctrl+Tab cycles through them, and each frame saves its
// docking state in the application profile and is placed from it when it is created.
//
// The window manager runs the drags (on X11 a client cannot steer one while it runs), so a
// frame sees only the moves that result: the first one starts a drag, members of a dragged
// group follow each move, and when the frame has rested for a moment the drag ends with the
// snapping step. On Wayland clients cannot place top-level windows: frames stay independent,
// their sizes are restored and their positions are left to the compositor.
#pragma once
#include "DockMgr.h"
#include "DockWnd.h"

#include <QMainWindow>
#include <QMargins>
#include <QTimer>
#include <string>
#include <vector>

class CDockFrame : public QMainWindow, public IDockWnd {
    Q_OBJECT
public:
    static constexpr const char* kGuardSite = "TYX8BRWPTA795M2";
    // How long a frame must rest after a move before the drag counts as ended.
    static constexpr int kSettleMs = 250;

    explicit CDockFrame(int slotId, QWidget* parent = nullptr);
    ~CDockFrame() override;

    static CDockMgr& DockMgr();
    // The frame registered in slot n, or null.
    static CDockFrame* GetDockFrame(int n);
    // The platform name deciding whether clients place windows; empty: Qt's own. For tests.
    static void SetPlatformNameOverride(const QString& name);
    static bool PlacesWindows();

    int SlotId() const { return m_slotId; }
    bool IsRegistered() const { return m_registered; }

    // Enters the slot and places the frame from its saved state (done by the first show when
    // not called before).
    void CreateFrame();

    // Main frame: shows or hides every registered frame of slots 1..37 that agrees.
    virtual void ShowDockFrames(bool show);
    virtual bool CanFollowMainShow(bool show) { return (void)show, true; }
    // The frame after (or before) current that Ctrl+Tab activates, and its view; -1 for none.
    virtual int GetNextDockFrame(CDockFrame* current, bool forward, CDockFrame** frame, QWidget** view);
    // Told (on the main frame) when another frame closes.
    virtual void OnDockFrameClosed(CDockFrame* frame) { (void)frame; }
    // Monitor identification; the main frame overrides these with the monitor list.
    virtual std::string GetMonitorId(const QWidget* w) const { return (void)w, std::string(); }
    virtual bool GetMonitorRect(const std::string& id, QRect* out) const { return (void)id, (void)out, false; }

    void SetTopMostAll(bool on);
    void UpdateDockFrames();

    // Saved state under stateSection; LoadState gives the defaults (and false) for missing or
    // unusable values.
    bool LoadState(DockState& out) const;
    void SaveState(const DockState& st) const;

    // The rectangle the frame opens at (window rectangle, screen pixels).
    DockRect CalcCreateRect();
    // A rectangle the frame gives itself (to fit its content): not taken for a drag by the
    // user, so no edge snaps to a neighbour's; only the size where the program places no windows.
    void SetOwnRect(const DockRect& r);
    // The window manager's frame around this window: the one it gave once it framed the
    // window, before that the one it said it will give, or the one of another framed frame.
    QMargins FrameMargins() const;

    // Recorded activation order: restored by raising, the group brought to the front.
    void RecordZOrder();
    void RestoreZOrder();
    void GroupToFront();

    // IDockWnd
    bool HasDockWindow() const override { return m_registered; }
    DockRect GetWindowRect() const override;
    DockRect GetNormalRect() const override { return m_known; }
    bool GetVisibleBounds(DockRect& out) const override;
    bool IsMinimizedWnd() const override { return isMinimized(); }
    bool IsMaximizedWnd() const override { return isMaximized(); }
    bool IsEnabledWnd() const override { return isEnabled(); }
    void SetDockWindowRect(const DockRect& windowRect, bool keepSize, bool repaint) override;
    bool LoadDockState(DockState& out) override { return LoadState(out); }
    void SaveDockState(const DockState& st) override { SaveState(st); }
    std::string GetMonitorIdOf(const IDockWnd* w) const override;
    bool GetMonitorRectOf(const std::string& id, DockRect& out) const override;

    std::string stateSection;
    DockRect defaultRect {0, 0, 100, 100};
    DockRect minVisible; // empty: margins from the caption height
    DockRect cascadeRect;

signals:
    // A drag (a move or size the window manager made) has ended and been snapped.
    void DragEnded();

protected:
    bool event(QEvent* e) override;
    void setVisible(bool visible) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void DestroyFrame();
    void SaveSizeOnly() const;
    void OnGeometryChanged();
    void OnSettled();
    void OnMainStateChanged(Qt::WindowStates old);
    void OnEnabledChanged();
    void OnActivated();
    bool CloseSecondaryFrames();
    bool OnScreen(const DockRect& r, const DockRect& area) const;
    DockRect FrameRectNow() const;
    DockRect KnownFrame() const;
    void ApplyCreateRect(const DockRect& r);
    void LearnFrameMargins();
    bool IsFramed() const;
    // The window rectangle r with that frame around it.
    DockRect Outer(const DockRect& r) const;
    // A frame opening without a stored place: beside the frames already shown, not over them
    // (shrunk, down to its smallest size, when that is what it takes).
    DockRect BesideOpenFrames(const DockRect& r) const;
    // Where the compositor places windows: the saved size, the position left to it.
    DockRect SavedSizeRect();
    void NoteGeometry();
    static void InstallKeyFilter();

    int m_slotId;
    bool m_registered = false;
    bool m_showMaximized = false;
    bool m_appActivated = false;
    bool m_liveDrag = false;
    bool m_placing = false;
    bool m_closingAll = false;
    CDockFrame* m_firstDisabled = nullptr;
    // The normal window rectangle (the client area, as set) as the docking manager knows it;
    // its visible bounds add the frame the window manager draws around it now.
    DockRect m_known;
    QMargins m_wmMargins;
    QTimer m_settle;
    QTimer m_placeDone;
};
