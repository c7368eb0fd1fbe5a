#include "WorkFileLite.h"

#include "FileOpenFlags.h"
#include "HvkBook.h"
#include "HvkDock.h"
#include "HvkDockDef.h"
#include "MessError.h"
#include "STLHelper.h"

#include <cstring>

CWorkFileLite::CWorkFileLite(CMessError* pErr) : m_book(pErr), m_pErr(pErr ? pErr : &g_MessErr) {}

CWorkFileLite::~CWorkFileLite() = default;

bool CWorkFileLite::Open(const std::string& path) {
    if (CHvkBase::Open(nullptr, path, FileOpenFlags::shareDenyNone, nullptr, m_pErr)) {
        LoadModels();
        m_book.SortItems();
        return true;
    }
    m_pErr->AddPoint("LW5K2QH8XN1RVTD");
    m_pErr->AddTextExt(path);
    if (m_pErr->GetText().empty())
        m_pErr->SetText(LoadStr(60163, path.c_str()) + "\r\n" + LoadStr(60162));
    Close();
    m_notes.Clear();
    return false;
}

void CWorkFileLite::LoadModels() {
    // The wave format's own block alignment, unchanged: only positions of bookmarks matter here.
    const HvkWaveFields w = GetWaveFields();
    const BookRate rate{w.nSamplesPerSec, w.nAvgBytesPerSec, w.nBlockAlign};
    m_book.SetWaveFmt(&rate);
    GetFNote(&m_notes);
    m_book.ReadBook(GetBook(), uint32_t(-1));
    m_metaModel.Copy(GetMeta());
    CHvkDock dock;
    GetDock(&dock);
    CHvkDockDef def;
    def.FromDock(dock);
    m_book.DocketDef.Copy(&def);
}

std::string CWorkFileLite::GetNotesText() const {
    std::string text = m_notes.strNote;
    for (const HvkFNoteItem& e : m_notes.items) {
        if (!text.empty()) text += "\r\n";
        text += e.strName + ": " + e.strValue;
    }
    return text;
}
