/*
 * Drives the password page and the stereo channel dialog through their widgets and checks what
 * reaches the host's options. The password tests seed the host, open the options dialog on its
 * page, edit there and call Apply before reading the options back. The stereo tests build their
 * dialog directly from two channel masks and end it with accept, which either stores the choice or
 * refuses it and leaves result() at 0. Messages are collected in host.boxes, so a refusal is
 * checked by its count and text.
 */
#include "OptSecur.h"
#include "OptTestHost.h"
#include "SecurPassDlg.h"
#include "StereoSetDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace {

class SecurTest : public OptDlgTest {
protected:
    COptSecur* OpenPage(bool enabled, const std::string& password)
    {
        // The password must be in the host before Open, because the page's first state is checked
        // against it.
        host.app.SetSecurPass(enabled, password);
        Open();
        return Page<COptSecur>(COpt::kSecur);
    }
};

TEST_F(SecurTest, PageShowsOnlyWhetherAPasswordIsSet)
{
    COptSecur* p = OpenPage(true, "s3cret");
    EXPECT_EQ(p->StateLabel()->text(), "on");
    for (QLabel* l : p->findChildren<QLabel*>())
        EXPECT_EQ(l->text().indexOf("s3cret"), -1);
    p->EnableBox()->click(); // off: the password goes
    EXPECT_EQ(p->StateLabel()->text(), "off");
    EXPECT_FALSE(p->ChangeButton()->isEnabled());
    // Ticking the box again does not bring the old password back. The label tells whether a
    // password exists, not whether the box is ticked, so Apply stores SecurEnab as true with an
    // empty password.
    p->EnableBox()->click();
    EXPECT_EQ(p->StateLabel()->text(), "off");
    ASSERT_TRUE(dlg->Apply());
    EXPECT_TRUE(host.app.GetOptBool("SecurEnab"));
    EXPECT_EQ(host.app.GetSecurPass(), "");
    EXPECT_TRUE(host.app.GetOptBin("SecurPassRec").empty());
}

TEST_F(SecurTest, NewPasswordMustBeConfirmed)
{
    COptSecur* p = OpenPage(true, "");
    CSecurPassDlg d(p, host);
    d.NewEdit()->setText("abc");
    // The two entries differ only in the case of the last letter, so the comparison must be case
    // sensitive.
    d.ConfirmEdit()->setText("abC");
    d.accept();
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "The new Recording password has not been confirmed correctly.");
    EXPECT_EQ(d.NewEdit()->echoMode(), QLineEdit::Password);
    d.ConfirmEdit()->setText("abc");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The password dialog only hands the text back. It reaches the page through SetNewPassword and
    // the options through Apply.
    p->SetNewPassword(d.Password());
    EXPECT_EQ(p->StateLabel()->text(), "on");
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.app.GetSecurPass(), "abc");
    // The stored bytes must not contain the password as plain text.
    const std::vector<uint8_t> stored = host.app.GetOptBin("SecurPassRec");
    EXPECT_EQ(std::string(stored.begin(), stored.end()).find("abc"), std::string::npos);
    // Entering an empty password twice removes it while security stays on.
    p->SetNewPassword("");
    ASSERT_TRUE(dlg->Apply());
    EXPECT_TRUE(host.app.GetOptBool("SecurEnab"));
    EXPECT_EQ(host.app.GetSecurPass(), "");
}

TEST_F(SecurTest, RestoreDefaultsIsOnWithoutAPassword)
{
    COptSecur* p = OpenPage(true, "s3cret");
    EXPECT_FALSE(p->IsDefault());
    // The default is a ticked box with no password. Restoring it does not count as a newly entered
    // password, yet Apply still removes the old one.
    p->RestoreDefaults();
    EXPECT_TRUE(p->EnableBox()->isChecked());
    EXPECT_FALSE(p->HasNewPassword());
    EXPECT_TRUE(p->IsDefault());
    EXPECT_FALSE(p->DefaultsButton()->isEnabled());
    ASSERT_TRUE(dlg->Apply());
    EXPECT_EQ(host.app.GetSecurPass(), "");
}

class StereoTest : public OptDlgTest {
protected:
    // Channel i gets mask bit 1 << i and the one-based number i + 1, so Channels(3) yields bits
    // 0x1, 0x2 and 0x4. Only the first has a name, which covers both label forms.
    std::vector<StereoChnl> Channels(int n)
    {
        std::vector<StereoChnl> out;
        for (int i = 0; i < n; ++i)
            out.push_back({std::to_string(i + 1), i == 0 ? "Judge" : "", 1u << i});
        return out;
    }
    // Rebuilds a mask from the ticked rows, so the visible state can be compared with the dialog's
    // own masks. A channel without a row cannot appear here.
    static uint32_t Checked(QListWidget* list)
    {
        uint32_t mask = 0;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                mask |= list->item(i)->data(Qt::UserRole).toUInt();
        return mask;
    }
};

