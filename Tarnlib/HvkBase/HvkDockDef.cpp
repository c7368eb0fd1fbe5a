/*
 * Keeps a docket definition in ten fixed slots and converts it to and from CHvkDock, XML text and
 * the arrays exchanged with the windows. FromDock and SetFields start with Reset, which supplies
 * default names, so an empty name in the input means the default stays. FromXml and SetFields end
 * with Normalize, which makes each slot's type agree with its data. m_nCount is one past the last
 * used slot, not the number of used slots. The history functions share one option name per slot.
 */
#include "HvkDockDef.h"

#include "HvkDock.h"
#include "HvkErr.h"
#include "StringTable.h"
#include "STLHelper.h"

#include <cstdio>
#include <ctime>

namespace {

// The index is both the slot number and the offset added to the first string-table id, so the
// order here and in the table must agree.
const char* const kNames0[6]
    = {"Docket No.", "Judge", "Plaintiff Attorney", "Plaintiff", "Defense Attorney", "Defendant"};
const char* const kNames1[6]
    = {"Case No.", "Officer", "Subject Name", "Occurrence", "Incident Date", "Legal Rep. Name"};

// String-table ids of the default names; the English texts stand in while the program's
// table has none (the libraries run without the player's resources).
constexpr unsigned kIdsNames0 = 60440;
// The six names of kind 0 take 60440 to 60445, which puts this id right behind them.
constexpr unsigned kIdsNotes = 60446;
constexpr unsigned kIdsField = 60447;
constexpr unsigned kIdsNames1 = 60648;
// Equal to kIdsNames1 + 1, so it reads the same table entry as slot 1 of kind 1.
constexpr unsigned kIdsOfficer = 60649;

const char* Str(unsigned id, const char* english)
{
    const char* s = FindStr(id);
    return s && *s ? s : english;
}

constexpr int kHistEntries = 12;

// The name is the storage key, for example DocketHist03 for slot 3. Saving, loading and clearing
// all build it here; with another pattern, lists already stored would no longer be found.
std::string HistName(int slot)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "DocketHist%02d", slot);
    return buf;
}

// Leaves strName as it is; Reset assigns it right after.
void ClearSlot(CHvkDockSlot& s)
{
    s.nUse = s.nReq = s.nIncl = s.nHist = s.nDirLvl = s.nType = 0;
    s.strTemplate.clear();
    s.strDefault.clear();
    s.arrFixed.clear();
}

} // namespace

// Flags match when both are zero or both nonzero, so 1 and 2 count as equal, while slot, type and
// nDirLvl must be identical.
bool CHvkDockFldPrm::Equals(const CHvkDockFldPrm& o) const
{
    return (nUse != 0) == (o.nUse != 0) && (nReq != 0) == (o.nReq != 0) && (nIncl != 0) == (o.nIncl != 0)
        && (nHist != 0) == (o.nHist != 0) && nSlot == o.nSlot && nType == o.nType && nDirLvl == o.nDirLvl
        && strName == o.strName && strTemplate == o.strTemplate && strDefault == o.strDefault && arrFixed == o.arrFixed;
}

CHvkDockDef::CHvkDockDef(int baseKind) : m_nBaseKind(baseKind)
{
    SetDefaults();
}

// Slots 0 to 5 of kinds 0 and 1 have names of their own. Other combinations get the numbered form,
// so slot 6 gives "Field 7" with the English text.
std::string CHvkDockDef::DefaultSlotName(int kind, int slot)
{
    if (slot >= 0 && slot < 6) {
        if (kind == 0)
            return Str(kIdsNames0 + unsigned(slot), kNames0[slot]);
        if (kind == 1)
            return Str(kIdsNames1 + unsigned(slot), kNames1[slot]);
    }
    // "Field %d" with the 1-based slot number.
    std::string f = Str(kIdsField, "Field %d");
    // The placeholder is replaced by hand instead of using the table text as a printf format, so a
    // text without %d comes back unchanged.
    size_t at = f.find("%d");
    if (at == std::string::npos)
        return f;
    return f.replace(at, 2, std::to_string(slot + 1));
}

const char* CHvkDockDef::NotesTitle()
{
    return Str(kIdsNotes, "Notes");
}

