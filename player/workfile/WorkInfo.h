// The notes model of the open recording: one free note text and a list of name/value entries,
// loaded from the file-notes record and written back into it when footers are saved.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CHvkFNote;
class CMessError;

// Notes as the model and its editors exchange them: names and values have the same length.
struct WorkNotesData {
    std::string strText;
    std::vector<std::string> names;
    std::vector<std::string> values;
    bool operator==(const WorkNotesData&) const = default;
};

// Builds file notes from the data (one entry per index up to the shorter list) into the
// record; takes no lock, so the work file also uses it to build the XML of given notes.
void SaveFNoteData(const WorkNotesData& data, CHvkFNote& rec);

class CWorkInfo {
public:
    using Lock = std::recursive_mutex;

    explicit CWorkInfo(CMessError* err = nullptr);
    CWorkInfo(const CWorkInfo&) = delete;
    CWorkInfo& operator=(const CWorkInfo&) = delete;

    // Binds the model to an outside lock taken before its own; null binds it back.
    void SetLock(Lock* lock);
    // Footer readers switch this on when they take over a footer; never switched off.
    void SetReadLock() { m_nReadLock = 1; }

    void LoadFNote(const CHvkFNote& rec);
    void SaveFNote(CHvkFNote* rec);

    void GetData(WorkNotesData& out) const;
    void SetData(const WorkNotesData& data);
    std::string GetText() const;
    void SetText(const std::string& text);
    void AddTextFrom(const CWorkInfo& other, bool replace);

    bool IsEmpty() const;
    bool HasEntries() const;
    std::string GetNotesText() const;
    // Replaces the bytes [begin, end) of GetNotesText by the text when they lie inside one
    // entry's value or inside the free text; false (nothing changed) otherwise.
    bool ReplaceInNotesText(int begin, int end, const std::string& with);
    std::string GetCopyText() const;
    std::string GetInfoText() const;
    // The RIFF "LIST"/"INFO"/"ICMT" chunk of the notes into out (may be null); its length, 0
    // for empty notes.
    size_t MakeWavInfoChunk(uint8_t* out) const;

    bool IsChanged() const { return m_bChanged; }
    void ClearChanged() { m_bChanged = false; }

private:
    std::string NotesTextLocked() const;
    std::unique_lock<std::mutex> TextLock() const;

    mutable std::mutex m_csOwn;
    WorkNotesData m_notes;
    Lock m_csSecond;
    std::atomic<Lock*> m_pBound;
    mutable std::mutex m_csText;
    std::atomic<int32_t> m_nReadLock {0};
    std::atomic<bool> m_bChanged {false};
    CMessError* m_pErr;
};
