// A recording as the search filter reads it: the light reader opened over a stream of the
// desktop host, giving its texts item code by item code:
//   0 speaker, 1 public note, 2 private note of each bookmark; 3 the recording's notes (one
//   text at most); 4 comment and 5-14 fields 1-10 of each docket; 15 the date of each
//   recording event ("YYYYMMDD"), a date repeated by the next event left out.
// Texts are trimmed UTF-8; empty ones are passed over. Used by one thread at a time.
#pragma once
#include "FileIStream.h"
#include "HvkShellApi.h"
#include "WorkFileLite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMessError;

class FilterRecording : public CWorkFileLite {
public:
    static constexpr uint32_t kItemCodes = 16;
    static constexpr uint32_t kCodeNotes = 3;
    static constexpr uint32_t kCodeEventDates = 15;

    explicit FilterRecording(CMessError* err);
    ~FilterRecording();

    // Reads the recording through an adapter over the stream (which must outlive this
    // object's use of it) and loads every item, sorted. False when it is no readable
    // recording: the error object then holds the reader's text, or the two lines of a file
    // that cannot be opened ("<stream>"), and the site MZ958BYN41C5KA7 last.
    bool OpenRecordingStream(IStream* stream);
    // Closes the recording and drops the adapter.
    void CloseStream();

    // The first text of the item code; false when it has none.
    bool FirstItemText(uint32_t code, std::string* out);
    // The next text of the code of the last FirstItemText.
    bool NextItemText(std::string* out);
    uint32_t CurrentCode() const { return m_code; }

private:
    bool ItemText(int start, uint32_t code, std::string* out);
    std::string Candidate(uint32_t code, size_t index, uint32_t id);
    void TakeIds();
    std::string DocketText(uint32_t code, uint32_t id);

    CMessError* m_pErr;
    std::unique_ptr<CFileIStream> m_stream;
    uint32_t m_code = 0;
    int m_pos = -1;
    std::vector<uint32_t> m_ids;    // the items' ids as FirstItemText found them
    bool m_idsUnique = false;       // no two of them alike: an item's texts are read at its place
    std::vector<uint32_t> m_sorted; // room for the fresh list and the sorted one
    std::string m_lastDate;
};
