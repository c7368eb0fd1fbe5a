// Certificates made by a test: a CA, signers issued by it, self-made and expired ones.
#pragma once
#include "WorkSign.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

struct Made {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    Made() = default;
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    CSignCert Holder() const { return CSignCert(cert, key); }
};

inline void AddExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer null: self-signed.
inline void Make(Made& m, const char* cn, const Made* issuer, bool ca, long serial, long toDays = 365)
{
    m.key = EVP_EC_gen("P-256");
    ASSERT_NE(m.key, nullptr);
    m.cert = X509_new();
    X509_set_version(m.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m.cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(m.cert), -2 * 86400L * (toDays < 0 ? 60 : 1));
    X509_gmtime_adj(X509_getm_notAfter(m.cert), toDays * 86400L);
    X509_NAME* name = X509_get_subject_name(m.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(m.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509_set_pubkey(m.cert, m.key);
    X509* ic = issuer ? issuer->cert : m.cert;
    if (ca) {
        AddExt(m.cert, ic, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(m.cert, ic, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    ASSERT_GT(X509_sign(m.cert, issuer ? issuer->key : m.key, EVP_sha256()), 0);
}
