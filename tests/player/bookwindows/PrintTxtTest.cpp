// Printing the lists: a listing drawn into a PDF file and read back with pdftotext, the
// preview over one layout pass with its bar, the print dialog's refusals and preview, the
// place holders, the margins' reset and the print format dialog; the bookmark text dialogs in
// the program's language.
#include "AttachDlg.h"
#include "BookWndTestHost.h"
#include "CheckListBoxHighDPI.h"
#include "CopyTxtDlg.h"
#include "ExpTxtDlg.h"
#include "ImpKtbDlg.h"
#include "PrintFmtDlg.h"
#include "PrintPrevFrame.h"
#include "PrintTxtDlg.h"
#include "ShownTexts.h"
#include "WorkBookExport.h"
#include "player/bookmarks/BookTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Takes listings from their rows to printed pages and reads the result back with pdfinfo and
// pdftotext, which have to be installed. A listing is laid out once by LayoutOnPrinter, and that
// one result is either painted into a PDF or handed to the preview. The dialog tests go the same
// way from bookmarks, through callbacks that read the fixture's book, file notes and selection.
// Settings pass between dialogs through host.options, and messages add up in host.boxes, so the
// expected counts grow within a test.
std::string RunTool(const std::string& command)
{
    std::string out;
    // Only standard output is collected. If the pipe cannot be opened the result is empty, and the
    // searches for expected text then fail.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A listing of rows "0:NN" / "note NN" with a title, header and footer.
ListingJob CourtListing(int rows)
{
    ListingJob job;
    job.runningText = "Hearing of 12 May\r\n\r\n";
    job.header = "Court list";
    job.footer = "Clerk's copy";
    // The flag marks a column of fixed width: the times keep theirs and the notes take the
    // remaining room.
    ListingColumn pos {{}, true}, notes {{}, false};
    for (int i = 0; i < rows; ++i) {
        // Numbering starts at 10, so up to 90 rows have two digits; CourtListing(90) ends with
        // "0:99" and "note 99".
        pos.texts.push_back("0:" + std::to_string(10 + i));
        notes.texts.push_back("note " + std::to_string(10 + i));
    }
    job.columns = {pos, notes};
    return job;
}

class PrintTxtTest : public BookWndTest {
protected:
    void SetUp() override
    {
        BookWndTest::SetUp();
        // The process id keeps test programs running at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("printtxt-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Output goes to a file, so no real printer is needed. Resolution and paper size are fixed
        // as well, because the page breaks depend on them.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(300);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(QString::fromStdString((dir / "list.pdf").string()));
        SetRate(book);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        BookWndTest::TearDown();
    }

    // The callbacks capture the fixture and read its members when called, so a test may still
    // change the selection or the notes after the dialog was built. The book is handed out as a
    // pointer, the notes and ids as copies.
    PrintTxtSource Source()
    {
        PrintTxtSource s;
        // A fixed answer that does not look at the book: there are items, and there are public
        // notes.
        s.text.presence = [](bool) {
            BookTextPresence p;
            p.NoItems = 0;
            p.NoPublNote = 0;
            return p;
        };
        // Has to agree with selectedIds below, so both come from the same vector.
        s.text.selectedCount = [this] { return int(selected.size()); };
        s.book = [this] { return &book; };
        s.fileNotes = [this] { return fileNotes; };
        s.selectedIds = [this] { return selected; };
        return s;
    }

    // Ids and note numbers start at 1: item 3 has id 3, position 3 * kBps and the note "motion 3".
    // The position is multiplied in 64 bits.
    void AddBookmarks(int count)
    {
        for (int i = 0; i < count; ++i) {
            CBookItem it = MakeItem(BK_BOOKMARK, uint32_t(i + 1), int64_t(i + 1) * kBps);
            it.PublNote = "motion " + std::to_string(i + 1);
            book.AddItem(it);
        }
    }

    fs::path dir;
    std::unique_ptr<QPrinter> printer; // made once the application is there
    CWorkBook book;
    std::string fileNotes;
    std::vector<uint32_t> selected;
};

TEST_F(PrintTxtTest, AListingPrintsIntoAPdfWithHeaderFooterAndPageNumbers)
{
    const QFont font(QStringLiteral("Courier New"), 10);
    // 90 rows need more than one A4 page, without which the counts per page below would prove
    // little.
    const ListingResult layout = LayoutOnPrinter(*printer, font, CourtListing(90), ListingMargins());
    ASSERT_FALSE(layout.Failed()) << layout.errorText;
    ASSERT_GE(layout.pages.size(), 2u);
    ASSERT_TRUE(PaintListing(*printer, font, layout, ListingMargins(), false));

    const std::string pdf = (dir / "list.pdf").string();
    // The run of blanks is part of pdfinfo's column layout and has to match exactly.
    EXPECT_NE(RunTool("pdfinfo '" + pdf + "'").find("Pages:           " + std::to_string(layout.pages.size())),
        std::string::npos);
    // With -layout a row's cells stay on one line, so time, separator and note can be searched as
    // one string. The last "-" sends the text to standard output.
    const std::string text = RunTool("pdftotext -layout '" + pdf + "' -");
    EXPECT_EQ(Count(text, "Court list"), layout.pages.size());
    EXPECT_EQ(Count(text, "Clerk's copy"), layout.pages.size());
    // The header and footer repeat on each page, while the running text is printed once, ahead of
    // the table.
    EXPECT_EQ(Count(text, "Hearing of 12 May"), 1u);
    EXPECT_NE(text.find("0:10 - note 10"), std::string::npos);
    EXPECT_NE(text.find("note 99"), std::string::npos);
    EXPECT_NE(text.find(" " + std::to_string(layout.pages.size()) + "\n"), std::string::npos);
}

TEST_F(PrintTxtTest, ThePreviewShowsThePagesOfTheOneLayoutAndKeepsItsZoom)
{
    const QFont font(QStringLiteral("Courier New"), 10);
    ListingResult layout = LayoutOnPrinter(*printer, font, CourtListing(90), ListingMargins());
    // Taken now, because the layout is moved into the frame below.
    const int pages = int(layout.pages.size());
    // The frame takes its first zoom from this option, so it is set before the frame is made.
    host.options.SetOptInt("PrintPrevZoom", 0);
    auto* frame
        = new CPrintPrevFrame(host.options, *printer, font, std::move(layout), ListingMargins(), "list", nullptr);
    frame->show();
    EXPECT_EQ(frame->Preview()->pageCount(), pages);
    EXPECT_GE(frame->PaintCount(), 1u);
    EXPECT_FALSE(frame->PrevButton()->isEnabled());
    EXPECT_TRUE(frame->NextButton()->isEnabled());
    EXPECT_TRUE(frame->PagesButton()->isEnabled());
    // Zoom 0 is the lowest step, so there is nothing to zoom out to.
    EXPECT_FALSE(frame->ZoomOutButton()->isEnabled());
    frame->NextPage();
    EXPECT_EQ(frame->CurrentPage(), 2);
    EXPECT_TRUE(frame->PrevButton()->isEnabled());
    frame->Zoom(1);
    EXPECT_FALSE(frame->PagesButton()->isEnabled()); // not while zoomed
    frame->close();                                  // deletes itself
    // Read from the options, as the frame must not be touched after close().
    EXPECT_EQ(host.options.GetOptInt("PrintPrevZoom"), 1);

    // A one-page listing: nothing to page through; the last zoom comes back.
    auto* single = new CPrintPrevFrame(host.options, *printer, font,
        LayoutOnPrinter(*printer, font, CourtListing(2), ListingMargins()), ListingMargins(), "list", nullptr);
    single->show();
    EXPECT_EQ(single->Preview()->pageCount(), 1);
    EXPECT_EQ(single->ZoomState(), 1);
    EXPECT_FALSE(single->NextButton()->isEnabled());
    // Back at zoom 0 the button is still disabled, this time because there is only one page and
    // not because of the zoom.
    single->Zoom(-1);
    EXPECT_FALSE(single->PagesButton()->isEnabled());
    single->close();
}

TEST_F(PrintTxtTest, TheDialogRefusesWhatCannotBePrintedAndPreviewsTheRest)
{
    AddBookmarks(3);
    // With no bookmark parts and no file notes chosen, the dialog opens with nothing ticked, which
    // the first refusal needs.
    host.options.SetOptInt("PrintTxtBM", 0);
    host.options.SetOptBool("PrintTxtFNote", false);
    CPrintTxtDlg dlg(host, Source(), *printer, "/rec/Case 12.hvk");
    dlg.show();
    // The second argument asks for a preview; the last call of this test passes false and prints.
    dlg.DoPrint(false, true);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes.back(), "You have not selected any data to continue.");

    dlg.CheckList()->item(0)->setCheckState(Qt::Checked); // the file notes, which are empty
    dlg.DoPrint(false, true);
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes.back(), "You have no data to print.");

    dlg.CheckList()->item(5)->setCheckState(Qt::Checked); // notes in bookmarks
    // The fixture's selection is empty here, so limiting the list to selected bookmarks leaves
    // none. That is refused with a message of its own.
    dlg.SelectedButton()->click();
    dlg.DoPrint(false, true);
    ASSERT_EQ(host.boxes.size(), 3u);
    EXPECT_EQ(host.boxes.back(), "You have not selected any bookmarks to continue.");

    dlg.AllButton()->click();
    dlg.HeaderCheck()->setChecked(true);
    dlg.HeaderBox()->setPlainText("List of <filename>");
    dlg.DoPrint(false, true);
    // Still three: this run added no message.
    EXPECT_EQ(host.boxes.size(), 3u);
    ASSERT_NE(dlg.PreviewFrame(), nullptr);
    EXPECT_EQ(dlg.PreviewFrame()->Preview()->pageCount(), 1);
    EXPECT_TRUE(dlg.isVisible()); // a preview keeps the dialog
    // The option keeps the place holder as typed; the name is filled in only for the printed text.
    EXPECT_EQ(host.options.GetOptStr("PrintHeaderVal"), "List of <filename>");
    EXPECT_TRUE(host.options.GetOptBool("PrintTxtHeader"));
    dlg.PreviewFrame()->close();

    // Printing goes into the printer's PDF file and closes the dialog.
    dlg.DoPrint(false, false);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const std::string text = RunTool("pdftotext '" + (dir / "list.pdf").string() + "' -");
    // The place holder takes the file name without its folder and extension.
    EXPECT_NE(text.find("List of Case 12"), std::string::npos);
    EXPECT_NE(text.find("motion 3"), std::string::npos);
}

