// A listing on a printer: the print font's measurer on the printer's metrics, the page
// geometry from the printer's page layout and the margins, and the drawing of laid-out pages
// with a QPainter (on paper, into a PDF file or into the preview).
#pragma once
#include "ListingLayout.h"

#include <QFont>
#include <QFontMetricsF>

class QPainter;
class QPaintDevice;
class QPrinter;

class CPrinterMeasurer : public ITextMeasurer {
public:
    CPrinterMeasurer(const QFont& font, QPaintDevice* device) : m_metrics(font, device) { }
    double Width(std::string_view text) const override;
    double LineHeight() const override { return m_metrics.lineSpacing(); }

private:
    QFontMetricsF m_metrics;
};

// Margins in hundredths of a millimetre, measured from the paper's edges.
struct ListingMargins {
    int left = 2540, top = 2540, right = 2540, bottom = 2540;
};

// The printer's page in device pixels: the paper less the printer's unprintable edges.
ListingPageGeometry PrinterGeometry(const QPrinter& printer, const ListingMargins& margins);

// Lays the job out on the printer (it prints from the paper's corner).
ListingResult LayoutOnPrinter(
    QPrinter& printer, const QFont& font, const ListingJob& job, const ListingMargins& margins);

// One page's drawing; margin lines only in a preview.
void PaintListingPage(QPainter& painter, const ListingPage& page, bool preview);

// Every page onto the printer, each after the first on a new sheet. False when the printer
// could not be started.
bool PaintListing(
    QPrinter& printer, const QFont& font, const ListingResult& layout, const ListingMargins& margins, bool preview);
