/*
 * Keeps the history of bookmarks and file notes as numbered, enciphered XML entries and rebuilds a
 * state by replaying them in order. ReadChunk replays the stored body into the work state; the
 * setters then put what is new, or what differs from that state, into one pending document.
 * WriteBIstChunk turns the pending document into an entry. After CheckPending has flagged a
 * change, that entry is committed to the body and the work state; otherwise it goes into the
 * output alone and stays pending. ListEntries and StateAt read the committed body and leave the
 * work state untouched.
 */
#include "HvkBIst.h"

#include "CryptData.h"
#include "HvkBytes.h"
#include "HvkErr.h"
#include "OneErrInfo.h"
#include "STLHelper.h"

#include <chrono>
#include <ctime>

#ifndef HVK_HISTORY_KEY
#define HVK_HISTORY_KEY "M3TQZ8RWXV5KLPN2GHJ7DFB4YSC9UEA6QZXW3TRV8MLK5PNJ2HGD7FB4YS9C"
#endif

// Reading and writing both use this text, so a build with another setting cannot read entries
// written under this one.
const char* HvkHistoryKey()
{
    return HVK_HISTORY_KEY;
}

namespace {

constexpr const char kUnknown[] = "<unknown>";

// The members a history entry compares; play mode and cut state are not among them.
bool SameCompared(const CHvkBookMark& a, const CHvkBookMark& b)
{
    // nId is left out as well: DiffBook has already paired the two marks by it.
    return a.nPos == b.nPos && a.nDataPos == b.nDataPos && a.ftCrUtc == b.ftCrUtc && a.ftCrLoc == b.ftCrLoc
        && a.strPublNote == b.strPublNote && a.strPrivNote == b.strPrivNote && a.strSpeaker == b.strSpeaker
        && a.nColor == b.nColor && a.dwFlags == b.dwFlags && a.dwAttachFlags == b.dwAttachFlags
        && a.nAttachSize == b.nAttachSize && a.strAttachName == b.strAttachName && a.nDockType == b.nDockType;
}

// Copies into dst every compared member in which from and to differ, taking to's value.
void TakeDiffering(CHvkBookMark& dst, const CHvkBookMark& from, const CHvkBookMark& to)
{
#define HVK_TAKE(m)                                                                                                    \
    if (from.m != to.m)                                                                                                \
    dst.m = to.m
    HVK_TAKE(nPos);
    HVK_TAKE(nDataPos);
    HVK_TAKE(ftCrUtc);
    HVK_TAKE(ftCrLoc);
    HVK_TAKE(strPublNote);
    HVK_TAKE(strPrivNote);
    HVK_TAKE(strSpeaker);
    HVK_TAKE(nColor);
    HVK_TAKE(dwFlags);
    HVK_TAKE(dwAttachFlags);
    HVK_TAKE(nAttachSize);
    HVK_TAKE(strAttachName);
    HVK_TAKE(nDockType);
#undef HVK_TAKE
}

// Local time in 100 ns units since 1601: the zone offset is added to the Unix time, then the
// distance from 1601 to 1970. At the Unix epoch in a zone one hour ahead, us is 0 and off 3600,
// which gives 36000000000 + 116444736000000000. If localtime_r fails, the offset stays 0 and the
// result is UTC.
uint64_t NowLocalFileTime()
{
    const auto now = std::chrono::system_clock::now();
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const std::time_t t = std::time_t(us / 1000000);
    std::tm tm {};
    long off = 0;
    if (localtime_r(&t, &tm))
        off = tm.tm_gmtoff;
    return uint64_t((us + int64_t(off) * 1000000) * 10 + 116444736000000000LL);
}

} // namespace

// The wave fields and the editor data are copied; the error object is kept as a pointer and must
// outlive this object.
CHvkBIst::CHvkBIst(uint32_t version, const HvkWaveFields& w, const HvkEditorInfo& editor, COneErrInfo* pErr)
    : m_nVersion(version), m_wave(w), m_editor(editor), m_pErr(pErr)
{ }

CHvkBIst::~CHvkBIst() = default;

