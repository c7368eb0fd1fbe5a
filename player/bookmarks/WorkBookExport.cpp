/*
 * Turns a book's items into four export forms: parallel print columns, plain text lines, tagged
 * text for a PDF, and cue and label chunks for a WAV file. The builders hold the list lock for the
 * whole run and work on a copy of the items, while clock times and notes still come from the
 * model. Since GetItemClockTimeOf takes the same lock again, that lock must be re-entrant. Print
 * columns and plain text share one selection and sort step; the PDF text sorts by itself under its
 * own flags, and the WAV chunks keep the list's order.
 */
#include "WorkBookExport.h"
#include "STLHelper.h"

#include "DebugProtText.h"
#include "HvkBook.h"
#include "HvkDCutBase.h"
#include "HvkDockVal.h"
#include "PathUtil.h"
#include "TimeText.h"
#include "WorkBook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Kinds left out here, such as 5 and 10, count as notes and need a note or speaker bit in Passes.
bool IsMarkKind(uint32_t k)
{
    return (k >= 1 && k <= 4) || (k >= 6 && k <= 9) || k == 11 || k == 12;
}

// An item passes the flag table: marks only with the events bit, the rest with a note or
// speaker bit (WAV: a note bit).
bool Passes(uint32_t kind, uint32_t flags, bool wav)
{
    if (IsMarkKind(kind))
        return flags & BOOKTXT_EVENTS;
    return flags & (wav ? (BOOKTXT_PUBL | BOOKTXT_PRIV) : (BOOKTXT_PUBL | BOOKTXT_PRIV | BOOKTXT_SPEAKER));
}

void ReplaceCrLf(std::string& s, const char* with)
{
    // The search resumes behind the inserted text, so a replacement is not scanned again. A lone
    // CR or LF stays.
    for (size_t at = 0; (at = s.find("\r\n", at)) != std::string::npos; at += std::strlen(with))
        s.replace(at, 2, with);
}

double Round01(double sec)
{
    return std::trunc(sec * 10 + 0.49) / 10;
}

// One bit alone restricts the text to time or date; with both bits set neither restriction is
// passed on.
std::string ClockText(BookTime t, uint32_t flags)
{
    unsigned form = FTT_NOLOCAL;
    const bool clock = flags & BOOKTXT_CLOCK, date = flags & BOOKTXT_DATE;
    if (clock && !date)
        form |= FTT_TIME;
    if (date && !clock)
        form |= FTT_DATE;
    return FileTimeToText(t, form);
}

// Writes the low byte first whatever the host's byte order, and moves the pointer on by four:
// 0x01020304 becomes 04 03 02 01.
void Put32(uint8_t*& p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *p++ = uint8_t(v >> (8 * i));
}
void PutId(uint8_t*& p, const char* id)
{
    std::memcpy(p, id, 4);
    p += 4;
}

} // namespace

// Swaps control characters for blanks one for one, so the length stays the same; tab, CR and LF
// are kept.
std::string ExportSafeText(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and would be blanked as control characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F)
            c = ' ';
    }
    return out;
}

namespace {

// Each text is built from one state of the list: the list lock is held for the whole run.
struct ListAccess : CWorkBook {
    // A member pointer formed inside a derived struct reaches a protected member, and can then be
    // applied to a plain CWorkBook.
    static constexpr auto listLock = &ListAccess::m_csList;
};
// The result must be kept in a named variable: as a discarded temporary it would release the lock
// at the end of the statement.
std::lock_guard<BookLock> HoldList(CWorkBook& book)
{
    return std::lock_guard<BookLock>(book.*ListAccess::listLock);
}

// The items a text takes: selected, passing the flag table, visible; sorted. The caller holds
// the list lock, so the copy's indexes are the model's.
std::vector<CBookItem> TakenItems(CWorkBook& book, uint32_t flags, const std::vector<uint32_t>* selected)
{
    std::vector<CBookItem> all = book.GetItemsCopy();
    std::vector<CBookItem> taken;
    taken.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const CBookItem& it = all[i];
        // A null selection takes every item that passes the other tests; an empty one takes none.
        if (selected && std::find(selected->begin(), selected->end(), it.Id) == selected->end())
            continue;
        if (!Passes(it.Kind(), flags, false) || !book.IsItemVisible(int(i)))
            continue;
        taken.push_back(it);
    }
    // Stable, so items that compare equal keep their list order.
    std::stable_sort(taken.begin(), taken.end(),
        [&](const CBookItem& a, const CBookItem& b) { return book.CompareItemsNoLock(&a, &b) < 0; });
    return taken;
}

