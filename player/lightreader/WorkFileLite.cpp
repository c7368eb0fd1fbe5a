#include "WorkFileLite.h"

#include "FileOpenFlags.h"
#include "FindInBook.h"
#include "HvkBook.h"
#include "HvkDock.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "MessError.h"
#include "SearchImage.h"
#include "STLHelper.h"
#include "StringTable.h"
#include "TextGate.h"
#include "WorkStrings.h"

#include <cstring>
#include <utility>

namespace {
constexpr unsigned kIdsNotes = 60446; // "Notes"
}

CWorkFileLite::CWorkFileLite(CMessError* pErr)
    : m_book(pErr), m_pErr(pErr ? pErr : &g_MessErr), m_image(std::make_unique<SearchImage>())
{ }

CWorkFileLite::~CWorkFileLite() = default;

bool CWorkFileLite::Open(const std::string& path, const CTextGate* gate)
{
    SetTextsOnly(true);
    SetTextGate(gate && gate->IsActive()
            ? TextGate([gate](std::string_view notes, std::string_view marks) { return gate->MayHold(notes, marks); })
            : TextGate());
    if (CHvkBase::Open(nullptr, path, FileOpenFlags::shareDenyNone, nullptr, m_pErr)) {
        FillModels(uint32_t(-1));
        SortBook();
        return true;
    }
    if (PassedOver()) {
        Close();
        return false;
    }
    m_pErr->AddPoint("LW5K2QH8XN1RVTD");
    m_pErr->AddTextExt(path);
    SetCannotOpenText(m_pErr, path);
    Close();
    return false;
}

bool CWorkFileLite::OpenFile(IMPfFile* file)
{
    HvkEditorInfo editor;
    if (file && CHvkBase::Open(file, std::string(), 0, &editor, m_pErr))
        return true;
    Close();
    return false;
}

void CWorkFileLite::SetCannotOpenText(CMessError* err, const std::string& name)
{
    if (!err->GetText().empty())
        return;
    const std::string text = WorkStrF(IDS_WF_CANNOT_OPEN, name.c_str()) + "\r\n" + WorkStr(IDS_WF_CORRUPTED);
    // A reader that refused the file without recording why (too short to be a recording).
    if (err->IsError())
        err->SetText(text);
    else
        err->SetError("B7Q2XK9MVN4TR1C", 13, text);
}

void CWorkFileLite::Close()
{
    CHvkBase::Close();
    m_book.ReadBook(CHvkBook(), uint32_t(-1));
    m_book.SetSealMap({});
    const CHvkDockDef none;
    m_book.DocketDef.Copy(&none);
    m_dockMade.reset();
    m_itemsInOrder = m_allKinds = false;
    m_notes.Clear();
    m_metaModel.Reset();
    m_dataLen = 0;
}

void CWorkFileLite::SortBook()
{
    const bool moved = m_book.ReorderItems();
    // An image holds the marks of every kind: only a sort of all of them tells of its order.
    m_itemsInOrder = m_allKinds && !moved;
}

// The book's texts are moved out of a book given as an rvalue.
template<class BookSet>
void CWorkFileLite::LoadModels(
    uint32_t version, const HvkWaveFields& w, BookSet&& book, const CHvkDock& dock, uint32_t kindMask)
{
    // The wave format's own block alignment, unchanged: only positions of bookmarks matter here.
    const BookRate rate {w.nSamplesPerSec, w.nAvgBytesPerSec, w.nBlockAlign};
    m_book.SetWaveFmt(&rate);
    m_book.ReadBook(std::forward<BookSet>(book), kindMask);
    m_allKinds = kindMask == uint32_t(-1);
    m_itemsInOrder = false; // until sorted
    // As in the player without the password: the items inside sealed areas show no text, so
    // neither a search nor the index ever sees it.
    m_book.SetSealMap({});
    if (version >= 500 && m_book.HasSealMarks)
        m_book.RebuildSealMap();
    if (m_dockMade && *m_dockMade == dock)
        return;
    CHvkDockDef def;
    def.FromDock(dock);
    m_book.DocketDef.Copy(&def);
    m_dockMade = std::make_unique<CHvkDock>(dock);
}

void CWorkFileLite::FillModels(uint32_t kindMask)
{
    GetFNote(&m_notes);
    CHvkDock dock;
    GetDock(&dock);
    LoadModels(GetVersion(), GetWaveFields(), GetBook(), dock, kindMask);
    m_metaModel.Copy(GetMeta());
    m_dataLen = GetDataLength();
}

bool CWorkFileLite::LoadImage(std::string_view bytes)
{
    // Every model is replaced below: only a file still open is closed first, so that the items
    // and texts of the last recording keep their room for these.
    CHvkBase::Close();
    SearchImage& img = *m_image;
    if (!ReadSearchImage(bytes, &img)) {
        Close();
        return false;
    }
    m_notes.Copy(img.notes);
    m_notes.bChanged = false;
    m_metaModel.Reset();
    // The scratch image's texts are moved to the items, which give it the room of their last
    // texts for the next image in exchange.
    LoadModels(img.version, img.wave, std::move(img.book), img.dock, uint32_t(-1));
    if (img.itemsInOrder)
        m_itemsInOrder = true;
    else
        SortBook();
    m_dataLen = img.dataLen;
    return true;
}

