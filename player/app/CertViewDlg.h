// The certificate viewer of the signing dialogs: subject, issuer, validity, serial number and
// the chain as the stores build it, read-only. Installed as the certificates' viewer at start.
#pragma once
#include "CertCtx.h"
#include "DlgExt.h"

class CCertViewDlg : public CDlgExt {
    Q_OBJECT
public:
    CCertViewDlg(const CCertCtx& cert, QWidget* parent = nullptr);
    // The facts shown, one per line.
    static QString DescribeCertificate(const CCertCtx& cert);
    // Makes this dialog the viewer of CCertCtx::ShowDialog.
    static void Install();
};
