// The bookmark history chunk "bist": enciphered entries that record what changed in the
// bookmarks and file notes between an opening and the last save, who changed it and when.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HvkBook.h"
#include "HvkChunk.h"
#include "HvkFNote.h"

class COneErrInfo;

struct HvkEditorInfo {
    uint32_t nVerApp = 0;   // "VERAPP"
    uint32_t nBuildApp = 0; // "BUILDAPP"
    std::string strNameApp, strUserLog, strMachine;
    void Reset() { *this = HvkEditorInfo(); }
    void Assign(const HvkEditorInfo& o) { *this = o; }
    bool operator==(const HvkEditorInfo&) const = default;
};

struct structHvkBIst {
    uint32_t nEntry = 0;
    uint64_t ftChange = 0;
    HvkEditorInfo editor;
};

// The key text the entries are enciphered under (a build setting).
const char* HvkHistoryKey();

class CHvkBIst {
public:
    CHvkBIst(uint32_t version, const HvkWaveFields& w, const HvkEditorInfo& editor, COneErrInfo* pErr);
    ~CHvkBIst();

    bool ReadChunk(const uint8_t* chunk, size_t size);
    bool SetBookText(const std::string& text);
    bool SetInfoText(const std::string& text);
    bool SetBook(const CHvkBook& set);
    bool SetInfo(const structHvkFNote& notes);
    bool CheckPending();
    // Commits a change found on opening, or (with pOut) builds the chunk with the pending entry.
    bool WriteBIstChunk(std::vector<uint8_t>* pOut);
    bool ListEntries(std::vector<structHvkBIst>& out);
    bool StateAt(uint32_t entry, CHvkBook& set, structHvkFNote& notes);

    bool HasRawBody() const { return m_bHasRaw; }
    bool IsChanged() const { return m_bChanged; }
    uint32_t Counter() const { return m_nCounter; }
    const CHvkBook& WorkSet() const { return m_work; }
    const structHvkFNote& WorkNotes() const { return m_workNotes; }
    // Time source of the change stamps (tests); 0 means the clock.
    void SetTimeForTest(uint64_t ft) { m_ftTest = ft; }

private:
    XMLBase& EnsurePending();
    bool HasPendingChild(const char* name) const;
    bool SetRawText(const char* name, const std::string& text);
    bool DiffBook(XMLNode book, const CHvkBook& set);
    bool WriteBookDiff(XMLNode book, int32_t index, const CHvkBookMark* pOld, const CHvkBookMark* pNew, int stat);
    bool WriteHead();
    std::string DecipherEntry(const uint8_t* bytes, uint32_t n) const;
    bool ApplyEntries(const uint8_t* body, size_t len, CHvkBook& set, structHvkFNote& notes, const uint32_t* pStop,
        uint32_t* pLast, std::vector<structHvkBIst>* pList);
    bool ApplyEntry(uint32_t number, const std::string& text, CHvkBook& set, structHvkFNote& notes,
        std::vector<structHvkBIst>* pList);
    bool ApplyBookDiff(XMLBase& xml, XMLNode book, CHvkBook& set);
    bool ApplyBookDiffItem(XMLBase& xml, XMLNode el, CHvkBook& set);
    int FindMark(const CHvkBook& set, int32_t index, int32_t id);

    uint32_t m_nVersion;
    HvkWaveFields m_wave;
    HvkEditorInfo m_editor;
    COneErrInfo* m_pErr;
    std::unique_ptr<XMLBase> m_pending;
    CHvkBook m_work;
    structHvkFNote m_workNotes;
    uint32_t m_nCounter = 0;
    std::vector<uint8_t> m_raw;
    bool m_bHasRaw = false;
    bool m_bChanged = false;
    uint64_t m_ftTest = 0;
};
