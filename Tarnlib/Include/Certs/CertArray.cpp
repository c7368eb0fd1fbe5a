/*
 * Gathers certificates that have a private key from named stores and writes text reports about
 * such stores. Both paths read a store through OpenCertStore and pass over certificates without a
 * private key. Loading records a failure in g_MessErr, while a report puts the error text into its
 * own output.
 */
#include "CertArray.h"

#include "MessError.h"
#include "STLHelper.h"

#include <ctime>

void CCertArray::LoadStore(const std::string& name, uint32_t flags)
{
    CertStoreContent content;
    uint32_t err = 0;
    if (!OpenCertStore(name, flags, content, &err)) {
        g_MessErr.SetError("CRTL3AR8FT6YB1C", err, {}, CertStoreFolder(name, flags));
        return;
    }
    for (auto& c : content.certs) {
        CCertCtx holder(c);
        if (!holder.HasPrivateKey())
            continue;
        bool known = false;
        // Equality here means the same issuer and serial number, so a certificate present in two
        // stores is kept once, in its first position.
        for (const CCertCtx& have : *this)
            if (have.IsEqual(holder)) {
                known = true;
                break;
            }
        if (!known)
            push_back(holder);
    }
}

void CCertArray::LoadMyStores()
{
    // The user's store comes first, so its copy wins over an equal one of the machine. If one
    // store fails to open, the other is still loaded.
    clear();
    LoadStore("MY", CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG);
    LoadStore("MY", CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG);
}

namespace {

// The end of the validity period as a UTC date text, empty when it cannot be read.
std::string NotAfterText(const CCertCtx& c)
{
    hvk::platform::FILETIME ft {};
    if (!c.GetNotAfter(ft))
        return {};
    const uint64_t v = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns steps from 1601, and 11644473600 seconds lie between 1601 and 1970:
    // 116444736000000000 steps give 1970-01-01 00:00:00.
    const time_t t = static_cast<time_t>(int64_t(v / 10000000ULL) - 11644473600LL);
    std::tm tm {};
    if (!gmtime_r(&t, &tm))
        return {};
    return FormatStr("%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
        tm.tm_min, tm.tm_sec);
}

} // namespace

std::string GetStoreReport(const std::string& name, uint32_t flags)
{
    std::string out = FormatStr("STORE: %s %08x\r\n", name.c_str(), flags);
    CertStoreContent content;
    uint32_t err = 0;
    if (!OpenCertStore(name, flags, content, &err)) {
        // A separate error object formats the text, so this failure is not set on g_MessErr.
        CMessError own(1);
        own.SetError("CRTR5GE2MW9QJ4K", err, {}, CertStoreFolder(name, flags));
        out += own.GetInfoText();
        out += "\r\n";
    } else {
        for (auto& c : content.certs) {
            CCertCtx holder(c);
            if (holder.HasPrivateKey())
                out += FormatStr("%s/%s %s\r\n", holder.GetSubjectName().c_str(), holder.GetIssuerName().c_str(),
                    NotAfterText(holder).c_str());
        }
    }
    out += "\r\n";
    return out;
}

std::string GetSignInfoReport()
{
    std::string out = "Sign info (begin) ===============\r\n\r\n";
    for (const char* name : {"MY", "CA", "ROOT", "SPC"}) {
        out += GetStoreReport(name, 0x1C000);
        out += GetStoreReport(name, 0x2C000);
    }
    out += "Sign info (end) =================\r\n";
    return out;
}