const char* CHvkDockDef::DefaultLockedName()
{
    return Str(kIdsOfficer, "Officer");
}

// Returns to the kind given to the constructor, whatever kind was loaded since, and leaves the
// slots unused but named.
void CHvkDockDef::Reset()
{
    m_nKind = m_nBaseKind;
    m_nCount = 0;
    for (int i = 0; i < kHvkDockSlots; ++i) {
        ClearSlot(m_slots[i]);
        m_slots[i].strName = DefaultSlotName(m_nKind, i);
    }
    // CHvkDockVal::FormatText takes a nonzero nId as "notes in use".
    m_notes.nId = 1;
    m_notes.str1 = NotesTitle();
    m_notes.str2.clear();
    m_locked.str1.clear();
    m_locked.str2.clear();
    m_bChanged = 0;
}

// Kind 0 uses slots 0 to 5 and kind 1 slots 0 to 4; kind 1 has a sixth name, but that slot stays
// unused. Other kinds end with no used slot. The counts are written out by hand and must follow
// the loops.
void CHvkDockDef::SetDefaults()
{
    Reset();
    if (m_nKind == 0) {
        m_nCount = 6;
        for (int i = 0; i < 6; ++i)
            m_slots[i].nUse = 1;
        m_slots[0].nIncl = 1;
        m_slots[0].nHist = 1;
        m_slots[1].nHist = m_slots[2].nHist = m_slots[4].nHist = 1;
    } else if (m_nKind == 1) {
        m_nCount = 5;
        for (int i = 0; i < 5; ++i)
            m_slots[i].nUse = 1;
        m_slots[4].nType = 3;
    }
    m_locked.str1 = DefaultLockedName();
}

// Gives each slot a state its type allows. A type whose data is missing falls back to text (0): a
// list without entries, a template type without a template, or an unknown number.
void CHvkDockDef::Normalize()
{
    for (auto& s : m_slots) {
        s.strName = TrimSpace(s.strName);
        // FormatText adds a colon to the name itself, so a name kept as "Judge:" would come out as
        // "Judge::".
        while (!s.strName.empty() && s.strName.back() == ':')
            s.strName.pop_back();
        switch (s.nType) {
        case 1: {
            // Empty entries go before the test, so {"", "A"} remains a list with one entry while
            // {"", ""} turns into text.
            std::vector<std::string> keep;
            for (auto& v : s.arrFixed)
                if (!v.empty())
                    keep.push_back(v);
            s.arrFixed.swap(keep);
            if (s.arrFixed.empty())
                s.nType = 0;
            else {
                s.nHist = 0;
                s.strTemplate.clear();
            }
            break;
        }
        case 2:
            if (!s.strTemplate.empty())
                s.arrFixed.clear();
            else
                s.nType = 0;
            break;
        case 3:
            // A date slot keeps no default of its own, because FillValues puts in the current
            // date.
            s.nHist = 0;
            s.strTemplate.clear();
            s.strDefault.clear();
            s.arrFixed.clear();
            break;
        default: s.nType = 0; break;
        }
        // Stands after the switch so that it also cleans slots that were turned into text just
        // above.
        if (s.nType == 0) {
            s.strTemplate.clear();
            s.arrFixed.clear();
        }
    }
}

// m_nBaseKind and m_bChanged remain the target's own, so a later Reset goes back to the target's
// base kind, not the source's.
void CHvkDockDef::Copy(const CHvkDockDef* pOther)
{
    if (!pOther || pOther == this)
        return;
    m_nKind = pOther->m_nKind;
    m_nCount = pOther->m_nCount;
    for (int i = 0; i < kHvkDockSlots; ++i)
        m_slots[i] = pOther->m_slots[i];
    m_notes = pOther->m_notes;
    m_locked = pOther->m_locked;
}

