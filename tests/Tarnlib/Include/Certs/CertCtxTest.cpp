/*
 * Checks certificate holders, chain building, the personal stores and the text reports against
 * certificates made on the spot with OpenSSL. Helpers build a key and a signed certificate in
 * memory, then write them as PEM, PKCS #12 or CRL files into store directories under a temporary
 * root. The fixture points the environment at that root, so a test writes its files first and then
 * asks the code to find them. Failures are read from the shared g_MessErr object, which the
 * fixture clears before and after each test.
 */
#include "CertArray.h"
#include "CertCtx.h"
#include "MessError.h"
#include "SignInfoText.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Keys and certificates made here with OpenSSL; each holder owns one reference.
struct Made {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    // Both free functions accept null, so an object that Make left half filled can still be
    // destroyed.
    ~Made()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    // Takes a further reference for the holder, so the holder and this object each release their
    // own and may go in either order. Without withKey the holder gets a null key, which lets a
    // test prove that a key came from a store.
    CCertCtx Holder(bool withKey = false) const
    {
        X509_up_ref(cert);
        if (withKey)
            EVP_PKEY_up_ref(key);
        CCertCtx h;
        h.Attach(cert, withKey ? key : nullptr);
        return h;
    }
};

// Tests fill this by position, so the order of the fields matters: {"Clerk", &ca, -1, 30, false,
// nullptr, 7} is a leaf signed by ca, valid from yesterday until 30 days from now, with serial 7.
struct CertSpec {
    const char* cn;
    const Made* issuer = nullptr; // null: self-signed
    // Days from now, negative for the past; the default start of -1 makes a certificate already
    // valid when the test runs.
    long fromDays = -1, toDays = 365;
    bool ca = false;
    const char* cdp = nullptr;
    long serial = 1;
};

// Returns void because the gtest ASSERT macros leave a function with a plain return. The failure
// is recorded, but the caller goes on.
void AddExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    // The certificate takes a copy, appended at the end because of the -1, so the extension made
    // here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// An issuer must have been made first, since its name and key are read here. Signing comes last
