// "Edit Fields": the file notes' named fields (at most nine shown, each with its history of
// entered values) and their free text. Opening it records the current values in the
// histories; OK stores the trimmed texts into the caller's working copy and, while the
// recording is edited on the server, sends a changed copy before the dialog closes.
#pragma once
#include "DlgExt.h"
#include "WorkInfo.h"

#include <vector>

class CComboBoxExt;
class CButtonStyle;
class CNoteEditTracker;
class IBookWndHost;
class QLabel;
class QPlainTextEdit;

class CNoteFixDlg : public CDlgExt {
    Q_OBJECT
public:
    static constexpr int kMaxFields = 9;

    CNoteFixDlg(IBookWndHost& host, WorkNotesData& record, QWidget* parent);
    ~CNoteFixDlg() override;

    // Server editing: the record as it is now is what the server has; restricted locks the
    // protected field (1-based; 0 none). Before DoModal.
    void SetServerItem(bool restricted, int protectedField);

    int FieldCount() const { return int(m_combos.size()); }
    CComboBoxExt* FieldCombo(int i) const { return m_combos[size_t(i)]; }
    QLabel* FieldLabel(int i) const { return m_labels[size_t(i)]; }
    QPlainTextEdit* NotesEdit() const { return m_notes; }

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void Build();
    void StoreFieldValues();
    QString LabelText(int i) const;

    IBookWndHost& m_host;
    WorkNotesData& m_record;
    WorkNotesData m_reference;
    bool m_server = false;
    bool m_restricted = false;
    int m_protectedField = 0;
    std::vector<QLabel*> m_labels;
    std::vector<CComboBoxExt*> m_combos;
    QPlainTextEdit* m_notes = nullptr;
    CButtonStyle* m_symbol = nullptr;
    CNoteEditTracker* m_tracker = nullptr;
    bool m_built = false;
};
