// "Sign File": the certificate to sign with, its names and expiry; another can be chosen or
// viewed. Sign checks the certificate's chain first and asks about an expired one.
#pragma once
#include "CertArray.h"
#include "CertText.h"
#include "DlgExt.h"

class COptProf;
class QPushButton;
class QPlainTextEdit;

class CSignDlg : public CDlgExt {
    Q_OBJECT
public:
    CSignDlg(const CCertCtx& proposed, COptProf& options, QWidget* parent = nullptr);

    const CCertCtx& Chosen() const { return m_chosen; }
    void SetChosen(const CCertCtx& cert);
    QString Description() const;
    // The candidates of "Select..." (by default the personal stores').
    const CCertArray* candidates = nullptr;
    AskFn ask = ApplicationAsk();

public slots:
    void accept() override;
    void SelectCertificate();
    void ViewCertificate();

private:
    void Renew();

    COptProf& m_options;
    CCertCtx m_chosen;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_view = nullptr;
};
