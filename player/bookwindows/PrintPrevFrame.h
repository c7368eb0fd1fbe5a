// The print preview of a listing: its own window ("ListWnd\Print") with a bar (Close, Next
// Page, Prev Page, one or two pages, Zoom In, Zoom Out; Esc, Page Down and Page Up) over the
// pages the layout made once when the preview opened. Three zoom states: 0 the whole page,
// 1 the page's width, 2 full size; the state is kept in "PrintPrevZoom" when it closes. The
// window is modal to the print dialog, which the user comes back to after it.
#pragma once
#include "ListingPrinter.h"

#include <QWidget>

class CMainOpt;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

class CPrintPrevFrame : public QWidget {
    Q_OBJECT
public:
    CPrintPrevFrame(CMainOpt& opts, QPrinter& printer, const QFont& font, ListingResult layout, ListingMargins margins,
        const QString& title, QWidget* parent);
    ~CPrintPrevFrame() override;

    QPrintPreviewWidget* Preview() const { return m_preview; }
    int ZoomState() const { return m_zoom; }
    int CurrentPage() const;
    int PagesShown() const { return m_pagesShown; }
    size_t PaintCount() const { return m_paints; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* PrevButton() const { return m_prev; }
    QPushButton* PagesButton() const { return m_pages; }
    QPushButton* ZoomInButton() const { return m_zoomIn; }
    QPushButton* ZoomOutButton() const { return m_zoomOut; }

    void NextPage();
    void PrevPage();
    void TogglePages();
    void Zoom(int step);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Paint(QPrinter* printer);
    void ApplyZoom();
    void UpdateBar();

    CMainOpt& m_opts;
    QPrinter& m_printer;
    QFont m_font;
    ListingResult m_layout;
    ListingMargins m_margins;
    QPrintPreviewWidget* m_preview = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_pages = nullptr;
    QPushButton* m_zoomIn = nullptr;
    QPushButton* m_zoomOut = nullptr;
    int m_zoom = 0;
    int m_pagesShown = 1;
    size_t m_paints = 0;
};
