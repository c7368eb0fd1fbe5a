/*
 * Lets the user choose what to print, keeps the choices in the program's options, and then prints
 * the listing or opens its preview. DoPrint writes the controls to the options first, and
 * RunPrintJob builds the job from those options, not from the controls, so the saving must come
 * before the run. The job is laid out in pages on the caller's QPrinter, which the page set-up and
 * the system's print dialog change as well. From there the pages go either to the printer or into
 * a preview frame that is a child of this dialog.
 */
#include "PrintTxtDlg.h"

#include "BookWndHost.h"
#include "BookWndStrings.h"
#include "CheckListBoxHighDPI.h"
#include "MainOpt.h"
#include "MessError.h"
#include "NoteEditTracker.h"
#include "OneErrInfo.h"
#include "OptHost.h"
#include "PathUtil.h"
#include "PrintFmtDlg.h"
#include "PrintPrevFrame.h"
#include "TimeText.h"

#include <QCheckBox>
#include <QCursor>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace {

struct AreaOpt {
    unsigned label;
    const char* use;
    const char* value;
};
// The order is shared with m_checks and m_boxes, whose indexes 0, 1 and 2 the header's accessors
// return as title, header and footer.
constexpr AreaOpt kAreas[3] = {
    {BookUiStr::kDocTitle, "PrintTxtTitle", "PrintTitleVal"},
    {BookUiStr::kHeader, "PrintTxtHeader", "PrintHeaderVal"},
    {BookUiStr::kFooter, "PrintTxtFooter", "PrintFooterVal"},
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Only the pages the system's print dialog asked for (all when it gave no range).
ListingResult PagesInRange(ListingResult layout, int from, int to)
{
    // Page numbers count from 1 and both ends are included: from 2 to 3 of five pages gives first
    // 1 and last 3, so the pages at index 1 and 2 stay. An end before the start counts as the
    // start, which leaves a single page.
    if (from <= 0)
        return layout;
    const size_t first = size_t(from - 1), last = std::min(size_t(std::max(to, from)), layout.pages.size());
    // A range that begins after the last page leaves no pages: from 7 of five pages gives first 6
    // and last 5.
    if (first >= last) {
        layout.pages.clear();
        return layout;
    }
    layout.pages = std::vector<ListingPage>(layout.pages.begin() + long(first), layout.pages.begin() + long(last));
    return layout;
}

} // namespace

// Base classes are initialised before members, so source.text is still whole when CCopyTxtBase
// gets it; only afterwards is the source moved into m_source.
CPrintTxtDlg::CPrintTxtDlg(
    IBookWndHost& host, PrintTxtSource source, QPrinter& printer, const std::string& recordingName, QWidget* parent)
    : QDialog(parent),
      CCopyTxtBase(host, source.text, "PrintTxt"),
      m_source(std::move(source)),
      m_printer(printer),
      m_recording(recordingName)
{
    setWindowTitle(BookUiText(BookUiStr::kPrint));
    MakeControls(this, BookUiText(BookUiStr::kPrintLead));
    auto* lay = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(ModeLabel(), 0, 0);
    top->addWidget(ModeButtons(), 0, 1);
    top->addWidget(ListLabel(), 1, 0, Qt::AlignTop);
    top->addWidget(CheckList(), 1, 1);
    lay->addLayout(top);

    auto* area = new QGroupBox(BookUiText(BookUiStr::kIncludeArea), this);
    auto* areaLay = new QVBoxLayout(area);
    CMainOpt& opts = host.Options();
    const bool wrap = opts.GetOptBool("ViewNoteWordWrap");
    for (int i = 0; i < 3; ++i) {
        m_checks[i] = new QCheckBox(BookUiText(kAreas[i].label), area);
        m_boxes[i] = new QPlainTextEdit(area);
        // The options hold the note form of the text; SaveTexts turns it back with ToNoteText.
        m_boxes[i]->setPlainText(CNoteEditTracker::ToEditText(opts.GetOptStr(kAreas[i].value)));
        m_boxes[i]->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        // Room for three lines and 12 pixels more: a line spacing of 16 gives a height of 60.
        m_boxes[i]->setFixedHeight(m_boxes[i]->fontMetrics().lineSpacing() * 3 + 12);
        // The filter sees the box lose its focus, which is when the place for a later place holder
        // is recorded.
        m_boxes[i]->installEventFilter(this);
        // The check box is set before its signal is connected, so the handler below does not run
        // for it and the box's visibility has to be set by hand.
        m_checks[i]->setChecked(opts.GetOptBool(kAreas[i].use));
        m_boxes[i]->setVisible(m_checks[i]->isChecked());
        areaLay->addWidget(m_checks[i]);
        areaLay->addWidget(m_boxes[i]);
        QPlainTextEdit* box = m_boxes[i];
        // Showing or hiding a box moves what lies below it and resizes the dialog.
        connect(m_checks[i], &QCheckBox::toggled, this, [this, box](bool on) {
            box->setVisible(on);
            adjustSize();
        });
    }
    auto* insertRow = new QHBoxLayout;
    auto* fileName = new QPushButton(BookUiText(BookUiStr::kFilename), area);
    fileName->setToolTip(Q(BookWndText(BookWndStr::kInsertFilename)));
    auto* printTime = new QPushButton(BookUiText(BookUiStr::kPrintTime), area);
    printTime->setToolTip(Q(BookWndText(BookWndStr::kInsertPrintTime)));
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(BookUiText(BookUiStr::kToInsert)), area);
    insertRow->addWidget(link);
    insertRow->addStretch(1);
    insertRow->addWidget(fileName);
    insertRow->addWidget(printTime);
    areaLay->addLayout(insertRow);
    lay->addWidget(area);

    auto* buttons = new QHBoxLayout;
    auto* print = new QPushButton(BookUiText(BookUiStr::kPrint), this);
    print->setDefault(true);
    auto* advanced = new QPushButton(BookUiText(BookUiStr::kAdvancedPrint), this);
    auto* setup = new QPushButton(BookUiText(BookUiStr::kPageSetup), this);
    auto* preview = new QPushButton(BookUiText(BookUiStr::kPreview), this);
    auto* format = new QPushButton(BookUiText(BookUiStr::kFormat), this);
    auto* cancel = new QPushButton(BookUiText(UiStr::kCancel), this);
    for (QPushButton* b : {print, advanced, setup, preview, format, cancel})
        buttons->addWidget(b);
    lay->addLayout(buttons);
    // The dialog keeps to the size its layout asks for, so it follows the boxes as they appear and
    // vanish, and the user cannot resize it.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(print, &QPushButton::clicked, this, [this] { DoPrint(false, false); });
    connect(advanced, &QPushButton::clicked, this, [this] { DoPrint(true, false); });
    connect(preview, &QPushButton::clicked, this, [this] { DoPrint(false, true); });
    connect(setup, &QPushButton::clicked, this, &CPrintTxtDlg::PageSetup);
    connect(format, &QPushButton::clicked, this, &CPrintTxtDlg::ShowFormat);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fileName, &QPushButton::clicked, this, [this] { InsertPlaceholder("<filename>"); });
    connect(printTime, &QPushButton::clicked, this, [this] { InsertPlaceholder("<printtime>"); });
    connect(link, &QLabel::linkActivated, this, &CPrintTxtDlg::ShowHelp);
}