std::string NoteOf(CWorkBook& book, const CBookItem& it, uint32_t flags)
{
    const uint32_t kind = it.Kind();
    std::string note;
    // Marks get their text through the events bit too, even when public notes are off.
    if ((flags & BOOKTXT_PUBL) || ((flags & BOOKTXT_EVENTS) && IsMarkKind(kind))) {
        note = TrimSpace(book.NoteTextOf(&it, false));
        // Attachments and redactions are led by their kind name, which stands alone if the note is
        // empty.
        if (kind == BK_ATTACH || kind == BK_REDACT_BEGIN) {
            std::string named = it.GetKindName();
            if (!note.empty())
                named += ": " + note;
            note = std::move(named);
        }
    }
    return note;
}

} // namespace

// Appends one entry per taken item to each column in use, without clearing the vectors first. Time
// and clock columns also need their flag bits, or they get no entries. Colours alone are not
// enough: with the four text columns null, nothing is done.
void GetPrintColumns(CWorkBook& book, uint32_t flags, bool speakerJoin, std::vector<std::string>* timeCol,
    std::vector<std::string>* clockCol, std::vector<std::string>* textCol, std::vector<std::string>* speakerCol,
    std::vector<int>* colors, const std::vector<uint32_t>* selected)
{
    if ((!timeCol && !clockCol && !textCol && !speakerCol) || !flags)
        return;
    const auto hold = HoldList(book);
    for (const CBookItem& it : TakenItems(book, flags, selected)) {
        if (timeCol && (flags & BOOKTXT_POS))
            timeCol->push_back(SecToTimeText(Round01(book.PosToSec(it.Pos)), 0, 4));
        if (clockCol && (flags & (BOOKTXT_CLOCK | BOOKTXT_DATE))) {
            const BookTime t = book.GetItemClockTimeOf(&it);
            // An unknown clock time still adds an empty entry, which keeps the rows of the columns
            // aligned.
            clockCol->push_back(t ? ClockText(t, flags) : std::string());
        }
        const std::string speaker = (flags & BOOKTXT_SPEAKER) ? TrimSpace(it.Speaker) : std::string();
        if (textCol) {
            const std::string note = NoteOf(book, it, flags);
            const std::string priv = (flags & BOOKTXT_PRIV) ? TrimSpace(it.PrivNote) : std::string();
            std::string body = note + (!note.empty() && !priv.empty() ? " / " : "") + priv;
            if (speakerJoin && !speaker.empty())
                body = speaker + ": " + body;
            textCol->push_back(ExportSafeText(body));
        }
        if (speakerCol)
            speakerCol->push_back(ExportSafeText(speaker));
        if (colors)
            colors->push_back(int(it.Color));
    }
}

// Writes one CRLF-ended line per item, its parts divided by " ~ ". An item with nothing to show
// adds no line.
std::string GetBookText(
    CWorkBook& book, uint32_t flags, bool speakerJoin, bool extras, const std::vector<uint32_t>* selected)
{
    const auto hold = HoldList(book);
    std::string out;
    for (const CBookItem& it : TakenItems(book, flags, selected)) {
        std::string head;
        if (flags & BOOKTXT_POS)
            head = SecToTimeText(Round01(book.PosToSec(it.Pos)), 0, 4);
        if (flags & (BOOKTXT_CLOCK | BOOKTXT_DATE)) {
            if (!head.empty())
                head += " ~ ";
            if (const BookTime t = book.GetItemClockTimeOf(&it))
                head += ClockText(t, flags);
        }
        std::string note = NoteOf(book, it, flags);
        if (extras && it.Kind() == BK_REDACT_BEGIN) {
            // The history shows how the redaction plays: its mode and cut areas as stored.
            CHvkDCutBase cut;
            it.CutsToRecord(cut);
            note += " " + BuildPlayList(it.PlayMode, cut);
        }
        const std::string priv = (flags & BOOKTXT_PRIV) ? TrimSpace(it.PrivNote) : std::string();
        std::string body = note + (!note.empty() && !priv.empty() ? " / " : "") + priv;
        if (flags & BOOKTXT_SPEAKER) {
            const std::string speaker = TrimSpace(it.Speaker);
            // Joined, the colon appears only between two non-empty parts. Unjoined, a non-empty
            // body gets its divider even after an empty speaker.
            if (speakerJoin)
                body = speaker + (!speaker.empty() && !body.empty() ? ": " : "") + body;
            else
                body = speaker + (!body.empty() ? " ~ " : "") + body;
        }
        // A colour of 0xFFFFFFFF adds nothing. The longest result, with eight hex digits, has 17
        // characters and fits the buffer.
        if (extras && it.Color != 0xFFFFFFFFu) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "(color: %X)", it.Color);
            body += (body.empty() ? "" : " ") + std::string(buf);
        }
        if (!body.empty()) {
            // Line breaks inside a note would split the item over several lines.
            ReplaceCrLf(body, " ");
            if (!head.empty())
                head += " ~ ";
            head += body;
        }
        if (!head.empty())
            out += ExportSafeText(head) + "\r\n";
    }
    return out;
}