// Takes the first ten fields by position and ignores the rest. Reset runs before m_nKind is taken
// over, so the names of unnamed fields come from the base kind. Types are copied unchecked;
// FromXml calls Normalize afterwards.
void CHvkDockDef::FromDock(const CHvkDock& dock)
{
    Reset();
    for (size_t i = 0; i < dock.m_fields.size() && i < size_t(kHvkDockSlots); ++i) {
        const CHvkDockFld& f = dock.m_fields[i];
        CHvkDockSlot& s = m_slots[i];
        s.nType = f.nType;
        s.nUse = f.bUse;
        // The last used slot decides: with slots 0 and 3 in use the count ends at 4.
        if (f.bUse)
            m_nCount = int32_t(i) + 1;
        s.nReq = f.bReq;
        s.nIncl = f.bIncl;
        s.nHist = f.bHist;
        s.nDirLvl = f.nDirLvl;
        s.strTemplate = f.strTemplate;
        s.strDefault = f.strDefault;
        s.arrFixed = f.arrFixed;
        if (!f.strName.empty())
            s.strName = f.strName;
    }
    m_nKind = dock.m_nKind;
    if (!dock.m_notes.strTitle.empty())
        m_notes.str1 = dock.m_notes.strTitle;
    m_notes.str2 = dock.m_notes.strDefault;
    m_locked.str1 = dock.m_locked.strFirst;
    m_locked.str2 = dock.m_locked.strSecond;
}

// Appends to m_fields without clearing it, so pDock must arrive with no fields. Unused slots go
// over as well, which keeps position equal to slot; WriteXml cuts the unused tail.
void CHvkDockDef::ToDock(CHvkDock* pDock) const
{
    if (!pDock)
        return;
    for (int i = 0; i < kHvkDockSlots; ++i) {
        const CHvkDockSlot& s = m_slots[i];
        CHvkDockFld f;
        f.nSlot = i;
        f.nType = s.nType;
        f.bUse = s.nUse != 0;
        f.bReq = s.nReq != 0;
        f.bIncl = s.nIncl != 0;
        f.bHist = s.nHist != 0;
        f.nDirLvl = s.nDirLvl;
        f.nIndex = 0;
        f.strName = s.strName;
        f.strTemplate = s.strTemplate;
        f.strDefault = s.strDefault;
        f.arrFixed = s.arrFixed;
        pDock->m_fields.push_back(std::move(f));
    }
    pDock->m_nKind = m_nKind;
    pDock->m_notes.strTitle = m_notes.str1;
    pDock->m_notes.strDefault = m_notes.str2;
    pDock->m_locked.strFirst = m_locked.str1;
    pDock->m_locked.strSecond = m_locked.str2;
}

// Null or empty text gives the defaults and success. After a failure the definition is as Reset
// left it: no used slot and m_bChanged at 0.
bool CHvkDockDef::FromXml(const char* text, bool docketOnly, CMessError* pErr)
{
    Reset();
    if (!text || !*text) {
        SetDefaults();
        m_bChanged = 1;
        return true;
    }
    CHvkDock dock;
    CHvkErrRec rec;
    if (!CHvkDock::LoadXmlText(text, std::char_traits<char>::length(text), &dock, nullptr, rec.Get())) {
        HvkTakeOver(pErr, "CV90ZSIGYKPJ4C7", rec.Get());
        return false;
    }
    // Kind 0 passes, kind 1 passes unless docketOnly is set, and other kinds are refused before
    // anything is taken over.
    if (dock.m_nKind != 0 && !(dock.m_nKind == 1 && !docketOnly)) {
        HvkMessError(pErr, "WY6G4EKOT1X7UAW", 13, "kind=" + std::to_string(dock.m_nKind));
        return false;
    }
    FromDock(dock);
    Normalize();
    // Has to follow FromDock, whose Reset puts the mark back to 0.
    m_bChanged = 1;
    return true;
}

// *pOut changes on success only. A null pOut skips the work and still reports success.
bool CHvkDockDef::ToXml(std::string* pOut, CMessError* pErr) const
{
    if (!pOut)
        return true;
    CHvkDock dock;
    ToDock(&dock);
    std::string text;
    CHvkErrRec rec;
    if (!dock.ToXmlText(0, text, rec.Get())) {
        HvkTakeOver(pErr, "25GUT5519NGOVB0", rec.Get());
        return false;
    }
    *pOut = std::move(text);
    return true;
}