TEST_F(StereoTest, EveryChannelIsOnExactlyOneSide)
{
    host.app.SetOptBool("PlayStereo", true);
    // Bit 5 names a channel the recording lacks: it is left alone.
    CStereoSetDlg d(nullptr, host.app, host, Channels(3), 0x1 | 0x20, 0x6);
    EXPECT_EQ(d.List(true)->item(0)->text(), "Channel 1 (Judge)");
    EXPECT_EQ(d.List(true)->item(1)->text(), "Channel 2");
    EXPECT_TRUE(d.List(true)->isEnabled());
    // Ticking a channel on one side takes it off the other: the right mask goes from 0x6 to 0x4.
    // Unticking it on the left puts it on the right, so a listed channel is never without a side.
    d.List(true)->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.LeftMask(), 0x3u | 0x20u);
    EXPECT_EQ(d.RightMask(), 0x4u);
    EXPECT_EQ(Checked(d.List(false)), 0x4u);
    d.List(true)->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(d.LeftMask(), 0x2u | 0x20u);
    EXPECT_EQ(d.RightMask(), 0x5u);
    EXPECT_EQ(Checked(d.List(false)), 0x5u);
    d.List(false)->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.LeftMask(), 0x20u);
    EXPECT_EQ(Checked(d.List(true)) & 0x7u, 0u);
    // The left mask still holds the absent channel's bit, but no channel of the recording.
    d.accept();
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "You have not selected any channels to left.");
}

TEST_F(StereoTest, OkRefusesAnEmptySideAndStoresTheMasks)
{
    host.app.SetOptBool("PlayStereo", true);
    CStereoSetDlg d(nullptr, host.app, host, Channels(2), 0x1, 0x2);
    d.List(true)->item(1)->setCheckState(Qt::Checked); // both left
    d.accept();
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "You have not selected any channels to right.");
    // Moving both channels over empties the left side, so the second refusal names the other side.
    d.List(false)->item(0)->setCheckState(Qt::Checked);
    d.List(false)->item(1)->setCheckState(Qt::Checked); // both right
    d.accept();
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1], "You have not selected any channels to left.");
    d.List(true)->item(0)->setCheckState(Qt::Checked);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(host.app.GetOptInt("PlayStereLeft"), 0x1);
    EXPECT_EQ(host.app.GetOptInt("PlayStereRight"), 0x2);
    EXPECT_TRUE(host.app.GetOptBool("PlayStereo"));
}

TEST_F(StereoTest, SwitchingOffKeepsTheStoredMasks)
{
    host.app.SetOptBool("PlayStereo", true);
    host.app.SetOptInt("PlayStereLeft", 0x1);
    host.app.SetOptInt("PlayStereRight", 0x2);
    CStereoSetDlg d(nullptr, host.app, host, Channels(2), 0x1, 0x2);
    d.StereoBox()->click();
    EXPECT_FALSE(d.List(true)->isEnabled());
    // Code can still tick a row of a disabled list. With stereo off, accept neither complains
    // about the sides nor overwrites the stored masks 0x1 and 0x2.
    d.List(true)->item(1)->setCheckState(Qt::Checked);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(host.app.GetOptBool("PlayStereo"));
    EXPECT_EQ(host.app.GetOptInt("PlayStereLeft"), 0x1);
    EXPECT_EQ(host.app.GetOptInt("PlayStereRight"), 0x2);
}

TEST_F(StereoTest, ListsGrowByOneLinePerChannelBeyondTwo)
{
    CStereoSetDlg two(nullptr, host.app, host, Channels(2), 0x1, 0x2);
    CStereoSetDlg eight(nullptr, host.app, host, Channels(8), 0xF, 0xF0);
    EXPECT_EQ(two.ExtraHeight(), 0);
    EXPECT_EQ(eight.List(true)->minimumHeight() - two.List(true)->minimumHeight(), eight.ExtraHeight());
    // Eight channels are six beyond two, each adding one font height plus 2 pixels.
    EXPECT_EQ(eight.ExtraHeight(), 6 * (eight.List(true)->fontMetrics().height() + 2));
}

} // namespace
