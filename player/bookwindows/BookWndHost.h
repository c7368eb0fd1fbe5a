// What the docket, note and symbol windows need of the running program: its options, the note
// edit that last had the focus, the boxes, the server sends and the notes of the open
// recording. The application implements it; tests put a fake in.
#pragma once
#include <cstdint>
#include <string>

class CHvkDockVal;
class CMainOpt;
class CSymbolKeyFilter;
class CWorkInfo;
class QWidget;
struct WorkNotesData;

// The open recording as the notes window sees it.
struct NotesAccess {
    CWorkInfo* notes = nullptr; // null: no recording is open
    bool growing = false;       // still being recorded
    bool readOnly = false;
    bool webEdit = false;   // edited on the web access server
    bool fullRights = true; // the server grants full editing
    int protectedField = 0; // 1-based number of the field the server protects; 0 none
};

class IBookWndHost {
public:
    virtual ~IBookWndHost() = default;

    virtual CMainOpt& Options() = 0;
    // The program's national-character keys for note edits.
    virtual CSymbolKeyFilter& SymbolKeys() = 0;

    // The note edit that had the focus last, with its selection (Insert Symbol goes there);
    // null clears it.
    virtual void SetLastEdit(QWidget* edit, int start, int end) = 0;
    virtual QWidget* GetLastEdit(int* start, int* end) const = 0;

    // A box with the application's title; the answer (kIdOk, ...).
    virtual int MessageBox(const std::string& text, uint32_t type) = 0;
    // The application's error box for its last error.
    virtual void MessErrBox() = 0;

    // Server editing: 1 sent (refused: the server refused the values), -1 the send failed,
    // 0 nothing could be sent (the reason is in the application's error object).
    virtual int SendDocket(const CHvkDockVal& values, bool* refused) = 0;
    virtual int SendFixNotes(const WorkNotesData& notes, bool* refused) = 0;
    // After a failed send: the player view looks at the server session again.
    virtual void PostWebEditChange() = 0;

    // The Insert Symbol window, for the last note edit.
    virtual void RequestInsertSymbol() = 0;

    virtual NotesAccess RecordingNotes() = 0;
};
