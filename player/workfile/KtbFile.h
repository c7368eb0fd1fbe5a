// The auto-bookmark side file read into a bookmark model and a notes model of its own, and the
// import of both into an open recording's models: notes appended or replaced, bookmarks placed
// by their clock times (the side file carries no usable positions).
#pragma once
#include <cstdint>
#include <string>

#include "HvkKtb.h"
#include "WorkBook.h"
#include "WorkInfo.h"

class CMessError;

class CKtbFile : public CHvkKtb {
public:
    // pErr: where failures go and what the models are bound to; the application's when null.
    explicit CKtbFile(CMessError* pErr = nullptr);
    ~CKtbFile() override;

    // Opens, checks and reads the file into both models; 1 on success (the file stays open),
    // 0 with the error recorded.
    int OpenKtb(const std::string& path, bool shared);

    CWorkBook& Book() { return m_book; }
    CWorkInfo& Notes() { return m_notes; }

private:
    CWorkBook m_book;
    CWorkInfo m_notes;
};

// What the work file's import does with its own models: reads the side file (shared), then
// imports its notes (replaced or appended) and its bookmarks by clock time up to limitPos
// (INT64_MAX while the recording is still being recorded). 1 on success; 0 with the error
// recorded and nothing of the recording changed.
int ImportKtbInto(const std::string& path, CWorkInfo& notes, CWorkBook& book, bool replaceNotes, bool replaceBookmarks,
    bool toPrivate, int64_t limitPos, CMessError* pErr = nullptr);
