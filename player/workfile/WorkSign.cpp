/*
 * Signs a recording as two detached CMS signatures, one over the media data and one over the tail,
 * and checks them later. Signing and verifying share one streaming pattern: open a message, feed
 * the bytes through AddData, then finish, which closes the message again. One object has a single
 * message open at a time, so the data and the tail are handled one after the other. The signer's
 * certificate stays in the object between steps, and the tail is signed with the one given for the
 * data. The results of the two checks are finally combined into a report text and a single
 * verdict.
 */
#include "WorkSign.h"

#include "HvkSign.h"
#include "MessError.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

constexpr uint32_t kErrInvalidParam = 87;
constexpr uint32_t kErrBadFormat = 13;

// OpenSSL failures carry the library's packed error code, with its text.
void SetSslError(CMessError* pErr, const char* site, const char* what)
{
    // Takes the oldest queued error, then empties the queue so that leftovers are not blamed on a
    // later failure. With an empty queue the code is 13 and the text is just the given word.
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    if (e)
        ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    pErr->SetError(site, e ? uint32_t(e & 0x7fffffff) : kErrBadFormat,
        std::string(what) + (e ? std::string(": ") + buf : std::string()));
}

// Reads the fields as UTC and counts 100 ns units from 1601, which lies 11644473600 seconds before
// 1970. The start of 1970 therefore gives 116444736000000000. A copy is passed on because timegm
// normalizes the structure it gets.
uint64_t TmToFiletime(const struct tm& tm)
{
    struct tm t = tm;
    time_t secs = timegm(&t);
    return (uint64_t(int64_t(secs)) + 11644473600ULL) * 10000000ULL;
}

std::string NameEntry(X509_NAME* name, int nid)
{
    // Searching from -1 finds the first entry of this kind; a name may hold several.
    int i = X509_NAME_get_index_by_NID(name, nid, -1);
    if (i < 0)
        return {};
    ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0)
        return {};
    std::string out(reinterpret_cast<char*>(utf8), size_t(n));
    OPENSSL_free(utf8);
    return out;
}

std::string DisplayName(X509_NAME* name)
{
    if (!name)
        return {};
    // The first non-empty field wins, from the common name down to the e-mail address. A name with
    // none of them falls back to its first entry, so one holding just a country gives that
    // country's code.
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        std::string s = NameEntry(name, nid);
        if (!s.empty())
            return s;
    }
    if (X509_NAME_entry_count(name) > 0) {
        ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, 0));
        unsigned char* utf8 = nullptr;
        int n = ASN1_STRING_to_UTF8(&utf8, s);
        if (n >= 0) {
            std::string out(reinterpret_cast<char*>(utf8), size_t(n));
            OPENSSL_free(utf8);
            return out;
        }
    }
    return {};
}

std::vector<uint8_t> CertDer(X509* cert)
{
    std::vector<uint8_t> out;
    // The first i2d_X509 call measures, the second writes. The second moves the pointer it is
    // given past the written bytes, hence the separate p.
    int n = cert ? i2d_X509(cert, nullptr) : 0;
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        unsigned char* p = out.data();
        i2d_X509(cert, &p);
    }
    return out;
}

struct StoreDeleter {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
    void operator()(X509_STORE_CTX* s) const { X509_STORE_CTX_free(s); }
    // Frees the stack together with its certificates, which fits CMS_get1_certs, since that hands
    // out a reference to each one.
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};

// Maps a chain verification error to the status shown to the user; accepted is false only
// when a certificate signature of the chain is broken.
uint32_t ChainStatus(int err, bool& accepted)
{
    accepted = true;
    switch (err) {
    case X509_V_OK: return 0;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY: accepted = false; return WSIGN_E_CERT_SIGNATURE;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: return WSIGN_E_EXPIRED;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED: return WSIGN_E_UNTRUSTEDROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return WSIGN_E_CHAINING;
    // Errors not listed, including the unspecified one used when no check could run, end here with
    // accepted still true. The caller must therefore also test that the chain check was set up.
    default: return WSIGN_E_FAIL;
    }
}

std::string FormatHex(const char* text, uint32_t code)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s (0x%X)", text, code);
    return buf;
}

} // namespace

// ---- CSignBuf ----