// The pending document is made on first use and again after a commit has dropped it.
XMLBase& CHvkBIst::EnsurePending()
{
    if (!m_pending)
        m_pending = std::make_unique<XMLBase>();
    if (!m_pending->GetRoot())
        m_pending->Create("Root");
    return *m_pending;
}

// A pending document may exist without any change in it, because the setters remove an element
// that turns out empty or equal; so the child is looked for, not the document.
bool CHvkBIst::HasPendingChild(const char* name) const
{
    return m_pending && m_pending->GetRoot() && XMLBase::FindElement(m_pending->GetRoot(), name);
}

bool CHvkBIst::ReadChunk(const uint8_t* chunk, size_t size)
{
    // No chunk is not an error, and what was read before stays as it is.
    if (!chunk || size == 0)
        return true;
    m_work.Clear();
    m_workNotes.Clear();
    m_raw.clear();
    m_bHasRaw = false;
    // A chunk no longer than its frame has no body and is refused; WriteBIstChunk never produces
    // one.
    if (size <= kHvkChunkFrameSize) {
        HvkErrSet(m_pErr, "PX0M4QZ8WKT1JRN", HvkErrChunk, "size=" + std::to_string(size));
        return false;
    }
    m_raw.assign(chunk + kHvkChunkHeadSize, chunk + size - kHvkChunkTailSize);
    m_bHasRaw = true;
    uint32_t last = 0;
    bool any = false;
    if (!ApplyEntries(m_raw.data(), m_raw.size(), m_work, m_workNotes, nullptr, &last, nullptr)) {
        HvkErrPoint(m_pErr, "3RTK9ZWQ0XM7HBN");
        return false;
    }
    any = !m_raw.empty();
    // The next number follows the last stored one and is not a count of entries: after 0, 1 and 2
    // it is 3.
    m_nCounter = any ? last + 1 : 0;
    return true;
}

// The cipher call is the same one that WriteBIstChunk enciphers with. The text ends at the first
// zero byte, if there is one. The length fits int32_t because ApplyEntries has refused longer
// entries.
std::string CHvkBIst::DecipherEntry(const uint8_t* bytes, uint32_t n) const
{
    std::string text(n, '\0');
    if (n)
        CryptData_CryptOnce(HvkHistoryKey(), bytes, text.data(), int32_t(n));
    const size_t z = text.find('\0');
    if (z != std::string::npos)
        text.resize(z);
    return text;
}

// Walks the body, in which an entry is its number, its length and that many enciphered bytes. With
// pList the entries are only listed, and set and notes stay untouched. On failure the entries
// before the bad one remain applied.
bool CHvkBIst::ApplyEntries(const uint8_t* body, size_t len, CHvkBook& set, structHvkFNote& notes,
    const uint32_t* pStop, uint32_t* pLast, std::vector<structHvkBIst>* pList)
{
    CHvkByteReader r(body, len);
    while (r.Remaining()) {
        uint32_t num = 0, n = 0;
        if (!r.U32(num)) {
            HvkErrSet(m_pErr, "6WZK0QJ3XN8TRMB", HvkErrInvalidData, "entry number");
            return false;
        }
        if (!r.U32(n)) {
            HvkErrSet(m_pErr, "H1QX7ZM4KT0WRNB", HvkErrInvalidData, "entry length");
            return false;
        }
        // Checked before the bytes are touched, so a damaged length cannot lead past the end of
        // the body.
        if (!r.Has(n) || n > INT32_MAX) {
            HvkErrSet(m_pErr, "Z8TB3KW0QXJ5MRN", HvkErrInvalidData, "entry length=" + std::to_string(n));
            return false;
        }
        const std::string text = DecipherEntry(r.Here(), n);
        r.Skip(n);
        if (!ApplyEntry(num, text, set, notes, pList)) {
            HvkErrGeneric(m_pErr, "M0KQ5WZ1XT8RJNB", HvkErrChunk);
            return false;
        }
        if (pLast)
            *pLast = num;
        // The stop is inclusive, as the test follows the applying: with entries 0, 1, 2 and a stop
        // of 1, entries 0 and 1 take effect.
        if (pStop && num >= *pStop)
            break;
    }
    return true;
}

