/*
 * Keeps the notes in memory between the file-notes record and their editors, and renders them as
 * joined text, clipboard text and a WAV comment chunk. Loading copies the record in, setters
 * replace data and raise the changed flag when something differs, and saving writes the data back
 * with that flag. Locks are taken in one order: the text lock if switched on, then the bound lock
 * for writers, then the model's own. The joined text and the replacement by byte offset depend on
 * the same layout and must be changed together.
 */
#include "WorkInfo.h"

#include "HvkFNote.h"
#include "MessError.h"
#include "STLHelper.h"
#include "WorkStrings.h"

#include <algorithm>
#include <cstring>

void SaveFNoteData(const WorkNotesData& data, CHvkFNote& rec)
{
    structHvkFNote notes;
    notes.strNote = data.strText;
    const size_t n = std::min(data.names.size(), data.values.size());
    notes.items.resize(n);
    for (size_t i = 0; i < n; ++i) {
        notes.items[i].strName = data.names[i];
        notes.items[i].strValue = data.values[i];
    }
    rec.Set(notes);
}

// Until SetLock is called the bound lock is the model's own m_csSecond, so m_pBound can be
// dereferenced without a null test.
CWorkInfo::CWorkInfo(CMessError* err) : m_pBound(&m_csSecond), m_pErr(err ? err : &g_MessErr) { }

void CWorkInfo::SetLock(Lock* lock)
{
    m_pBound = lock ? lock : &m_csSecond;
}

// Returns a lock that owns nothing while the read lock is off, so callers can hold the result in
// either case. It must be taken before the other two locks.
std::unique_lock<std::mutex> CWorkInfo::TextLock() const
{
    if (m_nReadLock)
        return std::unique_lock<std::mutex>(m_csText);
    return {};
}

// The record is unpacked before any lock is taken, which keeps the locked part to one move. The
// changed flag is left as it was.
void CWorkInfo::LoadFNote(const CHvkFNote& rec)
{
    structHvkFNote notes;
    rec.Get(&notes);
    WorkNotesData data;
    data.strText = std::move(notes.strNote);
    data.names.reserve(notes.items.size());
    data.values.reserve(notes.items.size());
    for (auto& it : notes.items) {
        data.names.push_back(std::move(it.strName));
        data.values.push_back(std::move(it.strValue));
    }
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    m_notes = std::move(data);
}

void CWorkInfo::SaveFNote(CHvkFNote* rec)
{
    if (!rec)
        return;
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    SaveFNoteData(m_notes, *rec);
    // The flag is added in a second pass through SetWithFlag. m_bChanged stays set here; clearing
    // it is left to ClearChanged.
    if (m_bChanged) {
        structHvkFNote flagged;
        rec->Get(&flagged);
        flagged.bChanged = true;
        rec->SetWithFlag(flagged);
    }
}

void CWorkInfo::GetData(WorkNotesData& out) const
{
    auto text = TextLock();
    std::lock_guard own(m_csOwn);
    out = m_notes;
}

void CWorkInfo::SetData(const WorkNotesData& data)
{
    auto text = TextLock();
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    // Storing equal notes must not mark the recording as changed.
    if (m_notes == data)
        return;
    m_notes = data;
    m_bChanged = true;
}

std::string CWorkInfo::GetText() const
{
    auto text = TextLock();
    std::lock_guard own(m_csOwn);
    return m_notes.strText;
}

void CWorkInfo::SetText(const std::string& textIn)
{
    auto text = TextLock();
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    if (m_notes.strText == textIn)
        return;
    m_notes.strText = textIn;
    m_bChanged = true;
}

void CWorkInfo::AddTextFrom(const CWorkInfo& other, bool replace)
{
    // GetText returns a copy and releases the other model's locks, so the two models' locks are
    // not held together and cannot deadlock.
    const std::string theirs = other.GetText();
    if (replace) {
        SetText(theirs);
        return;
    }
    std::string mine = GetText();
    // The blank line appears only between two non-empty texts: "a" and "b" give "a\r\n\r\nb",
    // while an empty side adds nothing.
    if (!mine.empty() && !theirs.empty())
        mine += "\r\n\r\n";
    mine += theirs;
    SetText(mine);
}

bool CWorkInfo::IsEmpty() const
{
    auto text = TextLock();
    std::lock_guard own(m_csOwn);
    if (!m_notes.strText.empty())
        return false;
    return std::all_of(m_notes.values.begin(), m_notes.values.end(), [](const std::string& v) { return v.empty(); });
}

bool CWorkInfo::HasEntries() const
{
    auto text = TextLock();
    std::lock_guard own(m_csOwn);
    return !m_notes.names.empty();
}

