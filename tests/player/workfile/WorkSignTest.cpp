/*
 * Signs byte buffers and a small written recording with certificates made on the spot, then checks
 * what verification and the report text say about them. A signature record has two parts, one over
 * the media data and one over the tail (bookmarks and similar chunks), and a test passes only if
 * both are judged separately. The fixture builds a private trust store from environment variables,
 * so the outcome does not depend on the CAs of the machine. Sign produces a record, Check loads it
 * into a fresh CWorkSign and verifies data before tail, and BuildSignReport turns the two results
 * into one verdict. The recording test takes the same path through CWorkFile, and the last test
 * covers the growth rule of the buffer class alone.
 */
#include "HvkBase.h"
#include "HvkSign.h"
#include "MessError.h"
#include "OneErrInfo.h"
#include "WorkFile.h"
#include "SignTestCerts.h"
#include "WorkSign.h"
#include "WorkTestLoop.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class WorkSignTest : public ::testing::Test {
protected:
    // The variables are set before any signing object exists, and the CA is made before the two
    // certificates it issues. Only m_ca goes into the store, so the clerk and the judge chain to a
    // trusted root while a certificate from another issuer does not.
    void SetUp() override
    {
        char tmpl[] = "/tmp/hvk-wsign-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        setenv("HVK_CONFIG_ROOT", m_root.c_str(), 1);
        fs::create_directories(m_root / "sysdir");
        setenv("SSL_CERT_DIR", (m_root / "sysdir").c_str(), 1);
        setenv("SSL_CERT_FILE", (m_root / "trusted.pem").c_str(), 1);
        Make(m_ca, "Court CA", nullptr, true, 1);
        Make(m_clerk, "Clerk", &m_ca, false, 2);
        Make(m_judge, "Judge", &m_ca, false, 3);
        Trust(m_ca);
        // 200000 bytes make Feed send several pieces: three of 65535 and a last one of 3395. The
        // 300 marks fit in a single piece.
        for (int i = 0; i < 200000; ++i)
            m_media.push_back(uint8_t(i * 7));
        m_marks.assign(300, 0x42);
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so without this a later test would look
        // for its certificates in a folder that has been removed.
        unsetenv("HVK_CONFIG_ROOT");
        unsetenv("SSL_CERT_DIR");
        unsetenv("SSL_CERT_FILE");
        fs::remove_all(m_root);
    }
    // The system CA store of the test.
    void Trust(const Made& ca)
    {
        // Opening with "wb" replaces the file, so the store holds just the CA given last.
        FILE* f = std::fopen((m_root / "trusted.pem").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        PEM_write_X509(f, ca.cert);
        std::fclose(f);
    }
    // An empty buffer makes no call at all. A failed ASSERT_TRUE here leaves only Feed, not the
    // test that called it, so the caller goes on with the failure recorded.
    static void Feed(CWorkSign& s, const std::vector<uint8_t>& b, bool verify)
    {
        // In pieces, as the file is read.
        for (size_t at = 0; at < b.size(); at += 65535) {
            size_t n = std::min<size_t>(65535, b.size() - at);
            ASSERT_TRUE(verify ? s.AddVerifyData(b.data() + at, n) : s.AddData(b.data() + at, n));
        }
    }
    // Uses two signing objects so that the data and the tail can come from different signers, then
    // joins the data part of one record with the tail part of the other.
    static structHvkSign Sign(const Made& dataSigner, const Made& tailSigner, const std::vector<uint8_t>& media,
        const std::vector<uint8_t>& marks)
    {
        CWorkSign a, b;
        EXPECT_TRUE(a.StartDataSign(dataSigner.Holder()));
        Feed(a, media, false);
        EXPECT_TRUE(a.FinishSign());
        // StartTailSign takes no certificate: the signer is the one given to StartDataSign. So b
        // first runs a data signature over nothing, whose result is dropped, just to set the tail
        // signer.
        EXPECT_TRUE(b.StartDataSign(tailSigner.Holder()));
        EXPECT_TRUE(b.FinishSign());
        EXPECT_TRUE(b.StartTailSign());
        Feed(b, marks, false);
        EXPECT_TRUE(b.FinishSign());
        structHvkSign da, db;
        a.GetRecord(da);
        b.GetRecord(db);
        return {da.data, db.tail};
    }
    // Returns the verdict of the report and leaves both detailed results in d and t. FinishVerify
    // is expected to return true even for altered bytes, since its return value tells that the
    // check ran; the mismatch itself shows in bSignBad.
    bool Check(const structHvkSign& rec, const std::vector<uint8_t>& media, const std::vector<uint8_t>& marks,
        SignCheckResult& d, SignCheckResult& t)
    {
        CWorkSign v;
        v.SetRecord(rec);
        EXPECT_TRUE(v.IsSigned());
        EXPECT_TRUE(v.OpenVerifyMsg(CWorkSign::kData));
        Feed(v, media, true);
        EXPECT_TRUE(v.FinishVerify(d, false, 15));
        EXPECT_TRUE(v.OpenVerifyMsg(CWorkSign::kTail));
        Feed(v, marks, true);
        EXPECT_TRUE(v.FinishVerify(t, false, 15));
        std::string text;
        return BuildSignReport(d, t, true, text);
    }

    fs::path m_root;
    Made m_ca, m_clerk, m_judge;
    std::vector<uint8_t> m_media, m_marks;
};