// because the signature covers the fields and extensions set before it.
void Make(Made& m, const CertSpec& s)
{
    m.key = EVP_EC_gen("P-256");
    ASSERT_NE(m.key, nullptr);
    m.cert = X509_new();
    // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(m.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(m.cert), s.serial);
    // A day has 86400 seconds: fromDays of -60 puts the start 5184000 seconds before now.
    X509_gmtime_adj(X509_getm_notBefore(m.cert), s.fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(m.cert), s.toDays * 86400L);
    X509_NAME* name = X509_get_subject_name(m.cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Test Org"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(s.cn), -1, -1, 0);
    X509_set_issuer_name(m.cert, s.issuer ? X509_get_subject_name(s.issuer->cert) : name);
    X509_set_pubkey(m.cert, m.key);
    X509* issuerCert = s.issuer ? s.issuer->cert : m.cert;
    if (s.ca) {
        AddExt(m.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(m.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    if (s.cdp)
        AddExt(m.cert, issuerCert, NID_crl_distribution_points, s.cdp);
    // X509_sign returns the length of the signature, or 0 on failure.
    ASSERT_GT(X509_sign(m.cert, s.issuer ? s.issuer->key : m.key, EVP_sha256()), 0);
}

void WritePem(const fs::path& file, X509* cert)
{
    fs::create_directories(file.parent_path());
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void WriteP12(const fs::path& file, const Made& m)
{
    fs::create_directories(file.parent_path());
    // The zeros leave the algorithms, iteration counts and key type to the library's defaults.
    PKCS12* p12 = PKCS12_create("", "mine", m.key, m.cert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(p12, nullptr);
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    i2d_PKCS12_fp(f, p12);
    std::fclose(f);
    PKCS12_free(p12);
}

// A revokedSerial of 0 writes a list without entries. The list is signed with the key of ca, so ca
// must be complete by then.
void WriteCrl(const fs::path& file, const Made& ca, long revokedSerial)
{
    X509_CRL* crl = X509_CRL_new();
    // Counted from zero like the certificate version: 1 is a version 2 list.
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca.cert));
    ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
    ASN1_TIME* next = X509_gmtime_adj(nullptr, 86400L * 30);
    // The set1 calls copy the times, so now can serve again as the revocation date and both are
    // freed at the end.
    X509_CRL_set1_lastUpdate(crl, now);
    X509_CRL_set1_nextUpdate(crl, next);
    if (revokedSerial) {
        X509_REVOKED* r = X509_REVOKED_new();
        ASN1_INTEGER* serial = ASN1_INTEGER_new();
        ASN1_INTEGER_set(serial, revokedSerial);
        X509_REVOKED_set_serialNumber(r, serial);
        X509_REVOKED_set_revocationDate(r, now);
        // The list takes ownership of the entry, so r is not freed here; the serial was only
        // copied into it and is.
        X509_CRL_add0_revoked(crl, r);
        ASN1_INTEGER_free(serial);
    }
    // Sorting changes the order of the entries, so it has to come before the signature made over
    // them.
    X509_CRL_sort(crl);
    X509_CRL_sign(crl, ca.key, EVP_sha256());
    fs::create_directories(file.parent_path());
    FILE* f = std::fopen(file.c_str(), "wb");
    PEM_write_X509_CRL(f, crl);
    std::fclose(f);
    ASN1_TIME_free(now);
    ASN1_TIME_free(next);
    X509_CRL_free(crl);
}

class CertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char tmpl[] = "/tmp/hvk-certs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        setenv("HVK_CONFIG_ROOT", m_root.c_str(), 1);
        // No system roots: only what the test puts in the stores is trusted.
        fs::create_directories(m_root / "sysdir");
        setenv("SSL_CERT_DIR", (m_root / "sysdir").c_str(), 1);
        setenv("SSL_CERT_FILE", (m_root / "none.pem").c_str(), 1);
        g_MessErr.Clear();
    }
    // Unsets the variables so that later tests in this process do not look into the deleted
    // directory.
    void TearDown() override
    {
        unsetenv("HVK_CONFIG_ROOT");
        unsetenv("SSL_CERT_DIR");
        unsetenv("SSL_CERT_FILE");
        fs::remove_all(m_root);
        g_MessErr.Clear();
    }
    fs::path User(const char* store) const { return m_root / "user/certs" / store; }
    fs::path Machine(const char* store) const { return m_root / "machine/certs" / store; }

    fs::path m_root;
};

TEST_F(CertTest, HoldersCompareAssignAndShare)
{
    Made a, b;
    Make(a, {"Alpha"});
    Make(b, {"Beta", nullptr, -1, 365, false, nullptr, 2});
    CCertCtx e1, e2;
    // Two empty holders are equal, while an empty and a filled one differ whichever side is asked.
    EXPECT_TRUE(e1.IsEqual(e2));
    CCertCtx ha = a.Holder();
    EXPECT_FALSE(e1.IsEqual(ha));
    EXPECT_FALSE(ha.IsEqual(e1));
    EXPECT_FALSE(ha.IsEqual(b.Holder()));
    CCertCtx copy(ha);
    EXPECT_TRUE(copy.IsEqual(ha));
    // The copy shares the same X509 object, so the pointers match and not just the contents.
    EXPECT_EQ(copy.Cert(), ha.Cert());
    copy.Assign(e1);
    EXPECT_TRUE(copy.IsEmpty());
    // Assigning a holder to itself must not release the certificate before taking it again.
    ha.Assign(ha);
    EXPECT_FALSE(ha.IsEmpty());
    EXPECT_EQ(ha.GetSubjectName(), "Alpha");
    EXPECT_EQ(ha.GetIssuerName(), "Alpha");
    EXPECT_FALSE(ha.IsTimeInvalid());
    // An empty holder has no dates and counts as invalid in time.
    EXPECT_TRUE(e1.IsTimeInvalid());
    hvk::platform::FILETIME ft {};
    EXPECT_TRUE(ha.GetNotAfter(ft));
    EXPECT_FALSE(e1.GetNotAfter(ft));
    PCCERT_CONTEXT raw = ha.Detach();
    EXPECT_TRUE(ha.IsEmpty());
    EXPECT_NE(raw, nullptr);
}

TEST_F(CertTest, EncodedBytesRoundTrip)
{
    Made a;
    Make(a, {"Alpha"});
    uint8_t* bytes = nullptr;
    uint32_t len = 0;
    // The bytes come back in an array the caller releases with delete[].
    GetCertBytes(a.Holder(), &bytes, &len);
    ASSERT_NE(bytes, nullptr);
    CCertCtx back;
    EXPECT_TRUE(back.CreateFromEncoded(bytes, len));
    EXPECT_TRUE(back.IsEqual(a.Holder()));
    EXPECT_FALSE(back.HasPrivateKey());
    // A failed load also drops the certificate held before, so the holder never keeps stale
    // contents.
    EXPECT_FALSE(back.CreateFromEncoded(bytes, 0));
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(g_MessErr.GetCode(), 6u);
    // Inverts the outer DER tag, 0x30 to 0xCF, so the bytes no longer start a certificate.
    bytes[0] ^= 0xFF;
    EXPECT_FALSE(back.CreateFromEncoded(bytes, len));
    EXPECT_TRUE(back.IsEmpty());
    delete[] bytes;
    // bytes still points to the freed array here; the call must overwrite it with null.
    GetCertBytes(CCertCtx(), &bytes, &len);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(len, 0u);
}

TEST_F(CertTest, ChainText)
{
    Made ca, leaf;
    Make(ca, {"Court CA", nullptr, -1, 365, true});
    Make(leaf, {"Clerk", &ca, -1, 30, false, nullptr, 7});
    EXPECT_EQ(ca.Holder().GetChainText(), "Court CA");
    EXPECT_EQ(CCertCtx().GetChainText(), "/");
    // Without the CA in any store the chain stops at the leaf.
    EXPECT_EQ(leaf.Holder().GetChainText(), "Clerk");
    // The intermediate store is enough for the text: names run from the leaf upwards, joined by a
    // slash, with no trusted root needed.
    WritePem(User("ca") / "ca.pem", ca.cert);
    EXPECT_EQ(leaf.Holder().GetChainText(), "Clerk/Court CA");
}

TEST_F(CertTest, ChainFailureGoesToTheGivenErrorObject)
{
    // The chain text asks quietly: its failures must not land in the application's object.
    g_MessErr.Clear();
    CMessError quiet(1);
    CCertChain chain;
    // The error object passed last receives the failure, and the return value is nonzero.
    EXPECT_NE(CCertCtx::CreateChain(CCertCtx(), nullptr, chain, true, 0, &quiet), 0u);
    EXPECT_TRUE(quiet.IsError());
    EXPECT_EQ(quiet.GetPoint(), "CRT9MZ3TQ0VH5LB");
    EXPECT_FALSE(g_MessErr.IsError());
}

// Root writes the CA to the machine's root store, CaOnly to the user's ca store, and Nowhere
// writes no file.
enum class Where { Root, CaOnly, Nowhere };

// result is what VerifyChain returns and status what it reports through the pointer. The two are
// separate: an expired or revoked chain still returns true with a nonzero status, and in this
// table only the damaged signature returns false.
struct VerifyCase {
    const char* what;
    Where ca;
    long fromDays, toDays;
    bool cdp;
    int crl; // 0 none, 1 revoking the leaf, 2 revoking another
    bool corrupt;
    bool checkTime;
    bool result;
    uint32_t status;
};

const VerifyCase kVerify[] = {
    {"trusted", Where::Root, -1, 30, false, 0, false, true, true, 0},
    {"untrusted root", Where::CaOnly, -1, 30, false, 0, false, true, true, CERT_E_UNTRUSTEDROOT},
    {"missing issuer", Where::Nowhere, -1, 30, false, 0, false, true, true, CERT_E_CHAINING},
    {"bad signature", Where::Root, -1, 30, false, 0, true, true, false, TRUST_E_CERT_SIGNATURE},
    {"expired, time ignored", Where::Root, -60, -30, false, 0, false, false, true, 0},
    {"expired, time checked", Where::Root, -60, -30, false, 0, false, true, true, CERT_E_EXPIRED},
    {"revocation not cached", Where::Root, -1, 30, true, 0, false, true, true, CRYPT_E_REVOCATION_OFFLINE},
    {"revoked", Where::Root, -1, 30, true, 1, false, true, true, CRYPT_E_REVOKED},
    {"not revoked", Where::Root, -1, 30, true, 2, false, true, true, 0},
};

class Verify : public CertTest, public ::testing::WithParamInterface<VerifyCase> { };

TEST_P(Verify, StatusAsTheChainEngineGives)
{
    const VerifyCase& c = GetParam();
    Made ca, leaf;
    Make(ca, {"Court CA", nullptr, -1, 365, true});
    // Validity from -60 to -30 days ended a month ago. The leaf names a CRL address only when cdp
    // is set, and the .invalid domain is reserved, so the list can come only from the local store.
    Make(leaf, {"Clerk", &ca, c.fromDays, c.toDays, false, c.cdp ? "URI:http://crl.invalid/court.crl" : nullptr, 7});
    if (c.ca == Where::Root)
        WritePem(Machine("root") / "ca.pem", ca.cert);
    else if (c.ca == Where::CaOnly)
        WritePem(User("ca") / "ca.pem", ca.cert);
    // The leaf has serial 7, so a list naming 7 revokes it, while one naming 99 proves that the
    // list was found and does not mention the leaf.
    if (c.crl)
        WriteCrl(User("ca") / "court.crl", ca, c.crl == 1 ? 7 : 99);
    CCertCtx h = leaf.Holder();
    if (c.corrupt) {
        std::vector<uint8_t> der = h.GetEncoded();
        // One flipped bit leaves the DER lengths intact, so the certificate still loads and only
        // the signature check fails.
        der[der.size() - 3] ^= 0x01; // inside the signature value
        ASSERT_TRUE(h.CreateFromEncoded(der.data(), uint32_t(der.size())));
    }
    // Both modes must give the same answer.
    for (bool online : {false, true}) {
        // A start value that no case expects shows that status is written even when the outcome is
        // 0.
        uint32_t status = 12345;
        EXPECT_EQ(h.VerifyChain(online, c.checkTime, 15, &status), c.result) << c.what;
        EXPECT_EQ(status, c.status) << c.what << std::hex << " got 0x" << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Verify, ::testing::ValuesIn(kVerify));

TEST_F(CertTest, EmptyHolderDoesNotVerify)
{
    uint32_t status = 1;
    EXPECT_FALSE(CCertCtx().VerifyChain(false, true, 15, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(g_MessErr.GetCode(), 6u);
}

TEST_F(CertTest, PersonalStoresListKeyedCertificatesOnce)
{
    Made mine, other, keyless;
    Make(mine, {"Mine", nullptr, -1, 365, false, nullptr, 11});
    Make(other, {"Machine Signer", nullptr, -1, 365, false, nullptr, 12});
    Make(keyless, {"No Key", nullptr, -1, 365, false, nullptr, 13});
    WriteP12(User("my") / "mine.p12", mine);
    // The same certificate in the user's and the machine's store must be listed once.
    WriteP12(Machine("my") / "mine-again.p12", mine);
    WriteP12(Machine("my") / "other.pfx", other);
    WritePem(User("my") / "keyless.pem", keyless.cert);
    // A file that cannot be read as PKCS #12 is passed over without raising an error.
    std::ofstream(User("my") / "junk.p12") << "not a certificate";

    CCertArray arr;
    arr.LoadMyStores();
    ASSERT_EQ(arr.size(), 2u);
    // The user's store is listed before the machine's.
    EXPECT_EQ(arr[0].GetSubjectName(), "Mine");
    EXPECT_EQ(arr[1].GetSubjectName(), "Machine Signer");
    EXPECT_TRUE(arr[0].HasPrivateKey());
    EXPECT_FALSE(g_MessErr.IsError());

    // The store's copy comes with its key.
    const CCertCtx found = mine.Holder().FindInMyStores();
    // mine.Holder() was made without a key, so the key seen here must come from the store.
    EXPECT_TRUE(found.HasPrivateKey());
    EXPECT_TRUE(found.IsEqual(mine.Holder()));
    // The certificate is in the user's store, but without a key it is not found.
    EXPECT_TRUE(keyless.Holder().FindInMyStores().IsEmpty());

    const std::string report = GetStoreReport("MY", 0x1C000);
    // rfind with position 0 matches only at the start, so this checks a prefix. The flags print as
    // eight lower-case hex digits.
    EXPECT_EQ(report.rfind("STORE: MY 0001c000\r\nMine/Mine 20", 0), 0u) << report;
    EXPECT_EQ(report.find("No Key"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
}

TEST_F(CertTest, ReportOfAStoreThatCannotBeOpened)
{
    const std::string report = GetStoreReport("Missing", 0x1C000);
    EXPECT_EQ(report.rfind("STORE: Missing 0001c000\r\n", 0), 0u);
    // The failure is written into the report itself, and the shared error object stays clear.
    EXPECT_NE(report.find("Code: 2"), std::string::npos) << report;
    EXPECT_FALSE(g_MessErr.IsError());
    const std::string all = GetSignInfoReport();
    EXPECT_EQ(all.rfind("Sign info (begin) ===============\r\n\r\nSTORE: MY 0001c000\r\n", 0), 0u);
    EXPECT_NE(all.find("STORE: SPC 0002c000\r\n"), std::string::npos);
    // 35 is the length of the end line with its line break: 16 characters of text, 17 equals signs
    // and 2 for the break.
    EXPECT_EQ(all.substr(all.size() - 35), "Sign info (end) =================\r\n");
}

// The trace's block names the trust bundle and how many certificates it holds, after the
// stores and before the end line.
TEST_F(CertTest, SignInfoTextEndsWithTheTrustBundle)
{
    // The path SetUp put into SSL_CERT_FILE. The file does not exist yet, which counts as 0
    // certificates.
    const fs::path bundle = m_root / "none.pem";
    const std::string missing = GetSignInfoText();
    EXPECT_NE(missing.find("Trust bundle: " + bundle.string() + ", 0 certificates\r\n"), std::string::npos);
    Made a, b;
    Make(a, {"Alpha"});
    Make(b, {"Beta"});
    FILE* f = std::fopen(bundle.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, a.cert);
    PEM_write_X509(f, b.cert);
    std::fclose(f);
    const std::string text = GetSignInfoText();
    EXPECT_EQ(text.rfind("Sign info (begin) ===============\r\n\r\nSTORE: MY 0001c000\r\n", 0), 0u);
    const std::string tail
        = "Trust bundle: " + bundle.string() + ", 2 certificates\r\n\r\nSign info (end) =================\r\n";
    // Guards the unsigned subtraction below, which would wrap if the text were shorter than the
    // tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_LT(text.find("STORE: SPC 0002c000\r\n"), text.find("Trust bundle"));
}

// Returns a preset code and counts its calls, standing in for a real dialog.
class FakeViewer : public ICertViewer {
public:
    explicit FakeViewer(uint32_t r) : result(r) { }
    uint32_t ShowCertificate(const CCertCtx&, void*) override
    {
        ++shown;
        return result;
    }
    uint32_t result;
    int shown = 0;
};

TEST_F(CertTest, ViewDialogThroughTheHook)
{
    Made a;
    Make(a, {"Alpha"});
    // With no certificate there is nothing to show, and that counts as success even without a
    // viewer.
    EXPECT_TRUE(CCertCtx().ShowDialog(nullptr));
    EXPECT_FALSE(a.Holder().ShowDialog(nullptr)); // no viewer installed
    // The viewer's codes 0 and 1223 both count as success, 5 as failure.
    for (auto [code, ok] : {std::pair {0u, true}, {1223u, true}, {5u, false}}) {
        FakeViewer v(code);
        CCertCtx::SetViewer(&v);
        EXPECT_EQ(a.Holder().ShowDialog(nullptr), ok) << code;
        EXPECT_EQ(v.shown, 1);
        // The viewer lives on this loop's stack, so it must be unhooked before it goes out of
        // scope.
        CCertCtx::SetViewer(nullptr);
    }
}

} // namespace