void CSignBuf::Reserve(size_t n)
{
    // The vector's size is the capacity and m_len is the part in use. Without a step, growing from
    // 100 to 120 adds max(50, 20) and gives 150; with a step of 64 it gives 164. If the step is
    // too small for the request, the outer max raises the size to n.
    size_t cap = m_bytes.size();
    if (n <= cap)
        return;
    size_t grow = m_step ? m_step : std::max(cap / 2, n - cap);
    m_bytes.resize(std::max(n, cap + grow), 0);
}

void CSignBuf::SetLength(size_t n, size_t step)
{
    // A step given once stays in force for later calls that pass 0, even after the buffer was
    // emptied.
    if (step)
        m_step = step;
    if (n == 0) {
        // Swapping with an empty vector gives the memory back, which clear() would not guarantee.
        std::vector<uint8_t>().swap(m_bytes);
        m_len = 0;
        return;
    }
    Reserve(n);
    // Bytes cut off are zeroed, so a later growth within the capacity shows zeros there and not
    // the old content.
    if (n < m_len)
        std::fill(m_bytes.begin() + n, m_bytes.begin() + m_len, 0);
    m_len = n;
}

void CSignBuf::Append(const uint8_t* p, size_t n)
{
    if (!n)
        return;
    // The old length is saved first because SetLength changes m_len. The source must not lie
    // inside this buffer, as growing may move the storage.
    size_t at = m_len;
    SetLength(m_len + n);
    std::memcpy(m_bytes.data() + at, p, n);
}

void CSignBuf::Assign(const std::vector<uint8_t>& v)
{
    SetLength(0);
    Append(v.data(), v.size());
}

// ---- CSignCert ----

CSignCert::CSignCert(X509* cert, EVP_PKEY* key) : m_cert(cert), m_key(key)
{
    // Takes references of its own, so the caller keeps and must still release the ones it passed
    // in.
    if (m_cert)
        X509_up_ref(m_cert);
    if (m_key)
        EVP_PKEY_up_ref(m_key);
}

CSignCert& CSignCert::operator=(const CSignCert& o)
{
    if (this != &o) {
        // After the swap the old handles belong to the temporary, whose destructor releases them.
        CSignCert copy(o);
        std::swap(m_cert, copy.m_cert);
        std::swap(m_key, copy.m_key);
    }
    return *this;
}

CSignCert::~CSignCert()
{
    X509_free(m_cert);
    EVP_PKEY_free(m_key);
}

// Compares the certificates and ignores the keys, so one read from a signature can match one
// loaded with its private key. Two empty objects are not equal.
bool CSignCert::IsEqual(const CSignCert& o) const
{
    return m_cert && o.m_cert && X509_cmp(m_cert, o.m_cert) == 0;
}

std::string CSignCert::GetDisplayName(bool issuer) const
{
    if (!m_cert)
        return {};
    return DisplayName(issuer ? X509_get_issuer_name(m_cert) : X509_get_subject_name(m_cert));
}

// The first variable that is set and not empty decides, in the order HVK_CONFIG_ROOT,
// XDG_DATA_HOME, HOME. With none of them the path is relative. The folder is not created here.
std::string WorkSignPersonalFolder()
{
    namespace fs = std::filesystem;
    if (const char* root = std::getenv("HVK_CONFIG_ROOT"); root && *root)
        return (fs::path(root) / "user/certs/my").string();
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local/share";
    return (base / "Varnel/HalvernPlayer/certs/my").string();
}

// An unreadable file, a damaged one and a wrong passphrase all give an empty certificate without
// an error text. A file without a private key still loads, so callers that sign must test Key().
CSignCert WorkSignLoadP12(const std::string& path, const std::string& passphrase)
{
    CSignCert out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    PKCS12* p12 = d2i_PKCS12_fp(f, nullptr);
    std::fclose(f);
    if (!p12) {
        ERR_clear_error();
        return out;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (PKCS12_parse(p12, passphrase.c_str(), &key, &cert, &ca) == 1 && cert)
        out = CSignCert(cert, key);
    // The returned object holds its own references, so the local ones are dropped here. The
    // pointers may still be null after a failed parse, which these functions accept.
    X509_free(cert);
    EVP_PKEY_free(key);
    sk_X509_pop_free(ca, X509_free);
    PKCS12_free(p12);
    ERR_clear_error();
    return out;
}

CSignCert WorkSignFindPersonal(const CSignCert& cert, const std::string& passphrase)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // With the error code passed in, a folder that does not exist makes the loop run zero times
    // and does not throw.
    for (const auto& e : fs::directory_iterator(WorkSignPersonalFolder(), ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".p12" && ext != ".pfx")
            continue;
        CSignCert c = WorkSignLoadP12(e.path().string(), passphrase);
        if (c.Key() && c.IsEqual(cert))
            return c;
    }
    return {};
}

