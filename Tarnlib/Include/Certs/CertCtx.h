// An owning holder of one certificate (with its private key when it came from a personal
// store): names, validity, comparison, chain building and verification, chain text, the view
// dialog and creation from encoded bytes. Failures are recorded in g_MessErr.
#pragma once
#include "CertStore.h"
#include "WinTime.h"

#include <cstdint>
#include <string>
#include <vector>

class CMessError;

// Chain statuses, as the signing and verification code and the error texts know them.
constexpr uint32_t TRUST_E_CERT_SIGNATURE = 0x80096004;
constexpr uint32_t TRUST_E_BASIC_CONSTRAINTS = 0x80096019;
constexpr uint32_t CERT_E_EXPIRED = 0x800B0101;
constexpr uint32_t CERT_E_UNTRUSTEDROOT = 0x800B0109;
constexpr uint32_t CERT_E_CHAINING = 0x800B010A;
constexpr uint32_t TRUST_E_FAIL = 0x800B010B;
constexpr uint32_t CRYPT_E_REVOKED = 0x80092010;
constexpr uint32_t CRYPT_E_REVOCATION_OFFLINE = 0x80092013;

// Name types and flags of GetNameString.
constexpr uint32_t CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
constexpr uint32_t CERT_NAME_ISSUER_FLAG = 1;

class CCertCtx;

// The view dialog lives in the user interface; it installs itself here at start-up.
// Returns 0 when shown, 1223 when the user closed it, another Win32 code on failure.
class ICertViewer {
public:
    virtual ~ICertViewer() = default;
    virtual uint32_t ShowCertificate(const CCertCtx& cert, void* ownerWindow) = 0;
};

// A built chain: the certificate first, up to the last one found (the root when complete).
class CCertChain {
public:
    CCertChain() = default;
    ~CCertChain();
    CCertChain(const CCertChain&) = delete;
    CCertChain& operator=(const CCertChain&) = delete;
    void Free();
    const std::vector<X509*>& Elements() const { return m_elems; }
    // Policy status of the chain (0: trusted), with the time check on or off.
    uint32_t Status(bool checkTime) const;

private:
    friend class CCertCtx;
    std::vector<X509*> m_elems;
    bool m_sigBad = false, m_untrustedRoot = false, m_partial = false, m_expired = false;
    bool m_revoked = false, m_revocationUnknown = false, m_badCa = false, m_other = false;
};

class CCertCtx {
public:
    CCertCtx() = default;
    CCertCtx(const CCertCtx& other) = default; // shares the context: every holder owns a reference
    explicit CCertCtx(PCCERT_CONTEXT ctx) : m_ctx(std::move(ctx)) { }
    ~CCertCtx() = default;
    CCertCtx& operator=(const CCertCtx& other)
    {
        Assign(other);
        return *this;
    }

    void Free() { m_ctx.reset(); }
    void Assign(const CCertCtx& other);
    void Attach(PCCERT_CONTEXT ctx) { m_ctx = std::move(ctx); }
    // Takes over a certificate reference (and key reference, may be null).
    void Attach(X509* cert, EVP_PKEY* key = nullptr);
    PCCERT_CONTEXT Detach() { return std::move(m_ctx); }
    const PCCERT_CONTEXT& Get() const { return m_ctx; }
    X509* Cert() const { return m_ctx ? m_ctx->cert : nullptr; }
    EVP_PKEY* PrivateKey() const { return m_ctx ? m_ctx->key : nullptr; }
    bool IsEmpty() const { return !m_ctx || !m_ctx->cert; }

    // DER bytes of an X.509 certificate.
    bool CreateFromEncoded(const uint8_t* bytes, uint32_t count);
    std::vector<uint8_t> GetEncoded() const;

    std::string GetSubjectName() const;
    std::string GetIssuerName() const;
    bool GetNameString(std::string& out, uint32_t type, uint32_t flags) const;
    bool GetNotAfter(hvk::platform::FILETIME& out) const;
    bool HasPrivateKey() const { return m_ctx && m_ctx->key; }
    bool IsTimeInvalid() const;
    bool IsEqual(const CCertCtx& other) const;

    // Builds the chain from the stores (and the extra certificates); 0 or an HRESULT. Chains
    // are checked for revocation against the CRLs kept in the stores; nothing is fetched, so
    // the online flag and the time-out change nothing here. A failure is recorded in err
    // (g_MessErr when null).
    static uint32_t CreateChain(const CCertCtx& cert, const std::vector<CCertCtx>* extra, CCertChain& chain,
        bool offline, int timeoutSec, CMessError* err = nullptr);
    // True when the chain could be built and its signatures are intact; status 0 only for a
    // trusted chain (a nonzero status with true: intact but untrusted, expired, revoked, or
    // revocation unknown).
    bool VerifyChain(bool online, bool checkTime, int timeoutSec, uint32_t* status) const;
    std::string GetChainText() const;
    CCertCtx FindInMyStores() const;
    bool ShowDialog(void* ownerWindow) const;

    static void SetViewer(ICertViewer* viewer);

private:
    PCCERT_CONTEXT m_ctx;
};

// The encoded bytes of the holder's certificate in a new array the caller frees (delete[]);
// null and 0 for an empty holder; nothing when an output is missing.
void GetCertBytes(const CCertCtx& cert, uint8_t** bytes, uint32_t* length);