// The caller must hold m_csOwn. It is not recursive, so calling GetNotesText from under the lock
// would deadlock.
std::string CWorkInfo::NotesTextLocked() const
{
    if (m_notes.names.empty())
        return m_notes.strText;
    std::string out;
    const size_t n = std::min(m_notes.names.size(), m_notes.values.size());
    for (size_t i = 0; i < n; ++i)
        AppendNotesEntry(out, m_notes.names[i], m_notes.values[i]);
    AppendNotesFreeText(out, WorkStr(IDS_WF_NOTES), m_notes.strText);
    return out;
}

std::string CWorkInfo::GetNotesText() const
{
    auto text = TextLock();
    std::lock_guard own(m_csOwn);
    return NotesTextLocked();
}

// Offsets are bytes of the text GetNotesText returns. A range that touches a name or separator
// matches no piece and changes nothing; begin equal to end inserts, also right at the end of a
// piece.
bool CWorkInfo::ReplaceInNotesText(int begin, int end, const std::string& with)
{
    if (begin < 0 || end < begin)
        return false;
    auto text = TextLock();
    std::lock_guard bound(*m_pBound.load());
    std::lock_guard own(m_csOwn);
    // Walks the pieces in the order NotesTextLocked joins them.
    size_t pos = 0;
    auto inside = [&](std::string& piece) {
        const size_t b = size_t(begin), e = size_t(end);
        if (b < pos || e > pos + piece.size())
            return false;
        piece.replace(b - pos, e - b, with);
        m_bChanged = true;
        return true;
    };
    if (m_notes.names.empty())
        return inside(m_notes.strText);
    const size_t n = std::min(m_notes.names.size(), m_notes.values.size());
    for (size_t i = 0; i < n; ++i) {
        std::string& value = m_notes.values[i];
        if (value.empty())
            continue;
        // Skips the 2-byte separator after earlier text, then the name and its 2 bytes. With
        // entries A/"xy" and B/"z", the values start at 3 and 5 + 2 + 1 + 2 = 10. These widths
        // must match what AppendNotesEntry writes.
        pos += (pos ? 2 : 0) + (m_notes.names[i].empty() ? 0 : m_notes.names[i].size() + 2);
        if (inside(value))
            return true;
        pos += value.size();
    }
    if (m_notes.strText.empty())
        return false;
    // The free text follows a separator and the heading, which takes 3 bytes more than its own
    // length.
    pos += (pos ? 2 : 0) + std::string(WorkStr(IDS_WF_NOTES)).size() + 3;
    return inside(m_notes.strText);
}

std::string CWorkInfo::GetCopyText() const
{
    std::string s = GetNotesText();
    const char* ws = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos)
        return {};
    s = s.substr(b, s.find_last_not_of(ws) - b + 1);
    return s + "\r\n ";
}

// Counts entries and bytes, without the names: a 5-byte text with values of 2 and 3 bytes gives 2
// and 10.
std::string CWorkInfo::GetInfoText() const
{
    auto text = TextLock();
    std::lock_guard own(m_csOwn);
    size_t chars = m_notes.strText.size();
    for (const auto& v : m_notes.values)
        chars += v.size();
    return WorkStrF(IDS_WF_NOTES_INFO, int(m_notes.values.size()), int(chars));
}

namespace {
// Writes the low byte first, as RIFF requires: 24 becomes 18 00 00 00.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
} // namespace

// Call it with null to learn the length, then with a buffer of at least that many bytes; the notes
// must not change in between.
size_t CWorkInfo::MakeWavInfoChunk(uint8_t* out) const
{
    std::string comment;
    {
        auto text = TextLock();
        std::lock_guard own(m_csOwn);
        const bool anyValue = std::any_of(m_notes.values.begin(),
            m_notes.values.begin() + std::min(m_notes.values.size(), m_notes.names.size()),
            [](const std::string& v) { return !v.empty(); });
        if (m_notes.strText.empty() && !anyValue)
            return 0;
        comment = NotesTextLocked();
    }
    // The stored size counts the closing zero but not the pad byte, which is counted in the list
    // size. For "ab" cmtSize is 3, cmtPadded 4, listSize 16 and the total 24.
    const uint32_t cmtSize = uint32_t(comment.size() + 1);
    const uint32_t cmtPadded = cmtSize + (cmtSize & 1);
    uint32_t listSize = 4 + 8 + cmtPadded; // "INFO" + "ICMT" header + text
    const size_t total = 8 + listSize + (listSize & 1);
    if (out) {
        uint8_t* p = out;
        std::memcpy(p, "LIST", 4);
        Put32(p + 4, listSize);
        std::memcpy(p + 8, "INFO", 4);
        std::memcpy(p + 12, "ICMT", 4);
        Put32(p + 16, cmtSize);
        std::memcpy(p + 20, comment.data(), comment.size());
        p[20 + comment.size()] = 0;
        if (cmtPadded != cmtSize)
            p[20 + cmtSize] = 0;
        if (listSize & 1)
            out[total - 1] = 0;
    }
    return total;
}