// ---- CWorkSign ----

CWorkSign::CWorkSign(CMessError* pErr) : m_pErr(pErr)
{
    // Without an error object from the caller the class makes its own, so the other methods can
    // report through m_pErr without testing it.
    if (!m_pErr) {
        m_ownErr = std::make_unique<CMessError>();
        m_pErr = m_ownErr.get();
    }
}

CWorkSign::~CWorkSign()
{
    CloseMsg();
}

// Can be called in any state and more than once, because each handle is nulled after it is freed.
// Clearing m_md matters beyond cleanup: AddData takes a set m_md to mean that a check is running.
void CWorkSign::CloseMsg()
{
    if (m_bio)
        BIO_free_all(m_bio);
    m_bio = nullptr;
    CMS_ContentInfo_free(m_cms);
    m_cms = nullptr;
    EVP_MD_CTX_free(m_md);
    m_md = nullptr;
    m_pTarget = nullptr;
}

void CWorkSign::Reset()
{
    CloseMsg();
    m_data.SetLength(0);
    m_tail.SetLength(0);
    m_signer = CSignCert();
    ClearChanged();
}

bool CWorkSign::OpenSignMsg(CSignBuf& target)
{
    CloseMsg();
    if (m_signer.IsEmpty() || !m_signer.Key()) {
        m_pErr->SetError("WSIGNOPENMSG001", kErrInvalidParam);
        return false;
    }
    // SHA-256: a SHA-1 signature can be forged by a chosen-prefix collision.
    m_cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_DETACHED | CMS_PARTIAL | CMS_BINARY);
    // The message is built in stages: CMS_PARTIAL leaves it open so that the signer can be added
    // here with a chosen digest, and FinishSign completes it. CMS_DETACHED keeps the content out
    // of the signature, and CMS_BINARY stops line-end conversion, which would change the hashed
    // bytes.
    if (!m_cms || !CMS_add1_signer(m_cms, m_signer.Cert(), m_signer.Key(), EVP_sha256(), CMS_BINARY | CMS_NOSMIMECAP)) {
        SetSslError(m_pErr, "WSIGNOPENMSG002", "signer");
        CloseMsg();
        return false;
    }
    // As the content is detached and no output is given, the bytes written to this chain are
    // hashed and then discarded, so memory use does not grow with the recording.
    m_bio = CMS_dataInit(m_cms, nullptr);
    if (!m_bio) {
        SetSslError(m_pErr, "WSIGNOPENMSG003", "stream");
        CloseMsg();
        return false;
    }
    // Set last, so FinishSign has a target only if the message was opened completely. The target
    // must live until then; both callers pass member buffers.
    m_pTarget = &target;
    return true;
}

bool CWorkSign::StartDataSign(const CSignCert& cert)
{
    m_signer = cert;
    m_data.SetLength(0);
    return OpenSignMsg(m_data);
}

// Uses the signer left by StartDataSign. SetRecord and a completed FinishVerify replace it with a
// certificate without a key, after which this fails with code 87 until StartDataSign is called
// again.
bool CWorkSign::StartTailSign()
{
    m_tail.SetLength(0);
    return OpenSignMsg(m_tail);
}

bool CWorkSign::AddData(const uint8_t* p, size_t n)
{
    // The same feeding code can serve both directions, since an open digest sends the bytes to the
    // check.
    if (m_md)
        return AddVerifyData(p, n);
    if (!m_bio) {
        m_pErr->SetError("WSIGNADDDATA001", kErrInvalidParam);
        return false;
    }
    while (n) {
        // BIO_write takes an int length, so larger blocks are split: 3 GiB goes out as three
        // pieces of 2^30 bytes.
        int piece = int(std::min<size_t>(n, 1u << 30));
        if (BIO_write(m_bio, p, piece) != piece) {
            SetSslError(m_pErr, "WSIGNADDDATA002", "digest");
            return false;
        }
        p += piece;
        n -= size_t(piece);
    }
    return true;
}

