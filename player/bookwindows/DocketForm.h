// The rules of the docket dialog without its widgets: which rows a docket shows and how (from
// the definition and the values), what each offers from its history, and what OK does with
// the entered texts: the checks in row order, the normalisation of template fields, and the
// send of a server case. The entered values go into a copy; the caller's record changes only
// when the whole form passed (and the server took it).
#pragma once
#include "BookItem.h"
#include "HvkDockDef.h"
#include "HvkDockVal.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Field types of a docket definition.
namespace DockType {
constexpr int kText = 0, kList = 1, kTemplate = 2, kDate = 3;
}

struct DocketRow {
    CHvkDockFldPrm prm; // a date row whose value is no date shows as a text row without history
    std::vector<std::string> history;
    int preselect = -1; // the history entry selected at first
};

// What the user entered in a row: the text (list rows: the selected entry, empty for none), or
// the date of a date row.
struct DocketRowInput {
    std::string text;
    HvkSysTime date {};
};

struct DocketOkResult {
    enum Action { Close, StayOpen, Cancel };
    Action action = StayOpen;
    int focusRow = -1;          // the row whose input takes the focus; -1: leave it
    std::string message;        // a box to show first (empty: none)
    uint32_t boxIcon = 0;       // kMbIconWarning or kMbIconError
    bool showAppError = false;  // the application's error box (the send could not be made)
    bool postWebChange = false; // server editing must look at the session again (send failed)
};

class DocketForm {
public:
    // editing: an existing docket (not a new one).
    DocketForm(const CHvkDockDef* def, const CHvkDockVal& values, bool editing);

    // Server editing: the item record made for a case; only a case takes it. restricted: the
    // user may not change the protected fields.
    void SetServerItem(bool restricted, const CBookItem& item);
    // The histories of the rows that keep one; selFromList pre-selects the newest entry.
    void LoadHistory(IHvkDockHistStore* store, bool selFromList);

    const std::vector<DocketRow>& Rows() const { return m_rows; }
    const CHvkDockVal& Values() const { return m_values; }
    bool IsEditing() const { return m_editing; }
    // True when the stored values go into the rows (some row holds a value, or notes exist);
    // otherwise the rows keep their initial state.
    bool LoadsValues() const;
    // The row's input is locked: server editing with restricted rights and a protected name.
    bool IsLocked(int row) const;
    // "New Docket", "Edit Case", ...; empty for another kind.
    std::string Caption() const;
    // The notes' title of the definition, as the docket's text names the notes.
    const std::string& NotesTitle() const { return m_notesTitle; }

    // 1 sent, -1 the send failed, 0 nothing could be sent; refused: the server refused values.
    using ServerSend = std::function<int(const CHvkDockVal& values, bool* refused)>;
    // One input per row, in row order.
    DocketOkResult OnOK(const std::vector<DocketRowInput>& inputs, const std::string& notes, const ServerSend& send);
    // After Close: the values to keep and the server record as sent (when there is one).
    const CHvkDockVal& Result() const { return m_result; }
    const std::optional<CBookItem>& ServerItem() const { return m_serverItem; }

private:
    bool IsProtectedName(const std::string& name) const;
    bool HoldsValue(const DocketRow& row) const;
    std::string RefusedList() const;

    CHvkDockVal m_values;
    CHvkDockVal m_result;
    bool m_editing;
    std::vector<DocketRow> m_rows;
    std::string m_notesTitle;
    CStrPair m_protected;
    bool m_restricted = false;
    std::optional<CBookItem> m_serverItem;
};