TEST_F(WorkSignTest, GoodSignatureFromATrustedSigner)
{
    structHvkSign rec = Sign(m_clerk, m_clerk, m_media, m_marks);
    SignCheckResult d, t;
    EXPECT_TRUE(Check(rec, m_media, m_marks, d, t));
    EXPECT_FALSE(d.bSignBad);
    EXPECT_TRUE(d.bChainOk && d.bChainNoErr);
    EXPECT_EQ(d.strSigner, "Clerk/Court CA");
    EXPECT_NE(t.nSignTime, 0u);
    std::string text;
    ASSERT_TRUE(BuildSignReport(d, t, true, text));
    // Searching with rfind from position 0 can match only at the start, so this is a "begins with"
    // test. The comparison stops before the date, which changes from run to run.
    EXPECT_EQ(text.rfind("The digital signature has been verified.\r\nThe signer is Clerk/Court CA.\r\n"
                         "The file was signed on ",
                  0),
        0u)
        << text;
    EXPECT_NE(text.find("\r\n\r\nThe media data has not been modified.\r\n\r\n"
                        "The certificate used for the signature is trusted."),
        std::string::npos)
        << text;
    CWorkSign held;
    held.SetRecord(rec);
    EXPECT_EQ(held.GetSignerText(), "Clerk/Court CA");
}

