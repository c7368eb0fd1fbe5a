/*
 * Turns a print font and a printer's page into the measurements the layout works with, then draws
 * the laid-out pages with a QPainter. LayoutOnPrinter and PaintListing both derive their geometry
 * through PrinterGeometry, so they need the same printer settings, font and margins, or the
 * drawing no longer matches the computed positions. Page coordinates count from the printable
 * area's corner until PaintListing shifts the painter onto the paper.
 */
#include "ListingPrinter.h"

#include <QPainter>
#include <QPrinter>

double CPrinterMeasurer::Width(std::string_view text) const
{
    // The length goes along because a string_view need not end in a zero byte.
    return m_metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

ListingPageGeometry PrinterGeometry(const QPrinter& printer, const ListingMargins& margins)
{
    const int dpi = printer.resolution();
    // This is a copy, so changing its units leaves the printer's own layout as it was.
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF gaps = layout.minimumMargins();
    const QRect paper = layout.fullRectPixels(dpi);
    const auto px = [dpi](double mm) { return mm * dpi / 25.4; };
    ListingPageGeometry g;
    g.gapLeft = px(gaps.left());
    g.gapTop = px(gaps.top());
    g.gapRight = px(gaps.right());
    g.gapBottom = px(gaps.bottom());
    g.printWidth = paper.width() - g.gapLeft - g.gapRight;
    g.printHeight = paper.height() - g.gapTop - g.gapBottom;
    // Hundredths become millimetres first: 2540 gives 25.4 mm, which is 600 pixels at 600 dpi.
    g.marginLeft = px(margins.left / 100.0);
    g.marginTop = px(margins.top / 100.0);
    g.marginRight = px(margins.right / 100.0);
    g.marginBottom = px(margins.bottom / 100.0);
    return g;
}

ListingResult LayoutOnPrinter(
    QPrinter& printer, const QFont& font, const ListingJob& job, const ListingMargins& margins)
{
    printer.setFullPage(true);
    const CPrinterMeasurer measurer(font, &printer);
    return LayoutListing(job, PrinterGeometry(printer, margins), measurer);
}

namespace {
QRectF ToQt(const ListingRect& r)
{
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

QColor FromColorRef(int32_t c)
{
    // Red sits in the lowest byte: 0x000000FF gives (255, 0, 0).
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}
} // namespace

void PaintListingPage(QPainter& painter, const ListingPage& page, bool preview)
{
    for (const ListingDraw& d : page.draws) {
        // Clip and pen hold for one item only; without the restore, the grey margin pen would
        // colour the text after it.
        painter.save();
        painter.setClipRect(ToQt(d.clip));
        switch (d.kind) {
        case ListingDraw::kFill: painter.fillRect(ToQt(d.rect), FromColorRef(d.color)); break;
        case ListingDraw::kText:
            painter.drawText(
                ToQt(d.rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(d.text));
            break;
        case ListingDraw::kMarginLine:
            if (preview) {
                painter.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 0, Qt::DashLine));
                painter.drawLine(QPointF(d.rect.left, d.rect.top), QPointF(d.rect.right, d.rect.bottom));
            }
            break;
        }
        painter.restore();
    }
}

bool PaintListing(
    QPrinter& printer, const QFont& font, const ListingResult& layout, const ListingMargins& margins, bool preview)
{
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const ListingPageGeometry g = PrinterGeometry(printer, margins);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // In full page mode the origin is the paper's corner, so the gaps move it to the printable
    // area's corner.
    painter.translate(g.gapLeft, g.gapTop);
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        // Starting the painter already opened the first sheet, so only later pages ask for one.
        if (i > 0 && !printer.newPage())
            return false;
        PaintListingPage(painter, layout.pages[i], preview);
    }
    return painter.end();
}
