// Texts of a certificate the signing dialogs show, and how those dialogs ask the user.
#pragma once
#include "CertCtx.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

// The end of the certificate's validity as a short date in local time; empty without one.
QString CertExpiryText(const CCertCtx& cert);
// "Issued to: ...\nIssued by: ...\nExpiration date: ...\n"; empty without a certificate.
QString CertSummaryText(const CCertCtx& cert);

// (text, box type) → the pressed button; by default the application's boxes.
using AskFn = std::function<int(const std::string& text, uint32_t type)>;
AskFn ApplicationAsk();
