/*
 * Turns marked-up text into HTML and the HTML into a paged PDF. BuildHtml reads the text line by
 * line, collects each row with the plain lines after it and lists the attached files it meets.
 * Convert adds the media file, attaches them all, lays the HTML out and paints it page by page.
 * Advise and SetMediaType must come before Convert to have an effect on it. Failures come back as
 * a code, with the text kept for GetLastError.
 */
#include "TxtToPdf.h"

#include "ExpSafeName.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kErrOpen = 0x80070002u;  // the text file cannot be read
constexpr uint32_t kErrWrite = 0x80070005u; // the PDF cannot be written
constexpr uint32_t kErrMedia = 0x80070003u; // the media file to embed cannot be read
constexpr char kFieldSep = '\x01';
constexpr char kDateLine = '\x02', kDocketLine = '\x03', kBookLine = '\x04', kAttachLine = '\x05';

QString Esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// A row of the bookmark text and the plain lines that follow it (docket fields, a private note).
struct Row {
    // 0 means that no row is open; flush relies on it.
    char type = 0;
    QStringList cols;
    QStringList more;
};

QString Col(const Row& r, int i)
{
    // A row with too few fields yields empty cells instead of an index error.
    return i < r.cols.size() ? r.cols[i] : QString();
}

QString RowHtml(const Row& r, QList<CTxtToPdf::Embedded>* files)
{
    QString body;
    switch (r.type) {
    case kDocketLine: break;
    case kBookLine: body = Esc(Col(r, 2) + Col(r, 3)); break;
    case kAttachLine: {
        // The reader sees the attached file's own name; the copy it was read from stays private.
        const QString name = QString::fromStdString(ExpSafeName(Col(r, 3).toStdString()));
        body = Esc(name) + " " + Esc(Col(r, 4));
        // Without a path the name is still shown, but nothing is listed for embedding.
        if (!Col(r, 2).isEmpty() && files)
            files->append({name, Col(r, 2), QString()});
        break;
    }
    default: break;
    }
    for (const QString& line : r.more) {
        QString l = line;
        l.replace(QChar(kFieldSep), QStringLiteral(" "));
        body += (body.isEmpty() ? "" : "<br>") + Esc(l);
    }
    // The three-argument arg replaces all markers in one pass, so a %1 inside the text is not
    // replaced in turn.
    return QStringLiteral("<tr><td width=\"14%\">%1</td><td width=\"14%\">%2</td><td>%3</td></tr>")
        .arg(Esc(Col(r, 0)), Esc(Col(r, 1)), body);
}

} // namespace

QString CTxtToPdf::BuildHtml(const QByteArray& text, const QString& link, QList<Embedded>* files)
{
    const QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    QString notes, html;
    bool inTable = false;
    auto closeTable = [&] {
        if (inTable)
            html += "</table>";
        inTable = false;
    };
    Row row;
    // Writes out the open row, starting a table if none is open. It must run before a new row or
    // heading begins and once after the loop, or the last row is lost.
    auto flush = [&] {
        if (!row.type)
            return;
        if (!inTable)
            html += "<table cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">";
        inTable = true;
        html += RowHtml(row, files);
        row = Row();
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Text ending in CRLF splits into a last empty piece, which would otherwise add a blank
        // line to the last row.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const char lead = line.isEmpty() ? 0 : char(line[0].unicode());
        if (lead == kDateLine) {
            flush();
            closeTable();
            html += "<h3>" + Esc(line.mid(1)) + "</h3>";
        } else if (lead == kDocketLine || lead == kBookLine || lead == kAttachLine) {
            flush();
            row.type = lead;
            row.cols = line.mid(1).split(QChar(kFieldSep));
        } else if (row.type) {
            // A plain line belongs to the open row. With none open it becomes a leading paragraph
            // while html is still empty; later, such as right after a date heading, it is left
            // out.
            row.more.append(line);
        } else if (html.isEmpty()) {
            notes += "<p>" + Esc(line) + "</p>";
        }
    }
    flush();
    closeTable();
    const QString head = link.isEmpty() ? QString() : "<p><a href=\"" + Esc(link) + "\">" + Esc(link) + "</a></p>";
    return "<html><body>" + head + notes + html + "</body></html>";
}

