// "Select Certificate": the certificates of the personal stores that can sign (the user's, then
// the machine's; each once, each with its private key), with their names and expiry.
#pragma once
#include "CertArray.h"
#include "CertText.h"
#include "DlgExt.h"

class COptProf;
class CListCtrlExt;
class QPushButton;

class CSelCertDlg : public CDlgExt {
    Q_OBJECT
public:
    // certs: the candidates (by default the personal stores').
    CSelCertDlg(
        const CCertCtx& proposed, COptProf& options, QWidget* parent = nullptr, const CCertArray* certs = nullptr);
    ~CSelCertDlg() override;

    const CCertCtx& Chosen() const { return m_chosen; }
    int RowCount() const;
    int SelectedRow() const;
    void SelectRow(int row);
    bool CanAccept() const;
    void ViewSelected();
    AskFn ask = ApplicationAsk();

public slots:
    void accept() override;

private:
    void Fill();
    void UpdateButtons();

    COptProf& m_options;
    CCertArray m_certs;
    CCertCtx m_chosen;
    CListCtrlExt* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_view = nullptr;
};
