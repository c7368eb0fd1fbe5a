// The journal of a write behind a recording's data: the bytes from one place to the old end of
// the file, kept in "<recording>.hvkjournal" under an OFD lock until the write is complete. A
// write cut short (a crash, a full disk) is undone from it: by the writer at once, or by the
// next opening that may write the recording. Openings that may not read through it instead.
#pragma once
#include "IMPfFile.h"
#include "OneErrInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMPfFile;

// Path of the journal beside a recording.
std::string HvkJournalPath(const std::string& path);

// Runs f, turning a thrown file error into a recorded one with the site code.
void HvkErrPointFrom(COneErrInfo* pErr, const COneErrInfo& e, const char* site);
template<class F> bool HvkFileStep(COneErrInfo* pErr, const char* site, F f)
{
    try {
        f();
        return true;
    } catch (COneErrInfo* e) {
        std::unique_ptr<COneErrInfo> own(e);
        HvkErrPointFrom(pErr, *e, site);
        return false;
    }
}
// Writes n bytes at an offset, in pieces the interface can take.
void HvkWriteAll(IMPfFile& f, uint64_t at, const uint8_t* p, size_t n);

// What a journal holds: the recording's length before the write and its bytes from `from` on.
struct HvkJournalImage {
    uint64_t from = 0;
    uint64_t oldLen = 0;
    std::vector<uint8_t> bytes; // oldLen - from bytes

    // The journal's bytes: magic, from, old length, checksum of the bytes, the bytes, end mark.
    std::vector<uint8_t> Build() const;
    // False for a journal cut short or damaged: such a journal was never followed by a write.
    bool Parse(const uint8_t* p, size_t n);
};

// One journaled write. Begin keeps the old bytes; Commit removes the journal once the new
// bytes are flushed; RollBack puts the old bytes back. A journal neither committed nor rolled
// back stays for the next opening.
class CHvkJournal {
public:
    CHvkJournal() = default;
    ~CHvkJournal();
    CHvkJournal(const CHvkJournal&) = delete;
    CHvkJournal& operator=(const CHvkJournal&) = delete;

    // Keeps [from, end) of the open recording at path. False with the error recorded; then
    // nothing was written into the recording and no journal is left.
    bool Begin(IMPfFile& f, const std::string& path, uint64_t from, COneErrInfo* pErr);
    bool IsActive() const { return m_pFile != nullptr; }
    void Commit();
    // Closes f, restores the recording from the journal and opens f again with flags. What
    // cannot be put back now stays in the journal for the next opening.
    void RollBack(IMPfFile& f, uint32_t flags);

private:
    std::unique_ptr<CMPfFile> m_pFile; // the journal, locked while it is in use
    std::string m_path;                // of the recording
};

// What an opening found beside the recording.
enum class HvkRecovery {
    Clean,   // no journal, a stale one dropped, a save still running, or the recording restored
    Waiting, // a complete journal this opening may not apply: read the recording through it
    Failed,  // the journal could not be applied or read: the error says why
};
// Puts back the old tail a cut-short write left in the journal and removes the journal. An
// opening without write access gets Waiting and the journal's image in *pImage.
HvkRecovery HvkRecoverTail(const std::string& path, HvkJournalImage* pImage, COneErrInfo* pErr);