bool CWorkSign::FinishSign()
{
    // Both parts are marked before anything is tested, so a failed finish leaves them marked too.
    m_changed[0] = m_changed[1] = 1;
    if (!m_cms || !m_bio || !m_pTarget) {
        CloseMsg();
        m_pErr->SetError("WSIGNFINISH0001", kErrInvalidParam);
        return false;
    }
    // CMS_dataFinal takes the digest from the chain and computes the signature, so it must come
    // after the last byte and before the message is encoded.
    bool ok = (void(BIO_flush(m_bio)), CMS_dataFinal(m_cms, m_bio) == 1);
    if (ok) {
        int n = i2d_CMS_ContentInfo(m_cms, nullptr);
        ok = n > 0;
        if (ok) {
            std::vector<uint8_t> der(static_cast<size_t>(n));
            unsigned char* q = der.data();
            i2d_CMS_ContentInfo(m_cms, &q);
            // The target is filled once the encoding is complete. After a failure it stays empty,
            // as the start call left it.
            m_pTarget->Assign(der);
        }
    }
    if (!ok)
        SetSslError(m_pErr, "WSIGNFINISH0002", "signature");
    CloseMsg();
    return ok;
}

// Parses the stored signature and prepares a digest with the algorithm named by its first signer,
// so messages made with something other than SHA-256 can be checked as well. Further signers are
// not looked at.
bool CWorkSign::OpenVerifyMsg(Which which)
{
    CloseMsg();
    const CSignBuf& b = Buf(which);
    // Length() counts here and not the size of the storage, which may carry spare zero bytes at
    // its end. The parser advances p, so it must be a local pointer.
    const unsigned char* p = b.Data();
    m_cms = b.Length() ? d2i_CMS_ContentInfo(nullptr, &p, long(b.Length())) : nullptr;
    STACK_OF(CMS_SignerInfo)* sis = m_cms ? CMS_get0_SignerInfos(m_cms) : nullptr;
    if (!sis || sk_CMS_SignerInfo_num(sis) < 1) {
        SetSslError(m_pErr, "WSIGNOPENVER001", "signed message");
        CloseMsg();
        return false;
    }
    X509_ALGOR* dig = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(sis, 0), nullptr, nullptr, &dig, nullptr);
    const EVP_MD* md = dig ? EVP_get_digestbyobj(dig->algorithm) : nullptr;
    m_md = EVP_MD_CTX_new();
    if (!md || !m_md || EVP_DigestInit_ex(m_md, md, nullptr) != 1) {
        SetSslError(m_pErr, "WSIGNOPENVER002", "digest algorithm");
        CloseMsg();
        return false;
    }
    return true;
}

bool CWorkSign::AddVerifyData(const uint8_t* p, size_t n)
{
    // Without an open check the bytes are ignored and the call succeeds, so a caller may feed data
    // without asking first.
    if (!m_md)
        return true;
    if (EVP_DigestUpdate(m_md, p, n) != 1) {
        SetSslError(m_pErr, "WSIGNADDVER0001", "digest");
        return false;
    }
    return true;
}