bool CHvkBIst::ApplyEntry(
    uint32_t number, const std::string& text, CHvkBook& set, structHvkFNote& notes, std::vector<structHvkBIst>* pList)
{
    // An entry without text changes nothing and does not appear in a list either.
    if (text.empty())
        return true;
    XMLBase xml;
    if (!xml.LoadFromData(text.data(), text.size()) || !xml.GetRoot()) {
        HvkErrSet(m_pErr, "4TJW8QZ0MXK1RNB", HvkErrChunk);
        return false;
    }
    XMLNode root = xml.GetRoot();
    if (pList) {
        XMLNode head = XMLBase::FindElement(root, "HEAD");
        structHvkBIst e;
        e.nEntry = number;
        int32_t ver = 0, build = 0;
        // The time and both version numbers are required; the three texts below are taken as they
        // come.
        if (!head || !xml.GetFileTime(head, "TIMECH", &e.ftChange) || !HvkXmlAttr(head, "VERAPP", ver)
            || !HvkXmlAttr(head, "BUILDAPP", build)) {
            HvkErrGeneric(m_pErr, "W9XQ2KT0ZM7JRNB", HvkErrChunk);
            return false;
        }
        e.editor.nVerApp = uint32_t(ver), e.editor.nBuildApp = uint32_t(build);
        e.editor.strNameApp = HvkXmlText(xml, head, "NAMEAPP");
        e.editor.strUserLog = HvkXmlText(xml, head, "USERLOG");
        e.editor.strMachine = HvkXmlText(xml, head, "MACHINE");
        pList->push_back(std::move(e));
        return true;
    }
    // Entry 0 is the starting state and carries whole texts as binary, the form SetBookText and
    // SetInfoText store. Later entries carry elements, the form SetBook and SetInfo write, so the
    // setters used must suit the number the entry will get.
    if (number == 0) {
        std::vector<uint8_t> bytes;
        if (xml.GetBinary(root, "BOOK", bytes)) {
            set.Clear();
            if (!CHvkBook::ParseXml(
                    m_nVersion, m_wave, reinterpret_cast<const char*>(bytes.data()), bytes.size(), set, m_pErr))
                return false;
        }
        if (xml.GetBinary(root, "INFO", bytes) && !bytes.empty()) {
            if (!CHvkFNote::ParseText(
                    m_nVersion, reinterpret_cast<const char*>(bytes.data()), bytes.size(), notes, m_pErr))
                return false;
        }
        return true;
    }
    if (XMLNode book = XMLBase::FindElement(root, "BOOK"))
        if (!ApplyBookDiff(xml, book, set))
            return false;
    // Unlike the bookmarks, the notes are recorded as a whole once they differ, so they are read
    // as a whole here.
    if (XMLNode info = XMLBase::FindElement(root, "INFO")) {
        if (!CHvkFNote::ParseXml(m_nVersion, xml, info, notes, m_pErr))
            return false;
    }
    return true;
}

bool CHvkBIst::ApplyBookDiff(XMLBase& xml, XMLNode book, CHvkBook& set)
{
    if (!HvkXmlForEachElement(book, [&](XMLNode el) { return ApplyBookDiffItem(xml, el, set); }))
        return false;
    // Deleted marks are only given id 0 while the items are applied, because the PHYSIND of the
    // later items counts positions before the entry. With marks A, B, C, deleting 0 and changing 2
    // still finds C at 2. A live mark therefore needs an id other than 0. Going backwards keeps
    // the positions still to be visited valid.
    for (size_t i = set.marks.size(); i-- > 0;)
        if (set.marks[i].nId == 0)
            set.marks.erase(set.marks.begin() + std::ptrdiff_t(i));
    return true;
}