TEST_F(PrintTxtTest, AHeaderTooBigForThePageIsReportedAndNoPreviewOpens)
{
    AddBookmarks(1);
    host.options.SetOptBool("PrintTxtHeader", true);
    // 40000 characters need far more lines than an A4 page has, so the layout fails before there
    // is anything to show.
    host.options.SetOptStr("PrintHeaderVal", std::string(40000, 'h'));
    CPrintTxtDlg dlg(host, Source(), *printer, "/rec/Case 12.hvk");
    EXPECT_EQ(dlg.RunPrintJob(false, true), 0);
    EXPECT_EQ(dlg.PreviewFrame(), nullptr);
    // Counted apart from the plain messages in host.boxes.
    EXPECT_EQ(host.errorBoxes, 1);
}

TEST(PrintTxtJobTest, PlaceholdersTakeThePrintTimeFirst)
{
    struct Row {
        const char* text;
        const char* fileName;
        const char* want;
    } rows[] = {
        {"<filename> at <printtime>", "Case 12", "Case 12 at 5/12/26 10:00"},
        {"<filename>", "<printtime>", "<printtime>"}, // a name is not filled in again
        {"<FileName>", "x", "<FileName>"},            // case-sensitive
        {"", "x", ""},
    };
    // The time goes in before the name. In the second row there is no time to fill in, then the
    // name "<printtime>" is inserted and stays as it is, because that search is already over.
    for (const Row& r : rows)
        EXPECT_EQ(FillPrintPlaceholders(r.text, "5/12/26 10:00", r.fileName), r.want) << r.text;
}