// The return value tells whether the check could be carried out, not whether the signature is
// good: a mismatch gives true with bSignBad set. With no message open it also gives true and
// leaves out untouched, so callers must know that OpenVerifyMsg succeeded.
bool CWorkSign::FinishVerify(SignCheckResult& out, bool /*onlineTrust*/, int /*timeoutSec*/)
{
    if (!m_cms)
        return true;
    out.nSignTime = 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int dlen = 0;
    if (!m_md || EVP_DigestFinal_ex(m_md, digest, &dlen) != 1) {
        SetSslError(m_pErr, "WSIGNFINVER0001", "digest");
        CloseMsg();
        return false;
    }
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(m_cms), 0);
    // This stack owns the references. The signer found below is a borrowed pointer into it, and
    // the whole stack is used again to complete the chain.
    std::unique_ptr<STACK_OF(X509), StoreDeleter> certs(CMS_get1_certs(m_cms));
    X509* signer = nullptr;
    for (int i = 0; certs && i < sk_X509_num(certs.get()); ++i)
        if (CMS_SignerInfo_cert_cmp(si, sk_X509_value(certs.get(), i)) == 0) {
            signer = sk_X509_value(certs.get(), i);
            break;
        }
    if (!signer) {
        m_pErr->SetError("WSIGNFINVER0002", kErrBadFormat, "The signer's certificate is missing.");
        CloseMsg();
        return false;
    }
    // CMS_SignerInfo_verify takes the public key from the certificate attached here.
    CMS_SignerInfo_set1_signer_cert(si, signer);

    bool good;
    // With signed attributes the signature covers the attributes and not the content. Two tests
    // are therefore needed: the computed digest must equal the messageDigest attribute, and the
    // signature over the attributes must hold. Leaving out the first would let changed content
    // pass. The -3 accepts the attribute only if it occurs once with a single value.
    if (CMS_signed_get_attr_count(si) > 0) {
        auto* md = static_cast<ASN1_OCTET_STRING*>(
            CMS_signed_get0_data_by_OBJ(si, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
        good = md && ASN1_STRING_length(md) == int(dlen) && std::memcmp(ASN1_STRING_get0_data(md), digest, dlen) == 0
            && CMS_SignerInfo_verify(si) == 1;
        // The time is what the signer's side put into the message, and it is read even if the
        // signature turns out bad. Without a usable attribute nSignTime stays 0 and the report
        // omits the date.
        int at = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
        X509_ATTRIBUTE* attr = at >= 0 ? CMS_signed_get_attr(si, at) : nullptr;
        ASN1_TYPE* t = attr ? X509_ATTRIBUTE_get0_type(attr, 0) : nullptr;
        if (t && (t->type == V_ASN1_UTCTIME || t->type == V_ASN1_GENERALIZEDTIME)) {
            struct tm tm { };
            if (ASN1_TIME_to_tm(reinterpret_cast<ASN1_TIME*>(t->value.asn1_string), &tm) == 1)
                out.nSignTime = TmToFiletime(tm);
        }
    } else {
        // Without signed attributes the signature covers the content digest itself.
        X509_ALGOR* dig = nullptr;
        CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &dig, nullptr);
        ASN1_OCTET_STRING* sig = CMS_SignerInfo_get0_signature(si);
        EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new(X509_get0_pubkey(signer), nullptr);
        // The finished digest goes in directly and is not hashed again; setting the digest type
        // tells the key method which algorithm produced it. A context that could not be made
        // counts as a bad signature.
        good = pc && EVP_PKEY_verify_init(pc) == 1
            && EVP_PKEY_CTX_set_signature_md(pc, EVP_get_digestbyobj(dig->algorithm)) == 1
            && EVP_PKEY_verify(pc, ASN1_STRING_get0_data(sig), size_t(ASN1_STRING_length(sig)), digest, dlen) == 1;
        EVP_PKEY_CTX_free(pc);
    }
    ERR_clear_error();
    out.bSignBad = !good;

    // Takes its own reference, because the borrowed pointer ends with the stack. It has no private
    // key, so the object can name this signer but not sign with it.
    CSignCert held(signer, nullptr);
    out.strSigner = held.GetDisplayName(false) + "/" + held.GetDisplayName(true);
    out.signerDer = CertDer(signer);
    m_signer = held;

    // Trust comes from the system CA store only; the message's other certificates may
    // complete the chain but are never trusted for it.
    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    // Declared after the store and the certificate stack, so it is destroyed first, while both
    // still exist.
    std::unique_ptr<X509_STORE_CTX, StoreDeleter> ctx(X509_STORE_CTX_new());
    bool built = store && ctx && X509_STORE_set_default_paths(store.get()) == 1
        && X509_STORE_CTX_init(ctx.get(), store.get(), signer, certs.get()) == 1;
    // Remains in place if the setup fails. ChainStatus then gives the general failure, and built
    // keeps both chain flags false.
    int err = X509_V_ERR_UNSPECIFIED;
    if (built)
        err = X509_verify_cert(ctx.get()) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx.get());
    ERR_clear_error();
    bool accepted = false;
    uint32_t status = ChainStatus(err, accepted);
    // The two flags differ for a chain whose signatures hold but which has another problem. An
    // expired certificate gives bChainOk true and bChainNoErr false, with the reason in
    // strChainErr.
    out.bChainOk = built && accepted;
    out.bChainNoErr = built && status == 0;
    out.strChainErr = status ? FormatHex(X509_verify_cert_error_string(err), status) : std::string();
    CloseMsg();
    return true;
}

