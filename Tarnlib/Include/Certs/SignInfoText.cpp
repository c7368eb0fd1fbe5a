/*
 * Adds a line about the system's CA bundle to the certificate-store report, by cutting the report
 * at its last end marker and writing the marker again behind the new line.
 */
#include "SignInfoText.h"

#include "CertArray.h"
#include "STLHelper.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

std::string TrustBundleLine()
{
    const char* env = std::getenv(X509_get_default_cert_file_env());
    const std::string file = env && *env ? env : X509_get_default_cert_file();
    int count = 0;
    if (FILE* f = std::fopen(file.c_str(), "r")) {
        // The count ends at the end of the file or at the first certificate that does not decode.
        while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
            X509_free(cert);
            ++count;
        }
        std::fclose(f);
    }
    return FormatStr("Trust bundle: %s, %d certificates\r\n", file.c_str(), count);
}

std::string GetSignInfoText()
{
    static const std::string kEnd = "Sign info (end) =================\r\n";
    std::string text = GetSignInfoReport();
    // Without a marker rfind gives npos, and substr then keeps the whole report.
    const size_t end = text.rfind(kEnd);
    return text.substr(0, end) + TrustBundleLine() + "\r\n" + kEnd;
}
