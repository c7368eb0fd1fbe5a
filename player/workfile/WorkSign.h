// The digital signature of a recording: two detached CMS (PKCS #7) signed messages, one over
// the media data (the file through "data#end") and one over the bookmark-related chunks.
// Signing and checking are streamed: the bytes are fed in pieces and never held whole.
// Trust comes from the system CA store; personal certificates are PKCS #12 files in the
// user's data folder.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/cms.h>

class CMessError;
struct structHvkSign;

// A growable byte buffer of an encoded signature.
class CSignBuf {
public:
    void Reserve(size_t n);
    void SetLength(size_t n, size_t step = 0);
    void Append(const uint8_t* p, size_t n);
    const uint8_t* Data() const { return m_bytes.data(); }
    size_t Length() const { return m_len; }
    size_t Capacity() const { return m_bytes.size(); }
    std::vector<uint8_t> Bytes() const { return {m_bytes.begin(), m_bytes.begin() + m_len}; }
    void Assign(const std::vector<uint8_t>& v);

private:
    std::vector<uint8_t> m_bytes; // capacity, zero-filled past the length
    size_t m_len = 0;
    size_t m_step = 0;
};

// One certificate with its private key when it has one; owns a reference to each.
class CSignCert {
public:
    CSignCert() = default;
    CSignCert(X509* cert, EVP_PKEY* key); // takes new references
    CSignCert(const CSignCert& o) : CSignCert(o.m_cert, o.m_key) { }
    CSignCert& operator=(const CSignCert& o);
    ~CSignCert();
    X509* Cert() const { return m_cert; }
    EVP_PKEY* Key() const { return m_key; }
    bool IsEmpty() const { return !m_cert; }
    bool IsEqual(const CSignCert& o) const;
    std::string GetDisplayName(bool issuer) const;

private:
    X509* m_cert = nullptr;
    EVP_PKEY* m_key = nullptr;
};

// Folder of the user's personal certificates (PKCS #12 files, .p12 or .pfx).
std::string WorkSignPersonalFolder();
// The personal certificate equal to the given one, with its private key; empty when none.
CSignCert WorkSignFindPersonal(const CSignCert& cert, const std::string& passphrase = {});
// Reads one PKCS #12 file; empty on failure.
CSignCert WorkSignLoadP12(const std::string& path, const std::string& passphrase);

struct SignCheckResult {
    std::string strSigner;          // "%s/%s": subject's, then issuer's display name
    bool bChainOk = false;          // chain built and its certificate signatures intact
    bool bChainNoErr = false;       // trusted, in time: no policy error
    bool bSignBad = false;          // the signature does not match the bytes
    std::string strChainErr;        // "%s (0x%X)", empty when none
    uint64_t nSignTime = 0;         // FILETIME (UTC) of the signing-time attribute, 0 when absent
    std::vector<uint8_t> signerDer; // the signer's certificate, to compare the two signers
};

// Chain statuses as the report shows them.
constexpr uint32_t WSIGN_E_CERT_SIGNATURE = 0x80096004;
constexpr uint32_t WSIGN_E_EXPIRED = 0x800B0101;
constexpr uint32_t WSIGN_E_UNTRUSTEDROOT = 0x800B0109;
constexpr uint32_t WSIGN_E_CHAINING = 0x800B010A;
constexpr uint32_t WSIGN_E_FAIL = 0x800B010B;

class CWorkSign {
public:
    enum Which { kData = 0, kTail = 1 };

    explicit CWorkSign(CMessError* pErr = nullptr);
    ~CWorkSign();
    CWorkSign(const CWorkSign&) = delete;
    CWorkSign& operator=(const CWorkSign&) = delete;

    bool StartDataSign(const CSignCert& cert);
    bool StartTailSign();
    bool AddData(const uint8_t* p, size_t n);
    bool AddTailData(const uint8_t* p, size_t n) { return AddData(p, n); }
    bool FinishSign();

    bool OpenVerifyMsg(Which which);
    bool AddVerifyData(const uint8_t* p, size_t n);
    // onlineTrust and timeoutSec are accepted for the option values; revocation data are not
    // fetched, so both only change nothing here.
    bool FinishVerify(SignCheckResult& out, bool onlineTrust, int timeoutSec);

    bool IsSigned() const { return m_data.Length() && m_tail.Length(); }
    void Reset();
    void GetRecord(structHvkSign& out) const;
    void SetRecord(const structHvkSign& in);
    std::string GetSignerText() const;
    const CSignCert& GetSignerCert() const { return m_signer; }

    bool IsChanged() const { return m_changed[0] || m_changed[1]; }
    void ClearChanged() { m_changed[0] = m_changed[1] = 0; }
    const CSignBuf& Buf(Which w) const { return w == kData ? m_data : m_tail; }

private:
    bool OpenSignMsg(CSignBuf& target);
    void CloseMsg();

    CSignBuf m_data, m_tail;
    CSignBuf* m_pTarget = nullptr;
    CMS_ContentInfo* m_cms = nullptr;
    BIO* m_bio = nullptr;
    EVP_MD_CTX* m_md = nullptr; // digest of the bytes being checked
    CMessError* m_pErr;
    std::unique_ptr<CMessError> m_ownErr;
    CSignCert m_signer;
    uint8_t m_changed[2] = {0, 0};
    std::mutex m_cs;
};

// The report of the two check results; true when both signatures are good, both chains are
// trusted and both were made by the same signer.
bool BuildSignReport(const SignCheckResult& d, const SignCheckResult& t, bool withTrust, std::string& out);
