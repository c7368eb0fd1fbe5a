/*
 * Turns the print options and the open recording into a ListingJob, and reads the margins and the
 * font that go with it. The option bits decide which columns are asked of the workbook; those that
 * come back filled go into the job, beside the title, header and footer with their place holders
 * replaced. The checks for something to print come before the job is touched, so a false result
 * leaves the caller's job as it was.
 */
#include "PrintTxtJob.h"

#include "LogFont.h"
#include "MainOpt.h"
#include "NoteFont.h"
#include "WorkBookExport.h"

#include <QFont>

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string OptText(CMainOpt& opts, const char* use, const char* value)
{
    return opts.GetOptBool(use) ? opts.GetOptStr(value) : std::string();
}

} // namespace

std::string FillPrintPlaceholders(std::string text, const std::string& printTime, const std::string& fileName)
{
    ReplaceAll(text, "<printtime>", printTime);
    ReplaceAll(text, "<filename>", fileName);
    return text;
}

bool BuildListingJob(CMainOpt& opts, CWorkBook* book, const std::string& fileNotes,
    const std::vector<uint32_t>& selected, const std::string& fileName, const std::string& printTime, ListingJob* job)
{
    const uint32_t bits = uint32_t(opts.GetOptInt("PrintTxtBM"));
    const bool speakInNote = opts.GetOptBool("PrintTxtSpeakInNote");
    const bool wantPos = bits & BOOKTXT_POS;
    const bool wantClock = bits & (BOOKTXT_DATE | BOOKTXT_CLOCK);
    // The speaker has a column of its own or goes into the notes, not both. With only the speaker
    // bit set and speakInNote on, wantSpeaker is false and wantNotes is true.
    const bool wantSpeaker = (bits & BOOKTXT_SPEAKER) && !speakInNote;
    const bool wantNotes
        = (bits & (BOOKTXT_PUBL | BOOKTXT_PRIV | BOOKTXT_EVENTS)) || ((bits & BOOKTXT_SPEAKER) && speakInNote);
    std::vector<std::string> pos, clock, speaker, notes;
    std::vector<int> colors;
    // A column that is not wanted is passed as null and its vector stays empty, which is what the
    // checks below go by. Without a book all of them are empty.
    if (book)
        GetPrintColumns(*book, bits, speakInNote, wantPos ? &pos : nullptr, wantClock ? &clock : nullptr,
            wantNotes ? &notes : nullptr, wantSpeaker ? &speaker : nullptr, &colors,
            opts.GetOptBool("PrintTxtSelMark") ? &selected : nullptr);
    const std::string notesText = opts.GetOptBool("PrintTxtFNote") ? fileNotes : std::string();
    // A title, header or footer alone does not make a job; it takes file notes or at least one
    // filled column.
    if (notesText.empty() && pos.empty() && clock.empty() && speaker.empty() && notes.empty())
        return false;

    *job = ListingJob();
    const auto fill = [&](std::string text) { return FillPrintPlaceholders(std::move(text), printTime, fileName); };
    const std::string title = fill(OptText(opts, "PrintTxtTitle", "PrintTitleVal"));
    // Two line ends put an empty line between the title and the file notes.
    job->runningText = title.empty() ? std::string() : title + "\r\n\r\n";
    if (!notesText.empty())
        job->runningText += notesText + "\r\n";
    job->header = fill(OptText(opts, "PrintTxtHeader", "PrintHeaderVal"));
    job->footer = fill(OptText(opts, "PrintTxtFooter", "PrintFooterVal"));
    // This order is the order of the columns in the job: position, clock, speaker, notes. The
    // columns are moved out, so the vectors must not be used after this.
    for (auto* col : {&pos, &clock, &speaker, &notes})
        if (!col->empty())
            job->columns.push_back({std::move(*col), col == &pos || col == &clock});
    if (opts.GetOptBool("PrintColorUse") && !job->columns.empty())
        job->colors.assign(colors.begin(), colors.end());
    job->pageNumbers = opts.GetOptBool("PrintPageNumbUse");
    job->pageNumbPos = opts.GetOptInt("PrintPageNumbPos");
    job->pageNumbAlign = opts.GetOptInt("PrintPageNumbAlign");
    job->defColWidth = opts.GetOptInt("PrintDefColWidth");
    return true;
}

ListingMargins ReadListingMargins(CMainOpt& opts, double paperWidthMm, double paperHeightMm)
{
    ListingMargins m {opts.GetOptInt("PrintMarginLeft"), opts.GetOptInt("PrintMarginTop"),
        opts.GetOptInt("PrintMarginRight"), opts.GetOptInt("PrintMarginBottom")};
    // Margins are in hundredths of a millimetre, so 95 times the side in millimetres is 95 % of
    // it: a 210 mm side gives 19950, where 10000 and 9950 are reset and 10000 and 9949 are kept.
    // Only the options change, not m.
    const auto resetPair = [&](int a, int b, double sideMm, const char* na, const char* nb) {
        if (double(a) + double(b) < 95.0 * sideMm)
            return;
        opts.SetOptInt(na, opts.DefOptInt(na));
        opts.SetOptInt(nb, opts.DefOptInt(nb));
    };
    resetPair(m.left, m.right, paperWidthMm, "PrintMarginLeft", "PrintMarginRight");
    resetPair(m.top, m.bottom, paperHeightMm, "PrintMarginTop", "PrintMarginBottom");
    return m;
}

QFont ReadPrintFont(CMainOpt& opts)
{
    uint8_t bytes[60] = {};
    // Either read must give exactly 60 bytes. The stored value is tried first, then the default
    // into the same buffer, and the fixed font is used when both fail.
    if (opts.GetOptBin("PrintLogFont", bytes, 60) != 60 && opts.DefOptBin("PrintLogFont", bytes, 60) != 60)
        return QFont(QStringLiteral("Courier New"), 10);
    return QFontFromLogFont(CMainOpt::LogFontFromBytes(bytes));
}