uint32_t CTxtToPdf::SetMediaType(const std::string& type)
{
    m_mediaType = type;
    return 0;
}

bool CTxtToPdf::Advise(ProgressFn progress)
{
    m_progress = std::move(progress);
    return true;
}

uint32_t CTxtToPdf::Release()
{
    m_progress = nullptr;
    return 0;
}

uint32_t CTxtToPdf::Fail(uint32_t code, const std::string& text)
{
    m_lastError = text;
    return code;
}

bool CTxtToPdf::Report(double percent) const
{
    return !m_progress || m_progress(1, percent);
}

uint32_t CTxtToPdf::Convert(const std::string& textPath, const std::string& media, const std::string& pdfPath,
    bool embed, const std::string& font)
{
    // An abort returns kAborted without setting a text, so one from an earlier run must not
    // linger.
    m_lastError.clear();
    QFile in(QString::fromStdString(textPath));
    if (!in.open(QIODevice::ReadOnly))
        return Fail(kErrOpen, "The text file cannot be read: " + in.errorString().toStdString());
    QList<Embedded> files;
    const QString mediaRef = QString::fromStdString(media);
    const QString html = BuildHtml(in.readAll(), embed ? QString() : mediaRef, &files);
    // The embedded media is named after the PDF, whatever its working copy is called.
    const QString target = QString::fromStdString(pdfPath);
    const bool video = m_mediaType == "video/x-ms-wmv";
    // Only the last suffix is replaced: case.v1.pdf gives case.v1.wma. A type other than
    // video/x-ms-wmv gets the audio suffix.
    const QString mediaName = QFileInfo(target).completeBaseName() + (video ? ".wmv" : ".wma");
    if (embed && !media.empty())
        files.prepend({mediaName, mediaRef, QString::fromStdString(m_mediaType)});
    if (!Report(0))
        return kAborted;

    // Written beside the target and put in its place only when complete.
    const QString part = target + ".part";
    QPdfWriter writer(part);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setCreator(QStringLiteral("Halvern Player"));
    writer.setTitle(QFileInfo(target).completeBaseName());
    for (const Embedded& f : files) {
        QFile data(f.path);
        if (!data.open(QIODevice::ReadOnly)) {
            QFile::remove(part);
            return Fail(kErrMedia, "The file to attach cannot be read: " + f.path.toStdString());
        }
        writer.addFileAttachment(f.name, data.readAll(), f.mimeType);
    }
    QTextDocument doc;
    if (!font.empty())
        doc.setDefaultFont(QFont(QString::fromStdString(font)));
    // The layout must measure at the writer's resolution, or line breaks and page count would not
    // fit the page size taken from the writer below.
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDocumentMargin(0);
    const QSizeF page(writer.width(), writer.height());
    doc.setPageSize(page);
    doc.setHtml(html);
    const int pages = std::max(1, doc.pageCount());

    QPainter painter;
    if (!painter.begin(&writer)) {
        QFile::remove(part);
        return Fail(kErrWrite, "The PDF file cannot be created: " + pdfPath);
    }
    bool goOn = true;
    for (int i = 0; i < pages && goOn; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        // The document is one tall strip: with pages 1000 high, i = 2 moves it up by 2000 and
        // draws the part from 2000 to 3000.
        painter.translate(0, -page.height() * i);
        doc.drawContents(&painter, QRectF(0, page.height() * i, page.width(), page.height()));
        painter.restore();
        // Three pages report 33, 66 and 100; a false answer at 100 still discards the PDF.
        goOn = Report(std::floor(double(i + 1) * 100 / pages));
    }
    // Ending the painter writes the rest of the PDF, so it must come before the rename.
    painter.end();
    if (!goOn) {
        QFile::remove(part);
        return kAborted;
    }
    // One step: an older PDF of the name stays until the new one takes its place.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return Fail(kErrWrite, "The PDF file cannot be created: " + pdfPath);
    }
    return 0;
}