// Pressing an insert button can take the focus from a text box, so the box and its selection are
// noted as the focus leaves. The event itself goes on to the base class unchanged.
bool CPrintTxtDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut) {
        for (QPlainTextEdit* box : m_boxes) {
            if (box != watched)
                continue;
            m_lastBox = box;
            m_lastStart = box->textCursor().selectionStart();
            m_lastEnd = box->textCursor().selectionEnd();
        }
    }
    return QDialog::eventFilter(watched, e);
}

void CPrintTxtDlg::InsertPlaceholder(const char* text)
{
    QPlainTextEdit* box = m_lastBox;
    // The box is null until one of the three has lost the focus, and it may have been hidden by
    // its check box since; in both cases nothing is inserted.
    if (!box || !box->isVisible() || !box->isEnabled() || box->isReadOnly())
        return;
    QTextCursor c = box->textCursor();
    const int length = int(box->toPlainText().size());
    // The recorded positions are cut to the present length, as the text may have become shorter
    // since. Moving with KeepAnchor selects the old range again, so the place holder replaces what
    // was selected.
    c.setPosition(std::min(m_lastStart, length));
    c.setPosition(std::min(m_lastEnd, length), QTextCursor::KeepAnchor);
    c.insertText(QString::fromUtf8(text));
    box->setTextCursor(c);
    // With the focus back in the box, its next loss records the caret behind the inserted text,
    // and a second place holder follows the first.
    box->setFocus();
}

void CPrintTxtDlg::ShowHelp()
{
    const QPoint at = QCursor::pos() + QPoint(0, fontMetrics().height());
    QToolTip::showText(at, Q(BookWndText(BookWndStr::kInsertHelp)), this);
}

std::string CPrintTxtDlg::FileName() const
{
    return SplitPath(m_recording).Name;
}

// The text of an unticked area is not written, so the options keep its earlier text for the next
// time; the tick is stored either way.
void CPrintTxtDlg::SaveTexts()
{
    CMainOpt& opts = Host().Options();
    for (int i = 0; i < 3; ++i) {
        if (m_checks[i]->isChecked())
            opts.SetOptStr(kAreas[i].value, CNoteEditTracker::ToNoteText(m_boxes[i]->toPlainText()));
        opts.SetOptBool(kAreas[i].use, m_checks[i]->isChecked());
    }
}

// A refused choice ends here before any option is written. A preview also returns 1, hence the
// second test: accepting would close the dialog that owns the preview.
void CPrintTxtDlg::DoPrint(bool advanced, bool preview)
{
    if (!AcceptChoice())
        return;
    SaveTexts();
    SaveChoice();
    if (RunPrintJob(advanced, preview) && !preview)
        accept();
}

