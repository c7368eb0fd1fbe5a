/*
 * Wraps an X.509 certificate and its optional key: decoding, encoding, names, validity,
 * comparison, and building and judging its chain with OpenSSL. CreateChain collects certificates
 * and CRLs from the system stores, lets VerifyCallback note every fault in a ChainFlags, and
 * copies the result into a CCertChain. CCertChain::Status then reduces those flags to one code,
 * which VerifyChain passes on. Errors go to the shared g_MessErr unless the caller of CreateChain
 * supplies its own object. A registered viewer, also shared by the whole program, does the
 * display.
 */
#include "CertCtx.h"

#include "CertArray.h"
#include "MessError.h"
#include "Win32Error.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>
#include <ctime>

using namespace hvk::platform;

namespace {

// Held but not owned: whoever sets a viewer must keep it alive while it is registered. Null means
// that there is none.
std::atomic<ICertViewer*> g_certViewer {nullptr};

constexpr uint32_t kChainFailed = 0x80004005; // E_FAIL

std::string OpenSslText()
{
    // Takes the oldest queued error, usually the closest to the cause, and empties the queue so
    // that leftovers do not turn up in a later message.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (!e)
        return {};
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

std::string SimpleName(const X509_NAME* name)
{
    if (!name)
        return {};
    // The first of these fields that converts to UTF-8 wins: a name with only an organization
    // yields the organization. The text ends at the first zero byte, and a name with none of the
    // fields yields an empty string.
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        const int i = X509_NAME_get_index_by_NID(name, nid, -1);
        if (i < 0)
            continue;
        const ASN1_STRING* v = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
        unsigned char* utf8 = nullptr;
        const int len = ASN1_STRING_to_UTF8(&utf8, v);
        if (len < 0)
            continue;
        std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
        OPENSSL_free(utf8);
        return out.substr(0, out.find('\0'));
    }
    return {};
}

// Faults found during one verification, grouped by the codes that CCertChain::Status can return.
// CreateChain owns the object and hands it to VerifyCallback as application data.
struct ChainFlags {
    bool sigBad = false, untrustedRoot = false, partial = false, expired = false, badCa = false, other = false;
};

int VerifyCallback(int ok, X509_STORE_CTX* ctx)
{
    // OpenSSL also calls this for certificates that pass, with ok set; those leave the flags
    // alone.
    if (!ok) {
        auto* f = static_cast<ChainFlags*>(X509_STORE_CTX_get_app_data(ctx));
        switch (X509_STORE_CTX_get_error(ctx)) {
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
        case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY: f->sigBad = true; break;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED: f->untrustedRoot = true; break;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY: f->partial = true; break;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
        case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
        case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: f->expired = true; break;
        case X509_V_ERR_INVALID_CA:
        case X509_V_ERR_PATH_LENGTH_EXCEEDED: f->badCa = true; break;
        default: f->other = true; break;
        }
    }
    return 1; // go on: every fault of the chain is collected, as the chain engine does
}

void AddStore(const char* name, uint32_t flags, CertStoreContent& into)
{
    uint32_t err = 0;
    CertStoreContent part;
    if (!OpenCertStore(name, flags, part, &err, false))
        return;
    // Certificates are moved over, but CRLs are plain pointers, so the source list is cleared
    // afterwards to leave each CRL in one list only. A store that does not open adds nothing and
    // is not reported.
    for (auto& c : part.certs)
        into.certs.push_back(std::move(c));
    for (X509_CRL* crl : part.crls)
        into.crls.push_back(crl);
    part.crls.clear();
}

} // namespace

CCertChain::~CCertChain()
{
    Free();
}

// Drops the chain's reference to each certificate and resets all flags, so one object can be used
// for several CreateChain calls.
void CCertChain::Free()
{
    for (X509* x : m_elems)
        X509_free(x);
    m_elems.clear();
    m_sigBad = m_untrustedRoot = m_partial = m_expired = false;
    m_revoked = m_revocationUnknown = m_badCa = m_other = false;
}