// The first byte of a record tells its type: 2 a date, 3 a docket, 4 a general entry, 5 an
// attachment; byte 1 divides the fields. Item texts have their control characters blanked
// beforehand, so they can't imitate these markers. Unlike the print and plain text forms, neither
// selection nor visibility is applied.
std::string GetPdfText(CWorkBook& book, uint32_t flags, const std::vector<PdfExpPrm>* names)
{
    const auto hold = HoldList(book);
    std::vector<CBookItem> items = book.GetItemsCopy();
    std::stable_sort(items.begin(), items.end(),
        [&](const CBookItem& a, const CBookItem& b) { return book.CompareItemsNoLock(&a, &b) < 0; });
    const std::string sep(1, '\x01');
    auto safeTrim = [](const std::string& s) { return ExportSafeText(TrimSpace(s)); };
    std::string out, lastDate;
    for (const CBookItem& it : items) {
        const uint32_t kind = it.Kind();
        if (kind == BK_BOOKMARK || kind == BK_DOCKET) {
            if (!(flags & (PDFTXT_PUBL | PDFTXT_PRIV)))
                continue;
        } else if (!(flags & PDFTXT_OTHER)) {
            continue;
        }
        const std::string time = SecToTimeText(Round01(book.PosToSec(it.Pos)), 0, 4);
        const BookTime t = book.GetItemClockTimeOf(&it);
        const std::string clock = FileTimeToText(t, FTT_NOLOCAL | FTT_TIME);
        const std::string date = FileTimeToText(t, FTT_NOLOCAL | FTT_DATE);
        // A date record is written when the date changes from the last one written; items without
        // a clock time leave it alone.
        if (t && !EqualsNoCase(date, lastDate)) {
            out += "\x02" + date + "\r\n";
            lastDate = date;
        }
        const std::string publ = safeTrim(it.PublNote);
        switch (kind) {
        case BK_ATTACH: {
            std::string name;
            // If an id occurs more than once, its last entry gives the name; with no match the
            // field stays empty.
            if (names)
                for (const PdfExpPrm& n : *names)
                    if (n.id == it.Id)
                        name = ExportSafeText(n.name);
            const PathParts parts = SplitPath(it.AttachName);
            std::string note = it.GetKindName();
            if (!publ.empty()) {
                std::string p = publ;
                ReplaceCrLf(p, "  ");
                note += ": " + p;
            }
            out += "\x05" + time + sep + clock + sep + name + sep + ExportSafeText(parts.Name + parts.Ext) + sep + note
                + "\r\n";
            break;
        }
        case BK_REDACT_BEGIN:
            out += "\x04" + time + sep + clock + sep + sep + it.GetKindName() + (publ.empty() ? "" : ": " + publ)
                + "\r\n";
            break;
        case BK_DOCKET: {
            // The private bit alone lets a docket through the test above, but its text is public
            // and needs the public bit.
            if (!(flags & PDFTXT_PUBL))
                break;
            CHvkDockVal val;
            // The values are made safe before parsing: the display form's own lead characters stay.
            val.ParseText(publ, it.DockType);
            out += "\x03" + time + sep + clock + "\r\n" + val.FormatText(&book.GetDocketDef(), false, '\x01') + "\r\n";
            break;
        }
        case BK_BOOKMARK: {
            const std::string speaker = safeTrim(it.Speaker);
            const std::string priv = (flags & PDFTXT_PRIV) ? safeTrim(it.PrivNote) : std::string();
            const std::string pub = (flags & PDFTXT_PUBL) ? publ : std::string();
            if (speaker.empty() && priv.empty() && pub.empty())
                break;
            out += "\x04" + time + sep + clock + sep + speaker + sep + (speaker.empty() ? "" : " ") + pub;
            // With just a private note, the line is left open and "Private: " follows on it; with
            // a public note too, the private one gets its own line.
            if (!pub.empty() || priv.empty())
                out += "\r\n";
            if (!priv.empty())
                out += "Private: " + priv + "\r\n";
            break;
        }
        default: out += "\x04" + time + sep + clock + sep + sep + publ + "\r\n"; break;
        }
    }
    return out;
}