std::string CWorkFileLite::SaveImage()
{
    SearchImage img;
    img.itemsInOrder = m_itemsInOrder;
    img.version = GetVersion();
    img.wave = GetWaveFields();
    img.dataLen = GetDataLength();
    GetDock(&img.dock);
    img.notes.Copy(m_notes);
    img.book.nEditVer = GetBook().nEditVer;
    const std::vector<CHvkBookMark>& marks = GetBook().marks;
    return WriteSearchImage(img, marks, [&](size_t i) {
        const int index = m_book.GetIndex(uint32_t(marks[i].nId));
        return index >= 0 && m_book.IsItemVisible(index);
    });
}

// The same text as the work file's notes model gives, so that a notes hit's offsets point at
// the same place when the recording is opened there.
std::string CWorkFileLite::GetNotesText() const
{
    if (m_notes.items.empty())
        return m_notes.strNote;
    std::string text;
    for (const HvkFNoteItem& e : m_notes.items)
        AppendNotesEntry(text, e.strName, e.strValue);
    // The heading's text is registered by the work file; the search filter runs without it.
    const char* heading = FindStr(kIdsNotes);
    AppendNotesFreeText(text, heading && *heading ? heading : "Notes", m_notes.strNote);
    return text;
}

void CWorkFileLite::Search(const FFindPrm* prm, int wholeWords, std::vector<CFFindRes>* out)
{
    if (!prm || !out)
        return;
    out->clear();
    BookFindPrm fp;
    const int alg = static_cast<int>(prm->nPhonAlg);
    const int dockCnt = prm->DockCount();
    fp.Fields[0].Parse(alg, prm->strText.c_str(), 0);
    bool noWords = fp.Fields[0].Words.empty();
    for (int i = 0; i < dockCnt; ++i) {
        fp.Fields[1 + i].Parse(alg, prm->strDockFld[i].c_str(), 0);
        noWords = noWords && fp.Fields[1 + i].Words.empty();
    }
    fp.nDateMode = static_cast<int>(prm->nDateMode);
    fp.stDate1 = prm->stDate1;
    fp.stDate2 = prm->stDate2;
    const bool useDate = prm->nDateMode == 1 || prm->nDateMode == 2;
    CMatchField& text = fp.Fields[0];

    // The notes, matched with the words still missing; a hit adds the notes place when asked.
    auto matchNotes = [&](int* b, int* e) {
        const std::string notes = GetNotesText();
        return !notes.empty() && text.Match(notes, -1, -1, 1, b, e) && text.AllFound;
    };
    auto notesHit = [&](int b, int e) {
        CFFindRes r;
        r.pos = CFindPos(-1, FP_FILENOTES, b, e);
        out->push_back(std::move(r));
    };

    std::vector<CBookItem> masked;
    const std::vector<CBookItem>& items = m_book.ItemsShown(masked);
    if (items.empty()) {
        if (useDate)
            return;
        if (!text.Words.empty() && fp.FieldsFound()) {
            int b = -1, e = -1;
            if (matchNotes(&b, &e))
                notesHit(b, e);
        } else if (noWords) {
            out->push_back(CFFindRes()); // listed without a place
        }
        return;
    }

    fp.posFrom = CFindPos(static_cast<int32_t>(items.front().Id), FP_NONE, -1, -1);
    fp.posTo = CFindPos(static_cast<int32_t>(items.back().Id), FP_END, -1, -1);
    CFFindRes whole;
    const int answer = FindInBookItems(m_book, items, fp, 0, 0, wholeWords, &whole);
    if (answer < 0 || !fp.FieldsFound())
        return;
    if (!text.AllFound) {
        // Words not in the bookmarks may be in the notes; those found stay found.
        int b = -1, e = -1;
        if (answer == 0) {
            if (matchNotes(&b, &e))
                notesHit(b, e);
        } else if (matchNotes(nullptr, nullptr)) {
            out->push_back(std::move(whole));
        }
        return;
    }
    out->push_back(std::move(whole));

    // One hit per docket: a docket item with the items up to the next docket.
    const CHvkDockDef& def = m_book.GetDocketDef();
    for (size_t first = 0; first < items.size(); ++first) {
        if (items[first].Kind() != BK_DOCKET)
            continue;
        size_t last = first;
        while (last + 1 < items.size() && items[last + 1].Kind() != BK_DOCKET)
            ++last;
        fp.ResetFound();
        fp.posFrom = CFindPos(static_cast<int32_t>(items[first].Id), FP_NONE, -1, -1);
        fp.posTo = CFindPos(static_cast<int32_t>(items[last].Id), FP_END, -1, -1);
        CFFindRes r;
        if (FindInBookItems(m_book, items, fp, 0, 0, wholeWords, &r) >= 0 && text.AllFound && fp.FieldsFound()) {
            CHvkDockVal val;
            val.ParseText(items[first].PublNote, items[first].DockType);
            CHvkDockFldPrm fields[kHvkDockSlots];
            const int count = def.GetFields(fields, nullptr, nullptr, false);
            r.nDockCnt = static_cast<uint32_t>(count);
            for (int i = 0; i < count && i < kFFindDockFields; ++i) {
                r.nDockUse[i] = fields[i].nUse;
                r.strDockLabel[i] = fields[i].strName;
                r.strDockValue[i] = val.GetPlainText(i);
            }
            out->push_back(std::move(r));
        }
        first = last;
    }
}
