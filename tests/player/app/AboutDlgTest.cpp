/*
 * Tests the About dialog: the build information text, the green band behind it and the copy to the
 * clipboard. The text is checked first without a window, by passing installation values to
 * BuildInfoText and splitting the result with Lines. The band and copy tests then show a real
 * dialog, wait until its text has arrived and look at a screenshot or the clipboard.
 */
#include "AboutDlg.h"
#include "AppInfo.h"
#include "AppTestApp.h"
#include "ImageSet.h"
#include "InstallRecord.h"
#include "TempConfigRoot.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // Each round takes the text up to the next line break and moves from past it. For "a\nb\n"
    // that gives two lines and from ends at 4, the size. A last line without a break would leave
    // from short of the end.
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    EXPECT_EQ(from, text.size()) << "every line ends with a line break";
    return lines;
}

struct KindCase {
    // The rows below fill it with three numbers: the first picks single user or common, the second
    // one set of options or one per user, the third full (1), read-only (0) or unstated (-1)
    // access.
    CAboutDlg::Install install;
    std::vector<std::string> kindLines;
};

class AboutText : public ::testing::TestWithParam<KindCase> { };

TEST_P(AboutText, InstallationKindLinesFollowKindScopeAndAccess)
{
    TempConfigRoot config;
    const auto lines = Lines(CAboutDlg::BuildInfoText(CAppInfo(), GetParam().install));
    // Besides the kind lines there are three others: the version text in front and the install
    // date and path at the end.
    ASSERT_EQ(lines.size(), 3 + GetParam().kindLines.size());
    EXPECT_EQ(lines.front(), CAppInfo().GetVersionText());
    for (size_t i = 0; i < GetParam().kindLines.size(); ++i)
        EXPECT_EQ(lines[1 + i], GetParam().kindLines[i]);
}

INSTANTIATE_TEST_SUITE_P(Cases, AboutText,
    ::testing::Values(KindCase {{0, 1, 1}, {"Single User Application", "One set of Options for one user"}},
        KindCase {{1, 1, 1}, {"Common Application", "One set of Options for all users (full access)"}},
        KindCase {{1, 1, 0}, {"Common Application", "One set of Options for all users (read-only access)"}},
        KindCase {{1, 1, -1}, {"Common Application", "One set of Options for all users"}},
        KindCase {{1, 0, 1}, {"Common Application", "One set of Options for each user"}}));

TEST(AboutDlg, DateAndFolderComeFromTheInstallationRecordAndAreEmptyWithoutOne)
{
    TempConfigRoot config;
    auto lines = Lines(CAboutDlg::BuildInfoText(CAppInfo(), {}));
    EXPECT_EQ(lines[lines.size() - 2], "Install date: ");
    EXPECT_EQ(lines.back(), "Install path: ");

    ASSERT_TRUE(WriteInstallRecord(CAppInfo(), "/opt/halvern/bin", nullptr));
    lines = Lines(CAboutDlg::BuildInfoText(CAppInfo(), {}));
    // The date differs from run to run, so only its presence is checked.
    EXPECT_GT(lines[lines.size() - 2].size(), std::string("Install date: ").size());
    EXPECT_EQ(lines.back(), "Install path: /opt/halvern/bin");
}

TEST(AboutDlg, BandIsFullGreenDownToTheIconLineThenDarkensToTheFoot)
{
    // 120 rows, icon rows 10..57 below the text top: d = 10 + 58 = 68.
    EXPECT_EQ(CAboutDlg::BandGreen(0, 120, 68), 192);
    EXPECT_EQ(CAboutDlg::BandGreen(68, 120, 68), 192);
    // Integer division drops the fraction: -96 / 120 is 0, so the row just below the line still
    // has 192.
    EXPECT_EQ(CAboutDlg::BandGreen(69, 120, 68), 192 + (96 * -1) / 120); // truncated toward zero
    // Row 119 lies 51 rows below 68: 96 * 51 / 120 is 40 after truncation, which leaves 152.
    EXPECT_EQ(CAboutDlg::BandGreen(119, 120, 68), 192 - (96 * 51) / 120);
    EXPECT_LT(CAboutDlg::BandGreen(119, 120, 68), CAboutDlg::BandGreen(90, 120, 68));
    EXPECT_GE(CAboutDlg::BandGreen(119, 120, 0), 96);

    AppTestApp();
    InstallImageSetIcons();
    TempConfigRoot config;
    CAboutDlg dlg(CAppInfo(), {});
    dlg.show();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.InfoText().isEmpty(); }));
    const QImage shot = dlg.grab().toImage();
    const QRect text = dlg.findChild<QPlainTextEdit*>()->geometry();
    // One pixel left of the text field, where the band shows without the field's own contents.
    const int x = text.left() - 1;
    EXPECT_EQ(shot.pixelColor(x, text.top()), QColor(0, 192, 0));
    const QColor foot = shot.pixelColor(x, text.top() + text.height() - 1);
    EXPECT_EQ(foot.red(), 0);
    EXPECT_LT(foot.green(), 192);
    EXPECT_GE(foot.green(), 96);
}

TEST(AboutDlg, CopyFramesTheTextWithThirtyDashes)
{
    AppTestApp();
    TempConfigRoot config;
    CAboutDlg dlg(CAppInfo(), {1, 1, 1});
    dlg.show();
    ASSERT_TRUE(WaitUntil([&] { return !dlg.InfoText().isEmpty(); }));
    dlg.CopyToClipboard();
    const QString rule = "\n------------------------------\n";
    // The rule starts and ends with a line break, so the dashes stand on lines of their own before
    // and after the text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), rule + dlg.InfoText() + rule);
    EXPECT_TRUE(dlg.InfoText().contains("One set of Options for all users (full access)"));
}

} // namespace
