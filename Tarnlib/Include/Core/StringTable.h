// The program's string table in English and French. Each library contributes its own
// entries with RegisterStringTable (typically from a static object in a source file that is
// always linked in); LoadStr and text-or-id arguments read them.
#pragma once
#include <cstddef>
#include <vector>

struct StrTableEntry {
    unsigned id;
    const char* en;
    const char* fr; // null: the English text is used
};

enum class StrLanguage { English, French };

// Adds entries (not copied: the table must live for the program's run). An id already
// present keeps its first text. Returns true so it can initialise a static flag.
bool RegisterStringTable(const StrTableEntry* entries, size_t count);

// Ids that a later table registered again with another English text, in registration order.
// The first text stays, so each is a mistake in one of the two tables.
std::vector<unsigned> StrTableConflicts();

// Every entry registered so far (the first of an id registered twice), by id.
std::vector<StrTableEntry> StrTableEntries();

// Language of LoadStr; by default French when LC_ALL, LC_MESSAGES or LANG starts with "fr".
void SetStrLanguage(StrLanguage lang);
StrLanguage GetStrLanguage();

// Text of the id in the current language, or null when the table has none.
const char* FindStr(unsigned id);

// Ids of the core's own strings.
constexpr unsigned IDS_UNKNOWN_ERROR = 64767; // "Unknown error."
