/*
 * Builds the window around the notes view and works out where it stands the first time. The
 * constructor passes the owner's rectangle and its screen's work area through the placement
 * function into defaultRect, then makes the view the central widget and ties it to the menu bar.
 * From then on the view drives the frame: its MenuState signal shows or hides the bar and enables
 * the command, and the command's trigger goes back to the view.
 */
#include "NoteFrame.h"

#include "BookWndStrings.h"
#include "DpiInfo.h"
#include "NoteView.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

namespace {
constexpr int kNotesIcon = 334;
constexpr int kStripHeight = 100;
constexpr int kMinWidth = 180, kMinHeight = 100;

bool Inside(const DockRect& r, const DockRect& area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}
} // namespace

// In a work area of 0, 0, 1920, 1040 an owner at 100, 200, 900, 700 gets the strip 100, 700, 900,
// 800. With its bottom at 1000 that strip would end at 1100, so the one above it, 100 to 200, is
// taken.
DockRect NoteFrameDefaultRect(const DockRect& owner, const DockRect& workArea, int caption)
{
    const DockRect below {owner.left, owner.bottom, owner.right, owner.bottom + kStripHeight};
    if (Inside(below, workArea))
        return below;
    const DockRect above {owner.left, owner.top - kStripHeight, owner.right, owner.top};
    if (Inside(above, workArea))
        return above;
    return {owner.left + caption, owner.top + caption, owner.right + caption, owner.top + caption + kStripHeight};
}

CNoteFrame::CNoteFrame(IBookWndHost& host, QWidget* owner, const QString& appTitle) : CDockFrame(kSlot, nullptr)
{
    stateSection = "ListWnd\\FNote";
    if (owner) {
        const QRect f = owner->frameGeometry();
        const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        const QRect a = screen ? screen->availableGeometry() : f;
        const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // QRect's right() and bottom() name the last pixel inside, so one is added to get the
        // outer edges; without it the strip below would cover the owner's last row.
        defaultRect = NoteFrameDefaultRect({f.left(), f.top(), f.right() + 1, f.bottom() + 1},
            {a.left(), a.top(), a.right() + 1, a.bottom() + 1}, caption);
    }
    QString title = QString::fromStdString(BookWndText(BookWndStr::kFileNotes));
    if (!appTitle.isEmpty())
        title += " - " + appTitle;
    setWindowTitle(title);
    setWindowIcon(QIcon(LoadIconSmall(kNotesIcon)));
    setMinimumSize(kMinWidth, kMinHeight);
    m_view = new CNoteView(host, this);
    setCentralWidget(m_view);
    m_editFields = menuBar()->addAction(BookUiText(BookUiStr::kEditFieldsMenu));
    connect(m_editFields, &QAction::triggered, m_view, &CNoteView::EditFields);
    connect(m_view, &CNoteView::MenuState, this, [this](bool shown, bool enabled) {
        EnableEditFields(enabled);
        ShowMenuBar(shown);
    });
    ShowMenuBar(false);
}

void CNoteFrame::ShowMenuBar(bool show)
{
    menuBar()->setVisible(show);
}

void CNoteFrame::EnableEditFields(bool enable)
{
    m_editFields->setEnabled(enable);
}