// The order of the tests is the order of precedence, since only the first fault is returned: a
// chain that is both partial and expired gives CERT_E_CHAINING. With checkTime false, expiry is
// passed over and later faults can still show. Unknown revocation comes last, so it never hides
// another fault.
uint32_t CCertChain::Status(bool checkTime) const
{
    if (m_sigBad)
        return TRUST_E_CERT_SIGNATURE;
    if (m_partial)
        return CERT_E_CHAINING;
    if (m_untrustedRoot)
        return CERT_E_UNTRUSTEDROOT;
    if (m_badCa)
        return TRUST_E_BASIC_CONSTRAINTS;
    if (m_expired && checkTime)
        return CERT_E_EXPIRED;
    if (m_revoked)
        return CRYPT_E_REVOKED;
    if (m_other)
        return TRUST_E_FAIL;
    if (m_revocationUnknown)
        return CRYPT_E_REVOCATION_OFFLINE;
    return 0;
}

// Copies share one CertContext; the certificate itself is not duplicated.
void CCertCtx::Assign(const CCertCtx& other)
{
    if (&other != this)
        m_ctx = other.m_ctx;
}

// Takes over both references, so callers must not free them afterwards. Without a certificate the
// key is released at once and the object becomes empty.
void CCertCtx::Attach(X509* cert, EVP_PKEY* key)
{
    if (!cert) {
        EVP_PKEY_free(key);
        m_ctx.reset();
        return;
    }
    m_ctx = std::make_shared<CertContext>(cert, key);
}

bool CCertCtx::CreateFromEncoded(const uint8_t* bytes, uint32_t count)
{
    // The old certificate goes first, so a failed call leaves the object empty rather than holding
    // the previous one.
    Free();
    if (!bytes || count == 0) {
        g_MessErr.SetError("CRTE6CD1NV0BY7Q", kErrInvalidHandle);
        return false;
    }
    // d2i_X509 moves the pointer it is given, so it gets a copy.
    const unsigned char* p = bytes;
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(count));
    if (!cert) {
        g_MessErr.SetError("CRTK2PX8EN4DC1Z", kErrInvalidData, {}, OpenSslText());
        return false;
    }
    Attach(cert);
    return true;
}

std::vector<uint8_t> CCertCtx::GetEncoded() const
{
    std::vector<uint8_t> out;
    if (IsEmpty())
        return out;
    // The first call only measures the length and the second writes. Because i2d_X509 advances its
    // pointer, p is passed instead of the vector's own address.
    const int len = i2d_X509(Cert(), nullptr);
    if (len <= 0)
        return out;
    out.resize(static_cast<size_t>(len));
    unsigned char* p = out.data();
    i2d_X509(Cert(), &p);
    return out;
}

std::string CCertCtx::GetSubjectName() const
{
    std::string s;
    GetNameString(s, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0);
    return s;
}

std::string CCertCtx::GetIssuerName() const
{
    std::string s;
    GetNameString(s, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG);
    return s;
}

bool CCertCtx::GetNameString(std::string& out, uint32_t /*type*/, uint32_t flags) const
{
    out.clear();
    if (IsEmpty())
        return false;
    // The result is true for any loaded certificate, even if its name has no usable field and out
    // stays empty.
    out = SimpleName((flags & CERT_NAME_ISSUER_FLAG) ? X509_get_issuer_name(Cert()) : X509_get_subject_name(Cert()));
    return true;
}

bool CCertCtx::GetNotAfter(FILETIME& out) const
{
    if (IsEmpty())
        return false;
    std::tm tm {};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(Cert()), &tm) != 1)
        return false;
    // The fields are UTC, hence timegm rather than mktime. Shifting by the seconds from 1601 to
    // 1970 and scaling to 100 ns steps turns 1970-01-01 into 116444736000000000.
    const int64_t t = static_cast<int64_t>(timegm(&tm));
    const uint64_t ft = static_cast<uint64_t>(t + 11644473600LL) * 10000000ULL;
    out.dwLowDateTime = static_cast<uint32_t>(ft);
    out.dwHighDateTime = static_cast<uint32_t>(ft >> 32);
    return true;
}

bool CCertCtx::IsTimeInvalid() const
{
    if (IsEmpty())
        return true;
    // X509_cmp_current_time returns 0 for a time it cannot read, and both tests count that as
    // invalid.
    return X509_cmp_current_time(X509_get0_notBefore(Cert())) >= 0
        || X509_cmp_current_time(X509_get0_notAfter(Cert())) <= 0;
}

