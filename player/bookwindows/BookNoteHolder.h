// How the bookmark note pane reaches the open recording, its bookmark model and the list: the
// bookmark frame holds the pane and answers for all three.
#pragma once
#include <cstdint>
#include <string>

class CWorkBook;
class CWorkFile;
class IHvkDockHistStore;

class IBookNoteHolder {
public:
    virtual ~IBookNoteHolder() = default;
    // The open recording and its bookmark model; null when none is open.
    virtual CWorkFile* GetWorkFile() = 0;
    virtual CWorkBook* GetBook() = 0;
    // A recording is open, it is not still being recorded and it is writable (or edited on
    // the server).
    virtual bool IsEditable() = 0;
    virtual bool IsCmdEnabled(int cmd) = 0;
    // The field that has the focus now (1 speaker, 2 notes, 3 private notes): a search starts
    // there.
    virtual void FieldFocused(int field) = 0;
    // The list takes the focus (backwards: from the pane's first field).
    virtual void FocusList(bool backwards) = 0;
    // An edited field of the pane (control id 3536 notes, 3537 speaker, 3538 private notes)
    // written back to the model, the sound image and the list row. keepUnchanged: the item's
    // own changed mark stays (a docket completed for the server).
    virtual void SetItemField(uint32_t id, int ctrlId, const std::string& text, bool keepUnchanged) = 0;
    // The field histories of the docket dialog.
    virtual IHvkDockHistStore* DocketHistory() = 0;
    // Shows the application's error box for its error object.
    virtual void ShowError() = 0;
};
