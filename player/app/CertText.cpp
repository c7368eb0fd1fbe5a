/*
 * Builds the certificate texts for the signing dialogs and a function that asks the user through
 * the application's message box.
 */
#include "CertText.h"

#include "AppBoxUi.h"
#include "MainApp.h"
#include "TimeText.h"

QString CertExpiryText(const CCertCtx& cert)
{
    hvk::platform::FILETIME end {};
    if (cert.IsEmpty() || !cert.GetNotAfter(end))
        return {};
    // The two 32-bit halves are joined into one 64-bit file time before formatting.
    return QString::fromStdString(FileTimeToText((uint64_t(end.dwHighDateTime) << 32) | end.dwLowDateTime, FTT_DATE));
}

QString CertSummaryText(const CCertCtx& cert)
{
    if (cert.IsEmpty())
        return {};
    return "Issued to: " + QString::fromStdString(cert.GetSubjectName()) + "\nIssued by: "
        + QString::fromStdString(cert.GetIssuerName()) + "\nExpiration date: " + CertExpiryText(cert) + "\n";
}

AskFn ApplicationAsk()
{
    return [](const std::string& text, uint32_t type) {
        // The application is looked up when the question is asked; without one the answer is
        // Cancel.
        CMainApp* app = CMainApp::Instance();
        return app ? app->ShowMessage(text, type) : MsgBox::kIdCancel;
    };
}
