// The histories of the file notes' nine fields, kept together in the option "FNoteFixHist":
// per field at most 16 entries, the most recent first, each in double quotes (inner ones
// doubled) and joined by ","; each field's text in apostrophes (inner ones doubled); the nine
// joined by "|".
#pragma once
#include <array>
#include <string>
#include <vector>

class COptProf;

constexpr int kFixHistFields = 9;
constexpr int kFixHistEntries = 16;
using FixHistories = std::array<std::vector<std::string>, kFixHistFields>;

// Parts beyond nine and entries beyond 16 are ignored; missing parts give empty histories.
FixHistories ParseFixHistory(const std::string& text);
std::string BuildFixHistory(const FixHistories& histories);

FixHistories LoadFixHistory(COptProf& options);
// Puts each non-empty value (field i, first nine) at the front of its field's history, an
// equal entry moving there rather than repeating, and writes the option.
void SaveFixHistory(COptProf& options, const std::vector<std::string>& values);