int CPrintTxtDlg::RunPrintJob(bool advanced, bool preview)
{
    CMainOpt& opts = Host().Options();
    // The time is taken once, so title, header and footer of one job show the same one.
    const std::string printTime = FileTimeToText(FileTimeNow(), FTT_DATE | FTT_TIME);
    ListingJob job;
    // Calling an empty std::function throws, so each source that was not set is replaced by a null
    // book, an empty text or an empty list.
    CWorkBook* book = m_source.book ? m_source.book() : nullptr;
    const std::string notes = m_source.fileNotes ? m_source.fileNotes() : std::string();
    const std::vector<uint32_t> selected = m_source.selectedIds ? m_source.selectedIds() : std::vector<uint32_t>();
    if (!BuildListingJob(opts, book, notes, selected, FileName(), printTime, &job)) {
        Host().MessageBox(BookWndText(BookWndStr::kNoDataToPrint), kMbOk | kMbIconWarning);
        return 0;
    }
    if (advanced) {
        QPrintDialog dlg(&m_printer, this);
        // Printing into a PDF file stays offered: it is how a listing is printed to a file here.
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        // The pages are laid out only after this dialog, since the paper may change in it, so
        // their number is not known yet and the range is left wide.
        dlg.setMinMax(1, 0xFFFF);
        if (dlg.exec() != QDialog::Accepted)
            return 0;
    } else if (m_printer.outputFormat() == QPrinter::NativeFormat && QPrinterInfo::defaultPrinter().isNull()) {
        // This check covers the preview as well as the direct print, because the layout needs the
        // printer too. Output to a PDF needs no default printer and passes.
        g_MessErr.SetError("EMAKEABRCAR3LZ6", 0, BookWndText(BookWndStr::kDefaultPrintFailed));
        Host().MessErrBox();
        return 0;
    }
    // The paper is read after the system's dialog, which may have changed it; the margins are
    // checked against this size.
    const QSizeF paper = m_printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const ListingMargins margins = ReadListingMargins(opts, paper.width(), paper.height());
    const QFont font = ReadPrintFont(opts);
    ListingResult layout = LayoutOnPrinter(m_printer, font, job, margins);
    if (layout.Failed()) {
        // The layout reports its own error site and text; the points added after it tell a failed
        // preview from a failed print.
        g_MessErr.SetError(layout.errorSite.c_str(), 0, layout.errorText);
        if (preview)
            g_MessErr.AddPoint("34OGRKK34FTRKDE");
        g_MessErr.AddPoint(preview ? "QO8EPABZ5E5XAYM" : "FDJKHDCTPFTWEYH");
        Host().MessErrBox();
        return 0;
    }
    if (preview) {
        // The frame takes over the pages but keeps references to the options and the printer, so
        // both must outlive it.
        m_preview = new CPrintPrevFrame(
            opts, m_printer, font, std::move(layout), margins, QString::fromStdString(FileName()), this);
        m_preview->show();
        return 1;
    }
    // Without a page range the start is 0, which PagesInRange takes as all pages. The cut comes
    // after the layout, so the chosen pages break where they would in the full listing.
    const int from = m_printer.printRange() == QPrinter::PageRange ? m_printer.fromPage() : 0;
    if (!PaintListing(m_printer, font, PagesInRange(std::move(layout), from, m_printer.toPage()), margins, false)) {
        g_MessErr.SetError("EMAKEABRCAR3LZ6", 0, BookWndText(BookWndStr::kDefaultPrintFailed));
        Host().MessErrBox();
        return 0;
    }
    return 1;
}

CPrintPrevFrame* CPrintTxtDlg::PreviewFrame() const
{
    return m_preview;
}

void CPrintTxtDlg::PageSetup()
{
    CMainOpt& opts = Host().Options();
    // The options keep hundredths of a millimetre; the page layout millimetres.
    m_printer.setPageMargins(
        QMarginsF(opts.GetOptInt("PrintMarginLeft") / 100.0, opts.GetOptInt("PrintMarginTop") / 100.0,
            opts.GetOptInt("PrintMarginRight") / 100.0, opts.GetOptInt("PrintMarginBottom") / 100.0),
        QPageLayout::Millimeter);
    QPageSetupDialog dlg(&m_printer, this);
    // On Cancel the options keep their margins.
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QMarginsF m = m_printer.pageLayout().margins(QPageLayout::Millimeter);
    // Rounding matters here: 0.29 * 100 comes out just below 29 in a double, and a plain cast
    // would store 28.
    opts.SetOptInt("PrintMarginLeft", int(std::lround(m.left() * 100)));
    opts.SetOptInt("PrintMarginTop", int(std::lround(m.top() * 100)));
    opts.SetOptInt("PrintMarginRight", int(std::lround(m.right() * 100)));
    opts.SetOptInt("PrintMarginBottom", int(std::lround(m.bottom() * 100)));
}

// Nothing has to be handed back from the format dialog, since RunPrintJob reads the options afresh
// for each job.
void CPrintTxtDlg::ShowFormat()
{
    CPrintFmtDlg dlg(Host().Options(), this);
    dlg.exec();
}
