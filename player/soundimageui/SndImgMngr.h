// Between the sound image view and its two strips: builds the overview and the detail strip on
// the view's two bitmap controls, refreshes them with the view's zoom, and reads the mouse
// over them: the time under it, a double click to jump, a press and drag to make or change the
// selection (an edge within 2 columns is grabbed and moved), Shift+click to extend it, the
// right-click menu, the bookmark tips and the cursor shape. The selection it holds is the
// recording's as the sound image shows it; the player view keeps the real one.
//
// It reads the mouse from plain events (points in the view's coordinates), so the rules run
// without widgets in tests. UI thread only.
#pragma once
#include "SndImgSurface.h"
#include "SndImgWnd.h"

#include <QPoint>
#include <QRect>

#include <string>

class ISndImgHost;

// What the manager needs of the view around it.
class ISndImgMngrView {
public:
    virtual ~ISndImgMngrView() = default;
    enum Cursor { kArrow, kResize, kLevelZoom };
    // Strip 0 the overview, 1 the detail: shown, and its rectangle in the view.
    virtual bool StripShown(int strip) const = 0;
    virtual QRect StripRect(int strip) const = 0;
    virtual void CaptureMouse(bool on) = 0;
    virtual void SetCursorShape(Cursor c) = 0;
    virtual bool IsLevelZoomMargin(const QPoint& p) const = 0;
    virtual void ShowMenu(double sec, const QPoint& p, int strip) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    // An empty text hides the tip.
    virtual void SetTip(const std::string& text, const QPoint& p) = 0;
    // The view evaluates its state again (the frame's UpdateView).
    virtual void UpdateView() = 0;
    virtual bool TimeText(double sec, std::string& text) const = 0;
    virtual std::unique_ptr<CLabelStrip> NewLabelStrip() const = 0;
};

class SndImgMngr : public ISndImgStripHost {
public:
    struct Mouse {
        enum Kind { Move, LeftDown, LeftUp, LeftDouble, RightDown, RightUp, Leave, Redraw };
        Kind kind = Move;
        QPoint pos;
        bool shift = false;
    };
    static constexpr double kNoSelEnd = 4294967296.0;
    static constexpr int kNoStrip = 2;

    SndImgMngr(ISndImgHost& host, ISndImgMngrView& view);
    ~SndImgMngr() override;

    void Init(ISndImgSurface* overview, ISndImgSurface* detail, CReleaseModeDebug* log = nullptr);
    void Draw(double position, double start, double levelZoom, double secPerPixel);
    void OnMouse(const Mouse& m);
    void SetSel(bool apply);
    void ClearSel();
    void SetPointer(double sec);
    void RedrawMarks();
    // The selection set by the player view (no message back to it).
    void PutSel(double start, double end);
    void DropSel();
    void SetMenuOpen(bool on) { m_menuOpen = on; }
    bool IsDragActive() const { return m_dragStrip >= 0; }
    SndImgWnd& Strip(int i) { return m_strips[i]; }

    // ISndImgStripHost
    SndImgSelection Selection() const override { return {m_selSet, m_selStart, m_selEnd}; }
    bool IsDragging() const override { return m_dragging; }
    double DragAnchor() const override { return m_anchor; }
    double DragEnd() const override { return m_end; }
    bool BooksOnOverview() const override { return m_booksUp; }
    int DrawType() const override;
    bool RedrawAsked() const override { return m_redraw; }
    const SndImgWnd* DetailStrip() const override { return &m_strips[1]; }
    bool TimeText(double sec, std::string& text) const override { return m_view.TimeText(sec, text); }
    std::unique_ptr<CLabelStrip> NewLabelStrip() const override { return m_view.NewLabelStrip(); }

private:
    int StripAt(const QPoint& p, int* x, bool* hidden) const;
    void OnDragMouse(const Mouse& m, double e);
    void OnPress(double t, double e, bool shift, int strip);
    void ShowStatus(double t, double s, double e);
    void ShowTip(const QPoint& p);
    void EndDrag(bool inside, double e, double s);
    void SetCursor(ISndImgMngrView::Cursor c);

    ISndImgHost& m_host;
    ISndImgMngrView& m_view;
    SndImgWnd m_strips[2];
    bool m_booksUp = false;
    int m_lastStrip = kNoStrip;
    int m_lastX = 0;
    int m_cursorMode = 0;
    int m_inDraw = 0;
    bool m_menuOpen = false;
    bool m_dragging = false;
    bool m_redraw = false;
    bool m_moved = false;
    bool m_captured = false;
    int m_dragStrip = -1;
    double m_anchor = 0, m_end = 0;
    QPoint m_lastPoint {0, -1};
    bool m_selSet = false;
    double m_selStart = 0, m_selEnd = kNoSelEnd;
};
