/*
 * Shows a finished listing layout page by page in a Qt preview widget, with a bar of buttons,
 * shortcuts and clicks to move and zoom. The preview asks for its pages through paintRequested,
 * and Paint draws them from the stored layout. m_zoom (0 whole page, 1 page width, 2 full size)
 * and m_pagesShown (1 or 2) hold the view's state: the actions change them, ApplyZoom passes the
 * zoom on to the preview and UpdateBar derives from them what each button may do. Closing stores
 * the zoom and the window's placement.
 */
#include "PrintPrevFrame.h"

#include "BookWndStrings.h"
#include "MainOpt.h"
#include "WndPlacement.h"

#include <QCloseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr const char* kPlacement = "ListWnd\\Print";
}

CPrintPrevFrame::CPrintPrevFrame(CMainOpt& opts, QPrinter& printer, const QFont& font, ListingResult layout,
    ListingMargins margins, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_opts(opts),
      m_printer(printer),
      m_font(font),
      m_layout(std::move(layout)),
      m_margins(margins)
{
    // The window deletes itself once closed, so it must be created with new. The options and the
    // printer are held by reference and have to outlive it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    auto* close = new QPushButton(BookUiText(UiStr::kClose), bar);
    close->setDefault(true);
    m_next = new QPushButton(BookUiText(BookUiStr::kNextPage), bar);
    m_prev = new QPushButton(BookUiText(BookUiStr::kPrevPage), bar);
    m_pages = new QPushButton(QString::fromStdString(BookWndText(BookWndStr::kTwoPages)), bar);
    m_zoomIn = new QPushButton(BookUiText(BookUiStr::kZoomIn), bar);
    m_zoomOut = new QPushButton(BookUiText(BookUiStr::kZoomOut), bar);
    for (QPushButton* b : {close, m_next, m_prev, m_pages, m_zoomIn, m_zoomOut})
        row->addWidget(b);
    row->addStretch(1);

    m_preview = new QPrintPreviewWidget(&m_printer, this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(bar);
    lay->addWidget(m_preview, 1);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &CPrintPrevFrame::Paint);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &CPrintPrevFrame::UpdateBar);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_next, &QPushButton::clicked, this, &CPrintPrevFrame::NextPage);
    connect(m_prev, &QPushButton::clicked, this, &CPrintPrevFrame::PrevPage);
    connect(m_pages, &QPushButton::clicked, this, &CPrintPrevFrame::TogglePages);
    connect(m_zoomIn, &QPushButton::clicked, this, [this] { Zoom(1); });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { Zoom(-1); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    connect(
        new QShortcut(QKeySequence(Qt::Key_PageDown), this), &QShortcut::activated, this, &CPrintPrevFrame::NextPage);
    connect(new QShortcut(QKeySequence(Qt::Key_PageUp), this), &QShortcut::activated, this, &CPrintPrevFrame::PrevPage);
    // A click on a page zooms in one step, from full size back to the whole page.
    if (auto* view = m_preview->findChild<QGraphicsView*>())
        view->viewport()->installEventFilter(this);

    // Set before the stored placement is restored; a resize after that would undo the restored
    // size.
    resize(800, 900);
    if (RestoreWndPlacement(this, kPlacement, true, true))
        setWindowState(windowState() | Qt::WindowMaximized);
    // A stored value outside the three steps is pulled to the nearest one: 7 becomes 2 and -1
    // becomes 0.
    m_zoom = std::clamp(int(opts.GetOptInt("PrintPrevZoom")), 0, 2);
    // Makes the preview ask for its pages through Paint, so the connections above must already
    // exist. It comes before setCurrentPage, which needs pages to go to.
    m_preview->updatePreview();
    ApplyZoom();
    m_preview->setCurrentPage(1);
    close->setFocus();
    UpdateBar();
}

CPrintPrevFrame::~CPrintPrevFrame() = default;

void CPrintPrevFrame::Paint(QPrinter* printer)
{
    // Every paint draws the pages of the one layout made before the preview opened.
    ++m_paints;
    PaintListing(*printer, m_font, m_layout, m_margins, true);
}

int CPrintPrevFrame::CurrentPage() const
{
    return m_preview->currentPage();
}

void CPrintPrevFrame::NextPage()
{
    // The shortcut reaches this method without passing through the button, so the button's state
    // is checked here to stop at the last page.
    if (m_next->isEnabled())
        m_preview->setCurrentPage(CurrentPage() + 1);
    UpdateBar();
}

void CPrintPrevFrame::PrevPage()
{
    if (m_prev->isEnabled())
        m_preview->setCurrentPage(CurrentPage() - 1);
    UpdateBar();
}

void CPrintPrevFrame::TogglePages()
{
    if (!m_pages->isEnabled())
        return;
    // Switches between the two values: 3 - 1 is 2 and 3 - 2 is 1.
    m_pagesShown = 3 - m_pagesShown;
    // Remembered before the view mode changes, so that the same page can be brought back once the
    // new mode and its zoom are set.
    const int page = CurrentPage();
    if (m_pagesShown == 2)
        m_preview->setViewMode(QPrintPreviewWidget::FacingPagesView);
    else
        m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    ApplyZoom();
    m_preview->setCurrentPage(page);
    UpdateBar();
}

void CPrintPrevFrame::Zoom(int step)
{
    // The clamp makes a step past either end harmless: zooming in at 2 stays at 2.
    m_zoom = std::clamp(m_zoom + step, 0, 2);
    ApplyZoom();
    UpdateBar();
}

void CPrintPrevFrame::ApplyZoom()
{
    switch (m_zoom) {
    case 0: m_preview->fitInView(); break;
    case 1: m_preview->fitToWidth(); break;
    default: m_preview->setZoomFactor(1.0); break;
    }
}

void CPrintPrevFrame::UpdateBar()
{
    const int pages = m_preview->pageCount();
    const int current = CurrentPage();
    // The last page in view must lie before the end. On page 4 of 5 a single page gives 4 < 5 and
    // Next is enabled; with two pages shown it is 5 < 5 and Next is disabled.
    m_next->setEnabled(current + m_pagesShown - 1 < pages);
    m_prev->setEnabled(current > 1);
    // The number of pages shown can change only at the whole-page zoom. While two are shown the
    // button stays enabled even for a listing of one page, so there is a way back to the single
    // view.
    m_pages->setEnabled(m_zoom == 0 && (pages > 1 || m_pagesShown == 2));
    m_pages->setText(
        QString::fromStdString(BookWndText(m_pagesShown == 1 ? BookWndStr::kTwoPages : BookWndStr::kOnePage)));
    m_zoomIn->setEnabled(m_zoom != 2);
    m_zoomOut->setEnabled(m_zoom != 0);
}

bool CPrintPrevFrame::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Clicks go round the steps 0, 1, 2 and back to 0; from 2 a step of -2 leads straight to
        // the whole page.
        Zoom(m_zoom == 2 ? -2 : 1);
        // The press ends here, so the view under the filter does not act on it as well.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void CPrintPrevFrame::closeEvent(QCloseEvent* e)
{
    // Zoom and placement are stored first, while the window still has its final state; the base
    // class accepts the close afterwards.
    m_opts.SetOptInt("PrintPrevZoom", m_zoom);
    SaveWndPlacement(this, kPlacement);
    if (QWidget* owner = parentWidget()) {
        owner->raise();
        owner->activateWindow();
    }
    QWidget::closeEvent(e);
}
