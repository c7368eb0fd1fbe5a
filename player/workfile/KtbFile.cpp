/*
 * Reads a side file through the CHvkKtb base into two models owned by the object, then copies them
 * into a recording's models. The import opens and reads the side file completely before it touches
 * a target model, so a failed read leaves the recording as it was.
 */
#include "KtbFile.h"

#include "HvkBook.h"
#include "HvkErr.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "STLHelper.h"

// The base is built before the members, so GetErr() already gives the error channel when both
// models are bound to it.
CKtbFile::CKtbFile(CMessError* pErr) : CHvkKtb(pErr), m_book(GetErr()), m_notes(GetErr()) { }

CKtbFile::~CKtbFile() = default;

int CKtbFile::OpenKtb(const std::string& path, bool shared)
{
    if (!CHvkKtb::OpenKtb(path, shared))
        return 0;
    const HvkKtbContent& c = Content();
    if (c.bHasNotes) {
        CHvkFNote rec;
        rec.Set(c.notes);
        m_notes.LoadFNote(rec);
    }
    if (!c.mark.empty()) {
        // A rate of all zeros: every stored position reads as 0; the clock times place them.
        const HvkWaveFields noRate {};
        CHvkBook set;
        COneErrInfo rec(CMessError::GetDefaultChannel());
        if (!CHvkBook::ReadChunk(kKtbReadVersion, noRate, c.mark.data(), c.mark.size(), set, &rec)) {
            HvkMessError(GetErr(), "KFB3N8TQ1WZ6RCJ", HvkErrNotRecording, rec.GetText());
            GetErr()->AddTextExt(path);
            GetErr()->SetText(LoadStr(60163, path.c_str()) + "\r\n" + LoadStr(60162));
            Abort();
            // The notes may already be in m_notes here: after a 0 go by the result, not by what
            // the models hold.
            return 0;
        }
        m_book.ReadBook(set, uint32_t(-1));
    }
    return 1;
}

int ImportKtbInto(const std::string& path, CWorkInfo& notes, CWorkBook& book, bool replaceNotes, bool replaceBookmarks,
    bool toPrivate, int64_t limitPos, CMessError* pErr)
{
    CMessError* err = pErr ? pErr : &g_MessErr;
    CKtbFile ktb(err);
    if (!ktb.OpenKtb(path, true)) {
        err->AddTextExt(path);
        err->AddPoint("KFI7C2XM5PL9DVA");
        return 0;
    }
    notes.AddTextFrom(ktb.Notes(), replaceNotes);
    book.ImportBook(&ktb.Book(), replaceBookmarks, toPrivate, limitPos);
    return 1;
}
