// Certificate stores on Linux. A store is a folder of files, named after the system store:
//   personal "MY"   PKCS #12 files (.p12, .pfx: certificate and private key), PEM or DER
//                   certificates without a key
//   "CA", "SPC"     PEM or DER certificates, and CRLs (.crl, .pem) used for revocation
//   "ROOT"          trusted roots; the local machine's also takes the system CA store
// The current user's folders lie under $XDG_DATA_HOME/Varnel/HalvernPlayer/certs/<name>, the
// local machine's under /etc/xdg/Varnel/HalvernPlayer/certs/<name>; HVK_CONFIG_ROOT=DIR moves
// them to DIR/user/certs/<name> and DIR/machine/certs/<name> (tests).
#pragma once
#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Store open flags (the system-store flags of the other platform).
constexpr uint32_t CERT_STORE_OPEN_EXISTING_FLAG = 0x00004000;
constexpr uint32_t CERT_STORE_READONLY_FLAG = 0x00008000;
constexpr uint32_t CERT_SYSTEM_STORE_CURRENT_USER = 0x00010000;
constexpr uint32_t CERT_SYSTEM_STORE_LOCAL_MACHINE = 0x00020000;

// One certificate with its private key when the store has one; shared by every holder.
struct CertContext {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    CertContext() = default;
    CertContext(X509* c, EVP_PKEY* k) : cert(c), key(k) { }
    ~CertContext();
    CertContext(const CertContext&) = delete;
    CertContext& operator=(const CertContext&) = delete;
};
using PCCERT_CONTEXT = std::shared_ptr<const CertContext>;

struct CertStoreContent {
    std::vector<PCCERT_CONTEXT> certs;
    std::vector<X509_CRL*> crls; // owned
    CertStoreContent() = default;
    CertStoreContent(CertStoreContent&& o) noexcept : certs(std::move(o.certs)), crls(std::move(o.crls)) { }
    ~CertStoreContent();
    CertStoreContent(const CertStoreContent&) = delete;
    CertStoreContent& operator=(const CertStoreContent&) = delete;
};

// Folder of a named store ("MY", "CA", "ROOT", "SPC"; any other name in lower case).
std::string CertStoreFolder(const std::string& name, uint32_t flags);

// Reads every certificate and CRL of the store. False with a Win32 code when the folder
// cannot be listed (2 when it does not exist and the open-existing flag is given). Files that
// do not parse are skipped. withSystemRoots false leaves the system CA bundle out of the
// machine's root store (chain building looks it up by hash instead).
bool OpenCertStore(
    const std::string& name, uint32_t flags, CertStoreContent& out, uint32_t* err, bool withSystemRoots = true);
