/*
 * Measures and places Qt windows, finds them by class name, pumps events and shows help popups,
 * keeping no state of its own. To bring a window back on screen, the code fetches its screen's
 * work area, computes a new corner on plain rectangles and then moves the widget. The visibility
 * test uses the same work-area lookup, but without naming a window, so the active window's screen
 * decides.
 */
#include "WndUtils.h"

#include "STLHelper.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QToolTip>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <thread>

int GetWndTextWidth(const QWidget* w)
{
    if (!w)
        return 0;
    const QVariant text = w->property("text");
    // A widget without a "text" property yields an invalid variant and falls back to its title; an
    // existing but empty text counts as zero width.
    const QString t = text.isValid() ? text.toString() : w->windowTitle();
    return QFontMetrics(w->font()).horizontalAdvance(t);
}

int GetWndTextHeight(const QWidget* w)
{
    if (!w)
        return 0;
    return QFontMetrics(w->font()).boundingRect(QStringLiteral("Iq")).height();
}

bool GetWndRectInParent(const QWidget* w, QRect& out)
{
    if (!w)
        return false;
    out = w->geometry();
    return true;
}

void MoveWindowRel(QWidget* w, bool relX, int x, bool relY, int y, bool relW, int width, bool relH, int height)
{
    if (!w)
        return;
    const QRect g = w->geometry();
    const int nx = relX ? g.x() + x : x;
    const int ny = relY ? g.y() + y : y;
    const int nw = relW ? g.width() + width : width;
    const int nh = relH ? g.height() + height : height;
    // Both geometry() and setGeometry() leave out the window frame, so a relative value of 0 keeps
    // that coordinate unchanged.
    w->setGeometry(nx, ny, nw, nh);
}

void GetMonitorRects(const QWidget* w, QRect* full, QRect* work)
{
    if (!full && !work)
        return;
    if (full)
        *full = QRect();
    if (work)
        *work = QRect();
    QScreen* screen = nullptr;
    if (w)
        screen = w->screen();
    else if (QWidget* active = QApplication::activeWindow())
        screen = active->screen();
    // Also reached when there is neither a given nor an active window; with no screen at all the
    // outputs stay empty.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (full)
        *full = screen->geometry();
    if (work)
        *work = screen->availableGeometry();
}

int CaptionHeight()
{
    if (QApplication::style())
        return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return 23;
}

bool IsRectInArea(const QRect* window, const MarginRect* margins, const QRect& area, int caption)
{
    if (!window || window->width() < 0 || window->height() < 0)
        return false;
    const int e = caption < 0 ? CaptionHeight() : caption;
    // Rectangles here have exclusive right and bottom edges.
    const int wl = window->x(), wt = window->y(), wr = wl + window->width(), wb = wt + window->height();
    const int al = area.x(), at = area.y(), ar = al + area.width(), ab = at + area.height();
    int ml, mt, mr, mb;
    if (margins && margins->right > margins->left && margins->bottom > margins->top) {
        ml = margins->left;
        mt = margins->top;
        mr = margins->right;
        mb = margins->bottom;
    } else {
        // With a caption of 23 and a height of 300 this gives left 80, top 285, right 46 and
        // bottom 17.
        ml = 3 * e + e / 2;
        mt = window->height() - 2 * e / 3;
        mr = 2 * e;
        mb = 3 * e / 4;
    }
    if (ml < 0)
        ml = window->width();
    if (mr < 0)
        mr = window->width();
    // Also catches the default top margin of a window lower than two thirds of a caption; its top
    // edge then may not leave the area.
    if (mt < 0)
        mt = window->height();
    if (mb < 0)
        mb = window->height();
    // Each margin is the strip that must stay inside when the window hangs over the opposite edge.
    // With the numbers above, 46 pixels must remain at the right edge, 80 at the left and 17 at
    // the bottom, while the top may rise 15 above the area.
    return window->width() <= area.width() && window->height() <= area.height() && wl + mr <= ar && wr - ml >= al
        && wt + mb <= ab && wb - mt >= at;
}

bool IsRectOnWorkArea(const QRect* window, const MarginRect* margins)
{
    QRect work;
    GetMonitorRects(nullptr, nullptr, &work);
    return IsRectInArea(window, margins, work);
}

QPoint KeepRectOnArea(const QRect& w, const QRect& a)
{
    const int wr = w.x() + w.width(), wb = w.y() + w.height();
    const int ar = a.x() + a.width(), ab = a.y() + a.height();
    int x = w.x(), y = w.y();
    if (w.x() < a.x())
        x = a.x();
    else if (wr > ar)
        x = w.x() - (wr - ar);
    if (w.y() < a.y())
        y = a.y();
    else if (wb > ab)
        y = w.y() - (wb - ab);
    return QPoint(x, y);
}

void KeepWindowOnWorkArea(QWidget* w)
{
    if (!w)
        return;
    QRect work;
    GetMonitorRects(w, nullptr, &work);
    if (work.isEmpty())
        return;
    // The frame is measured, not the client area, so that the title bar and borders end up on the
    // screen too.
    const QRect frame = w->frameGeometry();
    const QPoint to = KeepRectOnArea(frame, work);
    if (to != frame.topLeft())
        w->move(w->pos() + (to - frame.topLeft()));
}

bool ClassNameMatches(const std::string& actual, const std::string& wanted)
{
    return EqualsNoCase(std::string_view(actual).substr(0, 31), wanted);
}

bool IsWndClass(const QObject* w, const char* className)
{
    return w && className && ClassNameMatches(w->metaObject()->className(), className);
}

QWidget* FindOtherTopWindow(const char* className, const QWidget* skip)
{
    if (!className)
        return nullptr;
    // The list includes hidden windows, so a match need not be visible; a null skip excludes
    // nothing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != skip
            && QString::fromLatin1(w->metaObject()->className())
                    .compare(QString::fromUtf8(className), Qt::CaseInsensitive)
                == 0)
            return w;
    return nullptr;
}

int CountTopWindowsOfClass(const CTextOrId& className)
{
    const QString name = QString::fromStdString(className.Resolve());
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QString::fromLatin1(w->metaObject()->className()).compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

bool IsForegroundOwnThread()
{
    return QApplication::activeWindow() && qApp && QThread::currentThread() == qApp->thread();
}

void PumpMessages()
{
    QCoreApplication::processEvents();
}

void PumpMessagesWait()
{
    // Blocks the calling thread for at least 200 ms; events arriving during the last sleep wait
    // for the next pump.
    for (int i = 0; i < 4; ++i) {
        PumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void ShowHelpPopup(const std::string& text, const QPoint* point, QWidget* owner)
{
    // Stays at the screen origin when neither point nor owner is given.
    QPoint at;
    if (point)
        at = *point;
    else if (owner)
        at = owner->mapToGlobal(owner->rect().center());
    QToolTip::showText(at, QString::fromStdString(text), owner);
}
