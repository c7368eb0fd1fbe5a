/*
 * Checks the error box's texts, icons, size, buttons and one-at-a-time rule, mostly by calling its
 * handlers directly without showing it. The fixture replaces the box's URL opener with a recorder,
 * so a mail request ends up in opened instead of starting a mail program, and acceptMail decides
 * whether a message with a query is taken. Only the last test enters the modal loop, and a timer
 * closes the box from inside.
 */
#include "MessErrBox.h"
#include "MessError.h"
#include "SecretFilter.h"
#include "WidgetsTestMain.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class MessErrBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        // With acceptMail false only a URL that has a query is refused, so the retry with the bare
        // address succeeds.
        CMessErrBox::SetUrlOpener([this](const QUrl& u) {
            opened.push_back(u);
            return acceptMail || u.query().isEmpty();
        });
    }
    // The opener captures this fixture, so it has to go before the fixture is destroyed.
    void TearDown() override { CMessErrBox::SetUrlOpener(nullptr); }

    std::vector<QUrl> opened;
    bool acceptMail = true;
};

const std::string kRule = "\r\n" + std::string(30, '-') + "\r\n";

} // namespace

TEST_F(MessErrBoxTest, MailAndClipboardText)
{
    CMessErrBox box(nullptr, "Caption", "  E  ", "\r\nD\r\n", 0, "support@example.org");
    // Error text and details are trimmed before they are joined: the spaces around E and the line
    // breaks around D are gone.
    EXPECT_EQ(box.GetMailText(), kRule + "E" + kRule + "D" + kRule + "\r\n");
    box.OnCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), box.GetMailText());
    EXPECT_EQ(box.windowTitle(), "Caption");
}

TEST_F(MessErrBoxTest, DetailsToggle)
{
    CMessErrBox closed(nullptr, "C", "E", "D", 0x10, "");
    EXPECT_FALSE(closed.DetailsShown());
    EXPECT_EQ(closed.DetailsButton()->text(), "&Details >>");
    closed.OnDetails();
    EXPECT_TRUE(closed.DetailsShown());
    EXPECT_EQ(closed.DetailsButton()->text(), "&Details <<");
    closed.OnDetails();
    EXPECT_FALSE(closed.DetailsShown());

    CMessErrBox open(nullptr, "C", "E", "details text", MEB_SHOW_DETAILS, "");
    EXPECT_TRUE(open.DetailsShown());
    EXPECT_EQ(open.DetailsButton()->text(), "&Details <<");
    const auto* pane = open.findChild<QPlainTextEdit*>("details");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->toPlainText(), "details text");
}

TEST_F(MessErrBoxTest, IconsByType)
{
    struct Case {
        uint32_t type;
        int icon;
    };
    // Types 0 and 0x50 fall back to 996, the icon of 0x10.
    for (const Case& c :
        {Case {0x30, 999}, Case {0x10, 996}, Case {0, 996}, Case {0x20, 998}, Case {0x40, 997}, Case {0x50, 996}})
        EXPECT_EQ(CMessErrBox::IconIdOfType(c.type), c.icon) << c.type;
    CMessErrBox warn(nullptr, "C", "E", "D", 0x30 | MEB_SHOW_DETAILS, "");
    EXPECT_EQ(warn.IconId(), 999);
}

TEST_F(MessErrBoxTest, MailGoesToTheDesktopWithSubjectTroubles)
{
    CMessErrBox box(nullptr, "C", "Error text", "Details & more", 0, "support@example.org");
    ASSERT_TRUE(box.MailButton()->isEnabled());
    box.OnSendMail();
    // Exactly one call: an accepted message must not be followed by the bare address.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    EXPECT_EQ(opened[0].path(), "support@example.org");
    const QUrlQuery q(opened[0]);
    EXPECT_EQ(q.queryItemValue("subject"), "Troubles");
    // The body holds an ampersand and CR LF, which travel percent-encoded, so it needs full
    // decoding before it can equal the box's text.
    EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded).toStdString(), box.GetMailText());

    // A handler that refuses the whole message gets the address alone.
    opened.clear();
    acceptMail = false;
    box.OnSendMail();
    // The refused message is recorded too, which makes it entry 0 and the bare address entry 1.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].toString(), "mailto:support@example.org");

    CMessErrBox noMail(nullptr, "C", "E", "D", MEB_NO_MAIL, "x@y");
    EXPECT_FALSE(noMail.MailButton()->isEnabled());
}

TEST_F(MessErrBoxTest, SecretsStayOutOfDetailsClipboardAndMail)
{
    SecretFilter::Register("S3cretPassw0rd");
    CMessErrBox box(
        nullptr, "C", "Logon failed for S3cretPassw0rd", "Sess=0123456789&x=1\r\npassword=S3cretPassw0rd", 0, "a@b");
    // Unregistered before any text is read back, so the checks below pass only if the box filtered
    // its texts while it was constructed. The Sess value was never registered and must be masked
    // by its form alone.
    SecretFilter::Unregister("S3cretPassw0rd");
    box.OnCopy();
    box.OnSendMail();
    const std::string mail = box.GetMailText();
    EXPECT_EQ(mail.find("S3cretPassw0rd"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("0123456789"), std::string::npos) << mail;
    EXPECT_EQ(QGuiApplication::clipboard()->text().indexOf("S3cret"), -1);
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("body", QUrl::FullyDecoded).indexOf("S3cret"), -1);
    const auto* pane = box.findChild<QPlainTextEdit*>("details");
    EXPECT_EQ(pane->toPlainText().indexOf("0123456789"), -1);
}

TEST_F(MessErrBoxTest, LongTextGrowsTheBoxButNotBeyond640)
{
    CMessErrBox small(nullptr, "C", "short", "D", 0, "");
    EXPECT_FALSE(small.GrewToFitText());
    const int baseWidth = small.width();
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "A line of the error text that needs room " + std::to_string(i) + "\r\n";
    CMessErrBox big(nullptr, "C", longText, "D", MEB_SHOW_DETAILS, "");
    EXPECT_TRUE(big.GrewToFitText());
    // At least a tenth wider, less one pixel for rounding: a base width of 405 gives 4455 / 10 =
    // 445, so 444 is enough.
    EXPECT_GE(big.width(), baseWidth * 11 / 10 - 1);
    EXPECT_LE(big.height(), 640);
    // Enlarging on request happens only when the text did not grow the box already.
    CMessErrBox asked(nullptr, "C", "short", "D", MEB_ENLARGE, "");
    EXPECT_GT(asked.width(), baseWidth);
}

TEST_F(MessErrBoxTest, ShowsOnceForAnErrorObject)
{
    ShowMessErrBox(nullptr, "C", nullptr, "D", ""); // returns at once
    CMessError err;
    err.SetError("TESTBOX00000001", 2, "File is missing", {}, 0x30);
    bool nestedReturned = false;
    bool sawBox = false;
    // Fires inside the modal loop of the ShowMessErrBox call below. The nested request has to
    // return without a loop of its own, or the lines after it, which close the first box, would
    // not be reached.
    QTimer::singleShot(50, [&] {
        sawBox = IsMessErrBoxShown();
        ShowMessErrBox(nullptr, "C", &err, "D", ""); // a second request inside the modal loop
        nestedReturned = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<CMessErrBox*>(w); box && box->isVisible()) {
                EXPECT_EQ(box->IconId(), 999);
                // Ends the modal loop; without it the outer call would wait forever.
                box->accept();
            }
    });
    ShowMessErrBox(nullptr, "C", &err, "D", "");
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(nestedReturned);
    EXPECT_FALSE(IsMessErrBoxShown());
}
