/*
 * Checks the signing dialog and the certificate list with certificates made for each test. SetUp
 * puts only the CA into the trusted file and points OpenSSL and the configuration root at a
 * temporary folder before a dialog exists. Answer replaces the message box, so a test picks the
 * button and reads the questions afterwards. The tests call accept() directly and learn from
 * result() whether it went through.
 */
#include "AppBoxUi.h"
#include "AppTestApp.h"
#include "MainOpt.h"
#include "MessError.h"
#include "SelCertDlg.h"
#include "SignDlg.h"
#include "player/workfile/SignTestCerts.h"

#include <gtest/gtest.h>

#include <openssl/pem.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The holder gets a copy of the certificate and one more reference to the key, so Made keeps its
// own and either side can be released first.
CCertCtx Holder(const Made& m)
{
    CCertCtx c;
    EVP_PKEY_up_ref(m.key);
    c.Attach(X509_dup(m.cert), m.key);
    return c;
}

class SignDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTestApp();
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char tmpl[] = "/tmp/hvk-signdlg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ::setenv("HVK_CONFIG_ROOT", root.c_str(), 1);
        // Left empty, so that certificates installed on the machine do not count as trusted.
        fs::create_directories(root / "sysdir");
        ::setenv("SSL_CERT_DIR", (root / "sysdir").c_str(), 1);
        ::setenv("SSL_CERT_FILE", (root / "trusted.pem").c_str(), 1);
        // The CA comes first because the next two are issued by it. The self-made one has no
        // issuer and is not in the trusted file, so no trusted chain can be built for it.
        Make(ca, "Court CA", nullptr, true, 1);
        Make(clerk, "Clerk", &ca, false, 2);
        Make(expired, "Old Clerk", &ca, false, 3, -10);
        Make(self, "Self Made", nullptr, false, 4);
        FILE* f = std::fopen((root / "trusted.pem").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        PEM_write_X509(f, ca.cert);
        std::fclose(f);
        // The order gives the list rows: the clerk is row 0, the expired one row 1.
        candidates.push_back(Holder(clerk));
        candidates.push_back(Holder(expired));
        g_MessErr.Clear();
    }
    void TearDown() override
    {
        // The environment belongs to the whole process and would otherwise carry a deleted folder
        // into later tests.
        for (const char* v : {"HVK_CONFIG_ROOT", "SSL_CERT_DIR", "SSL_CERT_FILE"})
            ::unsetenv(v);
        fs::remove_all(root);
    }
    // Answers every question with the given button and keeps the texts.
    AskFn Answer(int button)
    {
        return [this, button](const std::string& text, uint32_t) {
            asked.push_back(text);
            return button;
        };
    }

    fs::path root;
    Made ca, clerk, expired, self;
    CCertArray candidates;
    CMainOpt opts;
    std::vector<std::string> asked;
};

TEST_F(SignDlgTest, WithoutACertificateSignIsRefusedWithAWarning)
{
    CSignDlg dlg(CCertCtx(), opts);
    dlg.ask = Answer(MsgBox::kIdOk);
    EXPECT_EQ(dlg.Description(), "");
    dlg.accept();
    // Rejected is also a dialog's result before anything happens; the one recorded question shows
    // that accept() ran and stopped.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "You have not selected a certificate to use for signing.");
}

TEST_F(SignDlgTest, AValidChainSignsAndABrokenOneIsRefused)
{
    CSignDlg dlg(Holder(clerk), opts);
    // No would refuse the signature if a question came, so acceptance and the empty list together
    // show that none was asked.
    dlg.ask = Answer(MsgBox::kIdNo);
    EXPECT_TRUE(dlg.Description().startsWith("Issued to: Clerk\nIssued by: Court CA\nExpiration date: "));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(asked.empty());

    opts.SetOptBool("SignVerifyTrust", 1);
    CSignDlg untrusted(Holder(self), opts);
    // The answer is Yes, so the refusal cannot come from the user's choice: with SignVerifyTrust
    // on, a broken chain is refused whatever is answered.
    untrusted.ask = Answer(MsgBox::kIdYes);
    untrusted.accept();
    EXPECT_EQ(untrusted.result(), QDialog::Rejected);
    EXPECT_NE(g_MessErr.GetPoint().find("Z757XCNGAVJHYDE"), std::string::npos);
    EXPECT_EQ(g_MessErr.GetText().rfind("The certificate is not valid.", 0), 0u) << g_MessErr.GetText();
}

TEST_F(SignDlgTest, AnExpiredCertificateIsUsedOnlyAfterTheQuestion)
{
    CSignDlg dlg(Holder(expired), opts);
    dlg.ask = Answer(MsgBox::kIdNo);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("The certificate has expired."), std::string::npos);
    // The same dialog is used again: a No must leave it able to accept later.
    dlg.ask = Answer(MsgBox::kIdYes);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SignDlgTest, TheListSelectsTheProposedCertificateAndAsksAboutAnExpiredChoice)
{
    {
        CSelCertDlg dlg(Holder(expired), opts, nullptr, &candidates);
        dlg.ask = Answer(MsgBox::kIdNo);
        ASSERT_EQ(dlg.RowCount(), 2);
        EXPECT_EQ(dlg.SelectedRow(), 1);
        EXPECT_TRUE(dlg.CanAccept());
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << "No keeps the list open";
        dlg.SelectRow(0);
        EXPECT_TRUE(dlg.Chosen().IsEqual(candidates[0]));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        dlg.SelectRow(-1);
        EXPECT_FALSE(dlg.CanAccept()) << "nothing chosen, nothing to accept";
    }
    // The column widths are kept for the next time.
    int32_t widths[3] = {-1, -1, -1};
    // The widths start at -1, so a value above 0 has come from the options. The braces above end
    // the dialog before they are read.
    opts.GetOptIntArrayFix("SignCertListCol", widths, 3);
    EXPECT_GT(widths[0], 0);
    EXPECT_GT(widths[2], 0);
}

} // namespace