void CWorkSign::GetRecord(structHvkSign& out) const
{
    out.data = m_data.Bytes();
    out.tail = m_tail.Bytes();
}

// Takes over stored signatures and finds the signer's certificate without verifying anything. The
// signer comes from the data signature alone; the tail is stored unparsed.
void CWorkSign::SetRecord(const structHvkSign& in)
{
    CloseMsg();
    m_data.Assign(in.data);
    m_tail.Assign(in.tail);
    m_signer = CSignCert();
    // An empty data signature is no error: the recording is unsigned and the signer stays empty.
    if (in.data.empty())
        return;
    const unsigned char* p = in.data.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, long(in.data.size()));
    STACK_OF(CMS_SignerInfo)* sis = cms ? CMS_get0_SignerInfos(cms) : nullptr;
    if (sis && sk_CMS_SignerInfo_num(sis) >= 1) {
        std::unique_ptr<STACK_OF(X509), StoreDeleter> certs(CMS_get1_certs(cms));
        for (int i = 0; certs && i < sk_X509_num(certs.get()); ++i)
            if (CMS_SignerInfo_cert_cmp(sk_CMS_SignerInfo_value(sis, 0), sk_X509_value(certs.get(), i)) == 0) {
                m_signer = CSignCert(sk_X509_value(certs.get(), i), nullptr);
                break;
            }
    } else {
        // The error is recorded, but the bytes already taken over stay, so GetRecord still returns
        // them unchanged.
        m_pErr->SetError("WSIGNSETRECORD1", kErrBadFormat, "The signature of the file is damaged.");
    }
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
}

std::string CWorkSign::GetSignerText() const
{
    if (m_signer.IsEmpty())
        return "is absent";
    return m_signer.GetDisplayName(false) + "/" + m_signer.GetDisplayName(true);
}

bool BuildSignReport(const SignCheckResult& d, const SignCheckResult& t, bool withTrust, std::string& out)
{
    // Compares the complete certificates, since different ones can show the same name. The test
    // for empty keeps two results without a signer from counting as the same.
    const bool sameSigner = !d.signerDer.empty() && d.signerDer == t.signerDer;
    const bool trusted = d.bChainNoErr && t.bChainNoErr;
    // Only a trusted chain counts as verified: an untrusted, expired or self-made signer
    // proves nothing about who signed.
    const bool verified = d.bChainOk && t.bChainOk && trusted && sameSigner;
    std::string b1
        = verified ? "The digital signature has been verified." : "The digital signature has not been verified.";
    b1 += "\r\nThe signer is " + d.strSigner + ".";
    if (!sameSigner)
        b1 += "\r\nThe media data and the bookmarks were signed by different signers.";
    // The date comes from the tail's signature alone. Its 100 ns units since 1601 are turned back
    // into seconds since 1970 and shown in local time.
    if (t.nSignTime) {
        time_t secs = time_t(int64_t(t.nSignTime / 10000000ULL) - 11644473600LL);
        struct tm lt { };
        localtime_r(&secs, &lt);
        char date[32], tod[32];
        std::strftime(date, sizeof date, "%Y-%m-%d", &lt);
        std::strftime(tod, sizeof tod, "%H:%M:%S", &lt);
        b1 += std::string("\r\nThe file was signed on ") + date + " at " + tod + ".";
    }
    std::string b2;
    if (!d.bSignBad && !t.bSignBad)
        b2 = "The media data has not been modified.";
    else if (d.bSignBad && t.bSignBad)
        b2 = "The media data has been modified.";
    else if (d.bSignBad)
        b2 = "The media data has been modified.\r\nThe bookmarks have not been modified.";
    else
        b2 = "The media data has not been modified.\r\nThe bookmarks have been modified.";
    out = b1 + "\r\n\r\n" + b2;
    if (withTrust) {
        out += "\r\n\r\n";
        if (trusted) {
            out += "The certificate used for the signature is trusted.";
        } else {
            out += "The certificate used for the signature is not trusted.";
            // One reason is shown: the data signature's, or the tail's if the data signature has
            // none.
            const std::string& e = !d.strChainErr.empty() ? d.strChainErr : t.strChainErr;
            if (!e.empty())
                out += "\r\n" + e;
        }
    }
    // True needs both parts unmodified and one trusted signer for the two. withTrust changes the
    // text, not this result.
    return !d.bSignBad && !t.bSignBad && verified;
}