// STAT 1 adds a mark, 2 deletes one, and any other value is taken as a change, which is written as
// 3.
bool CHvkBIst::ApplyBookDiffItem(XMLBase& xml, XMLNode el, CHvkBook& set)
{
    int32_t ind = 0, stat = 0;
    if (!HvkXmlAttr(el, "PHYSIND", ind) || !HvkXmlAttr(el, "STAT", stat)) {
        HvkErrGeneric(m_pErr, "J2QW8ZK0TX5MRNB", HvkErrChunk);
        return false;
    }
    if (stat == 1) {
        CHvkBookMark m;
        if (!CHvkBookMark::ReadXml(m_nVersion, m_wave, xml, el, m, m_pErr))
            return false;
        // PHYSIND is not used here: DiffBook numbers added marks from the end of the old list, in
        // the order in which they are appended.
        set.marks.push_back(std::move(m));
        return true;
    }
    if (stat == 2) {
        int32_t id = 0;
        if (!HvkXmlAttr(el, "IDMARK", id)) {
            HvkErrGeneric(m_pErr, "Q7XK0WZ3TM1JRNB", HvkErrChunk);
            return false;
        }
        const int i = FindMark(set, ind, id);
        // A deletion whose mark is not found fails the entry, whereas a change without its mark is
        // passed over below.
        if (i < 0)
            return false;
        set.marks[size_t(i)].nId = 0;
        return true;
    }
    CHvkBookMark nw, old;
    if (!CHvkBookMark::ReadXml(m_nVersion, m_wave, xml, XMLBase::FindElement(el, "NEW"), nw, m_pErr))
        return false;
    const int i = FindMark(set, ind, nw.nId);
    if (i < 0)
        return true; // reported; the entry goes on
    if (!CHvkBookMark::ReadXml(m_nVersion, m_wave, xml, XMLBase::FindElement(el, "OLD"), old, m_pErr))
        return false;
    // Members equal in OLD and NEW were not part of the change, so the mark keeps its own values
    // for them.
    TakeDiffering(set.marks[size_t(i)], old, nw);
    return true;
}

// The recorded position is tried first and must carry the expected id, which also tells marks with
// the same id apart. Otherwise the first mark with that id is taken. The mismatch is reported even
// when this search succeeds, so a set error does not mean that the result is -1.
int CHvkBIst::FindMark(const CHvkBook& set, int32_t index, int32_t id)
{
    if (index >= 0 && size_t(index) < set.marks.size()) {
        if (set.marks[size_t(index)].nId == id)
            return index;
        HvkErrSet(m_pErr, "8ZQK1WT0XM5JRNB", HvkErrInvalidData,
            FormatStr("IDMark=%d PhysInd=%d bookAtom.IDMark=%d", id, index, set.marks[size_t(index)].nId));
    } else {
        HvkErrSet(m_pErr, "K0WQ6ZT3XM9JRNB", HvkErrInvalidData,
            FormatStr("Size=%d PhysInd=%d", int(set.marks.size()), index));
    }
    for (size_t i = 0; i < set.marks.size(); ++i)
        if (set.marks[i].nId == id)
            return int(i);
    return -1;
}

bool CHvkBIst::SetRawText(const char* name, const std::string& text)
{
    // Empty text leaves the pending document alone, including an element from an earlier call.
    if (text.empty())
        return true;
    XMLBase& xml = EnsurePending();
    XMLBase::DeleteElement(xml.GetRoot(), name);
    if (!xml.AddBinary(xml.GetRoot(), name, text.data(), text.size())) {
        HvkErrGeneric(m_pErr, "T5ZK0QW8XM2JRNB", HvkErrChunk);
        return false;
    }
    return true;
}

bool CHvkBIst::SetBookText(const std::string& text)
{
    return SetRawText("BOOK", text);
}
bool CHvkBIst::SetInfoText(const std::string& text)
{
    return SetRawText("INFO", text);
}

bool CHvkBIst::SetBook(const CHvkBook& set)
{
    XMLBase& xml = EnsurePending();
    XMLBase::DeleteElement(xml.GetRoot(), "BOOK");
    XMLNode book = xml.AddElement(xml.GetRoot(), "BOOK");
    if (!book || !DiffBook(book, set)) {
        HvkErrGeneric(m_pErr, "R8QZ1WK0XT6JMNB", HvkErrChunk);
        return false;
    }
    // An empty BOOK would count as a pending change and lead to an entry that records nothing.
    if (HvkXmlElementCount(book) == 0)
        XMLBase::DeleteElement(xml.GetRoot(), "BOOK");
    return true;
}

