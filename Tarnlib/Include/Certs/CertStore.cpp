/*
 * Loads a certificate store from a folder of files into certificates and CRLs in memory.
 * OpenCertStore derives the folder from the store's name and flags, then reads its regular files
 * in sorted order, each parsed by its extension and content. For the machine's root store it can
 * add the system CA bundle through the same parser. Results are appended to the caller's content
 * object; its destructor frees the CRLs, while a certificate lives as long as a holder shares it.
 */
#include "CertStore.h"

#include "XdgFolders.h"
#include "Win32Error.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace hvk::platform;

// Both free functions accept null, so a certificate without a key needs no test.
CertContext::~CertContext()
{
    X509_free(cert);
    EVP_PKEY_free(key);
}

CertStoreContent::~CertStoreContent()
{
    for (X509_CRL* c : crls)
        X509_CRL_free(c);
}

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ReadWhole(const std::filesystem::path& p, std::string& out)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Takes over both references. A key that comes without a certificate is freed here, because no
// context would own it.
void AddCert(CertStoreContent& out, X509* cert, EVP_PKEY* key)
{
    if (cert)
        out.certs.push_back(std::make_shared<CertContext>(cert, key));
    else
        EVP_PKEY_free(key);
}

// PEM files may hold several certificates and CRLs; DER files one certificate or CRL.
void LoadFile(const std::filesystem::path& p, CertStoreContent& out)
{
    std::string data;
    if (!ReadWhole(p, data) || data.empty())
        return;
    const std::string ext = Lower(p.extension().string());
    if (ext == ".p12" || ext == ".pfx") {
        const unsigned char* q = reinterpret_cast<const unsigned char*>(data.data());
        PKCS12* p12 = d2i_PKCS12(nullptr, &q, static_cast<long>(data.size()));
        if (!p12)
            return;
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        // Personal files carry no password here: the store folder is private to the user.
        if (PKCS12_parse(p12, "", &key, &cert, nullptr) == 1 || PKCS12_parse(p12, nullptr, &key, &cert, nullptr) == 1)
            AddCert(out, cert, key);
        PKCS12_free(p12);
        return;
    }
    // A PEM marker anywhere in the data selects this branch, so text may precede the first block.
    // Such a file is not tried as DER afterwards.
    if (data.find("-----BEGIN") != std::string::npos) {
        BIO* bio = BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
        if (!bio)
            return;
        STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!infos)
            return;
        for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
            X509_INFO* info = sk_X509_INFO_value(infos, i);
            // The pointer is cleared after the handover, or sk_X509_INFO_pop_free below would free
            // an object the store now owns. Private keys in PEM files are not taken, hence the
            // null key.
            if (info->x509) {
                AddCert(out, info->x509, nullptr);
                info->x509 = nullptr;
            }
            if (info->crl) {
                out.crls.push_back(info->crl);
                info->crl = nullptr;
            }
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
        return;
    }
    const unsigned char* q = reinterpret_cast<const unsigned char*>(data.data());
    if (X509* cert = d2i_X509(nullptr, &q, static_cast<long>(data.size()))) {
        AddCert(out, cert, nullptr);
        return;
    }
    // The d2i functions move the pointer they are given, so the CRL attempt starts again at the
    // first byte.
    q = reinterpret_cast<const unsigned char*>(data.data());
    if (X509_CRL* crl = d2i_X509_CRL(nullptr, &q, static_cast<long>(data.size())))
        out.crls.push_back(crl);
}

// Subfolders are not entered. A missing folder is an empty store unless mustExist is set; a folder
// that exists but cannot be listed fails either way.
bool LoadFolder(const std::string& folder, CertStoreContent& out, bool mustExist, uint32_t* err)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory && !mustExist)
            return true; // an empty store
        if (err)
            *err = ec == std::errc::no_such_file_or_directory ? kErrFileNotFound : Win32FromErrno(ec.value());
        return false;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& e : it)
        if (e.is_regular_file(ec))
            files.push_back(e.path());
    std::sort(files.begin(), files.end()); // a stable order for the lists and reports
    for (const auto& f : files)
        LoadFile(f, out);
    return true;
}

} // namespace

// Without the local-machine bit the folder is the user's. With HVK_CONFIG_ROOT=/tmp/t the name
// "MY" gives /tmp/t/user/certs/my; an empty variable counts as unset.
std::string CertStoreFolder(const std::string& name, uint32_t flags)
{
    const bool machine = (flags & CERT_SYSTEM_STORE_LOCAL_MACHINE) != 0;
    std::string base;
    if (const char* root = std::getenv("HVK_CONFIG_ROOT"); root && *root)
        base = std::string(root) + (machine ? "/machine/certs" : "/user/certs");
    else if (machine)
        base = "/etc/xdg/Varnel/HalvernPlayer/certs";
    else
        base = GetSpecialFolderPath(SpecialFolder::AppData) + "/Varnel/HalvernPlayer/certs";
    return base + "/" + Lower(name);
}

bool OpenCertStore(const std::string& name, uint32_t flags, CertStoreContent& out, uint32_t* err, bool withSystemRoots)
{
    if (err)
        *err = 0;
    // The system's own stores always exist, as they do on the other platform.
    const std::string lower = Lower(name);
    // For these four names a missing folder is an empty store even when the open-existing flag is
    // given.
    const bool standard = lower == "my" || lower == "ca" || lower == "root" || lower == "spc";
    const bool mustExist = (flags & CERT_STORE_OPEN_EXISTING_FLAG) != 0 && !standard;
    const bool systemRoots = withSystemRoots && lower == "root" && (flags & CERT_SYSTEM_STORE_LOCAL_MACHINE);
    // The machine's root store always exists: it is the system CA store.
    if (!LoadFolder(CertStoreFolder(name, flags), out, mustExist, err))
        return false;
    // The folder has been read by now, so its certificates come before the bundle's. A bundle that
    // cannot be read adds nothing, and the call still succeeds.
    if (systemRoots) {
        // The bundle file: the hashed folder holds each certificate under several links.
        const char* file = std::getenv(X509_get_default_cert_file_env());
        LoadFile(file && *file ? file : X509_get_default_cert_file(), out);
    }
    return true;
}
