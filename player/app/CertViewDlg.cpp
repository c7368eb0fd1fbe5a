/*
 * Shows a certificate as read-only text in a modal dialog. Install registers a viewer object with
 * CCertCtx; its ShowCertificate opens the dialog, whose constructor fills the text from
 * DescribeCertificate.
 */
#include "CertViewDlg.h"

#include "CertText.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <openssl/bn.h>
#include <openssl/x509.h>

namespace {

// The serial belongs to the certificate and must not be freed, while bn and hex are owned here.
// Both free functions accept null, so each failed step ends in "?" with the same clean-up.
QString Serial(const CCertCtx& cert)
{
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.Cert());
    BIGNUM* bn = serial ? ASN1_INTEGER_to_BN(serial, nullptr) : nullptr;
    char* hex = bn ? BN_bn2hex(bn) : nullptr;
    const QString text = hex ? QString(hex) : QString("?");
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

class QtCertViewer : public ICertViewer {
public:
    uint32_t ShowCertificate(const CCertCtx& cert, void* ownerWindow) override
    {
        // ownerWindow must point to a QWidget or be null, since the cast below cannot check it.
        if (cert.IsEmpty())
            return 87; // invalid parameter
        CCertViewDlg dlg(cert, static_cast<QWidget*>(ownerWindow));
        dlg.DoModal();
        return 0;
    }
};

} // namespace

QString CCertViewDlg::DescribeCertificate(const CCertCtx& cert)
{
    if (cert.IsEmpty())
        return {};
    QString text = CertSummaryText(cert);
    if (cert.IsTimeInvalid())
        text += "The certificate is not valid at this time.\n";
    text += "Serial number: " + Serial(cert) + "\n";
    text += "Private key: " + QString(cert.HasPrivateKey() ? "yes" : "no") + "\n\n";
    return text + QString::fromStdString(cert.GetChainText());
}

CCertViewDlg::CCertViewDlg(const CCertCtx& cert, QWidget* parent) : CDlgExt(parent)
{
    setWindowTitle("Certificate");
    resize(520, 380);
    auto* top = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(DescribeCertificate(cert), this);
    text->setReadOnly(true);
    top->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

void CCertViewDlg::Install()
{
    // The viewer is handed over by address, so it is static and outlives this call; calling
    // Install again passes the same object.
    static QtCertViewer viewer;
    CCertCtx::SetViewer(&viewer);
}