// Pairs marks by id, one to one, and records positions in the work state. With ids 5, 7 there and
// 7, 9 in the new set, 7 is compared at position 1, 9 is added as 2, and 5 is deleted at 0. A mere
// change of order is not recorded.
bool CHvkBIst::DiffBook(XMLNode book, const CHvkBook& set)
{
    std::vector<bool> matched(m_work.marks.size(), false);
    int32_t added = 0;
    for (const auto& m : set.marks) {
        size_t j = 0;
        for (; j < m_work.marks.size(); ++j)
            if (!matched[j] && m_work.marks[j].nId == m.nId)
                break;
        if (j < m_work.marks.size()) {
            matched[j] = true;
            if (!SameCompared(m_work.marks[j], m) && !WriteBookDiff(book, int32_t(j), &m_work.marks[j], &m, 3))
                return false;
        } else if (!WriteBookDiff(book, int32_t(m_work.marks.size()) + added++, nullptr, &m, 1)) {
            return false;
        }
    }
    for (size_t j = 0; j < m_work.marks.size(); ++j)
        if (!matched[j] && !WriteBookDiff(book, int32_t(j), &m_work.marks[j], nullptr, 2))
            return false;
    return true;
}

// pOld is null for an added mark and pNew for a deleted one. The pending document must exist,
// which SetBook sees to.
bool CHvkBIst::WriteBookDiff(XMLNode book, int32_t index, const CHvkBookMark* pOld, const CHvkBookMark* pNew, int stat)
{
    XMLBase& xml = *m_pending;
    XMLNode el = xml.AddElement(book, "bm");
    if (!el || !XMLBase::SetAttrInt(el, "PHYSIND", index) || !XMLBase::SetAttrInt(el, "STAT", stat))
        return false;
    if (stat == 1)
        return CHvkBookMark::WriteXml(m_nVersion, m_wave, *pNew, xml, el, m_pErr);
    if (stat == 2)
        return CHvkBookMark::WriteXml(m_nVersion, m_wave, *pOld, xml, el, m_pErr);
    // Only the members that differ, each side with its own value; all else at its default.
    CHvkBookMark o, n;
    // TakeDiffering does not copy the id, yet the reader finds the mark by the id in NEW.
    o.nId = n.nId = pNew->nId;
    TakeDiffering(o, *pNew, *pOld);
    TakeDiffering(n, *pOld, *pNew);
    return CHvkBookMark::WriteXml(m_nVersion, m_wave, o, xml, xml.AddElement(el, "OLD"), m_pErr)
        && CHvkBookMark::WriteXml(m_nVersion, m_wave, n, xml, xml.AddElement(el, "NEW"), m_pErr);
}

bool CHvkBIst::SetInfo(const structHvkFNote& notes)
{
    XMLBase& xml = EnsurePending();
    // Removed before the comparison, so that notes changed back to the work state leave no pending
    // change behind.
    XMLBase::DeleteElement(xml.GetRoot(), "INFO");
    if (notes.IsEqual(m_workNotes))
        return true;
    XMLNode info = xml.AddElement(xml.GetRoot(), "INFO");
    if (!info || !notes.WriteXml(m_nVersion, xml, info, m_pErr)) {
        HvkErrGeneric(m_pErr, "2XQ0WKZ7TM4JRNB", HvkErrChunk);
        return false;
    }
    return true;
}

// Declares what the setters have found to be a change made elsewhere. It belongs after them and
// before WriteBIstChunk, which then commits the entry with an unknown editor and time 0.
bool CHvkBIst::CheckPending()
{
    if (HasPendingChild("BOOK") || HasPendingChild("INFO"))
        m_bChanged = true;
    return true;
}

bool CHvkBIst::WriteHead()
{
    XMLBase& xml = *m_pending;
    XMLNode head = xml.AddElement(xml.GetRoot(), "HEAD");
    // The current editor only found this change and did not make it, so its name must not appear
    // here.
    const bool unk = m_bChanged;
    return head
        && xml.AddText(head, "NAMEAPP", unk ? std::string_view(kUnknown) : std::string_view(m_editor.strNameApp))
        && xml.AddText(head, "USERLOG", unk ? std::string_view(kUnknown) : std::string_view(m_editor.strUserLog))
        && xml.AddText(head, "MACHINE", unk ? std::string_view(kUnknown) : std::string_view(m_editor.strMachine))
        && XMLBase::SetAttrInt(head, "VERAPP", unk ? 0 : int32_t(m_editor.nVerApp))
        && XMLBase::SetAttrInt(head, "BUILDAPP", unk ? 0 : int32_t(m_editor.nBuildApp));
}

