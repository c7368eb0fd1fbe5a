// The rules of the bookmark text choice (Copy to Clipboard, Export to Text File, Print): which
// data the check list offers and marks "(empty)", how the checks become the option bits, the
// refusals of an empty choice, and which path a text export may write. No windows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BookTextPresence;

// 1 = nothing of this kind among the bookmarks considered (all start at 1).
struct CopyTxtEmpty {
    int fileNotes = 1, position = 1, dateTime = 1, speaker = 1, notes = 1, privNotes = 1, autoBooks = 1;
};
// The emptiness the work file reports; noneConsidered: no bookmark is considered at all (only
// the selected ones, and none is selected), so position and date are empty too.
CopyTxtEmpty CopyTxtEmptyOf(const BookTextPresence& presence, bool noneConsidered);

// One entry of the check list: its item data (0 file notes, 1-7 the bookmark data), its label
// with the "(empty)" mark and its check.
struct CopyTxtItem {
    int data = 0;
    std::string label;
    bool checked = false;
};
constexpr int kCopyTxtItems = 8;
std::vector<CopyTxtItem> CopyTxtItems(const CopyTxtEmpty& empty, bool fileNotes, int32_t bits);
// The bit (BOOKTXT_*) of an item data 1-7; 0 for the file notes and anything else.
int32_t CopyTxtBitOf(int data);
// The checked item datas into the file-notes choice and the bits.
void ReadCopyTxtChecks(const std::vector<int>& checkedData, bool* fileNotes, int32_t* bits);
// The label of the "only selected" button: the base text, in selection mode with "  (n)".
std::string CopyTxtSelText(const std::string& base, bool selectedOnly, int selectedCount);
// The text id of the refusal of a choice (no data 60545, no selected bookmark 60178); 0 when
// the choice may go on.
unsigned CopyTxtRefusal(bool fileNotes, int32_t bits, bool selectedOnly, int selectedCount);

// What a text export does with the path the user chose.
struct TxtPathCheck {
    enum Outcome { kAccept, kAskReplace, kRefuse } outcome = kAccept;
    std::string path;    // the path written (".txt" added where the name had another extension)
    std::string message; // the refusal, or the replace question
};
// The file's state as the file system reports it.
struct TxtFileState {
    bool exists = false;
    bool readOnly = false;
};
// A path whose name or length the system cannot take is refused, never cut.
TxtPathCheck AcceptTxtPath(const std::string& chosen, const TxtFileState& state);
// The path AcceptTxtPath writes (the extension made ".txt"), before any check.
std::string TxtPathOf(const std::string& chosen);
// The name an export proposes for a recording: its name part with ".txt".
std::string ProposedTxtName(const std::string& recordingName);

// The refusal of a file to attach ("You cannot attach ..."); empty when it may be attached.
std::string AttachRefusal(const std::string& path);