TEST_F(PrintTxtTest, MarginsTakingNearlyThePageAreSetBackForTheNextJob)
{
    host.options.SetOptInt("PrintMarginLeft", 10000);
    // Margins are in hundredths of a millimetre: 10000 + 9950 is 199.5 mm of the 210 mm width.
    // Only the left and right options go back to 2540, which is 25.4 mm; the top margin of 50 mm
    // is kept.
    host.options.SetOptInt("PrintMarginRight", 9950); // 95 % of 210 mm
    host.options.SetOptInt("PrintMarginTop", 5000);
    const ListingMargins m = ReadListingMargins(host.options, 210, 297);
    EXPECT_EQ(m.left, 10000); // this job still has them
    EXPECT_EQ(host.options.GetOptInt("PrintMarginLeft"), 2540);
    EXPECT_EQ(host.options.GetOptInt("PrintMarginRight"), 2540);
    EXPECT_EQ(host.options.GetOptInt("PrintMarginTop"), 5000);
}

TEST_F(PrintTxtTest, TheFormatDialogKeepsItsChoicesOnlyOnOk)
{
    host.options.SetOptBool("PrintPageNumbUse", true);
    {
        CPrintFmtDlg dlg(host.options);
        EXPECT_TRUE(dlg.Position()->isEnabled());
        dlg.UsePageNumbers()->setChecked(false);
        EXPECT_FALSE(dlg.Position()->isEnabled());
        // The box was unticked in the dialog, but rejecting leaves the stored option on.
        dlg.reject();
    }
    EXPECT_TRUE(host.options.GetOptBool("PrintPageNumbUse"));

    CPrintFmtDlg dlg(host.options);
    LOGFONT lf = dlg.Font();
    EXPECT_EQ(std::string(lf.lfFaceName), "Courier New");
    // A negative height is the character height in pixels; at 96 dots per inch 16 pixels are 16 *
    // 72 / 96 = 12 points.
    lf.lfHeight = -16;
    dlg.SetFont(lf);
    EXPECT_EQ(dlg.Sample()->text().toStdString(), "Courier New, 12");
    dlg.UsePageNumbers()->setChecked(false);
    dlg.Alignment()->setCurrentIndex(2);
    dlg.accept();
    EXPECT_FALSE(host.options.GetOptBool("PrintPageNumbUse"));
    EXPECT_EQ(host.options.GetOptInt("PrintPageNumbAlign"), 2);
    // Read back through the options, so the accepted font was stored and not only shown in the
    // sample.
    EXPECT_EQ(ReadPrintFont(host.options).pointSize(), 12);
}