// Issuer and serial number together identify a certificate; the private key plays no part. Two
// empty objects are equal, an empty and a loaded one are not.
bool CCertCtx::IsEqual(const CCertCtx& other) const
{
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    return X509_NAME_cmp(X509_get_issuer_name(Cert()), X509_get_issuer_name(other.Cert())) == 0
        && ASN1_INTEGER_cmp(X509_get0_serialNumber(Cert()), X509_get0_serialNumber(other.Cert())) == 0;
}

// Returns 0 once a chain has been examined, even if it has faults; those are found through
// chain.Status. A nonzero result means that the check itself could not be done, and the error is
// then set on err, or on g_MessErr if err is null.
uint32_t CCertCtx::CreateChain(const CCertCtx& cert, const std::vector<CCertCtx>* extra, CCertChain& chain,
    bool /*offline*/, int /*timeoutSec*/, CMessError* err)
{
    CMessError& e = err ? *err : g_MessErr;
    chain.Free();
    if (cert.IsEmpty()) {
        e.SetError("CRT9MZ3TQ0VH5LB", kErrInvalidHandle);
        return 0x80070000u | kErrInvalidHandle;
    }
    // Both collections must live until the OpenSSL objects are freed, as the untrusted stack
    // borrows certificates from them.
    CertStoreContent roots, others;
    AddStore("ROOT", CERT_SYSTEM_STORE_CURRENT_USER, roots);
    AddStore("ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, roots);
    for (uint32_t scope : {CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE}) {
        AddStore("CA", scope, others);
        AddStore("MY", scope, others);
    }

    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    uint32_t result = 0;
    ChainFlags flags;
    if (!store || !untrusted || !ctx) {
        result = kChainFailed;
    } else {
        // Certificates from ROOT and OpenSSL's default paths act as trust anchors. Those from CA,
        // MY and the caller only help to find issuers.
        for (const auto& c : roots.certs)
            X509_STORE_add_cert(store, c->cert);
        X509_STORE_set_default_paths(store);
        for (const auto& c : others.certs)
            sk_X509_push(untrusted, c->cert);
        if (extra)
            for (const CCertCtx& c : *extra)
                if (!c.IsEmpty())
                    sk_X509_push(untrusted, c.Cert());
        if (X509_STORE_CTX_init(ctx, store, cert.Cert(), untrusted) != 1) {
            result = kChainFailed;
        } else {
            // Must be set before verification starts, because the callback writes through this
            // pointer.
            X509_STORE_CTX_set_app_data(ctx, &flags);
            X509_STORE_CTX_set_verify_cb(ctx, VerifyCallback);
            // A negative value means that verification could not run. Faults in the certificates
            // go into flags and leave result at 0.
            if (X509_verify_cert(ctx) < 0)
                result = kChainFailed;
            else if (STACK_OF(X509)* built = X509_STORE_CTX_get1_chain(ctx)) {
                for (int i = 0; i < sk_X509_num(built); ++i)
                    chain.m_elems.push_back(sk_X509_value(built, i));
                sk_X509_free(built); // the references now belong to the chain
            }
        }
    }
    if (result != 0) {
        e.SetError("CRTB4WN7YK2RS8D", result, {}, OpenSslText());
    } else {
        chain.m_sigBad = flags.sigBad;
        chain.m_untrustedRoot = flags.untrustedRoot;
        chain.m_partial = flags.partial;
        chain.m_expired = flags.expired;
        chain.m_badCa = flags.badCa;
        chain.m_other = flags.other;
        // No chain at all is treated as one whose issuer is missing, so Status cannot report
        // success for it.
        if (chain.m_elems.empty())
            chain.m_partial = true;
        // Revocation from the CRLs kept in the stores: a certificate that names a
        // distribution point and has no CRL of its issuer there has an unknown status.
        std::vector<X509_CRL*> crls = others.crls;
        crls.insert(crls.end(), roots.crls.begin(), roots.crls.end());
        // Each certificate is paired with its issuer, the next element. A chain of leaf,
        // intermediate and root gives two checks, and the last element gets none.
        for (size_t i = 0; i + 1 < chain.m_elems.size(); ++i) {
            X509* c = chain.m_elems[i];
            X509* issuer = chain.m_elems[i + 1];
            if (X509_get_ext_by_NID(c, NID_crl_distribution_points, -1) < 0)
                continue;
            bool found = false;
            for (X509_CRL* crl : crls) {
                // A CRL counts only if it names this issuer and its signature fits the issuer's
                // key. The search goes on after a match, so a revocation in any matching CRL is
                // seen.
                if (X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_issuer_name(c)) != 0
                    || X509_CRL_verify(crl, X509_get0_pubkey(issuer)) != 1)
                    continue;
                found = true;
                X509_REVOKED* rev = nullptr;
                if (X509_CRL_get0_by_cert(crl, &rev, c) == 1)
                    chain.m_revoked = true;
            }
            if (!found)
                chain.m_revocationUnknown = true;
        }
    }
    // These calls accept null, so the same clean-up serves a failed allocation. The context goes
    // first because it refers to the other two.
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_STORE_free(store);
    // Verification can leave entries in the error queue even on success; without this, OpenSslText
    // could report them for a later, unrelated call.
    ERR_clear_error();
    return result;
}