// An empty output with a true result means that there is no chunk to store.
bool CHvkBIst::WriteBIstChunk(std::vector<uint8_t>* pOut)
{
    const bool pending = HasPendingChild("BOOK") || HasPendingChild("INFO");
    if (pOut)
        pOut->clear();
    if (!m_bHasRaw && !pending)
        return true;
    std::vector<uint8_t> entry; // the uncommitted entry, enciphered
    if (pending) {
        XMLBase& xml = *m_pending;
        XMLNode head = XMLBase::FindElement(xml.GetRoot(), "HEAD");
        if (!head) {
            if (!WriteHead()) {
                HvkErrGeneric(m_pErr, "N3WQ8ZK0XT1JRMB", HvkErrChunk);
                return false;
            }
            head = XMLBase::FindElement(xml.GetRoot(), "HEAD");
        }
        // The head stays in the pending document between saves, so the former time is replaced,
        // not joined by a second one.
        XMLBase::DeleteElement(head, "TIMECH");
        const uint64_t ft = m_bChanged ? 0 : (m_ftTest ? m_ftTest : NowLocalFileTime());
        if (!xml.AddFileTime(head, "TIMECH", ft)) {
            HvkErrGeneric(m_pErr, "0KQZ5WT8XM3JRNB", HvkErrChunk);
            return false;
        }
        const char* text = xml.SaveToText(m_nVersion < kHvkV2100);
        if (!text) {
            HvkErrSet(m_pErr, "W6ZQ1KT0XM8JRNB", HvkErrChunk);
            return false;
        }
        const size_t n = std::char_traits<char>::length(text);
        entry.resize(n);
        if (n)
            CryptData_CryptOnce(HvkHistoryKey(), text, entry.data(), int32_t(n));
        if (m_bChanged) {
            const std::string plain(text, n);
            // The entry goes through the same code that replays it on reading, and before the body
            // grows: if it cannot be applied, the body and the counter stay as they were.
            if (!ApplyEntry(m_nCounter, plain, m_work, m_workNotes, nullptr))
                return false;
            CHvkByteWriter w;
            w.U32(m_nCounter);
            w.U32(uint32_t(n));
            w.Bytes(entry.data(), n);
            m_raw.insert(m_raw.end(), w.Buf().begin(), w.Buf().end());
            m_bHasRaw = true;
            m_bChanged = false;
            m_pending.reset();
            ++m_nCounter;
            // The entry is now part of m_raw; left filled, it would be written a second time
            // below.
            entry.clear();
            if (!pOut)
                return true;
        }
    }
    if (!pOut)
        return true;
    CHvkByteWriter w;
    w.Text("bist#bgn");
    w.I32(0);
    w.Bytes(m_raw.data(), m_raw.size());
    // The entry goes into the output alone: the body, the counter and the pending document do not
    // change. With a counter of 3, repeated saves each write an entry 3 that replaces the one from
    // the save before.
    if (pending && !entry.empty()) {
        w.U32(m_nCounter);
        w.U32(uint32_t(entry.size()));
        w.Bytes(entry.data(), entry.size());
    }
    w.Text("bist#end");
    // A bare frame is not handed out, as ReadChunk would refuse it.
    if (w.Size() > kHvkChunkFrameSize)
        *pOut = std::move(w.Buf());
    return true;
}

bool CHvkBIst::ListEntries(std::vector<structHvkBIst>& out)
{
    out.clear();
    CHvkBook set;
    structHvkFNote notes;
    // set and notes only fill the parameters, since listing applies nothing. The pending entry is
    // not among those listed.
    return ApplyEntries(m_raw.data(), m_raw.size(), set, notes, nullptr, nullptr, &out);
}

// Gives the state after the numbered entry. A number beyond the last one gives the newest
// committed state; after a failure the outputs may be partly filled.
bool CHvkBIst::StateAt(uint32_t entry, CHvkBook& set, structHvkFNote& notes)
{
    set.Clear();
    notes.Clear();
    return ApplyEntries(m_raw.data(), m_raw.size(), set, notes, &entry, nullptr, nullptr);
}
