// The dialog in which a docket's values are entered or edited: one row per field of the
// definition (a label and, by the field's type, an edit with history, a plain edit, a list or a
// date field; a template field shows its pattern beside it) and the docket's notes. OK checks
// the rows in order and writes the caller's values only when all passed; while a recording is
// edited on the server, a changed case is sent before the dialog closes.
#pragma once
#include "DlgExt.h"
#include "DocketForm.h"

#include <vector>

class CButtonStyle;
class CComboBoxExt;
class CDateTimeCtrlExt;
class CEditExt;
class CNoteEditTracker;
class IBookWndHost;
class IHvkDockHistStore;
class QLabel;
class QPlainTextEdit;

class CDocketDlg : public CDlgExt {
    Q_OBJECT
public:
    // values: the caller's record, written on OK; editing: an existing docket.
    CDocketDlg(IBookWndHost& host, CHvkDockVal& values, const CHvkDockDef* def, bool editing, QWidget* parent);
    ~CDocketDlg() override;

    // Server editing: a case's item record (completed with the text that was sent on OK);
    // restricted locks the protected fields. Before DoModal.
    void SetServerItem(bool restricted, CBookItem* item);
    // Where the field histories come from (none: no history is offered). Before DoModal.
    void SetHistoryStore(IHvkDockHistStore* store) { m_history = store; }

    struct RowWidgets {
        QLabel* label = nullptr;
        CComboBoxExt* history = nullptr;
        CEditExt* edit = nullptr;
        CComboBoxExt* list = nullptr;
        CDateTimeCtrlExt* date = nullptr;
        QLabel* hint = nullptr;
    };
    const std::vector<RowWidgets>& Rows() const { return m_rows; }
    // The control a row's value is entered in.
    QWidget* RowInput(int row) const;
    QPlainTextEdit* NotesEdit() const { return m_notes; }
    CButtonStyle* SymbolButton() const { return m_symbol; }
    const DocketForm& Form() const { return m_form; }

    // OK: the checks, the server send, then the values go to the caller.
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void BuildRows();
    void LoadValues();
    std::vector<DocketRowInput> ReadInputs() const;
    static void SelectListValue(CComboBoxExt* list, const QString& value);

    IBookWndHost& m_host;
    CHvkDockVal& m_values;
    CBookItem* m_serverItem = nullptr;
    IHvkDockHistStore* m_history = nullptr;
    DocketForm m_form;
    std::vector<RowWidgets> m_rows;
    QPlainTextEdit* m_notes = nullptr;
    CButtonStyle* m_symbol = nullptr;
    CNoteEditTracker* m_tracker = nullptr;
    bool m_built = false;
};
