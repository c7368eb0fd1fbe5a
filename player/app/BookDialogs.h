// The bookmark windows' dialogs that the player view's commands open: copying and exporting
// the notes and bookmarks as text, and the docket dialog. The bookmark windows implement it;
// until they are installed the commands have nothing to open.
#pragma once
#include "HvkDockDef.h"
#include "HvkDockVal.h"
#include "BookItem.h"

#include <optional>
#include <string>

class QWidget;

// What the docket dialog edits: it shows the recording's definition and fills the values.
// During server editing the first main case comes with the item record made for the server
// (the dialog completes it and sends it); the view adds that record as the dialog leaves it.
struct DocketDlgRequest {
    const CHvkDockDef* def = nullptr;
    CHvkDockVal values;
    std::optional<CBookItem> serverItem;
    // The edit session allows full editing (not its restricted mode).
    bool fullEdit = true;
};

class IBookDialogs {
public:
    virtual ~IBookDialogs() = default;
    // The copy dialog; true after OK (its choices are kept in the options "CopyTxt...").
    virtual bool RunCopyTxt(QWidget* parent) = 0;
    // The text-export file dialog starting on the recording's name, its view state kept under
    // "ExpTxt"; the chosen path, empty when cancelled.
    virtual std::string RunExpTxt(QWidget* parent, const std::string& recordingName) = 0;
    // The print dialog of the lists (it prints or opens a preview itself).
    virtual void RunPrintTxt(QWidget* parent, const std::string& recordingName) = 0;
    // The docket dialog; true after OK with the entered values in the request.
    virtual bool RunDocket(QWidget* parent, DocketDlgRequest& req) = 0;
    // Closes an Insert Symbol window that is open (the docket dialog brings its own).
    virtual void CloseSymbolDialog() = 0;
    // Brings the Insert Symbol window up (made over owner when there is none).
    virtual void ShowSymbolDialog(QWidget* owner) = 0;
};