// Meant to be called twice: a null buffer returns the size needed, then the same arguments with a
// buffer of that size write the chunks. The lock is released in between, so the book must not
// change between the calls. 0 means there is nothing to write, as when no flag but the clock bit
// is set.
size_t BuildWavCueChunks(CWorkBook& book, uint8_t* buffer, uint32_t flags, const uint32_t* sampleRate)
{
    if (!(flags & ~BOOKTXT_CLOCK))
        return 0;
    const auto hold = HoldList(book);
    const std::vector<CBookItem> items = book.GetItemsCopy();
    if (items.empty())
        return 0;
    struct Cue {
        uint32_t id;
        uint32_t sample;
        std::string label;
    };
    std::vector<Cue> cues;
    for (size_t i = 0; i < items.size(); ++i) {
        const CBookItem& it = items[i];
        const uint32_t kind = it.Kind();
        if (!Passes(kind, flags, true))
            continue;
        uint32_t sample = 0;
        if (sampleRate) {
            // Seconds become a sample number, clamped to 32 bits: 1.5 s at 8000 Hz gives 12000.
            // Without a rate the cues stay at sample 0.
            const double s = std::trunc(double(*sampleRate) * book.PosToSec(it.Pos) + 0.49);
            sample = s <= 0 ? 0u : s >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(s);
            // The last item must stand inside the data.
            if (i + 1 == items.size() && sample > 0)
                --sample;
        }
        std::string note;
        // The public bit governs bookmarks alone here; other kinds that passed the flag table
        // always bring their note.
        if (kind != BK_BOOKMARK || (flags & BOOKTXT_PUBL))
            note = TrimSpace(book.NoteTextOf(&it, false));
        if (kind == BK_REDACT_BEGIN)
            note = it.GetKindName() + ": " + note;
        const std::string priv = (flags & BOOKTXT_PRIV) ? TrimSpace(it.PrivNote) : std::string();
        std::string text = note + (!note.empty() && !priv.empty() ? "\r\n" : "") + priv;
        const std::string speaker = TrimSpace(it.Speaker);
        if ((flags & (BOOKTXT_PUBL | BOOKTXT_PRIV)) && !speaker.empty())
            text = speaker + (!text.empty() ? ": " : "") + text;
        if (flags & BOOKTXT_CLOCK)
            if (const BookTime t = book.GetItemClockTimeOf(&it))
                text = FileTimeToText(t, FTT_NOLOCAL) + (!text.empty() ? " - " : "") + text;
        // A NUL would end the label early; other control characters break players' lists.
        for (char& c : text)
            if (c == '\0')
                c = ' ';
        cues.push_back({it.Id, sample, ExportSafeText(text)});
    }
    // A count of 4 bytes, then six 32-bit fields per cue: two cues make 52.
    const uint32_t cueSize = uint32_t(4 + 24 * cues.size());
    size_t listBody = 4; // "adtl"
    for (const Cue& c : cues) {
        // The label's id, its text and the closing NUL. RIFF chunks start at even offsets, so an
        // odd size takes a pad byte that counts in the list but not in the label's own size: "ab"
        // gives 7 and occupies 8 + 7 + 1 = 16 bytes.
        const size_t sub = 4 + c.label.size() + 1;
        listBody += 8 + sub + (sub & 1);
    }
    const size_t total = 8 + cueSize + (cueSize & 1) + 8 + listBody;
    if (!buffer)
        return total;
    // The writing below has to match the size sums above byte for byte, since the buffer's length
    // is not known here.
    uint8_t* p = buffer;
    PutId(p, "cue ");
    Put32(p, cueSize);
    Put32(p, uint32_t(cues.size()));
    for (const Cue& c : cues) {
        Put32(p, c.id);
        Put32(p, 0);
        PutId(p, "data");
        Put32(p, 0);
        Put32(p, 0);
        Put32(p, c.sample);
    }
    if (cueSize & 1)
        *p++ = 0;
    PutId(p, "LIST");
    Put32(p, uint32_t(listBody));
    PutId(p, "adtl");
    for (const Cue& c : cues) {
        const uint32_t sub = uint32_t(4 + c.label.size() + 1);
        PutId(p, "labl");
        Put32(p, sub);
        // Ties the label to the cue written with the same id.
        Put32(p, c.id);
        std::memcpy(p, c.label.c_str(), c.label.size() + 1);
        p += c.label.size() + 1;
        if (sub & 1)
            *p++ = 0;
    }
    return size_t(p - buffer);
}
