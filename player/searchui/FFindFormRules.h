// The rules of the find window's form, apart from its widgets: splitting and joining the
// folder list, the date check, the histories of the text fields, whether the index is worth
// asking, the criteria of a search and the status line after it.
#pragma once
#include "FFindPrm.h"
#include "WinTime.h"

#include <string>
#include <vector>

constexpr int kFFindHistMost = 20;
constexpr int kFFindDockDefs = 10;

// The folder field cut at ";", each part trimmed of blanks, empty parts dropped.
std::vector<std::string> SplitFolderList(const std::string& text);
// The folders with ";" after each but the last and two blanks before each but the first.
std::string JoinFolderList(const std::vector<std::string>& folders);
// Drops later repeats (compared exactly: two writings that differ in case both stay).
void DropRepeatedFolders(std::vector<std::string>& folders);

// False in date mode 2 when the from day lies after the to day (times of day do not count).
bool IsDateRangeValid(int dateMode, const hvk::platform::SYSTEMTIME& from, const hvk::platform::SYSTEMTIME& to);
// The day of a picker as the criteria carry it: "%04d%02d%02d".
std::string DockDateText(const hvk::platform::SYSTEMTIME& day);
// A SYSTEMTIME as the four integers an option keeps (two 16-bit fields each, the first in the
// low half), and back.
void SystemTimeToInts(const hvk::platform::SYSTEMTIME& t, int32_t out[4]);
hvk::platform::SYSTEMTIME IntsToSystemTime(const int32_t in[4]);
// The day alone (hour, minute, second and milliseconds 0).
hvk::platform::SYSTEMTIME DayOnly(hvk::platform::SYSTEMTIME t);

// A searched value: an entry equal to it without regard to case moves to the front (and takes
// the new writing); a new non-empty value is put in front and the list keeps at most 20.
// Returns the index to select (0), or -1 when nothing was put in front (an empty value).
int PushHistory(std::vector<std::string>& history, const std::string& value);
// The list as stored when the window closes: an empty field puts an empty entry in front
// (unless the list already starts with one), so the first entry is always the field's last
// searched value.
void HistoryForSave(std::vector<std::string>& history, const std::string& value);
// The list a combo box shows from a stored history: entry 0 always (the field's value), the
// later entries when not empty. value gets entry 0; an empty entry 0 is then left out.
std::vector<std::string> HistoryForShow(const std::vector<std::string>& stored, std::string* value);

// One docket field of the form as the criteria need it.
struct FFindDockInput {
    bool used = false;     // the docket definition uses the field
    bool isDate = false;   // a date field
    bool dateUsed = false; // its date box is checked
    std::string text;      // a text field's value
    hvk::platform::SYSTEMTIME date {};
};

// What the form holds when a search starts.
struct FFindFormInput {
    std::string pattern;
    std::vector<std::string> folders; // already split, checked and without repeats
    bool subfolders = true;
    bool usePhonetic = true;
    int phoneticAlg = 1;
    std::string text;
    bool docketRows = true; // "FFindExtDlg": the docket rows take part
    FFindDockInput dock[kFFindDockDefs];
    int dateMode = 0;
    hvk::platform::SYSTEMTIME from {};
    hvk::platform::SYSTEMTIME to {};
};

// The criteria of the search; use index is left to WantsIndex.
FFindPrm BuildFindPrm(const FFindFormInput& in);
// The index is asked only when the option says so and something narrows the search: a text,
// a date criterion or a docket text.
bool WantsIndex(bool useIndexOpt, const FFindPrm& prm);
// The status line after a search: the count of the list of the selected tab.
std::string SearchEndStatus(bool stopped, int count);
// The slot (0-9) of every used definition: the first ceil(n/2) fill the left column, the
// others the right; -1 for unused ones.
void AssignDocketSlots(const bool used[kFFindDockDefs], int slots[kFFindDockDefs]);