// pItems needs room for all ten slots even with usedOnly, since each element is reset first. With
// slots 0 and 3 in use, usedOnly packs them into items 0 and 1, keeps 0 and 3 in nSlot and returns
// 2. Without it the items sit at their slot numbers and the result is m_nCount, here 4.
int CHvkDockDef::GetFields(CHvkDockFldPrm* pItems, CStrPair* pNotes, CStrPair* pLocked, bool usedOnly) const
{
    int copied = 0;
    if (pItems) {
        for (int i = 0; i < kHvkDockSlots; ++i)
            pItems[i] = CHvkDockFldPrm();
        for (int i = 0; i < kHvkDockSlots; ++i) {
            const CHvkDockSlot& s = m_slots[i];
            if (usedOnly && !s.nUse)
                continue;
            CHvkDockFldPrm& p = pItems[usedOnly ? copied : i];
            p.nUse = s.nUse;
            p.nSlot = i;
            p.nType = s.nType;
            p.nReq = s.nReq;
            p.nIncl = s.nIncl;
            p.nHist = s.nHist;
            p.nDirLvl = s.nDirLvl;
            p.strName = s.strName;
            p.strTemplate = s.strTemplate;
            p.strDefault = s.strDefault;
            p.arrFixed = s.arrFixed;
            ++copied;
        }
    } else {
        for (const auto& s : m_slots)
            if (s.nUse)
                ++copied;
    }
    if (pNotes) {
        pNotes->str1 = m_notes.str1;
        pNotes->str2 = m_notes.str2;
    }
    if (pLocked) {
        pLocked->str1 = m_locked.str1;
        pLocked->str2 = m_locked.str2;
    }
    return usedOnly ? copied : m_nCount;
}

// The array position decides the slot and nSlot is ignored, so pass items in slot order: in a list
// packed by GetFields, an item with nSlot 3 at position 1 would land in slot 1. More than ten
// items change nothing at all. Without pLocked the locked names end up empty, because Reset clears
// them.
void CHvkDockDef::SetFields(const CHvkDockFldPrm* pItems, int count, const CStrPair* pNotes, const CStrPair* pLocked)
{
    if (pItems && count > kHvkDockSlots)
        return;
    Reset();
    for (int i = 0; pItems && i < count; ++i) {
        const CHvkDockFldPrm& p = pItems[i];
        CHvkDockSlot& s = m_slots[i];
        s.nUse = p.nUse;
        if (p.nUse)
            m_nCount = i + 1;
        s.nType = p.nType;
        s.nReq = p.nReq;
        s.nIncl = p.nIncl;
        s.nHist = p.nHist;
        s.nDirLvl = p.nDirLvl;
        s.strTemplate = p.strTemplate;
        s.strDefault = p.strDefault;
        s.arrFixed = p.arrFixed;
        if (!p.strName.empty())
            s.strName = p.strName;
    }
    if (pNotes) {
        if (!pNotes->str1.empty())
            m_notes.str1 = pNotes->str1;
        m_notes.str2 = pNotes->str2;
    }
    if (pLocked) {
        m_locked.str1 = pLocked->str1;
        m_locked.str2 = pLocked->str2;
    }
    Normalize();
    m_bChanged = 1;
}

// Switches on unused slots that hold a value, as plain text so that the value appears as stored.
// Slots already in use keep their type, and m_bChanged is not set.
void CHvkDockDef::UseFieldsWithValues(const CHvkDockVal* pVal)
{
    if (!pVal)
        return;
    for (int i = 0; i < kHvkDockSlots; ++i) {
        CHvkDockSlot& s = m_slots[i];
        if (!s.nUse && !pVal->m_str[i].empty()) {
            s.nUse = 1;
            s.nType = 0;
        }
        if (s.nUse)
            m_nCount = i + 1;
    }
}

// Replaces all values, so anything entered before is lost and unused slots become empty.
void CHvkDockDef::FillValues(CHvkDockVal* pVal) const
{
    if (!pVal)
        return;
    // The local date, as the date fields show it and as the docket dialog tells a default
    // date from an entered one.
    const HvkSysTime today = CHvkDockVal::LocalDate(std::time(nullptr));
    for (int i = 0; i < kHvkDockSlots; ++i) {
        const CHvkDockSlot& s = m_slots[i];
        pVal->m_str[i].clear();
        if (!s.nUse)
            continue;
        if (s.nType == 3)
            pVal->m_str[i] = CHvkDockVal::FormatDate(&today);
        else
            pVal->m_str[i] = s.strDefault;
    }
    pVal->m_str[kHvkDockNotes] = m_notes.str2;
    // With another kind the values keep the kind they had.
    if (m_nKind == 0 || m_nKind == 1)
        pVal->m_nKind = m_nKind;
}