bool CCertCtx::VerifyChain(bool online, bool checkTime, int timeoutSec, uint32_t* status) const
{
    if (status)
        *status = 0;
    if (IsEmpty()) {
        g_MessErr.SetError("CRTV1HQ6ZD3MA9E", kErrInvalidHandle);
        return false;
    }
    CCertChain chain;
    if (CreateChain(*this, nullptr, chain, !online, timeoutSec) != 0) {
        g_MessErr.AddPoint("CRTQ8JS2LC5XN0F");
        return false;
    }
    const uint32_t st = chain.Status(checkTime);
    if (status)
        *status = st;
    // Only a bad signature makes the result false here; other faults are left to the caller
    // through status. An expired chain with checkTime set returns true with CERT_E_EXPIRED in
    // status.
    return st != TRUST_E_CERT_SIGNATURE;
}

std::string CCertCtx::GetChainText() const
{
    if (!IsEmpty()) {
        CCertChain chain;
        // A chain that cannot be built only changes the text; it is no error of the caller's.
        CMessError quiet(1);
        if (CreateChain(*this, nullptr, chain, true, 0, &quiet) == 0 && !chain.Elements().empty()) {
            std::string text;
            // Runs from the certificate itself up to the last issuer found, as in
            // "Leaf/Intermediate/Root". If no chain can be built, the text is subject and issuer,
            // which for an empty object is just "/".
            for (X509* x : chain.Elements()) {
                if (!text.empty())
                    text += '/';
                text += SimpleName(X509_get_subject_name(x));
            }
            return text;
        }
    }
    return GetSubjectName() + "/" + GetIssuerName();
}

CCertCtx CCertCtx::FindInMyStores() const
{
    if (IsEmpty())
        return {};
    // LoadMyStores keeps only certificates with a private key, so this finds the keyed counterpart
    // of a certificate that may have been loaded without one.
    CCertArray mine;
    mine.LoadMyStores();
    for (const CCertCtx& c : mine)
        if (c.IsEqual(*this))
            return c;
    return {};
}

bool CCertCtx::ShowDialog(void* ownerWindow) const
{
    if (IsEmpty())
        return true;
    ICertViewer* viewer = g_certViewer.load();
    const uint32_t r = viewer ? viewer->ShowCertificate(*this, ownerWindow) : kErrNotSupported;
    // Closing the dialog by cancelling counts as success, and so does an empty certificate, for
    // which nothing is shown. Without a viewer the call fails with kErrNotSupported.
    if (r == 0 || r == kErrCancelled)
        return true;
    g_MessErr.SetError("CRTD7FG0UP4WK2H", r);
    return false;
}

void CCertCtx::SetViewer(ICertViewer* viewer)
{
    g_certViewer.store(viewer);
}

// Hands out a buffer from new[] that the caller must release with delete[]. An empty certificate
// gives null and length 0; if either output pointer is null, nothing is written.
void GetCertBytes(const CCertCtx& cert, uint8_t** bytes, uint32_t* length)
{
    if (!bytes || !length)
        return;
    *bytes = nullptr;
    *length = 0;
    const std::vector<uint8_t> enc = cert.GetEncoded();
    if (enc.empty())
        return;
    *bytes = new uint8_t[enc.size()];
    std::memcpy(*bytes, enc.data(), enc.size());
    *length = static_cast<uint32_t>(enc.size());
}