// With the French language chosen, the copy, export, print, print format, preview, attach and
// import dialogs say nothing in English: every word they show alike in both languages is one
// the string table gives alike (a recording's or font's name aside).
TEST_F(PrintTxtTest, TheBookmarkTextDialogsSayNothingInEnglish)
{
    AddBookmarks(3);
    selected = {1};
    const QFont font(QStringLiteral("Courier New"), 10);
    using Make = std::function<std::unique_ptr<QWidget>()>;
    // Factories and not finished dialogs, so that the helper can build each one itself under the
    // language it is checking.
    const std::pair<const char*, Make> dialogs[] = {
        {"copy", [&] { return std::make_unique<CCopyTxtDlg>(host, Source().text); }},
        {"export", [&] { return std::make_unique<CExpTxtDlg>(host, Source().text, "/rec/Case 12.hvk"); }},
        {"print", [&] { return std::make_unique<CPrintTxtDlg>(host, Source(), *printer, "/rec/Case 12.hvk"); }},
        {"format", [&] { return std::make_unique<CPrintFmtDlg>(host.options); }},
        {"preview",
            [&] {
                auto frame = std::make_unique<CPrintPrevFrame>(host.options, *printer, font,
                    LayoutOnPrinter(*printer, font, CourtListing(90), ListingMargins()), ListingMargins(), "list",
                    nullptr);
                // The frame would otherwise delete itself on closing, although the unique_ptr owns
                // it here.
                frame->setAttribute(Qt::WA_DeleteOnClose, false);
                return frame;
            }},
        {"attach", [&] { return std::make_unique<CAttachDlg>(host, true, false); }},
        {"import", [&] { return std::make_unique<CImpKtbDlg>(host); }},
    };
    // Texts that may be alike in both languages: the document name given to the preview and the
    // font sample of the format dialog.
    const std::set<QString> data = {"list", CPrintFmtDlg(host.options).Sample()->text()};
    for (const auto& [name, make] : dialogs)
        EXPECT_EQ(hvktest::EnglishLeftOvers(make, data), std::vector<std::string> {}) << name;
}

} // namespace