// A slot that is unused or keeps no history has its list deleted, so old entries do not reappear
// when history is switched on again.
void CHvkDockDef::SaveHistory(const CHvkDockVal* pVal, IHvkDockHistStore* pStore) const
{
    if (!pVal || !pStore)
        return;
    for (int i = 0; i < kHvkDockSlots; ++i) {
        std::string name = HistName(i);
        if (m_slots[i].nUse && m_slots[i].nHist)
            pStore->AddOptStrMru(name.c_str(), pVal->m_str[i], kHistEntries, true, false);
        else
            pStore->DeleteOpt(name.c_str(), false);
    }
}

// Applies the negated test of SaveHistory without adding entries; the two conditions must stay in
// step.
void CHvkDockDef::ClearUnusedHistory(IHvkDockHistStore* pStore) const
{
    if (!pStore)
        return;
    for (int i = 0; i < kHvkDockSlots; ++i)
        if (!m_slots[i].nUse || !m_slots[i].nHist)
            pStore->DeleteOpt(HistName(i).c_str(), false);
}

// pLists must point to ten vectors, which are emptied first. They are indexed by nSlot and not by
// position, so items packed by GetFields with usedOnly work here.
void CHvkDockDef::LoadHistory(
    const CHvkDockFldPrm* pItems, int count, std::vector<std::string>* pLists, IHvkDockHistStore* pStore)
{
    if (!pItems || !pLists || !pStore || count > kHvkDockSlots)
        return;
    for (int i = 0; i < kHvkDockSlots; ++i)
        pLists[i].clear();
    for (int i = 0; i < count; ++i) {
        const CHvkDockFldPrm& p = pItems[i];
        if (!p.nUse || !p.nHist || p.nSlot < 0 || p.nSlot >= kHvkDockSlots)
            continue;
        std::vector<std::string> entries;
        pStore->GetOptStrList(HistName(p.nSlot).c_str(), &entries, kHistEntries);
        std::vector<std::string>& out = pLists[p.nSlot];
        // An empty first entry is kept and later empty ones are dropped: {"", "A", "", "B"} gives
        // {"", "A", "B"}.
        for (size_t k = 0; k < entries.size(); ++k)
            if (k == 0 || !entries[k].empty())
                out.push_back(entries[k]);
    }
}

// Replaces the text in *pOut and returns the same pointer, null included. The list runs up to
// m_nCount, so unused slots between used ones appear, without "use".
std::string* CHvkDockDef::Dump(std::string* pOut) const
{
    if (!pOut)
        return pOut;
    std::string& o = *pOut;
    o = "cnt=" + std::to_string(m_nCount) + ",type="
        + (m_nKind == 0        ? "docket"
                : m_nKind == 1 ? "case"
                               : "???")
        + "\r\n";
    for (int i = 0; i < m_nCount && i < kHvkDockSlots; ++i) {
        const CHvkDockSlot& s = m_slots[i];
        // Names for types 0 to 2; any other number prints as "date".
        static const char* const kTypes[] = {"text", "list", "temp"};
        o += std::to_string(i + 1) + ":[" + s.strName
            + "] T:" + (s.nType >= 0 && s.nType < 3 ? kTypes[s.nType] : "date");
        if (s.nUse)
            o += ", use";
        if (s.nReq)
            o += ", req";
        if (s.nIncl)
            o += ", incl";
        if (s.nHist)
            o += ", hist";
        if (s.nDirLvl)
            o += ", dirLvl";
        if (!s.strDefault.empty())
            o += ", def=[" + s.strDefault + "]";
        if (!s.strTemplate.empty())
            o += ", temp=[" + s.strTemplate + "]";
        if (!s.arrFixed.empty()) {
            o += ", fix(cnt=" + std::to_string(s.arrFixed.size()) + ")";
            for (const auto& v : s.arrFixed)
                o += "[" + v + "]";
        }
        o += "\r\n";
    }
    return pOut;
}