// Each part has its own signature, so a change in one must not be blamed on the other. When both
// are altered, the expected text has an empty line straight after the media sentence instead of a
// bookmarks sentence.
TEST_F(WorkSignTest, TamperedMediaOrBookmarksAreTold)
{
    structHvkSign rec = Sign(m_clerk, m_clerk, m_media, m_marks);
    struct Case {
        bool media, marks;
        const char* block;
    } cases[] = {
        {true, false, "The media data has been modified.\r\nThe bookmarks have not been modified."},
        {false, true, "The media data has not been modified.\r\nThe bookmarks have been modified."},
        {true, true, "The media data has been modified.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> media = m_media, marks = m_marks;
        // Flips one bit in the second piece that Feed sends: the byte there is 123456 * 7 modulo
        // 256, which is 0xC0, and becomes 0xC1.
        if (c.media)
            media[123456] ^= 1;
        if (c.marks)
            marks[7] = 'X';
        SignCheckResult d, t;
        EXPECT_FALSE(Check(rec, media, marks, d, t));
        EXPECT_EQ(d.bSignBad, c.media);
        EXPECT_EQ(t.bSignBad, c.marks);
        std::string text;
        BuildSignReport(d, t, true, text);
        EXPECT_NE(text.find(c.block), std::string::npos) << text;
    }
}

// Both signatures are correct by themselves, so bSignBad stays false twice; the verdict fails
// because the data and tail signers are not the same.
TEST_F(WorkSignTest, SignaturesOfDifferentSignersAreRejected)
{
    structHvkSign rec = Sign(m_clerk, m_judge, m_media, m_marks);
    SignCheckResult d, t;
    EXPECT_FALSE(Check(rec, m_media, m_marks, d, t));
    EXPECT_FALSE(d.bSignBad);
    EXPECT_FALSE(t.bSignBad);
    std::string text;
    BuildSignReport(d, t, false, text);
    EXPECT_EQ(text.rfind("The digital signature has not been verified.", 0), 0u) << text;
    EXPECT_NE(text.find("different signers"), std::string::npos);
}

// The bytes are untouched in these cases, so only the chain may fail: bSignBad stays false while
// bChainNoErr is false. Each signer fails for its own reason: no issuer, an expired certificate,
// or an issuer absent from trusted.pem.
TEST_F(WorkSignTest, UntrustedExpiredOrSelfMadeSignersAreNeverVerified)
{
    Made self, old, otherCa;
    Make(self, "Myself", nullptr, false, 9);
    Make(old, "Retired", &m_ca, false, 10, -1);
    Make(otherCa, "Other CA", nullptr, true, 11);
    Made foreign;
    Make(foreign, "Stranger", &otherCa, false, 12);
    struct Case {
        const Made* signer;
        uint32_t status;
    } cases[] = {{&self, WSIGN_E_UNTRUSTEDROOT}, {&old, WSIGN_E_EXPIRED}, {&foreign, WSIGN_E_CHAINING}};
    for (const Case& c : cases) {
        structHvkSign rec = Sign(*c.signer, *c.signer, m_media, m_marks);
        SignCheckResult d, t;
        EXPECT_FALSE(Check(rec, m_media, m_marks, d, t));
        EXPECT_FALSE(d.bSignBad);
        EXPECT_FALSE(d.bChainNoErr);
        char code[16];
        // The error text is expected to carry the status in upper-case hex within parentheses; at
        // most 12 characters and the terminator fit the 16 bytes.
        std::snprintf(code, sizeof code, "(0x%X)", c.status);
        EXPECT_NE(d.strChainErr.find(code), std::string::npos) << d.strChainErr;
        std::string text;
        BuildSignReport(d, t, false, text);
        EXPECT_EQ(text.rfind("The digital signature has not been verified.", 0), 0u) << text;
        BuildSignReport(d, t, true, text);
        EXPECT_NE(
            text.find("The certificate used for the signature is not trusted.\r\n" + d.strChainErr), std::string::npos)
            << text;
    }
}

// A certificate without its key can identify a signer but not sign. The search takes such a bare
// certificate and returns the matching one from the personal folder together with its key, or an
// empty one when no file matches, as for the judge.
TEST_F(WorkSignTest, SigningNeedsAPrivateKeyAndPersonalCertificatesComeFromP12Files)
{
    CWorkSign s;
    EXPECT_FALSE(s.StartDataSign(CSignCert(m_clerk.cert, nullptr)));
    EXPECT_FALSE(s.IsSigned());

    // fopen does not create folders, so the personal folder has to exist before the file is
    // written.
    fs::create_directories(WorkSignPersonalFolder());
    PKCS12* p12 = PKCS12_create("", "clerk", m_clerk.key, m_clerk.cert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(p12, nullptr);
    FILE* f = std::fopen((fs::path(WorkSignPersonalFolder()) / "clerk.p12").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    i2d_PKCS12_fp(f, p12);
    std::fclose(f);
    PKCS12_free(p12);
    CSignCert found = WorkSignFindPersonal(CSignCert(m_clerk.cert, nullptr));
    ASSERT_FALSE(found.IsEmpty());
    EXPECT_NE(found.Key(), nullptr);
    EXPECT_TRUE(WorkSignFindPersonal(CSignCert(m_judge.cert, nullptr)).IsEmpty());
    EXPECT_TRUE(s.StartDataSign(found));
}

std::vector<uint8_t> SignFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Signs an open recording as the signing pass does: the file through "data#end", then the
// tail chunks in their order.
structHvkSign SignOpen(CWorkFile& wf, const std::string& path, const Made& signer)
{
    // The signed range starts at byte 0 of the file, so the headers before the audio are covered
    // too. The computed end must lie within the bytes read, so wf has to be open on the same path.
    std::vector<uint8_t> file = SignFileBytes(path);
    std::vector<uint8_t> media(file.begin(), file.begin() + long(wf.nDataOffset + wf.GetDataEnd(true) + 8));
    std::vector<uint8_t> tail;
    for (const char* id : {"info", "mark", "bist", "rinf", "tabl"}) {
        // A chunk that is absent or empty adds nothing. The order of the list matters, as the same
        // chunks joined differently give other bytes and the signature would not match.
        int64_t off = 0, size = 0;
        if (wf.hvk.FindChunk(id, 0, &off, &size) && size > 0)
            tail.insert(tail.end(), file.begin() + off, file.begin() + off + size);
    }
    CWorkSign s;
    EXPECT_TRUE(s.StartDataSign(signer.Holder()));
    EXPECT_TRUE(s.AddData(media.data(), media.size()));
    EXPECT_TRUE(s.FinishSign());
    EXPECT_TRUE(s.StartTailSign());
    EXPECT_TRUE(s.AddTailData(tail.data(), tail.size()));
    EXPECT_TRUE(s.FinishSign());
    structHvkSign rec;
    s.GetRecord(rec);
    return rec;
}

TEST_F(WorkSignTest, OpenRecordingVerifiedAndTamperedAudioFound)
{
    hvktest::App();
    const std::string path = (m_root / ("signed-" + std::to_string(getpid()) + ".hvk")).string();
    {
        CHvkMeta meta;
        meta.Reset();
        std::vector<uint8_t> wfx(18, 0);
        // The numbers are little-endian: 0x1F40 is 8000 samples a second and 0x3E80 is 16000 bytes
        // a second, so the 32000 bytes of audio below last two seconds.
        wfx[0] = 1, wfx[2] = 1, wfx[4] = 0x40, wfx[5] = 0x1F, wfx[8] = 0x80, wfx[9] = 0x3E, wfx[12] = 2, wfx[14] = 16;
        meta.m_audio.wfmt = wfx;
        meta.m_audio.strFmtName = "PCM";
        meta.m_audio.dwChnlMask = 1;
        meta.m_audio.FixChannels();
        CHvkBase b;
        CHvkDock dock;
        COneErrInfo err;
        ASSERT_TRUE(b.WriteFile(path, 2100, meta, dock, nullptr, &err)) << err.GetText();
        std::vector<uint8_t> audio(32000, 0x11);
        ASSERT_TRUE(b.AppendAudio(audio.data(), audio.size(), &err)) << err.GetText();
    }
    structHvkSign rec;
    uint64_t audioAt = 0;
    {
        // The block ends the life of wf before the file is altered, and the second CWorkFile then
        // reads the changed bytes afresh.
        CWorkFile wf(nullptr);
        ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
        rec = SignOpen(wf, path, m_clerk);
        wf.sign.SetRecord(rec);
        SignCheckResult d, t;
        ASSERT_EQ(wf.VerifyWSign(d, t), 1) << g_MessErr.GetText();
        std::string text;
        EXPECT_TRUE(BuildSignReport(d, t, true, text)) << text;
        // The callback returns true on its first call, which stops the verification; the result is
        // then 0 instead of the 1 of a completed run.
        int calls = 0;
        EXPECT_EQ(wf.VerifyWSign(d, t, [&] { return ++calls > 0; }), 0);
        audioAt = wf.nDataOffset + 100;
    }
    {
        // Opening for both reading and writing keeps the contents, where writing alone would
        // truncate the file. One audio byte changes from 0x11 to 0x12.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(long(audioAt));
        f.put(0x12);
    }
    CWorkFile wf(nullptr);
    ASSERT_TRUE(wf.OpenWFile(path, false, 0, false)) << g_MessErr.GetText();
    // The record was kept in memory and not written to the file, so it has to be set again on the
    // new object.
    wf.sign.SetRecord(rec);
    SignCheckResult d, t;
    ASSERT_EQ(wf.VerifyWSign(d, t), 1);
    EXPECT_TRUE(d.bSignBad);
    EXPECT_FALSE(t.bSignBad);
    std::string text;
    EXPECT_FALSE(BuildSignReport(d, t, true, text));
    EXPECT_NE(
        text.find("The media data has been modified.\r\nThe bookmarks have not been modified."), std::string::npos)
        << text;
}

TEST(SignBuf, GrowsAndFreesAsAsked)
{
    CSignBuf b;
    b.SetLength(10);
    EXPECT_EQ(b.Capacity(), 10u);
    b.Reserve(12); // grows by half the capacity
    EXPECT_EQ(b.Capacity(), 15u);
    b.Reserve(40); // more missing than half the capacity: exactly what is asked
    EXPECT_EQ(b.Capacity(), 40u);
    const uint8_t x[3] = {1, 2, 3};
    // Reserve changed the capacity but not the length of 10, so the three bytes land at 10 to 12
    // and the length becomes 13. Byte 0 shows that SetLength fills with zeros.
    b.Append(x, 3);
    EXPECT_EQ(b.Length(), 13u);
    EXPECT_EQ(b.Data()[12], 3);
    EXPECT_EQ(b.Data()[0], 0);
    b.SetLength(0);
    EXPECT_EQ(b.Capacity(), 0u);
}

} // namespace
