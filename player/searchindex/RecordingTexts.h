// What the index keeps of one recording: the texts the search filter reads from it, upper-cased
// as the matcher folds them, as their pieces between white space, and their sound-alike codes,
// each piece and code once a recording, grouped as a query asks for them (entry 0 every text,
// entry k the values of docket field k), and the days of its items.
#pragma once
#include "SearchIndexDb.h"

#include <string>
#include <vector>

class CMessError;

struct RecordingTexts {
    std::string text[CSearchIndexDb::kDockFields + 1];
    std::string metaPhone[CSearchIndexDb::kDockFields + 1];
    std::string soundEx[CSearchIndexDb::kDockFields + 1];
    std::vector<int> days; // YYYYMMDD, ascending, each once
    std::string image;     // the search image (SearchImage.h)
};

// Reads the recording; false when it is no readable recording (the error object tells why).
bool ReadRecordingTexts(const std::string& path, RecordingTexts* out, CMessError* err);
