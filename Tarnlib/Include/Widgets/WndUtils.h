// Window geometry, look-ups, message pumping and the help popup on Qt windows. All of these
// belong on the user-interface thread; the pumps dispatch its events, so callers must be
// ready for re-entrant event handling while they pump.
#pragma once
#include "TextOrId.h"

#include <QPoint>
#include <QRect>
#include <string>

class QWidget;
class QObject;

int GetWndTextWidth(const QWidget* w);
// Height of "Iq" in the window's font.
int GetWndTextHeight(const QWidget* w);
// The window's rectangle in its parent's coordinates (screen coordinates for a top-level one).
bool GetWndRectInParent(const QWidget* w, QRect& out);
// Moves and sizes; each relative value is added to the current left, top, width or height.
void MoveWindowRel(QWidget* w, bool relX, int x, bool relY, int y, bool relW, int width, bool relH, int height);
// Monitor and work area of the screen nearest to the window (without a window: of the active
// window, else of the primary screen). Outputs are emptied first.
void GetMonitorRects(const QWidget* w, QRect* full, QRect* work);

// Height of a window caption, as the margins of IsRectInArea count it.
int CaptionHeight();
// True when enough of the window lies in the area: it fits, and its caption can be reached.
// margins (null or empty: the defaults) hold left, top, right and bottom margins in
// left(), top(), width() and height() order; a negative margin stands for the window's own
// width (left and right) or height (top and bottom). caption < 0 takes CaptionHeight().
struct MarginRect {
    int left = 0, top = 0, right = 0, bottom = 0; // empty when right <= left or bottom <= top
};
bool IsRectInArea(const QRect* window, const MarginRect* margins, const QRect& area, int caption = -1);
bool IsRectOnWorkArea(const QRect* window, const MarginRect* margins);
// Where a window rectangle goes so that it lies on the area (no resizing).
QPoint KeepRectOnArea(const QRect& window, const QRect& area);
void KeepWindowOnWorkArea(QWidget* w);

// The window's class (its meta-object's class name) equals the name without regard to case,
// comparing at most 31 characters: two longer names match when their first 31 agree.
bool IsWndClass(const QObject* w, const char* className);
bool ClassNameMatches(const std::string& actual, const std::string& wanted);
// The first other top-level window of the class, or null.
QWidget* FindOtherTopWindow(const char* className, const QWidget* skip);
int CountTopWindowsOfClass(const CTextOrId& className);
// A window of this program is active and the calling thread is the user-interface thread.
bool IsForegroundOwnThread();

void PumpMessages();
// Four passes of PumpMessages, each followed by 50 ms of sleep.
void PumpMessagesWait();

// Shows the text in a tool-tip-like popup at the point (the owner's centre without one).
void ShowHelpPopup(const std::string& text, const QPoint* point, QWidget* owner);
